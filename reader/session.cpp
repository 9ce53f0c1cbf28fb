#include "reader/session.h"

#include "platform/sync.h"

namespace tornel {

Timings& CurrentTimings() {
  static Timings timings;
  return timings;
}

void Session::Send(int kind, const std::string& text) const {
  CheckAbort();
  if (callback_ == nullptr) return;
  // Whatever the caller throws stays on this side: the first throw ends the capture as a
  // failure, later ones are dropped.
  try {
    callback_(kind, text.c_str());
  } catch (const std::exception& e) {
    if (!failed_->exchange(true)) throw CallbackFailed(e.what());
  } catch (...) {
    if (!failed_->exchange(true)) throw CallbackFailed();
  }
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
