/*
 * A fake newer-generation printer on a pseudo-terminal. A reader thread polls the master side,
 * cuts the received bytes into commands by their lead bytes, and logs each command with the line
 * speed the port had set. It answers only when that speed matches the printer's own. Answers come
 * from set or configured register values, an image and a detail-tape memory, each closed with an
 * XOR byte and written in 64-byte chunks paced at ten bits a byte. Triggers set by tests under
 * `mutex_` turn on silence, a bad check byte, a stall, dropped or repeated answers, and `changed_`
 * wakes the Wait methods.
 */
#include "testing/fake_newgen_printer.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr size_t kChunk = 64;                  // bytes written between two pacing waits
constexpr Millis kCommandGap{200};             // an unfinished command is dropped after this
constexpr Millis kWriteBound{10000};           // a reader that takes nothing for this long is gone

struct SpeedCode {
  char code;
  uint32_t speed;
  speed_t termios;
};
// '7' has no entry, so that code maps to speed 0 and a speed-change command carrying it leaves the
// printer's speed as it was.
constexpr SpeedCode kSpeeds[] = {{'0', 1200, B1200},   {'1', 2400, B2400},   {'2', 4800, B4800},
                                 {'3', 9600, B9600},   {'4', 19200, B19200}, {'5', 38400, B38400},
                                 {'6', 57600, B57600}, {'8', 115200, B115200}, {'9', 230400, B230400}};

// Model 0 and any model outside 1..9 get the same digits as model 1.
const char* ModelDigits(int model) {
  static const char* const kDigits[] = {"53", "53", "54", "58", "59", "60", "61", "62", "64", "63"};
  return model >= 1 && model <= 9 ? kDigits[model] : "53";
}

// The value is zero-padded to `width` digits, lowercase unless `upper`: Hex(0x1A, 8, true) gives
// "0000001A".
std::string Hex(uint32_t v, int width, bool upper = false) {
  char t[16];
  std::snprintf(t, sizeof t, upper ? "%0*X" : "%0*x", width, v);
  return t;
}

// std::stoul throws std::invalid_argument when the text does not start with a hex digit.
uint32_t ParseHex(const std::string& s) { return static_cast<uint32_t>(std::stoul(s, nullptr, 16)); }

// Appends the XOR of every byte, so the whole closed answer XORs to zero, which is the same test
// Handle applies to commands.
std::string Closed(std::string answer) {
  char x = 0;
  for (char c : answer) x ^= c;
  return answer + x;
}

// Pads with blanks or cuts to exactly `n` bytes.
std::string Width(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

}  // namespace

uint32_t FakeNewGenPrinter::SpeedOfCode(char code) {
  for (const auto& s : kSpeeds)
    if (s.code == code) return s.speed;
  return 0;
}

char FakeNewGenPrinter::CodeOfSpeed(uint32_t speed) {
  for (const auto& s : kSpeeds)
    if (s.speed == speed) return s.code;
  return '3';
}

FakeNewGenPrinter::FakeNewGenPrinter(NewGenConfig config, DetailTapeMemory memory, std::vector<uint8_t> image)
    : config_(std::move(config)), memory_(std::move(memory)), image_(std::move(image)), speed_(config_.speed) {
  // An `interface144` of 0 means unset: models up to 3 default to '1', later models to '0'.
  if (config_.interface144 == 0) config_.interface144 = config_.model <= 3 ? '1' : '0';
  if (config_.mfdSerial.empty()) config_.mfdSerial = memory_.serial();
  pty_.SetCts(config_.cts);
  thread_ = std::thread([this] { Run(); });
}

FakeNewGenPrinter::~FakeNewGenPrinter() {
  stop_ = true;
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FakeNewGenPrinter::AttachAs(int comNumber) {
  pty_.AttachAsPort(comNumber);
  pty_.SetCts(config_.cts);
}

void FakeNewGenPrinter::SilenceFrom(CommandTrigger t) {
  std::lock_guard lock(mutex_);
  silence_ = std::move(t);
}

void FakeNewGenPrinter::BadCheckOn(CommandTrigger t, int answer) {
  std::lock_guard lock(mutex_);
  badCheck_ = std::move(t);
  badAnswer_ = answer;
}

void FakeNewGenPrinter::StallOn(CommandTrigger t) {
  std::lock_guard lock(mutex_);
  stall_ = std::move(t);
}

void FakeNewGenPrinter::DropAnswerOn(CommandTrigger t, int count) {
  std::lock_guard lock(mutex_);
  drop_ = std::move(t);
  dropCount_ = count;
}

void FakeNewGenPrinter::RepeatAnswerOn(CommandTrigger t, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  repeat_ = std::move(t);
  repeatDelay_ = delay;
}

void FakeNewGenPrinter::SetRegister(const std::string& number, std::string value) {
  std::lock_guard lock(mutex_);
  registers_[number] = std::move(value);
}

bool FakeNewGenPrinter::WaitStalled(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // Returns false when `bound` passes before a stall has happened.
  return changed_.wait_for(lock, bound, [this] { return stalled_; });
}

void FakeNewGenPrinter::SignalAnswering(CommandTrigger t) {
  std::lock_guard lock(mutex_);
  answering_ = std::move(t);
  // The flag is cleared so that only an answer to the new trigger satisfies WaitAnswering.
  answeringSeen_ = false;
}

bool FakeNewGenPrinter::WaitAnswering(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [this] { return answeringSeen_; });
}

