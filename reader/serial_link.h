// The reader's serial link to a printer of the newer generation: the port ("COMn" through
// the platform's map, or a device path), commands closed by an XOR check byte, answers
// collected until their expected length has come with an XOR of 0, and the status and
// register reads. A register's value is its width's characters from byte 5 of the answer;
// whatever follows it up to the check byte is the printer's framing. The capture's own thread reads the port with waits that an abort ends;
// no second thread shares the receive area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial.h"
#include "reader/session.h"

namespace tornel {

// XOR of the bytes: appended to a command, 0 over a good answer.
uint8_t XorChecksum(const uint8_t* bytes, size_t count);
inline uint8_t XorChecksum(std::string_view bytes) {
  return XorChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Receive deadlines: 0 long (6000 ms), 2 short (100 ms), 3 middle (2000 ms).
enum ReceiveMode { kModoLongo = 0, kModoCurto = 2, kModoMedio = 3 };

struct RegisterValue {
  int result = 0;      // 1: three answers in a row failed the check
  std::string value;   // the register's width from byte 5 of the answer; "999999" when none came
};

class SerialLink {
 public:
  explicit SerialLink(const Session& session) : session_(&session) {}
  ~SerialLink() { SerialClose(); }
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // 0, or 1 when the port cannot be opened or set up.
  int SerialOpen(const std::string& port, uint32_t speed);
  // The port last opened, closed and opened again at another speed.
  int Reopen(uint32_t speed);
  void SerialClose();
  bool IsOpen() const { return port_.IsOpen(); }
  uint32_t speed() const { return speed_; }

  // Writes the bytes, after dropping whatever came unasked (the rest of an earlier answer
  // must not be read as the start of the next); false when no port is open or the write fails.
  bool SerialSend(const uint8_t* bytes, size_t count);
  bool SerialSend(std::string_view bytes) {
    return SerialSend(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // A command followed by its check byte.
  bool SendCommand(std::string command);
  static std::string WithCheck(std::string command);

  // Collects one answer into area(): ends when `expected` bytes or more have come with an
  // XOR of 0, when they have come (or fewer with an XOR of 0: an answer cut short) and the
  // line has then been quiet for the speed's read interval, or at the deadline. Returns the
  // count, 0 when nothing came.
  size_t ReceiveFor(size_t expected, Millis deadline);
  // Collects `total` bytes of back-to-back answers, giving up after the group silence (the
  // first bytes also get `allowance`) or, a printer trickling bytes, at `bound` in all.
  size_t ReceiveGroup(size_t total, Millis allowance, Millis bound);
  // One command (its check byte in place; the status request has none) and its answer by
  // the block rules: `expected` bytes or more with an XOR of 0 within `wait` (the wait the
  // protocol leaves after the command plus the mode's deadline, cut short once the answer is
  // whole). A missing, short or bad answer clears the port and the command goes again,
  // `tries` sends in all; so does a good answer that is not this command's (a late answer to
  // an earlier one), once the line has fallen quiet. True with the answer in area().
  bool Exchange(std::string_view bytes, size_t expected, Millis wait, int tries);

  // Whether the answer at `at` of area() answers the command whose bytes after 1C 52 (and
  // before its check byte) are `echo`: the printer repeats them after its ':'.
  bool Answers(size_t at, std::string_view echo) const;
  // A good answer that was not the one asked for: the line is let fall quiet (the answer
  // asked for may be behind it) and cleared.
  void DropStray();
  const std::vector<uint8_t>& area() const { return area_; }
  Millis Deadline(int mode) const;

  void SerialPurge();
  bool SerialIsPrinterOn() const;
  // After a receive that an abort or its deadline ended, the rest of that answer may still be
  // on the line: it is let come (its known length) or the line fall quiet (the settle
  // silence), within the long deadline, and dropped. Nothing to do after a whole answer.
  void Settle();

  // Fourteen status digits as values 0 to 15, asked up to three times; false when no good
  // answer came.
  bool ReadECFStatus(uint8_t status[14]);
  // A register read as the model probe makes it: a missing answer (or one too short to hold
  // the value) ends it at once, the value then "999999"; a bad check repeats it, three sends
  // in all.
  RegisterValue ReadRegister(const char* number, int mode = kModoLongo);
  // A register of a printer already found: a missing or short answer is a failed try like a
  // bad one; nullopt after `tries` (each waiting `wait`, by default the long deadline).
  std::optional<std::string> RequireRegister(const char* number, int tries = 3, Millis wait = Millis{-1});

  const Session& session() const { return *session_; }
  // The session whose cancel token and callback the link obeys from now on (putting the
  // printer back after an abort talks under a session of its own).
  void Rebind(const Session& session) { session_ = &session; }

 private:
  Millis ReadInterval() const;
  std::string RegisterValueOf(size_t width) const;
  // A receive begins: `expected` bytes are due, and until it ends whole or quiet the line is
  // not known to be quiet.
  void Expect(size_t expected);

  const Session* session_;
  platform::SerialPort port_;
  std::string portName_;
  uint32_t speed_ = 0;
  std::vector<uint8_t> area_;
  size_t due_ = 0;         // bytes of the last answer asked for that have not come
  bool unsettled_ = false; // that answer was cut off by an abort or its deadline
};

}  // namespace tornel
