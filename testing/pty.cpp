// Pseudo-terminal pair for the serial fakes.
#include "testing/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/serial.h"

namespace testkit {

using Clock = std::chrono::steady_clock;

namespace {

// The terminals that name a port in the environment, in the order they took it, and what
// the variable held before the first. The variable always names the latest terminal still
// alive, or what it held before them all: terminals may end in any order (a fixture's list
// ends first to last), and a name left behind would be a device path the system reuses for
// another process's terminal, which this process would then open in its place.
struct PortHolders {
  // Holds nullopt when the variable was unset before the first holder, so restoring it unsets the
  // variable instead of setting it to an empty value.
  std::optional<std::string> before;
  // The terminals in the order they attached, each paired with the value it set; the back entry's
  // value is what the variable holds now. Hold first removes a terminal's earlier entry, so a
  // terminal appears at most once here.
  std::vector<std::pair<const PseudoTerminal*, std::string>> holders;
};

// Function-local statics are built on first use, so the lock and the map exist whatever order
// other statics are initialized in.
std::mutex& HoldersMutex() {
  static std::mutex mutex;
  return mutex;
}

// Keyed by variable name; an entry lives only while some terminal holds that variable, because
// ReleasePorts erases it when the last holder leaves.
std::map<std::string, PortHolders>& Holders() {
  static std::map<std::string, PortHolders> holders;
  return holders;
}

void SetOrUnset(const std::string& name, const std::optional<std::string>& value) {
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

}  // namespace

// The saved value is read only while the list is empty, so a later attach never records another
// terminal's path as the original. A terminal that attaches again moves to the back: with A then B
// on KESTRO_COM7 the list is [A,B], and A attaching again gives [B,A] with A's path set.
void PseudoTerminal::Hold(const std::string& name, const std::string& value) {
  const std::lock_guard<std::mutex> lock(HoldersMutex());
  PortHolders& port = Holders()[name];
  if (port.holders.empty()) {
    const char* old = getenv(name.c_str());
    port.before = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::erase_if(port.holders, [this](const auto& h) { return h.first == this; });
  port.holders.emplace_back(this, value);
  SetOrUnset(name, value);
}

// For each variable the terminal held, the newest remaining holder's value is set; when none
// remain, the saved value comes back and the entry goes. With [A,B], ending B sets A's path, and
// ending A leaves B's.
void PseudoTerminal::ReleasePorts(const PseudoTerminal* terminal) {
  const std::lock_guard<std::mutex> lock(HoldersMutex());
  auto& all = Holders();
  for (auto it = all.begin(); it != all.end();) {
    PortHolders& port = it->second;
    // erase_if returns how many entries it removed; zero means this terminal never held the
    // variable, so its environment value stays untouched.
    if (std::erase_if(port.holders, [terminal](const auto& h) { return h.first == terminal; }) == 0) {
      ++it;
      continue;
    }
    if (port.holders.empty()) {
      SetOrUnset(it->first, port.before);
      // erase returns the next iterator, which keeps the loop valid after removing the entry.
      it = all.erase(it);
    } else {
      SetOrUnset(it->first, port.holders.back().second);
      ++it;
    }
  }
}

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("cannot open a pseudo-terminal");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
  slavePath_ = name;
  // A non-blocking master makes read and write return EAGAIN instead of waiting, and Read and
  // Write turn that into polls bounded by their deadlines.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open " + slavePath_);
  termios tio{};
  tcgetattr(slave_, &tio);
  // Raw mode turns off echo, line editing and CR/LF translation, so bytes pass between the two
  // sides unchanged.
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);

  std::string pattern = (std::filesystem::temp_directory_path() / "kestro-lines-XXXXXX").string();
  // mkstemp fills in the XXXXXX in place and creates the file; only its name is kept, and the line
  // signals are written into it below.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot make a lines file");
  close(fd);
  linesPath_ = pattern;
  SetCts(true);
  SetDsr(true);
  platform::WriteLineSignal(linesPath_, "RTS", false);
  platform::WriteLineSignal(linesPath_, "DTR", false);
}

PseudoTerminal::~PseudoTerminal() {
  // The ports are released before the descriptors close, so the environment stops naming this
  // terminal before it ends.
  ReleasePorts(this);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  if (!linesPath_.empty()) unlink(linesPath_.c_str());
}

void PseudoTerminal::AttachAsPort(int portNumber) {
  const std::string device = "KESTRO_COM" + std::to_string(portNumber);
  Hold(device, slavePath_);
  Hold(device + "_LINES", linesPath_);
}

void PseudoTerminal::SetCts(bool on) { platform::WriteLineSignal(linesPath_, "CTS", on); }
void PseudoTerminal::SetDsr(bool on) { platform::WriteLineSignal(linesPath_, "DSR", on); }
// A line missing from the file reads as off.
bool PseudoTerminal::Rts() const { return platform::ReadLineSignal(linesPath_, "RTS").value_or(false); }
bool PseudoTerminal::Dtr() const { return platform::ReadLineSignal(linesPath_, "DTR").value_or(false); }

// Returns after the first read that gets bytes, not once max bytes have come. With nothing
// arriving and a 120 ms timeout, it polls for 50, 50 and 20 ms and then returns empty. A max of
// zero returns at once.
std::string PseudoTerminal::Read(size_t max, Millis timeout) {
  std::string out;
  if (max == 0) return out;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    char buffer[4096];
    const ssize_t n = read(master_, buffer, std::min(max, sizeof buffer));
    if (n > 0) return out.assign(buffer, static_cast<size_t>(n));
    // Any error other than EAGAIN, EINTR or EIO ends the read at once with an empty result.
    if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) return out;
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return out;
    pollfd p{master_, POLLIN, 0};
    // EIO (no slave open) cannot happen while we hold the slave; slices keep it bounded.
    poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
  }
}

// Partial writes advance done until every byte is out; a full buffer waits for POLLOUT. A false
// result can follow some bytes already sent, and empty input returns true.
bool PseudoTerminal::Write(std::string_view bytes, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
  }
  return true;
}

void PseudoTerminal::DiscardInput() {
  char buffer[4096];
  // The master is non-blocking, so the loop stops once nothing is left to read instead of waiting
  // for more.
  while (read(master_, buffer, sizeof buffer) > 0) {
  }
}

void PseudoTerminal::HangUp() {
  if (master_ >= 0) close(master_);
  // With -1 stored, the destructor skips the close and later reads and writes fail at once.
  master_ = -1;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    // The high nibble comes first; unsigned char keeps bytes above 0x7F from indexing with a
    // negative value, so 0x1B gives "1B".
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

}  // namespace testkit
