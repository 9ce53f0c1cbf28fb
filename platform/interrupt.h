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
// it rather than ending with its own exit code. A signal sent but not yet taken by any
// thread begins it here, so that no thread acts as if it had not come.
PLATFORM_API bool Interrupted();

// Whether a file may take its name now: not once an interruption began, save the last
// words' own. Every whole-file writer asks it as it gives a name.
PLATFORM_API bool MayName();

// Held while files take their names and the run notes them: the last words take it (to the
// end of the process) before they run, so they see every file in place noted, and none is
// named after them. Take it before any lock the last words take.
PLATFORM_API void LockNaming();
PLATFORM_API void UnlockNaming();
// LockNaming for a writer that gives up once an interruption began (the last words keep the
// lock): false, not locked, then.
PLATFORM_API bool LockNamingUnlessInterrupted();
class NamingHold {
 public:
  NamingHold() { LockNaming(); }
  ~NamingHold() { UnlockNaming(); }
  NamingHold(const NamingHold&) = delete;
  NamingHold& operator=(const NamingHold&) = delete;
};

// Held, under a NamingHold, by a run whose end is already decided (its log in place): the
// files that go with that log (its record, the log written again) still take their names
// while an interruption waits for the hold, so that what stands agrees with the log.
class DecidedNaming {
 public:
  PLATFORM_API DecidedNaming();
  PLATFORM_API ~DecidedNaming();
  DecidedNaming(const DecidedNaming&) = delete;
  DecidedNaming& operator=(const DecidedNaming&) = delete;
};

// For last words that find the run already ended (its log in place): the process ends with
// the run's own exit code, the one its log states.
PLATFORM_API void EndInterruptedWith(int exitCode);

}  // namespace platform
