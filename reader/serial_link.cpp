#include "reader/serial_link.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace tornel {
namespace {

using Clock = std::chrono::steady_clock;

// Value widths of the registers the reader reads. An answer is five characters, the value,
// any framing of the printer's and the check byte: the receive goes on until the XOR of what
// came is 0, and an answer that ends before the value's last character has lost it.
struct RegisterLength {
  const char* number;
  size_t length;
};
constexpr RegisterLength kRegisterLengths[] = {
    {"082", 6},  {"083", 6},  {"144", 1},  {"999", 0},  {"107", 3}, {"078", 21},
    {"077", 20}, {"104", 8},  {"106", 8},  {"105", 8},  {"026", 6}, {"085", 14},
    {"093", 21}, {"094", 2},  {"080", 20}, {"116", 1},  {"117", 1}};

constexpr size_t kRegisterHeader = 5;
constexpr size_t kStatusAnswer = 16;  // ':', fourteen hexadecimal digits, check byte

// Characters of a register's value.
size_t RegisterWidth(const char* number) {
  for (const auto& r : kRegisterLengths)
    if (std::strncmp(r.number, number, 3) == 0) return r.length;
  return 1;
}

std::string RegisterCommand(const char* number) { return std::string("\x1C\x52\xC8") + std::string(number, 3); }

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

uint8_t XorChecksum(const uint8_t* bytes, size_t count) {
  uint8_t x = 0;
  for (size_t i = 0; i < count; ++i) x ^= bytes[i];
  return x;
}

int SerialLink::SerialOpen(const std::string& port, uint32_t speed) {
  SerialClose();
  const bool opened = platform::SerialPort::PortNumber(port) > 0
                          ? port_.Open(port)
                          : !port.empty() && port.front() == '/' && port_.OpenDevice(port);
  if (!opened) return 1;
  platform::LineSettings line;
  line.baud = speed;
  line.rtsOn = true;
  line.dtrOn = true;
  if (!port_.Configure(line)) {
    port_.Close();
    return 1;
  }
  // Reads return with the first bytes; the receive loops below apply the answer rules.
  port_.SetTimeouts({Millis{0}, Millis{0}, true});
  port_.Purge();
  portName_ = port;
  speed_ = speed;
  return 0;
}

int SerialLink::Reopen(uint32_t speed) {
  const std::string port = portName_;
  return port.empty() ? 1 : SerialOpen(port, speed);
}

void SerialLink::SerialClose() {
  port_.Close();
  speed_ = 0;
}

bool SerialLink::SerialSend(const uint8_t* bytes, size_t count) {
  session_->CheckAbort();
  if (!port_.IsOpen()) return false;
  port_.Purge(true, false);
  return port_.Write(bytes, count) == static_cast<long>(count);
}

std::string SerialLink::WithCheck(std::string command) {
  command.push_back(static_cast<char>(XorChecksum(command)));
  return command;
}

bool SerialLink::SendCommand(std::string command) { return SerialSend(WithCheck(std::move(command))); }

Millis SerialLink::Deadline(int mode) const {
  const Timings& t = session_->timings();
  switch (mode) {
    case kModoCurto: return t.receiveMode2;
    case kModoMedio: return t.receiveMode3;
    default: return t.receiveMode0;
  }
}

// The read interval the port used at each speed: once an answer's length has come, this
// much silence means nothing more belongs to it.
Millis SerialLink::ReadInterval() const {
  switch (speed_) {
    case 1200: case 2400: case 4800: case 9600: case 19200: return Millis{50};
    case 38400: case 57600: return Millis{25};
    case 230400: return Millis{80};
    default: return Millis{120};
  }
}

void SerialLink::Expect(size_t expected) {
  area_.clear();
  due_ = expected;
  unsettled_ = true;
}

size_t SerialLink::ReceiveFor(size_t expected, Millis deadline) {
  Expect(expected);
  session_->CheckAbort();
  if (!port_.IsOpen()) return 0;
  const auto start = Clock::now();
  auto lastByte = start;
  uint8_t x = 0;
  uint8_t chunk[4200];
  for (;;) {
    const auto now = Clock::now();
    if (area_.size() >= expected && x == 0) {
      unsettled_ = false;
      break;
    }
    auto until = start + deadline;
    // A whole length with a bad check, or a shorter answer whose check closes it, has ended
    // once the line is quiet: waiting for the deadline would not mend it.
    const bool ended = area_.size() >= expected || (!area_.empty() && x == 0);
    if (ended) until = std::min(until, lastByte + ReadInterval());
    if (now >= until) {
      unsettled_ = !ended;
      break;
    }
    const auto left = std::chrono::duration_cast<Millis>(until - now) + Millis{1};
    const long n = port_.ReadFor(chunk, sizeof chunk, left, &session_->cancel());
    session_->CheckAbort();
    if (n < 0) break;  // the device went away
    for (long i = 0; i < n; ++i) x ^= chunk[i];
    area_.insert(area_.end(), chunk, chunk + n);
    due_ = area_.size() < expected ? expected - area_.size() : 0;
    if (n > 0) lastByte = Clock::now();
  }
  return area_.size();
}

size_t SerialLink::ReceiveGroup(size_t total, Millis allowance, Millis bound) {
  Expect(total);
  session_->CheckAbort();
  if (!port_.IsOpen()) return 0;
  area_.resize(total);
  size_t got = 0;
  const auto end = Clock::now() + bound;
  bool quiet = true;
  while (got < total) {
    const auto now = Clock::now();
    if (now >= end) {
      quiet = false;
      break;
    }
    const Millis silence = std::min(session_->timings().groupSilence + (got == 0 ? allowance : Millis{0}),
                                    std::chrono::duration_cast<Millis>(end - now) + Millis{1});
    const long n = port_.ReadFor(area_.data() + got, total - got, silence, &session_->cancel());
    session_->CheckAbort();
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    due_ = total - got;
  }
  // Ended whole, or after the group silence: nothing of it is on the line. Cut off at the
  // bound, the rest may still come.
  unsettled_ = !quiet;
  area_.resize(got);
  return got;
}

void SerialLink::Settle() {
  if (!unsettled_ || !port_.IsOpen()) return;
  const Timings& t = session_->timings();
  // The long deadline, and the time the bytes still due take on the line (ten bits a byte).
  const auto bound = Clock::now() + Deadline(kModoLongo) +
                     std::chrono::microseconds(uint64_t{due_} * 10'000'000 / std::max<uint32_t>(speed_, 1));
  uint8_t chunk[4200];
  size_t came = 0;
  while (came < due_ || due_ == 0) {
    const auto now = Clock::now();
    if (now >= bound) break;
    const Millis left = std::min(t.settleSilence, std::chrono::duration_cast<Millis>(bound - now) + Millis{1});
    const long n = port_.ReadFor(chunk, sizeof chunk, left, &session_->cancel());
    session_->CheckAbort();
    if (n <= 0) break;  // quiet (or the device went away)
    came += static_cast<size_t>(n);
  }
  // (An abort of the wait above leaves the line unsettled for the next try.)
  unsettled_ = false;
  due_ = 0;
  port_.Purge(true, false);
}

void SerialLink::SerialPurge() { port_.Purge(); }

bool SerialLink::SerialIsPrinterOn() const { return port_.IsOpen() && port_.GetModemLines().cts; }

bool SerialLink::Answers(size_t at, std::string_view echo) const {
  if (area_.size() < at + 1 + echo.size() || area_[at] != ':') return false;
  for (size_t i = 0; i < echo.size(); ++i)
    if (std::tolower(area_[at + 1 + i]) != std::tolower(static_cast<uint8_t>(echo[i]))) return false;
  return true;
}

void SerialLink::DropStray() {
  unsettled_ = true;
  due_ = 0;
  Settle();
}

bool SerialLink::Exchange(std::string_view bytes, size_t expected, Millis wait, int tries) {
  // The command without its 1C 52 and its check byte (the status request has no echo).
  const std::string_view echo = bytes.size() > 3 && bytes[0] == '\x1C' ? bytes.substr(2, bytes.size() - 3) : std::string_view();
  for (int attempt = 0; attempt < tries; ++attempt) {
    SerialSend(bytes);
    const size_t n = ReceiveFor(expected, wait);
    if (n >= expected && XorChecksum(area_.data(), n) == 0) {
      if (echo.empty() || Answers(0, echo)) return true;
      DropStray();
      continue;
    }
    SerialPurge();
  }
  return false;
}

bool SerialLink::ReadECFStatus(uint8_t status[14]) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!Exchange(std::string_view("\x1D\x06", 2), kStatusAnswer, Deadline(kModoMedio), 1)) continue;
    // The status answer carries no echo: it is known by its digits (another command's answer
    // repeats that command there).
    bool digits = true;
    for (int i = 0; digits && i < 14; ++i) {
      const int v = HexValue(area_[1 + static_cast<size_t>(i)]);
      digits = v >= 0;
      if (digits) status[i] = static_cast<uint8_t>(v);
    }
    if (digits) return true;
    DropStray();
  }
  return false;
}

