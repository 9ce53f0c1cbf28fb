// A fake printer of the newer generation on a pseudo-terminal, for the memory reader: status
// and register reads, the speed change, fiscal-memory blocks from an image and detail-tape
// blocks (single or in groups) from a DetailTapeMemory. It hears a command only when the
// port runs at its own speed (read from the pseudo-terminal), answers at wire speed, and
// logs every command. Its answers repeat the command after their ':' (a block's, its own
// block number). Switches: silence from a command on, a bad check byte on an answer, a stall
// in the middle of an answer, answers dropped or repeated late, a signal once an answer is on
// the line;
// register values can be set, register answers can close with a framing byte of their own
// before the check byte, and the printer can be left at another speed than its own.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/detail_tape_memory.h"
#include "testing/pty.h"

namespace testkit {

struct NewGenConfig {
  int model = 1;                    // 1 to 9, the reader's model index
  uint32_t speed = 38400;           // its speed when switched on
  std::string sbVersion = "010500";
  char interface144 = 0;            // register 144; 0: '1' for models 1 to 3, '0' for the others
  std::string ecfNumber = "001";
  std::string ecfSerial = "QM051000000012345678";  // register 078 (21 characters, blank-filled)
  std::string mfdSerial;            // register 077; empty: the memory's own serial
  std::string status = "00000000000000";
  std::string reg085 = "01012010080000";
  std::string reg093 = "01012010080000" "0000" "001";
  std::string reg094 = "01";
  std::string owner = "KESTRO TESTE LTDA";
  uint32_t counter026 = 0;          // register 026
  bool cts = true;
  bool framedRegisters = false;     // register answers: ETX between the value and the check byte
};

// The command that a switch waits for: the n-th command (from 1) whose bytes start with the
// prefix; an empty prefix counts every command.
struct CommandTrigger {
  std::string prefix;
  int occurrence = 1;
};

struct HeardCommand {
  uint32_t lineSpeed;  // the port's speed when it came
  bool heard;          // at the printer's own speed (answered unless a switch says otherwise)
  std::string bytes;
};

class FakeNewGenPrinter {
 public:
  FakeNewGenPrinter(NewGenConfig config, DetailTapeMemory memory, std::vector<uint8_t> fiscalImage);
  ~FakeNewGenPrinter();
  FakeNewGenPrinter(const FakeNewGenPrinter&) = delete;
  FakeNewGenPrinter& operator=(const FakeNewGenPrinter&) = delete;

  const std::string& devicePath() const { return pty_.slavePath(); }
  void AttachAs(int comNumber);  // KESTRO_COMn and its lines file

  // Switches.
  void SilenceFrom(CommandTrigger trigger);
  // Answer `answer` (from 0: the block of a group) of the triggered command gets a bad check.
  void BadCheckOn(CommandTrigger trigger, int answer = 0);
  // Half of the triggered command's answer, then silence.
  void StallOn(CommandTrigger trigger);
  // The triggered command and the next `count - 1` with the same prefix get no answer (a
  // speed change among them is not taken); the ones after them are answered.
  void DropAnswerOn(CommandTrigger trigger, int count = 1);
  // The triggered command's answer goes out twice, the second time `delay` after the first.
  void RepeatAnswerOn(CommandTrigger trigger, std::chrono::milliseconds delay);
  // Register `number` (three digits) answers `value` in place of the printer's own.
  void SetRegister(const std::string& number, std::string value);
  bool WaitStalled(std::chrono::milliseconds bound);
  // The triggered command's answer has begun to go out (and goes on, at the pacing's speed).
  void SignalAnswering(CommandTrigger trigger);
  bool WaitAnswering(std::chrono::milliseconds bound);
  // The speed it works at now, as an earlier capture that did not put it back left it; its
  // own (the configured one) stays in registers 116 and 117.
  void WorkAt(uint32_t speed) { speed_ = speed; }
  // Waits until a command starting with the prefix has come `count` times.
  bool WaitForCommand(const std::string& prefix, int count, std::chrono::milliseconds bound);
  // 1: bytes go out at wire speed; 0: as fast as the pseudo-terminal takes them.
  void SetPacing(double factor);

  uint32_t speed() const { return speed_; }
  std::vector<HeardCommand> Log() const;
  std::vector<std::string> Commands(const std::string& prefix) const;  // heard ones with the prefix
  uint64_t BytesSent() const { return sent_; }
  uint64_t BytesReceived() const { return received_; }

  // The speed codes of the speed-change command.
  static uint32_t SpeedOfCode(char code);
  static char CodeOfSpeed(uint32_t speed);

 private:
  void Run();
  size_t CommandLength(const std::string& pending) const;
  void Handle(const std::string& command);
  std::vector<std::string> Answers(const std::string& command);
  std::string Register(const std::string& number) const;
  uint32_t LineSpeed() const;
  void Send(const std::string& bytes, bool stall, bool signal);
  bool Matches(const CommandTrigger& t, const std::string& command, int count) const;

  NewGenConfig config_;
  DetailTapeMemory memory_;
  std::vector<uint8_t> image_;
  PseudoTerminal pty_;
  std::atomic<uint32_t> speed_;
  std::atomic<double> pacing_{1.0};
  std::atomic<uint64_t> sent_{0}, received_{0};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HeardCommand> log_;
  CommandTrigger silence_{"", 0}, badCheck_{"", 0}, stall_{"", 0}, drop_{"", 0}, answering_{"", 0}, repeat_{"", 0};
  std::chrono::milliseconds repeatDelay_{50};
  std::map<std::string, std::string> registers_;
  int badAnswer_ = 0, dropCount_ = 1;
  bool silent_ = false, stalled_ = false, answeringSeen_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testkit