bool FakeNewGenPrinter::WaitForCommand(const std::string& prefix, int count, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] {
    int n = 0;
    // Only commands sent at the printer's own speed count, and the count includes every match
    // since the log began.
    for (const auto& c : log_) n += c.heard && c.bytes.compare(0, prefix.size(), prefix) == 0;
    return n >= count;
  });
}

// Each Send reads the factor once at its start; a factor of 0 or less sends without pacing.
void FakeNewGenPrinter::SetPacing(double factor) { pacing_ = factor; }

std::vector<HeardCommand> FakeNewGenPrinter::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<std::string> FakeNewGenPrinter::Commands(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& c : Log())
    if (c.heard && c.bytes.compare(0, prefix.size(), prefix) == 0) out.push_back(c.bytes);
  return out;
}

uint32_t FakeNewGenPrinter::LineSpeed() const {
  termios tio{};
  // The speed the port side programmed; 0 when it cannot be read or is not in the table.
  if (tcgetattr(pty_.slaveFd(), &tio) != 0) return 0;
  const speed_t code = cfgetospeed(&tio);
  for (const auto& s : kSpeeds)
    if (s.termios == code) return s.speed;
  return 0;
}

void FakeNewGenPrinter::Run() {
  std::string pending;
  auto lastByte = Clock::now();
  char buffer[4096];
  while (!stop_) {
    pollfd p{pty_.masterFd(), POLLIN, 0};
    // The 10 ms poll keeps `stop_` checked often even on a quiet line.
    if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(pty_.masterFd(), buffer, sizeof buffer);
      if (n > 0) {
        pending.append(buffer, static_cast<size_t>(n));
        received_ += static_cast<uint64_t>(n);
        lastByte = Clock::now();
      }
    }
    while (!pending.empty() && !stop_) {
      const size_t length = CommandLength(pending);
      if (length == std::string::npos) {  // not the start of a command: line noise
        pending.erase(0, 1);
        continue;
      }
      if (length == 0 || length > pending.size()) {
        // An unfinished command is dropped one byte at a time after 200 ms of quiet, so a later
        // lead byte can start a fresh command.
        if (Clock::now() - lastByte > kCommandGap) pending.erase(0, 1);
        break;
      }
      const std::string command = pending.substr(0, length);
      pending.erase(0, length);
      Handle(command);
    }
  }
}

// The whole command's length, 0 while too few bytes have come, npos for no command.
size_t FakeNewGenPrinter::CommandLength(const std::string& p) const {
  const auto byte = [&p](size_t i) { return static_cast<uint8_t>(p[i]); };
  // GS ACK is the 2-byte status request; a GS followed by any other byte is not a command.
  if (byte(0) == 0x1D) return p.size() < 2 ? 0 : byte(1) == 0x06 ? 2 : std::string::npos;
  if (byte(0) != 0x1C) return std::string::npos;
  if (p.size() < 3) return 0;
  if (byte(1) == 0x52 && byte(2) == 0xC8) return 7;
  if (byte(1) == 0x43 && byte(2) == 0xDA) return 5;
  if (byte(1) != 0x52 || byte(2) != 0xC9) return std::string::npos;
  // For a 0xC9 read the kind digits decide the length, e.g. "029" needs 21 bytes including its
  // check byte.
  if (p.size() < 6) return 0;
  const std::string kind = p.substr(3, 3);
  if (kind == "001") return 11;
  if (kind == "002") return 14;
  if (kind == "028") return 12;
  if (kind == "029") return 21;
  return std::string::npos;
}

