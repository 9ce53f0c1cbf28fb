// Scripted serial device on a pseudo-terminal.
#include "testing/serial_peer.h"

#include <gtest/gtest.h>

namespace testkit {

using Clock = std::chrono::steady_clock;

namespace {
// Time still left until the deadline, clamped at zero so a past deadline never gives a negative
// wait.
Millis Left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
  return left.count() > 0 ? left : Millis{0};
}
}  // namespace

// ---- Link ----------------------------------------------------------------------------

std::string SerialPeer::Link::Read(size_t count, Millis bound) {
  // Reads in slices of at most 50 ms so the stop flag is seen promptly; fewer than count bytes
  // come back on deadline or stop.
  const auto deadline = Clock::now() + bound;
  std::string out;
  while (out.size() < count && !peer_.stop_.load()) {
    out += peer_.ReadLogged(count - out.size(), std::min(Left(deadline), Millis{50}));
    if (Clock::now() >= deadline) break;
  }
  return out;
}

std::string SerialPeer::Link::ReadUntil(char terminator, size_t max, Millis bound) {
  const auto deadline = Clock::now() + bound;
  std::string out;
  while (out.size() < max && !peer_.stop_.load()) {
    // One byte at a time, so nothing past the terminator is consumed; the terminator ends up in
    // the result, and an empty read before the deadline just tries again.
    const std::string c = peer_.ReadLogged(1, std::min(Left(deadline), Millis{50}));
    out += c;
    if (!c.empty() && c[0] == terminator) break;
    if (c.empty() && Clock::now() >= deadline) break;
  }
  return out;
}

// A write that fails marks the running step as failed, so the script ends after this step.
bool SerialPeer::Link::Write(std::string_view bytes) {
  if (peer_.pty_.Write(bytes)) return true;
  Fail("could not write " + Hex(bytes) + " within the bound (nobody reads the port?)");
  return false;
}

void SerialPeer::Link::Fail(std::string message) {
  peer_.RecordFailure(std::move(message));
  // The failure is recorded before the flag is set, so by the time Run sees the flag this message
  // is last in failures_ and gets the step prefix.
  peer_.stepFailed_.store(true);
}

bool SerialPeer::Link::stopping() const { return peer_.stop_.load(); }
PseudoTerminal& SerialPeer::Link::pty() { return peer_.pty_; }

// ---- script --------------------------------------------------------------------------

SerialPeer::SerialPeer(PseudoTerminal& pty) : pty_(pty) {}

// Stopping here joins the thread before the members it uses are destroyed.
SerialPeer::~SerialPeer() { Stop(); }

// Steps run in the order they are added; returning *this lets the calls be chained.
SerialPeer& SerialPeer::Add(std::string description, std::function<void(Link&)> run) {
  steps_.push_back({std::move(description), std::move(run)});
  return *this;
}

SerialPeer& SerialPeer::Expect(std::string bytes, Millis bound) {
  // Bytes are checked as they arrive, so for an expected "\x1B\x05" a received "\x1B\x06" fails at
  // byte 1 without waiting out the bound.
  return Add("expect " + Hex(bytes), [bytes, bound](Link& link) {
    const auto deadline = Clock::now() + bound;
    std::string got;
    while (got.size() < bytes.size()) {
      const size_t before = got.size();
      got += link.Read(bytes.size() - got.size(), std::min(Left(deadline), Millis{50}));
      for (size_t i = before; i < got.size(); ++i) {  // fail at the first wrong byte
        if (got[i] != bytes[i]) {
          link.Fail("byte " + std::to_string(i) + " is " + Hex(got.substr(i, 1)) + ", expected " +
                    Hex(bytes.substr(i, 1)) + " (got " + Hex(got) + ")");
          return;
        }
      }
      // A stop or the deadline ends the wait; the shortfall is reported below.
      if (link.stopping() || Clock::now() >= deadline) break;
    }
    if (got.size() < bytes.size())
      link.Fail("timed out after " + std::to_string(got.size()) + " of " +
                std::to_string(bytes.size()) + " bytes (got " + Hex(got) + ")");
  });
}

// Any content passes; only the number of bytes within the bound is checked.
SerialPeer& SerialPeer::ExpectCount(size_t count, Millis bound) {
  return Add("expect " + std::to_string(count) + " bytes", [count, bound](Link& link) {
    const std::string got = link.Read(count, bound);
    if (got.size() < count)
      link.Fail("timed out after " + std::to_string(got.size()) + " of " + std::to_string(count) +
                " bytes (got " + Hex(got) + ")");
  });
}

