// The one export macro of the deliverables: plain C names, the only visible symbols.
#pragma once

#define KESTRO_EXPORT extern "C" __attribute__((visibility("default")))
// Our own shared layer (libplatform.so) exports its C++ API.
#define PLATFORM_API __attribute__((visibility("default")))
