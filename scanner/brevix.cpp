// The scanner capture library Brevix.
#include "platform/export.h"
