// Fake KORA printer on a pseudo-terminal.
#include "testing/fake_kora.h"

#include <termios.h>

namespace testkit {

FakeKora::FakeKora() {
  // The status is set before the reader thread starts, so even the first status request finds an
  // answer function.
  SetStatus(0x41);  // any byte but 0x00, 0x14 and 0x3C: ready
  thread_ = std::thread([this] { Run(); });
}

FakeKora::~FakeKora() {
  stop_ = true;
  // Run checks `stop_` after each read of at most 20 ms, so the join waits about that long; after
  // a hang-up Run has already returned.
  thread_.join();
}

void FakeKora::AttachAs(int comNumber) { pty_.AttachAsPort(comNumber); }

void FakeKora::SetAnswers(Answers answers) {
  std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

void FakeKora::SetStatus(std::optional<uint8_t> byte) {
  SetAnswers([byte](int) { return byte; });
}

void FakeKora::HangUpAt(int n) {
  std::lock_guard lock(mutex_);
  hangUpAt_ = n;
}

std::string FakeKora::LineSettings() const {
  termios tio{};
  if (tcgetattr(pty_.slaveFd(), &tio) != 0) return "no line";
  const std::pair<speed_t, const char*> speeds[] = {
      {B1200, "1200"}, {B2400, "2400"}, {B4800, "4800"}, {B9600, "9600"},
      {B19200, "19200"}, {B38400, "38400"}, {B57600, "57600"}, {B115200, "115200"}};
  std::string out = "?";
  // A speed missing from the table keeps "?", e.g. 300 baud gives "? 8N1".
  for (const auto& [code, text] : speeds)
    if (cfgetospeed(&tio) == code) out = text;
  switch (tio.c_cflag & CSIZE) {
    case CS5: out += " 5"; break;
    case CS6: out += " 6"; break;
    case CS7: out += " 7"; break;
    default: out += " 8"; break;
  }
  // No PARENB gives N, PARODD gives O, otherwise E, so 9600 with CS8, no parity and one stop bit
  // reads "9600 8N1".
  out += (tio.c_cflag & PARENB) == 0 ? 'N' : (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
  out += (tio.c_cflag & CSTOPB) != 0 ? '2' : '1';
  return out;
}

std::string FakeKora::Printed() const {
  std::lock_guard lock(mutex_);
  return printed_;
}

int FakeKora::StatusRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeKora::ClearLog() {
  std::lock_guard lock(mutex_);
  printed_.clear();
  requests_ = 0;
}

void FakeKora::Run() {
  // The flag outlives a read, so a GS ending one read still pairs with an ENQ starting the next.
  bool gs = false;  // a GS waiting for the next byte
  while (!stop_) {
    const std::string bytes = pty_.Read(256, Millis{20});
    for (char c : bytes) {
      std::optional<uint8_t> answer;
      {
        std::lock_guard lock(mutex_);
        if (gs && c == 0x05) {
          gs = false;
          ++requests_;
          // A `hangUpAt_` of 0 never matches, since the count is at least 1 here; after the
          // hang-up nothing more is read or logged.
          if (requests_ == hangUpAt_) {
            pty_.HangUp();
            return;
          }
          answer = answers_(requests_);
        } else {
          // A GS followed by a byte other than ENQ is logged as printed together with that byte; a
          // second GS is held in its turn.
          if (gs) printed_ += '\x1D';
          gs = c == 0x1D;
          if (!gs) printed_ += c;
        }
      }
      // The answer is written outside the lock, so readers of the log are not kept waiting on the
      // line.
      if (answer) pty_.Write(std::string(1, static_cast<char>(*answer)));
    }
  }
}

}  // namespace testkit
