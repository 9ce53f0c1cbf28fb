// The end of a process told to stop (Ctrl-C, SIGTERM from a service stop or `timeout`,
// SIGHUP when its terminal goes away): the way a failed run ends, not half-way through a
// file. Its hidden files not yet in place are removed, and its descriptors, the work-folder
// lock among them, go with it.
#pragma once
#include <functional>
#include "platform/export.h"

namespace platform {

// From now on SIGINT, SIGTERM and SIGHUP (those the process was not started to ignore, as
// nohup does) end the process so: `lastWords` runs with the signal's number, the hidden
// temporaries of the whole-file writers are removed (an unnamed one goes with the process)
// and the process exits with `exitCode`. lastWords runs on a thread of its own while the
// others go on: it may write to a descriptor or put a file of its own in place whole, and
// reach what they hold only under their locks. Call it once, early in main, before threads
// are started. False when the handlers cannot be set (errno set).
PLATFORM_API bool EndOnInterrupt(std::function<void(int signal)> lastWords, int exitCode);

// Ends the process as the signal would, from ordinary code (a reader that went away: EPIPE
// on a write, with SIGPIPE ignored); returns at once, the end comes on the thread above. No
// effect before EndOnInterrupt.
PLATFORM_API void InterruptAs(int signal);

// Whether the end of an interruption is under way: a run that finishes meanwhile waits for
// it rather than ending with its own exit code.
PLATFORM_API bool Interrupted();

}  // namespace platform
