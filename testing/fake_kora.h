// A fake KORA printer on a serial line (a pseudo-terminal): it answers each status request
// GS ENQ with one byte chosen by the test, or stays silent, or hangs up; it drives CTS
// through the lines file; every other byte it receives is logged as printed.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "testing/pty.h"

namespace testkit {

class FakeKora {
 public:
  // The answer to the n-th status request (1-based, counted since the last ClearLog);
  // nullopt: silence.
  using Answers = std::function<std::optional<uint8_t>(int n)>;

  FakeKora();
  ~FakeKora();
  FakeKora(const FakeKora&) = delete;
  FakeKora& operator=(const FakeKora&) = delete;

  void AttachAs(int comNumber);  // KESTRO_COMn and its lines file
  void SetCts(bool on) { pty_.SetCts(on); }

  void SetAnswers(Answers answers);
  void SetStatus(std::optional<uint8_t> byte);  // the same answer every time
  // Closes the line instead of answering the n-th status request.
  void HangUpAt(int n);

  // The line as the port set it up, from tcgetattr: "9600 8N1" and the like.
  std::string LineSettings() const;

  std::string Printed() const;  // received bytes other than the status requests
  int StatusRequests() const;
  void ClearLog();

 private:
  void Run();

  PseudoTerminal pty_;
  mutable std::mutex mutex_;
  Answers answers_;
  int hangUpAt_ = 0;
  std::string printed_;
  int requests_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testkit
