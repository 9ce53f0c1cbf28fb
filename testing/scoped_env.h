// An environment variable set or removed for the life of the guard, then restored: tests
// that change the port map or the adapters leave the process as they found it.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace testkit {

class ScopedEnv {
 public:
  // value nullptr: the variable is removed.
  ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value != nullptr) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace testkit