SerialPeer& SerialPeer::Answer(std::string bytes) {
  return Add("answer " + Hex(bytes), [bytes](Link& link) { link.Write(bytes); });
}

// The byte is altered once, when the step is added; for example mask 0x01 turns 0x41 into 0x40,
// and an index past the end leaves the bytes unchanged.
SerialPeer& SerialPeer::AnswerCorrupted(std::string bytes, size_t index, uint8_t xorMask) {
  if (index < bytes.size()) bytes[index] = static_cast<char>(bytes[index] ^ xorMask);
  return Add("answer corrupted " + Hex(bytes), [bytes](Link& link) { link.Write(bytes); });
}

SerialPeer& SerialPeer::Silence(Millis duration) {
  // Reads and logs whatever arrives for the whole duration and discards it, so those bytes never
  // reach a later Expect.
  return Add("silence " + std::to_string(duration.count()) + " ms", [this, duration](Link& link) {
    const auto deadline = Clock::now() + duration;
    while (!link.stopping() && Clock::now() < deadline)
      ReadLogged(4096, std::min(Left(deadline), Millis{50}));
  });
}

SerialPeer& SerialPeer::Delay(Millis duration) {
  // Unlike Silence this does not read, so bytes sent meanwhile stay in the terminal for the next
  // step.
  return Add("delay " + std::to_string(duration.count()) + " ms", [duration](Link& link) {
    const auto deadline = Clock::now() + duration;
    while (!link.stopping() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::min(Left(deadline), Millis{10}));
  });
}

// The line states are set when the step runs, not when it is added.
SerialPeer& SerialPeer::Lines(bool cts, bool dsr) {
  return Add(std::string("lines CTS=") + (cts ? "1" : "0") + " DSR=" + (dsr ? "1" : "0"),
             [cts, dsr](Link& link) {
               link.pty().SetCts(cts);
               link.pty().SetDsr(dsr);
             });
}

SerialPeer& SerialPeer::Call(std::function<void(Link&)> step) { return Add("call", std::move(step)); }

// ---- thread --------------------------------------------------------------------------

void SerialPeer::Start() {
  // A second call while the thread is still joinable does nothing.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

// Stops at the first failed step, prefixing its message with the 1-based step number and
// description; stepsDone_ lets Finish name the step it was waiting in.
void SerialPeer::Run() {
  Link link(*this);
  for (size_t i = 0; i < steps_.size() && !stop_.load(); ++i) {
    steps_[i].run(link);
    if (stepFailed_.load()) {
      std::lock_guard<std::mutex> lock(mutex_);
      failures_.back() = "step " + std::to_string(i + 1) + " (" + steps_[i].description +
                         "): " + failures_.back();
      break;
    }
    stepsDone_.store(i + 1);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // done_ is set under the mutex before notifying so that WaitDone cannot miss it.
    done_ = true;
  }
  doneCv_.notify_all();
  while (!stop_.load()) ReadLogged(4096, Millis{20});  // keep logging what comes after
}

// Every byte read by any step goes into received_, under the mutex because Received can run on the
// test's thread.
std::string SerialPeer::ReadLogged(size_t max, Millis bound) {
  std::string got = pty_.Read(max, bound);
  if (!got.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_ += got;
  }
  return got;
}

void SerialPeer::RecordFailure(std::string message) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(std::move(message));
}

// False when the bound passes before the script ends.
bool SerialPeer::WaitDone(Millis bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  return doneCv_.wait_for(lock, bound, [this] { return done_; });
}

void SerialPeer::Stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

bool SerialPeer::Finish(Millis bound) {
  // With 2 steps done, the message reads "waiting in step 3" and names that step.
  if (thread_.joinable() && !WaitDone(bound)) {
    const size_t at = stepsDone_.load();
    RecordFailure("script did not finish within " + std::to_string(bound.count()) +
                  " ms; waiting in step " + std::to_string(at + 1) +
                  (at < steps_.size() ? " (" + steps_[at].description + ")" : std::string()));
  }
  // Stopping and joining before reading failures means none can be added afterwards; each one is
  // then reported to the test, and the result is true only when there are none.
  Stop();
  const auto failures = Failures();
  for (const std::string& f : failures) ADD_FAILURE() << "serial peer: " << f;
  return failures.empty();
}

std::vector<std::string> SerialPeer::Failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

std::string SerialPeer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

}  // namespace testkit
