// The handlers only write the signal's number to a pipe, which is all a handler may safely
// do; a thread of its own reads it and ends the process in ordinary code.
#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/whole_file.h"

namespace platform {
namespace {

int pipeWrite = -1;
std::atomic<bool> interrupted{false};
std::atomic<unsigned> handled{0};  // bit per signal number the handler was set for
std::atomic<int> runExitCode{-1};
thread_local bool endingThread = false;
thread_local int decided = 0;

std::recursive_mutex& Naming() {
  static auto* naming = new std::recursive_mutex;  // used to the very end of the process
  return *naming;
}
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnSignal(int signal) {
  const int saved = errno;
  interrupted.store(true);
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(pipeWrite, &number, 1);
  errno = saved;
}

}  // namespace

bool EndOnInterrupt(std::function<void(int signal)> lastWords, int exitCode) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipeWrite = fds[1];
  std::thread([read = fds[0], lastWords = std::move(lastWords), exitCode] {
    unsigned char number = 0;
    ssize_t n;
    while ((n = ::read(read, &number, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return;
    endingThread = true;
    // A file taking its name now is noted before the last words; none is named after them.
    // Kept to the end: the last words take their own locks after it, as every writer does.
    Naming().lock();
    // The last words come first: they may put a file in place (the run's log), which the
    // removal would no longer let them.
    if (lastWords) lastWords(number);
    RemoveOwnTemporariesForExit();
    const int runs = runExitCode.load();
    ::_exit(runs >= 0 ? runs : exitCode);
  }).detach();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the process was started to ignore (nohup, a background job) stays ignored.
    struct sigaction antes {};
    if (::sigaction(s, nullptr, &antes) != 0) return false;
    if (antes.sa_handler == SIG_IGN) continue;
    if (::sigaction(s, &action, nullptr) != 0) return false;
    handled |= 1u << s;
  }
  return true;
}

bool Interrupted() {
  if (interrupted.load()) return true;
  sigset_t pending;
  if (handled.load() == 0 || ::sigpending(&pending) != 0) return false;
  for (const int s : {SIGINT, SIGTERM, SIGHUP})
    if ((handled.load() & (1u << s)) != 0 && sigismember(&pending, s) == 1) {
      InterruptAs(s);
      return true;
    }
  return false;
}

bool MayName() { return endingThread || decided > 0 || !Interrupted(); }

DecidedNaming::DecidedNaming() { ++decided; }
DecidedNaming::~DecidedNaming() { --decided; }

void LockNaming() { Naming().lock(); }

bool LockNamingUnlessInterrupted() {
  while (!Naming().try_lock()) {
    if (!MayName()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
void UnlockNaming() { Naming().unlock(); }

void EndInterruptedWith(int exitCode) { runExitCode.store(exitCode); }

void InterruptAs(int signal) {
  if (pipeWrite >= 0) OnSignal(signal);
}

}  // namespace platform
