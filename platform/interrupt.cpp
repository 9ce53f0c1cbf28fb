// The handlers only write the signal's number to a pipe, which is all a handler may safely
// do; a thread of its own reads it and ends the process in ordinary code.
#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/whole_file.h"

namespace platform {
namespace {

int pipeWrite = -1;
std::atomic<bool> interrupted{false};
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
    // The last words come first: they may put a file in place (the run's log), which the
    // removal would no longer let them.
    if (lastWords) lastWords(number);
    RemoveOwnTemporariesForExit();
    ::_exit(exitCode);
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
  }
  return true;
}

bool Interrupted() { return interrupted.load(); }

void InterruptAs(int signal) {
  if (pipeWrite >= 0) OnSignal(signal);
}

}  // namespace platform
