// The memory reader library Tornel.
#include "platform/export.h"
