// Management report exports that other parts of the driver call.
#pragma once
#include "commands/fi/fi_exports.h"
