// Serial port in place of a Windows COM port. "COMn" maps to a device, looked up at each
// opening: the environment variable KESTRO_COMn when set (tests point it at a
// pseudo-terminal), else the value "COMn" under the store key SerialPorts (for example
// COM3 = /dev/ttyUSB0), else /dev/ttyS(n-1) when that device exists; the numbers left
// without a device go, in order, to the USB serial adapters present (/dev/ttyUSB*, then
// /dev/ttyACM*; the patterns of KESTRO_SERIAL_ADAPTERS when set). "none" or an empty
// map means no such port. Modem lines go through ioctl on a real port; on a
// pseudo-terminal, which has none, through a side-channel file named by KESTRO_COMn_LINES.
//
// The side-channel file ("lines file") is one line of blank-separated NAME=0|1 tokens,
// for example "CTS=1 DSR=1 RTS=0 DTR=1". The device's peer (a fake printer) writes CTS and
// DSR; the port writes RTS and DTR (on Configure, SetRts, SetDtr, and both 0 on Close).
// Each side rewrites the file in place under flock(LOCK_EX) and keeps the other's tokens
// (ReadLineSignal/WriteLineSignal below do exactly that). A missing file or token reads as
// on for CTS and DSR, as does a pseudo-terminal without a lines file: a connected device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/export.h"
#include "platform/sync.h"

namespace platform {

// Store key of the port map: one value per port, "COM3" = "/dev/ttyUSB0".
inline constexpr const char* kSerialMapKey = "SerialPorts";

struct LineSettings {
  uint32_t baud = 9600;
  uint8_t dataBits = 8;
  char parity = 'N';   // 'N', 'E', 'O', 'M' (mark), 'S' (space)
  uint8_t stopBits = 1;  // 1 or 2
  bool rtsOn = true;
  bool dtrOn = true;
};

// Read time-outs in Windows' terms (COMMTIMEOUTS): a read returns when the buffer is
// full, when the gap between two bytes exceeds interval, or when total is reached.
// Windows' combinations: interval MAXDWORD with zero totals is {0, 0} (return at once
// with what has come); interval MAXDWORD, multiplier MAXDWORD and constant C is
// {0, C, true} (wait up to C for the first bytes, return as soon as any have come); the
// per-byte multiplier is the caller's to fold into total.
struct SerialTimeouts {
  Millis interval{0};  // 0: no gap limit
  Millis total{1000};  // kInfinite: no total limit; 0: return at once with what has come
  bool returnOnFirstBytes = false;  // return as soon as any byte has come
};

struct ModemLines {
  bool cts = false;
  bool dsr = false;
};

class PLATFORM_API SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // "COM3", "com12" -> 3, 12; 0 when the name is not a COM port of 1 to 255.
  static int PortNumber(std::string_view name);
  // Device path for port n; empty when the map says "none".
  static std::string DevicePath(int portNumber);
  // The USB serial adapters present, in the order they take the ports left without a device.
  static std::vector<std::string> Adapters();

  bool Open(int portNumber);
  bool Open(std::string_view comName) { return Open(PortNumber(comName)); }
  // Opens a device path directly (tests).
  bool OpenDevice(const std::string& devicePath, int portNumber = 0);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int portNumber() const { return port_; }
  int lastError() const { return lastError_; }

  bool Configure(const LineSettings& settings);
  const LineSettings& settings() const { return settings_; }
  void SetTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }
  const SerialTimeouts& timeouts() const { return timeouts_; }

  // Writes all bytes (bounded by the write time-out); returns bytes written or -1.
  long Write(const void* data, size_t size, Millis timeout = Millis{5000});
  // Reads by the time-outs set; returns bytes read (0 on time-out) or -1.
  long Read(void* data, size_t size);
  // Reads with an explicit bound (an overlapped read with a wait): returns when size bytes
  // have come, when bytes have come and the line has then been quiet for the interval
  // time-out (interval 0: at once with the first bytes), at timeout with what has come
  // (0 when nothing), or when cancel is cancelled. -1 on a device error or hang-up.
  long ReadFor(void* data, size_t size, Millis timeout, const CancelToken* cancel = nullptr);
  long BytesWaiting() const;
  // SetupComm: the kernel's queues are of fixed size, so this only checks the port is open.
  bool SetBufferSizes(size_t input, size_t output) const { (void)input; (void)output; return IsOpen(); }
  bool Purge(bool input = true, bool output = true);

  // False when the port's modem status cannot be read (not open, or a terminal that has
  // no modem lines): such a port is no serial line to a printer.
  bool ReadModemLines(ModemLines& lines) const;
  // The lines, both off when they cannot be read.
  ModemLines GetModemLines() const;
  bool SetRts(bool on);
  bool SetDtr(bool on);

  bool isPseudoTerminal() const { return pseudoTerminal_; }
  // Lines file of a pseudo-terminal (set from KESTRO_COMn_LINES at Open); empty for none.
  void SetLinesFile(std::string path) { linesFile_ = std::move(path); }
  const std::string& linesFile() const { return linesFile_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  int lastError_ = 0;
  bool pseudoTerminal_ = false;
  std::string linesFile_;
  LineSettings settings_;
  SerialTimeouts timeouts_;
};

// The lines file, for both sides: the value of one token (nullopt when the file or the
// token is missing), and a rewrite of one token keeping the others (false when the file
// does not exist: the device's side creates it).
PLATFORM_API std::optional<bool> ReadLineSignal(const std::string& linesFile, std::string_view name);
PLATFORM_API bool WriteLineSignal(const std::string& linesFile, std::string_view name, bool on);

}  // namespace platform
