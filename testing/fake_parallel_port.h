// A fake parallel port behind platform::ParallelPort: status bytes come from a script, then
// from a rule that may look at what was printed; data writes and strobes are logged, and the
// data register's value at each strobe is what the printer took.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parallel.h"

namespace testkit {

class FakeParallelPort {
 public:
  // The status register when no scripted byte is left, from the bytes printed so far.
  using StatusRule = std::function<uint8_t(std::string_view printed)>;

  FakeParallelPort();

  // Each status read takes the next of these bytes first.
  void ScriptStatus(std::vector<uint8_t> bytes);
  void SetStatus(uint8_t idle);  // a fixed register once the script is used up (0xD8 at first)
  void SetStatusRule(StatusRule rule);
  // Register reads and writes fail from now on (a device that went away).
  void Fail(bool on);

  // A port object on this device, as platform::OpenParallelPort hands out; the device's
  // state is shared, so the fake may die before the port object.
  std::unique_ptr<platform::ParallelPort> Open();

  std::string Printed() const;       // data register at each strobe
  std::string DataWrites() const;    // every byte written to the data register
  int Strobes() const;
  int StatusReads() const;
  int Opens() const;
  bool AnyPortOpen() const;          // a port object of this device still lives
  void ClearLog();

 private:
  struct State;
  class Port;
  std::shared_ptr<State> state_;
};

}  // namespace testkit
