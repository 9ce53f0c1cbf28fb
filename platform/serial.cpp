// Serial port over termios: raw mode, Windows-style read time-outs built on poll, modem
// lines by ioctl, or through the lines file on a pseudo-terminal.
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <glob.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "platform/store.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Pairs a numeric baud rate with its termios constant. SpeedCode accepts only exact matches from
// kSpeeds, so a rate not in the table, such as 14400, makes Configure fail with EINVAL.
struct Speed {
  uint32_t baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

bool SpeedCode(uint32_t baud, speed_t& code) {
  for (const Speed& s : kSpeeds)
    if (s.baud == baud) { code = s.code; return true; }
  return false;
}

// UNIX 98 pseudo-terminal slaves have majors 136 to 143.
bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

// Gives the variable's value when it is set, even if empty; otherwise the fallback, or an empty
// string when the fallback is null.
std::string EnvOr(const std::string& name, const char* fallback) {
  const char* v = std::getenv(name.c_str());
  return v != nullptr ? std::string(v) : std::string(fallback ? fallback : "");
}

// Remaining time to a deadline as a timespec for ppoll; null means no bound.
const timespec* Remaining(Clock::time_point deadline, timespec& ts) {
  // time_point::max marks a wait without bound, and a null timeout makes ppoll wait until an
  // event.
  if (deadline == Clock::time_point::max()) return nullptr;
  auto left = deadline - Clock::now();
  // A deadline already passed gives a zero timespec, so ppoll only checks and returns at once. For
  // example, 1.5 s left gives tv_sec 1 and tv_nsec 500000000.
  if (left < Clock::duration::zero()) left = Clock::duration::zero();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  return &ts;
}

// Wraps a non-blocking eventfd, whose descriptor turns readable once Wake writes to it. A
// cancellable read polls it beside the port, so a cancel ends the wait. If eventfd fails, fd_ is
// -1 and only the port is polled.
class EventFd {
 public:
  EventFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~EventFd() {
    if (fd_ >= 0) close(fd_);
  }
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;
  int fd() const { return fd_; }
  static void Wake(void* context) {
    const uint64_t one = 1;
    // The write's result is not needed: any count already in the eventfd keeps it readable.
    [[maybe_unused]] ssize_t n = write(static_cast<EventFd*>(context)->fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

// ---- lines file --------------------------------------------------------------------

struct Token {
  std::string name;
  std::string value;
};

// Splits on whitespace and keeps only words that hold '='. The name is the text before the first
// '=', and the value is the rest, so "RTS=1 DTR=0 x" gives {RTS,1} and {DTR,0}, and "x" is
// dropped.
std::vector<Token> ParseTokens(const std::string& text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > i) {
      const std::string word = text.substr(i, end - i);
      const size_t eq = word.find('=');
      if (eq != std::string::npos) tokens.push_back({word.substr(0, eq), word.substr(eq + 1)});
    }
    i = end;
  }
  return tokens;
}

bool ReadFd(int fd, std::string& out) {
  out.clear();
  char buffer[256];
  off_t offset = 0;
  for (;;) {
    // Reads with pread from offset 0, tracking the offset itself, so the descriptor's position
    // plays no part. The loop stops at end of file or once more than 4096 bytes have been read.
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
    offset += n;
    if (out.size() > 4096) return true;  // a lines file is one short line
  }
}

}  // namespace

std::optional<bool> ReadLineSignal(const std::string& linesFile, std::string_view name) {
  const int fd = open(linesFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The shared lock keeps a reader from seeing the file while WriteLineSignal truncates and
  // rewrites it under the exclusive lock. Closing the descriptor releases it.
  flock(fd, LOCK_SH);
  std::string text;
  const bool ok = ReadFd(fd, text);
  close(fd);
  if (!ok) return std::nullopt;
  std::optional<bool> result;
  // Names match without regard to case, and the last match wins. Any value other than "0" counts
  // as on, and the result is nullopt when the name is absent.
  for (const Token& t : ParseTokens(text))
    if (t.name.size() == name.size() && strncasecmp(t.name.c_str(), name.data(), name.size()) == 0)
      result = t.value != "0";
  return result;
}

bool WriteLineSignal(const std::string& linesFile, std::string_view name, bool on) {
  // Never created here: the device's side makes the file; a missing one means no peer.
  const int fd = open(linesFile.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  flock(fd, LOCK_EX);
  std::string text;
  // Read, change and rewrite all happen under one exclusive lock, so two writers setting different
  // lines do not lose each other's change.
  bool ok = ReadFd(fd, text);
  if (ok) {
    auto tokens = ParseTokens(text);
    bool found = false;
    for (Token& t : tokens) {
      if (t.name.size() == name.size() && strncasecmp(t.name.c_str(), name.data(), name.size()) == 0) {
        t.value = on ? "1" : "0";
        found = true;
      }
    }
    // Every token with the name is updated; only when none exists is the name added at the end,
    // spelt as given.
    if (!found) tokens.push_back({std::string(name), on ? "1" : "0"});
    std::string line;
    for (const Token& t : tokens) line += (line.empty() ? "" : " ") + t.name + "=" + t.value;
    line += '\n';
    // Truncating first means a shorter new line leaves no tail of the old one.
    ok = ftruncate(fd, 0) == 0 &&
         pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
  }
  close(fd);  // releases the lock
  return ok;
}

// ---- port --------------------------------------------------------------------------

SerialPort::~SerialPort() { Close(); }

// Accepts "COM1" to "COM255", also behind the "\\.\" device prefix. After the prefix the name must
// be 4 to 6 characters of "COM" and digits only, so "COM1:" and "COM0" give 0.
int SerialPort::PortNumber(std::string_view name) {
  if (name.size() > 4 && name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  if (name.size() < 4 || name.size() > 6 || strncasecmp(name.data(), "COM", 3) != 0) return 0;
  int n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 255 ? n : 0;
}

namespace {

using StoredPorts = std::vector<std::pair<std::string, std::string>>;

// The device a map entry names: empty for "none" or an empty entry.
std::string MappedDevice(std::string value) {
  // An empty entry passes through unchanged, so it is also an empty path, meaning no device.
  return strcasecmp(value.c_str(), "none") == 0 ? std::string() : value;
}

// The map entry of a port (environment first, then the store); nullopt when it has none.
std::optional<std::string> MapEntry(int portNumber, const StoredPorts& stored) {
  const std::string name = "COM" + std::to_string(portNumber);
  if (const char* env = std::getenv(("KESTRO_" + name).c_str())) return MappedDevice(env);
  for (const auto& [value, device] : stored)
    if (strcasecmp(value.c_str(), name.c_str()) == 0) return MappedDevice(device);
  return std::nullopt;
}

std::string BuiltInDevice(int portNumber) { return "/dev/ttyS" + std::to_string(portNumber - 1); }

bool DeviceExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// "/dev/ttyUSB2" before "/dev/ttyUSB10": by the text before the trailing number, then by it.
bool NaturalLess(const std::string& a, const std::string& b) {
  auto split = [](const std::string& s) {
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
    const std::string number = s.substr(digits);
    // A name with no trailing digits gets -1, so it sorts before numbered names with the same
    // stem. "/dev/ttyUSB2" comes before "/dev/ttyUSB10" because 2 < 10, where plain text order
    // would reverse them.
    return std::make_pair(s.substr(0, digits), number.empty() ? -1L : std::strtol(number.c_str(), nullptr, 10));
  };
  return split(a) < split(b);
}

}  // namespace

// Order of lookup: the environment, the store's map, /dev/ttyS(n-1) when it exists, and then a USB
// or ACM adapter chosen by the port's rank among the unmapped numbers that lack a device.
std::string SerialPort::DevicePath(int portNumber) {
  if (portNumber < 1 || portNumber > 255) return {};
  // A port named by the environment never reads the store (tests, offline runs).
  if (const char* env = std::getenv(("KESTRO_COM" + std::to_string(portNumber)).c_str()))
    return MappedDevice(env);
  // The store is read once and shared by the map lookup and the counting loop below.
  const StoredPorts stored = Registry::Values(kSerialMapKey);
  if (auto mapped = MapEntry(portNumber, stored)) return *mapped;
  const std::string builtIn = BuiltInDevice(portNumber);
  if (DeviceExists(builtIn)) return builtIn;
  // The adapters go to the numbers without a device, in order: count those before this one.
  size_t earlier = 0;
  // For example, when ports 1 and 2 have /dev/ttyS devices and 3 and 4 have neither a device nor
  // an entry, COM3 counts 0 earlier ports and takes the first adapter, while COM4 counts port 3
  // and takes the second. Any map entry, even "none", keeps a number out of the count.
  for (int n = 1; n < portNumber; ++n)
    if (!MapEntry(n, stored) && !DeviceExists(BuiltInDevice(n))) ++earlier;
  const std::vector<std::string> adapters = Adapters();
  // A port beyond the adapters found falls back to the missing built-in name, so opening it fails
  // with that path's errno.
  return earlier < adapters.size() ? adapters[earlier] : builtIn;
}

std::vector<std::string> SerialPort::Adapters() {
  // Each whitespace-separated pattern is expanded and sorted on its own, so all ttyUSB devices
  // come before any ttyACM device. A "none" word is skipped, so setting the variable to "none"
  // gives no adapters.
  std::string patterns = "/dev/ttyUSB* /dev/ttyACM*";
  if (const char* env = std::getenv("KESTRO_SERIAL_ADAPTERS")) patterns = env;
  std::vector<std::string> devices;
  size_t i = 0;
  while (i < patterns.size()) {
    while (i < patterns.size() && std::isspace(static_cast<unsigned char>(patterns[i]))) ++i;
    size_t end = i;
    while (end < patterns.size() && !std::isspace(static_cast<unsigned char>(patterns[end]))) ++end;
    const std::string pattern = patterns.substr(i, end - i);
    i = end;
    if (pattern.empty() || strcasecmp(pattern.c_str(), "none") == 0) continue;
    glob_t found{};
    std::vector<std::string> matches;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
      for (size_t k = 0; k < found.gl_pathc; ++k) matches.emplace_back(found.gl_pathv[k]);
    globfree(&found);
    std::sort(matches.begin(), matches.end(), NaturalLess);
    devices.insert(devices.end(), matches.begin(), matches.end());
  }
  return devices;
}

bool SerialPort::Open(int portNumber) {
  Close();
  const std::string path = DevicePath(portNumber);
  if (path.empty()) {
    lastError_ = ENOENT;
    return false;
  }
  return OpenDevice(path, portNumber);
}

bool SerialPort::OpenDevice(const std::string& devicePath, int portNumber) {
  Close();
  // Non-blocking so that the open does not wait on modem lines and later reads and writes return
  // at once; every wait is done with ppoll.
  const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  // A COM port is opened without sharing: a second opener fails, as on Windows.
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    lastError_ = isatty(fd) ? EBUSY : ENOTTY;
    close(fd);
    return false;
  }
  // Exclusive terminal mode makes further opens of the device fail, adding to the flock, which
  // binds only openers that also call flock.
  ioctl(fd, TIOCEXCL);
  fd_ = fd;
  port_ = portNumber;
  pseudoTerminal_ = IsPtySlave(fd);
  // The lines file is looked up only for a pseudo-terminal opened by port number. OpenDevice with
  // 0 gets none, so its modem lines read as on and line changes go nowhere.
  linesFile_ = pseudoTerminal_ && portNumber > 0
                   ? EnvOr("KESTRO_COM" + std::to_string(portNumber) + "_LINES", "")
                   : std::string();
  // Raw mode at once: a terminal's default line discipline would echo and translate bytes.
  if (!Configure(settings_)) {
    const int error = lastError_;
    Close();
    lastError_ = error;
    return false;
  }
  lastError_ = 0;
  return true;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  // Both lines are written as off in the lines file, so the peer sees the drop.
  if (pseudoTerminal_ && !linesFile_.empty()) {  // the lines drop as a real port's do
    WriteLineSignal(linesFile_, "RTS", false);
    WriteLineSignal(linesFile_, "DTR", false);
  }
  ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
  port_ = 0;
  pseudoTerminal_ = false;
  linesFile_.clear();
}

// Every argument is checked before the terminal is touched, so an invalid request leaves both the
// device and settings_ unchanged.
bool SerialPort::Configure(const LineSettings& s) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  speed_t speed;
  if (!SpeedCode(s.baud, speed) || s.dataBits < 5 || s.dataBits > 8 ||
      (s.stopBits != 1 && s.stopBits != 2)) {
    lastError_ = EINVAL;
    return false;
  }
  tcflag_t size = CS8;
  switch (s.dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    default: break;
  }
  tcflag_t parity = 0;
  switch (s.parity) {
    case 'N': case 'n': break;
    case 'E': case 'e': parity = PARENB; break;
    case 'O': case 'o': parity = PARENB | PARODD; break;
    case 'M': case 'm': parity = PARENB | PARODD | CMSPAR; break;
    case 'S': case 's': parity = PARENB | CMSPAR; break;
    default: lastError_ = EINVAL; return false;
  }
  termios tio {};
  if (tcgetattr(fd_, &tio) != 0) {
    lastError_ = errno;
    return false;
  }
  cfmakeraw(&tio);
  // Every framing and flow-control bit is cleared before the new ones are set, so nothing from
  // earlier settings remains. CLOCAL makes the port ignore the modem status lines, and CREAD
  // enables the receiver.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | size | parity | (s.stopBits == 2 ? CSTOPB : 0);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME both 0, a read returns at once with whatever is waiting, and all timing is
  // left to the ppoll calls.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
      tcsetattr(fd_, TCSANOW, &tio) != 0) {
    lastError_ = errno;
    return false;
  }
  settings_ = s;
  // The line results are not checked, so a line that fails to change does not fail Configure.
  SetRts(s.rtsOn);
  SetDtr(s.dtrOn);
  return true;
}

// Returns the count written. On a time-out the partial count is returned (possibly 0); -1 comes
// only from an error with nothing written yet. A negative timeout means no bound.
long SerialPort::Write(const void* data, size_t size, Millis timeout) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return -1;
  }
  const auto deadline = timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd_, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      lastError_ = errno;
      return done > 0 ? static_cast<long>(done) : -1;
    }
    // With timeout 0 the deadline has already passed, so one non-blocking write is tried and what
    // it took is returned.
    if (Clock::now() >= deadline) break;  // write time-out: what went out so far
    pollfd p{fd_, POLLOUT, 0};
    timespec ts;
    if (ppoll(&p, 1, Remaining(deadline, ts), nullptr) < 0 && errno != EINTR) {
      lastError_ = errno;
      return done > 0 ? static_cast<long>(done) : -1;
    }
    // A hang-up or error on the descriptor is reported as EIO rather than waited on until the
    // deadline.
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
      lastError_ = EIO;
      return done > 0 ? static_cast<long>(done) : -1;
    }
  }
  return static_cast<long>(done);
}

