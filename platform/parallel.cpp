// Parallel printer ports: the device map, ppdev register access and the line-printer file.
#include "platform/parallel.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <thread>

#include "platform/store.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string MappedDevice(const std::string& value) {
  return value.empty() || strcasecmp(value.c_str(), "none") == 0 ? std::string() : value;
}

// The device of map entry `kind` n ("LPT1", "PARPORT1"): the environment's KESTRO_ entry,
// else the store's, else the default device.
std::string Mapped(const char* kind, int n, const char* device) {
  if (n < 1 || n > 255) return {};
  const std::string entry = kind + std::to_string(n);
  if (const char* env = std::getenv(("KESTRO_" + entry).c_str())) return MappedDevice(env);
  for (const auto& [name, value] : Registry::Values(kParallelMapKey))
    if (strcasecmp(name.c_str(), entry.c_str()) == 0) return MappedDevice(value);
  return device + std::to_string(n - 1);
}

class PpdevPort final : public ParallelPort {
 public:
  explicit PpdevPort(int fd) : fd_(fd) {}
  ~PpdevPort() override {
    ioctl(fd_, PPRELEASE);
    close(fd_);
  }
  bool ReadStatus(uint8_t& value) override { return Get(PPRSTATUS, value); }
  bool ReadControl(uint8_t& value) override { return Get(PPRCONTROL, value); }
  bool WriteControl(uint8_t value) override { return Put(PPWCONTROL, value); }
  bool WriteData(uint8_t value) override { return Put(PPWDATA, value); }

 private:
  bool Get(unsigned long request, uint8_t& value) {
    unsigned char v = 0;
    if (ioctl(fd_, request, &v) != 0) return false;
    value = v;
    return true;
  }
  bool Put(unsigned long request, uint8_t value) {
    unsigned char v = value;
    return ioctl(fd_, request, &v) == 0;
  }
  int fd_;
};

}  // namespace

int LptNumber(std::string_view name) {
  if (name.size() < 4 || strncasecmp(name.data(), "LPT", 3) != 0) return 0;
  const std::string_view digits = name.substr(3);
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return n >= 1 && n <= 255 ? n : 0;
}

std::string LinePrinterPath(int lptNumber) { return Mapped("LPT", lptNumber, "/dev/lp"); }

std::string ParallelPortPath(int lptNumber) {
  return Mapped("PARPORT", lptNumber, "/dev/parport");
}

std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& devicePath, int* error) {
  auto fail = [error](int e) {
    if (error != nullptr) *error = e;
    return nullptr;
  };
  if (devicePath.empty()) return fail(ENOENT);
  const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Claiming fails on anything that is not a ppdev port, and while another process holds it.
  if (ioctl(fd, PPCLAIM) != 0) {
    const int e = errno;
    close(fd);
    return fail(e);
  }
  if (error != nullptr) *error = 0;
  return std::make_unique<PpdevPort>(fd);
}

LinePrinter::~LinePrinter() { Close(); }

bool LinePrinter::Open(const std::string& devicePath) {
  Close();
  if (devicePath.empty()) {
    lastError_ = ENOENT;
    return false;
  }
  // Non-blocking so that a printer that is off line cannot hold a write for ever.
  fd_ = open(devicePath.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  lastError_ = fd_ < 0 ? errno : 0;
  return fd_ >= 0;
}

void LinePrinter::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

bool LinePrinter::Write(const void* data, size_t size, Millis timeout) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  auto deadline = Clock::now() + timeout;
  while (done < size) {
    const ssize_t n = write(fd_, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = Clock::now() + timeout;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      lastError_ = errno;
      return false;
    }
    // The line-printer driver has no poll: a busy printer is asked again shortly.
    if (Clock::now() >= deadline) {
      lastError_ = ETIMEDOUT;
      return false;
    }
    std::this_thread::sleep_for(Millis{5});
  }
  return true;
}

}  // namespace platform