// An occurrence of 0 disables the trigger; because Handle logs the command before counting,
// occurrence 2 fires on the second heard command with that prefix.
bool FakeNewGenPrinter::Matches(const CommandTrigger& t, const std::string& command, int count) const {
  return t.occurrence > 0 && command.compare(0, t.prefix.size(), t.prefix) == 0 && count == t.occurrence;
}

void FakeNewGenPrinter::Handle(const std::string& command) {
  const uint32_t line = LineSpeed();
  // A command sent at another speed is logged as not heard and gets no answer, as on a real line
  // at a mismatched speed.
  const bool heard = line == speed_;
  bool silent = false, stall = false, drop = false, signal = false, repeat = false;
  int bad = -1;
  {
    std::lock_guard lock(mutex_);
    log_.push_back({line, heard, command});
    if (heard) {
      const auto count = [&](const std::string& prefix) {
        int n = 0;
        for (const auto& c : log_) n += c.heard && c.bytes.compare(0, prefix.size(), prefix) == 0;
        return n;
      };
      // Once `silent_` is set nothing in Handle clears it, so every later command goes unanswered.
      if (Matches(silence_, command, count(silence_.prefix))) silent_ = true;
      if (Matches(badCheck_, command, count(badCheck_.prefix))) bad = badAnswer_;
      stall = Matches(stall_, command, count(stall_.prefix));
      signal = Matches(answering_, command, count(answering_.prefix));
      repeat = Matches(repeat_, command, count(repeat_.prefix));
      // Drops a run of answers: with occurrence 3 and `dropCount_` 2, the third and fourth
      // matching commands get none.
      const int dropped = count(drop_.prefix);
      drop = drop_.occurrence > 0 && command.compare(0, drop_.prefix.size(), drop_.prefix) == 0 &&
             dropped >= drop_.occurrence && dropped < drop_.occurrence + dropCount_;
      silent = silent_;
    }
  }
  changed_.notify_all();
  if (!heard || silent || drop) return;
  const bool status = command.size() == 2;
  char x = 0;
  for (char c : command) x ^= c;
  // Status requests carry no check byte; every other command, check byte included, must XOR to
  // zero.
  if (!status && x != 0) return;  // a bad check byte: no answer

  std::vector<std::string> answers = Answers(command);
  // The chosen answer's last byte, its check byte, is flipped with 0x5A; an index past the answers
  // list is ignored.
  if (bad >= 0 && static_cast<size_t>(bad) < answers.size()) answers[static_cast<size_t>(bad)].back() ^= '\x5A';
  std::string all;
  for (const auto& a : answers) all += a;
  Send(all, stall, signal);
  if (repeat) {
    // The same answer once more, late: the reader has asked its next question by then.
    std::this_thread::sleep_for(repeatDelay_);
    Send(all, false, false);
  }
  if (stall) {
    std::lock_guard lock(mutex_);
    // After a stall half the answer has gone out and the printer is silent from then on; a stalled
    // speed change keeps the old speed.
    stalled_ = silent_ = true;
    changed_.notify_all();
    return;
  }
  if (command.compare(0, 3, "\x1C\x43\xDA") == 0) {
    // The new speed takes effect only after the answer has gone out at the old one, and only for a
    // code in the table.
    if (const uint32_t s = SpeedOfCode(command[3]); s != 0) speed_ = s;
  }
}

std::string FakeNewGenPrinter::Register(const std::string& number) const {
  {
    std::lock_guard lock(mutex_);
    // A value set by the test wins over every configured default below.
    if (const auto set = registers_.find(number); set != registers_.end()) return set->second;
  }
  if (number == "082") return std::string("0100") + ModelDigits(config_.model);
  if (number == "083") return config_.sbVersion;
  if (number == "144") return std::string(1, config_.interface144);
  if (number == "107") return config_.ecfNumber;
  if (number == "078") return Width(config_.ecfSerial, 21);
  if (number == "077") return Width(config_.mfdSerial, 20);
  if (number == "104") return Hex(memory_.IndexTop(), 8, true);
  if (number == "106") return Hex(memory_.IndexBottom(), 8, true);
  if (number == "105") return Hex(memory_.FillMark(), 8, true);
  if (number == "026") {
    char t[8];
    std::snprintf(t, sizeof t, "%06u", config_.counter026);
    return t;
  }
  if (number == "085") return config_.reg085;
  if (number == "093") return config_.reg093;
  if (number == "094") return config_.reg094;
  if (number == "080") return Width(config_.owner, 20);
  if (number == "116" || number == "117") {
    // The speed of the interface in use (register 144) is in 116 for the first one, 117 for
    // the second; the other register holds another speed.
    const bool first = config_.model >= 4 ? config_.interface144 == '0' : config_.interface144 == '1';
    const bool own = (number == "116") == first;
    return std::string(1, own ? CodeOfSpeed(config_.speed) : config_.speed == 9600 ? '5' : '3');
  }
  // Any register neither set nor listed answers "0".
  return "0";
}

