// A scripted device on the master side of a pseudo-terminal, for tests of serial code:
// expect bytes, answer, stay silent, corrupt a byte, delay, drive CTS/DSR, or run a step
// of one's own. Every wait is bounded: a protocol mismatch becomes a recorded failure
// and ends the script, never a hang. Every byte received is logged.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <condition_variable>

#include "testing/pty.h"

namespace testkit {

class SerialPeer {
 public:
  // What a Call step gets: bounded reads (logged) and writes on the device side.
  class Link {
   public:
    // Up to count bytes; fewer only when bound passes first.
    std::string Read(size_t count, Millis bound);
    // Through the terminator (included), at most max bytes; what came when bound passes.
    std::string ReadUntil(char terminator, size_t max, Millis bound);
    bool Write(std::string_view bytes);
    void Fail(std::string message);  // records a failure and ends the script after this step
    bool stopping() const;
    PseudoTerminal& pty();

   private:
    friend class SerialPeer;
    explicit Link(SerialPeer& peer) : peer_(peer) {}
    SerialPeer& peer_;
  };

  explicit SerialPeer(PseudoTerminal& pty);
  ~SerialPeer();  // stops and joins the thread
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;

  // The script, built before Start.
  SerialPeer& Expect(std::string bytes, Millis bound = Millis{2000});
  SerialPeer& ExpectCount(size_t count, Millis bound = Millis{2000});  // any bytes
  SerialPeer& Answer(std::string bytes);
  // Answers with bytes[index] ^ xorMask in place of bytes[index].
  SerialPeer& AnswerCorrupted(std::string bytes, size_t index, uint8_t xorMask = 0xFF);
  // Reads and logs whatever comes for the duration, answering nothing.
  SerialPeer& Silence(Millis duration);
  // Waits; bytes that come meanwhile stay for the next step.
  SerialPeer& Delay(Millis duration);
  SerialPeer& Lines(bool cts, bool dsr);
  // A step of one's own (a fake printer's request loop): it must wait only through Link's
  // bounded reads or check stopping(), so Stop can end it.
  SerialPeer& Call(std::function<void(Link&)> step);

  void Start();
  // True once the script has run to its end or stopped at a failure.
  bool WaitDone(Millis bound = Millis{5000});
  // Stops the thread; after the script it keeps reading (and logging) until then.
  void Stop();
  // Waits for the script, stops, and reports every failure with ADD_FAILURE.
  // True when the script ran to its end without one.
  bool Finish(Millis bound = Millis{5000});

  std::vector<std::string> Failures() const;
  std::string Received() const;  // every byte read from the system, in order
  size_t StepsDone() const { return stepsDone_.load(); }

 private:
  struct Step {
    std::string description;
    std::function<void(Link&)> run;
  };
  SerialPeer& Add(std::string description, std::function<void(Link&)> run);
  void Run();
  std::string ReadLogged(size_t max, Millis bound);
  void RecordFailure(std::string message);

  PseudoTerminal& pty_;
  std::vector<Step> steps_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stepFailed_{false};
  std::atomic<size_t> stepsDone_{0};
  mutable std::mutex mutex_;
  std::condition_variable doneCv_;
  bool done_ = false;
  std::string received_;
  std::vector<std::string> failures_;
};

}  // namespace testkit
