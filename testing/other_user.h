// Another local user for tests of what an installation open to others lets them do: a child
// process that drops to a uid and gid of its own and acts as that user. Only root can make it;
// tests skip without it.
#pragma once
#include <sys/types.h>

#include <functional>
#include <optional>

namespace testkit {

inline constexpr uid_t kOtherUser = 12345;

// True when this process may act as another user (it runs as root).
bool CanActAsOtherUser();

// The group of this user's own, the one a umask of 002 relies on: the user's primary group
// when it is named as the user and lists no other member; nullopt when there is none.
std::optional<gid_t> PrivateGroup();

// A child process acting as kOtherUser until `act` returns (its result is the exit status)
// or Stop is called.
class OtherUser {
 public:
  explicit OtherUser(const std::function<int()>& act);
  ~OtherUser();  // stops the child if it still runs
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  // Ends the child if it still runs; its exit status, or -1 when it was ended or failed.
  int Stop();
  // Waits for the child's own end; its exit status, or -1.
  int Wait();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace testkit
