// Fake parallel port for the KORA printer's direct mode.
#include "testing/fake_parallel_port.h"

namespace testkit {

// State shared by the fake and every Port it opens; each field is read and written only under this
// mutex, and the shared_ptr keeps it alive while a Port outlives the FakeParallelPort.
struct FakeParallelPort::State {
  mutable std::mutex mutex;
  std::deque<uint8_t> script;
  StatusRule rule;
  bool failing = false;
  uint8_t data = 0;
  uint8_t control = 0x0C;  // init high, printer selected, strobe released
  std::string printed;
  std::string dataWrites;
  int strobes = 0;
  int statusReads = 0;
  int opens = 0;
  // live counts Port objects alive now and opens counts every Port ever built; ClearLog resets
  // neither.
  int live = 0;
};

class FakeParallelPort::Port final : public platform::ParallelPort {
 public:
  explicit Port(std::shared_ptr<State> s) : s_(std::move(s)) {
    std::lock_guard lock(s_->mutex);
    ++s_->opens;
    ++s_->live;
  }
  ~Port() override {
    std::lock_guard lock(s_->mutex);
    --s_->live;
  }

  // A failing device returns false without counting the read. Otherwise scripted bytes are used
  // first, one per read, and once the script is empty the rule is asked, given everything strobed
  // so far.
  bool ReadStatus(uint8_t& value) override {
    std::lock_guard lock(s_->mutex);
    if (s_->failing) return false;
    ++s_->statusReads;
    if (!s_->script.empty()) {
      value = s_->script.front();
      s_->script.pop_front();
    } else {
      value = s_->rule(s_->printed);
    }
    return true;
  }
  bool ReadControl(uint8_t& value) override {
    std::lock_guard lock(s_->mutex);
    if (s_->failing) return false;
    value = s_->control;
    return true;
  }
  bool WriteControl(uint8_t value) override {
    std::lock_guard lock(s_->mutex);
    if (s_->failing) return false;
    // The strobe bit of the control register drives the line low: the printer takes the
    // data byte when it goes active.
    if ((value & 0x01) != 0 && (s_->control & 0x01) == 0) {
      // Only a change of bit 0 from clear to set counts. For example, control 0x0C then 0x0D is
      // one strobe, a second 0x0D adds nothing, and 0x0C then 0x0D again is the next strobe.
      ++s_->strobes;
      s_->printed += static_cast<char>(s_->data);
    }
    s_->control = value;
    return true;
  }
  bool WriteData(uint8_t value) override {
    std::lock_guard lock(s_->mutex);
    if (s_->failing) return false;
    s_->data = value;
    // Every write is logged even if no strobe follows, so DataWrites can be longer than Printed.
    s_->dataWrites += static_cast<char>(value);
    return true;
  }

 private:
  std::shared_ptr<State> s_;
};

// The constructor installs a constant rule so the rule is never empty; calling an empty
// std::function would throw std::bad_function_call.
FakeParallelPort::FakeParallelPort() : state_(std::make_shared<State>()) { SetStatus(0xD8); }

void FakeParallelPort::ScriptStatus(std::vector<uint8_t> bytes) {
  std::lock_guard lock(state_->mutex);
  // The new script replaces any bytes left from an earlier one rather than adding to them.
  state_->script.assign(bytes.begin(), bytes.end());
}

void FakeParallelPort::SetStatus(uint8_t idle) {
  SetStatusRule([idle](std::string_view) { return idle; });
}

void FakeParallelPort::SetStatusRule(StatusRule rule) {
  std::lock_guard lock(state_->mutex);
  state_->rule = std::move(rule);
}

void FakeParallelPort::Fail(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->failing = on;
}

std::unique_ptr<platform::ParallelPort> FakeParallelPort::Open() {
  return std::make_unique<Port>(state_);
}

namespace {
// One field of the shared state, read under its lock.
template <typename State, typename T>
T Locked(const State& s, T State::*field) {
  std::lock_guard lock(s.mutex);
  // The copy is made while the lock is held, so a reader never sees a half-updated string.
  return s.*field;
}
}  // namespace

std::string FakeParallelPort::Printed() const { return Locked(*state_, &State::printed); }
std::string FakeParallelPort::DataWrites() const { return Locked(*state_, &State::dataWrites); }
int FakeParallelPort::Strobes() const { return Locked(*state_, &State::strobes); }
int FakeParallelPort::StatusReads() const { return Locked(*state_, &State::statusReads); }
int FakeParallelPort::Opens() const { return Locked(*state_, &State::opens); }
bool FakeParallelPort::AnyPortOpen() const { return Locked(*state_, &State::live) > 0; }
// Only the logs and counters are reset; the script, the rule, failing, opens and live stay as they
// are.
void FakeParallelPort::ClearLog() {
  std::lock_guard lock(state_->mutex);
  state_->printed.clear();
  state_->dataWrites.clear();
  state_->strobes = 0;
  state_->statusReads = 0;
}

}  // namespace testkit