std::string SerialLink::RegisterValueOf(size_t width) const {
  return std::string(area_.begin() + kRegisterHeader, area_.begin() + static_cast<long>(kRegisterHeader + width));
}

RegisterValue SerialLink::ReadRegister(const char* number, int mode) {
  const size_t width = RegisterWidth(number);
  const size_t expected = kRegisterHeader + width + 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SendCommand(RegisterCommand(number));
    // The wait after a short-mode read is part of the time the answer may take.
    const Millis allowance = mode == kModoCurto ? session_->timings().registerWait : Millis{0};
    const size_t n = ReceiveFor(expected, allowance + Deadline(mode));
    const bool good = n > 0 && XorChecksum(area_.data(), n) == 0;
    if (good && n >= expected && !Answers(0, RegisterCommand(number).substr(2))) {
      DropStray();  // another command's answer: asked again
      continue;
    }
    if (n == 0 || (good && n < expected)) return {0, "999999"};
    if (good) return {0, RegisterValueOf(width)};
    SerialPurge();
  }
  return {1, "999999"};
}

std::optional<std::string> SerialLink::RequireRegister(const char* number, int tries, Millis wait) {
  const size_t width = RegisterWidth(number);
  if (!Exchange(WithCheck(RegisterCommand(number)), kRegisterHeader + width + 1,
                wait.count() < 0 ? Deadline(kModoLongo) : wait, tries))
    return std::nullopt;
  return RegisterValueOf(width);
}

}  // namespace tornel
