// The other user's child: groups dropped, then gid and uid, before it acts.
#include "testing/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace testkit {

bool CanActAsOtherUser() { return ::geteuid() == 0; }

std::optional<gid_t> PrivateGroup() {
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr) return std::nullopt;
  const std::string name = user->pw_name;
  const gid_t gid = user->pw_gid;
  const group* g = ::getgrgid(gid);
  if (g == nullptr || name != g->gr_name) return std::nullopt;
  for (char** member = g->gr_mem; *member != nullptr; ++member)
    if (name != *member) return std::nullopt;
  return gid;
}

OtherUser::OtherUser(const std::function<int()>& act) {
  // The parent returns at once with the child's pid, or -1 when fork fails; only the child goes on
  // past this line.
  pid_ = ::fork();
  if (pid_ != 0) return;
  // Groups and gid are dropped before the uid, while the process still has the right to change
  // them; any failure ends the child with status 125 instead of acting.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
      ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
    ::_exit(125);
  ::_exit(act());
}

OtherUser::~OtherUser() { Stop(); }

int OtherUser::Stop() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  return Wait();
}

int OtherUser::Wait() {
  if (pid_ <= 0) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Resetting pid_ makes later Stop, Wait and the destructor return the saved status without
  // waiting again.
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

}  // namespace testkit
