// Exports of the decoding engine KestroD.
#include "platform/export.h"