std::vector<std::string> FakeNewGenPrinter::Answers(const std::string& c) {
  if (c.size() == 2) return {Closed(":" + config_.status)};
  // An answer begins with ':' and the command from its third byte (without its check byte),
  // the block read's with the number of its own block.
  if (c.compare(1, 2, "\x52\xC8") == 0)
    return {Closed(":" + c.substr(2, 4) + Register(c.substr(3, 3)) + (config_.framedRegisters ? "\x03" : ""))};
  if (c.compare(1, 2, "\x43\xDA") == 0) return {Closed(":")};
  const std::string kind = c.substr(3, 3);
  const auto imageBlock = [this](uint32_t block, size_t size) {
    std::string out(size, '\xFF');
    for (size_t i = 0; i < size; ++i)
      if (const size_t at = block * size + i; at < image_.size()) out[i] = static_cast<char>(image_[at]);
    return out;
  };
  const auto area = [this](char which, uint32_t block, size_t size) {
    // The area digit '1' selects the index area; any other digit selects the data area.
    return which == '1' ? memory_.IndexBlock(block, size) : memory_.DataBlock(block, size);
  };
  if (kind == "001") {
    const uint32_t block = ParseHex(c.substr(6, 4));
    return {Closed(":" + c.substr(2, 8) + imageBlock(block, 1024))};
  }
  if (kind == "028") {
    // Kind "028" has one more byte before its four hex digits and serves 2048-byte image blocks.
    const uint32_t block = ParseHex(c.substr(7, 4));
    return {Closed(":" + c.substr(2, 9) + imageBlock(block, 2048))};
  }
  if (kind == "002") {
    const uint32_t block = ParseHex(c.substr(7, 6));
    return {Closed(":" + c.substr(2, 11) + area(c[6], block, 1024) + "0")};
  }
  // For "029", c[6] picks the area, c[7] '2' picks 2048-byte blocks, and the fields at 8 and 14
  // hold the first block and the count.
  const uint32_t block = ParseHex(c.substr(8, 6));
  const uint32_t count = ParseHex(c.substr(14, 6));
  const size_t size = c[7] == '2' ? 2048 : 1024;
  std::vector<std::string> answers;
  // At most 64 answers go out, each carrying its own block number: block 0x10 with count 3 answers
  // blocks 0x10, 0x11 and 0x12.
  for (uint32_t i = 0; i < count && i < 64; ++i)
    answers.push_back(Closed(":\xC9" "029" + std::string(1, c[6]) + Hex(block + i, 6) + area(c[6], block + i, size) + "0"));
  return answers;
}

void FakeNewGenPrinter::Send(const std::string& bytes, bool stall, bool signal) {
  // A stalled answer stops after half its bytes.
  const size_t total = stall ? bytes.size() / 2 : bytes.size();
  const auto start = Clock::now();
  const double factor = pacing_;
  // At 9600 bits per second and factor 1, a byte takes about 1.04 ms, so a 64-byte chunk waits
  // about 67 ms.
  const double perByte = 10.0 / static_cast<double>(speed_.load()) * factor;
  size_t done = 0;
  auto lastProgress = start;
  while (done < total && !stop_) {
    const size_t n = std::min(kChunk, total - done);
    const ssize_t w = write(pty_.masterFd(), bytes.data() + done, n);
    if (w > 0) {
      done += static_cast<size_t>(w);
      sent_ += static_cast<uint64_t>(w);
      lastProgress = Clock::now();
      if (signal) {
        // The signal fires on the first successful write, not when the whole answer has gone.
        signal = false;
        std::lock_guard lock(mutex_);
        answeringSeen_ = true;
        changed_.notify_all();
      }
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      // A reader that takes nothing for 10 s ends the answer where it stands.
      if (Clock::now() - lastProgress > kWriteBound) return;
      pollfd p{pty_.masterFd(), POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    if (factor > 0) {
      // Wire time: ten bits a byte at the printer's speed, from the answer's start.
      const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(perByte * static_cast<double>(done)));
      // Each deadline is measured from the answer's start, so time spent writing is not added on
      // top of the wire time.
      while (!stop_ && Clock::now() < due)
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), Millis{20}));
    }
  }
}

}  // namespace testkit
