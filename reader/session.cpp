#include "reader/session.h"

#include "platform/sync.h"

namespace tornel {

Timings& CurrentTimings() {
  static Timings timings;
  return timings;
}

void Session::Send(int kind, const std::string& text) const {
  CheckAbort();
  if (callback_ != nullptr) callback_(kind, text.c_str());
}

void Session::Pause(Millis duration) const {
  CheckAbort();
  if (duration.count() <= 0) return;
  platform::Event never(true);
  if (never.Wait(duration, &cancel_) == platform::WaitResult::Cancelled) throw Aborted();
}

void Session::CheckAbort() const {
  if (cancel_.Cancelled()) throw Aborted();
}

std::string Digits(uint64_t value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

}  // namespace tornel