namespace {

// One read under the rules of the two public reads. firstBy bounds the wait for the first
// bytes, lastBy the whole read; interval (when > 0) ends the read after a quiet gap.
struct ReadRules {
  // lastBy bounds the whole read; interval, when above 0, ends a read that has bytes once no new
  // byte arrives within that gap; returnOnFirst ends it after the first read that gets anything.
  Clock::time_point lastBy;
  Millis interval{0};
  bool returnOnFirst = false;
};

long ReadWithRules(int fd, void* data, size_t size, const ReadRules& rules,
                   const CancelToken* cancel, int& lastError) {
  auto* out = static_cast<unsigned char*>(data);
  size_t got = 0;
  Clock::time_point lastByte{};
  bool hungUp = false;
  std::optional<EventFd> wake;  // only a cancellable read needs a second descriptor
  if (cancel != nullptr) wake.emplace();
  // The subscription is handed Wake and the eventfd, the path by which a cancel can end the ppoll
  // below.
  CancelToken::Subscription subscription(cancel, &EventFd::Wake, wake ? &*wake : nullptr);
  while (got < size) {
    const ssize_t n = read(fd, out + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      lastByte = Clock::now();
      if (rules.returnOnFirst) break;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      lastError = errno;
      return got > 0 ? static_cast<long>(got) : -1;
    }
    // Nothing waiting now (a raw terminal read with VMIN 0 answers 0 or EAGAIN).
    if (hungUp) {  // the other end has gone (a pseudo-terminal's master closed)
      lastError = EIO;
      return got > 0 ? static_cast<long>(got) : -1;
    }
    if (cancel && cancel->Cancelled()) break;
    auto until = rules.lastBy;
    // The quiet gap counts only once a byte has arrived and never extends the deadline. For
    // example, with lastBy at 1000 ms, an interval of 50 ms and the last byte at 200 ms, the wait
    // ends at 250 ms.
    if (got > 0 && rules.interval.count() > 0 && lastByte + rules.interval < until)
      until = lastByte + rules.interval;
    if (Clock::now() >= until) break;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake ? wake->fd() : -1, POLLIN, 0}};
    timespec ts;
    // If the eventfd could not be made, only the port is polled, and a cancel is then seen only
    // when a wait ends.
    const int nfds = wake && wake->fd() >= 0 ? 2 : 1;
    if (ppoll(p, nfds, Remaining(until, ts), nullptr) < 0 && errno != EINTR) {
      lastError = errno;
      return got > 0 ? static_cast<long>(got) : -1;
    }
    // After a hang-up poll reports readable for ever; one more read tells data from the end.
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp = true;
  }
  return static_cast<long>(got);
}

}  // namespace

