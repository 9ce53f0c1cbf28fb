// FI exports that other parts of the driver call on a printer (whether it answers, its date
// and time, the COO, the X reading, the extended error text, the port opening).
#pragma once
#include "commands/fi/fi_exports.h"