long SerialPort::Read(void* data, size_t size) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return -1;
  }
  ReadRules rules;
  // A negative total means no bound; returnOnFirstBytes comes from the port's time-outs.
  rules.lastBy = timeouts_.total.count() < 0 ? Clock::time_point::max() : Clock::now() + timeouts_.total;
  rules.interval = timeouts_.interval;
  rules.returnOnFirst = timeouts_.returnOnFirstBytes;
  return ReadWithRules(fd_, data, size, rules, nullptr, lastError_);
}

long SerialPort::ReadFor(void* data, size_t size, Millis timeout, const CancelToken* cancel) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return -1;
  }
  ReadRules rules;
  rules.lastBy = timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  rules.interval = timeouts_.interval;
  // Without an interval the read returns as soon as any bytes arrive. With one, it gathers bytes
  // until a quiet gap, a full buffer, the timeout or a cancel.
  rules.returnOnFirst = timeouts_.interval.count() <= 0;
  return ReadWithRules(fd_, data, size, rules, cancel, lastError_);
}

long SerialPort::BytesWaiting() const {
  if (fd_ < 0) return -1;
  int n = 0;
  // FIONREAD gives the count of bytes waiting in the input queue.
  if (ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

bool SerialPort::Purge(bool input, bool output) {
  // When neither queue is asked for, nothing is flushed, and the result only tells whether the
  // port is open.
  if (fd_ < 0 || (!input && !output)) return fd_ >= 0;
  const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if (tcflush(fd_, which) != 0) {
    lastError_ = errno;
    return false;
  }
  return true;
}

bool SerialPort::ReadModemLines(ModemLines& lines) const {
  if (fd_ < 0) return false;
  if (pseudoTerminal_) {
    // A pseudo-terminal with no lines file reports CTS and DSR as on, and so does a file that
    // lacks a name or cannot be read.
    lines = linesFile_.empty() ? ModemLines{true, true}
                               : ModemLines{ReadLineSignal(linesFile_, "CTS").value_or(true),
                                            ReadLineSignal(linesFile_, "DSR").value_or(true)};
    return true;
  }
  int status = 0;
  if (ioctl(fd_, TIOCMGET, &status) != 0) return false;
  lines = {(status & TIOCM_CTS) != 0, (status & TIOCM_DSR) != 0};
  return true;
}

ModemLines SerialPort::GetModemLines() const {
  ModemLines lines;
  // A failure gives a value-initialized ModemLines rather than leaving the caller's copy
  // untouched.
  return ReadModemLines(lines) ? lines : ModemLines{};
}

namespace {
bool SetLine(int fd, bool pseudo, const std::string& linesFile, int bit, const char* name, bool on) {
  if (fd < 0) return false;
  // Writing the lines file may fail without failing the call, so settings_ still records the
  // requested state.
  if (pseudo) {  // a pseudo-terminal has no lines; a peer that has gone is no port error
    if (!linesFile.empty()) WriteLineSignal(linesFile, name, on);
    return true;
  }
  // TIOCMBIS raises the bits given and TIOCMBIC clears them, so only this one line changes.
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}
}  // namespace

bool SerialPort::SetRts(bool on) {
  if (!SetLine(fd_, pseudoTerminal_, linesFile_, TIOCM_RTS, "RTS", on)) return false;
  // Kept so that a later Configure, which reapplies settings_, keeps the lines as last set.
  settings_.rtsOn = on;
  return true;
}

bool SerialPort::SetDtr(bool on) {
  if (!SetLine(fd_, pseudoTerminal_, linesFile_, TIOCM_DTR, "DTR", on)) return false;
  settings_.dtrOn = on;
  return true;
}

}  // namespace platform
