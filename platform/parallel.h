// Parallel printer ports in place of the Windows LPT device and direct port I/O. "LPTn" maps
// to two devices, each looked up at every opening: the line-printer device, written as a
// file (the environment variable KESTRO_LPTn, else the value "LPTn" under the store key
// ParallelPorts, else /dev/lp(n-1)); and the port's registers, reached through the kernel's
// ppdev (KESTRO_PARPORTn, else the value "PARPORTn" under ParallelPorts, else
// /dev/parport(n-1)). "none" or an empty entry means no such device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "platform/export.h"
#include "platform/sync.h"

namespace platform {

// Store key of the map: "LPT1" = "/dev/usb/lp0", "PARPORT1" = "/dev/parport0".
inline constexpr const char* kParallelMapKey = "ParallelPorts";

// "LPT1", "lpt12" -> 1, 12; 0 when the name is not an LPT port of 1 to 255.
PLATFORM_API int LptNumber(std::string_view name);
// Device paths of port n; empty when the map says "none" or n is out of range.
PLATFORM_API std::string LinePrinterPath(int lptNumber);
PLATFORM_API std::string ParallelPortPath(int lptNumber);

// The three registers of a PC parallel port, as raw register values: data, status (0x80 not
// busy, 0x40 acknowledge, 0x20 paper end, 0x10 selected, 0x08 no error) and control (0x01
// strobe). Tests put a fake port behind this interface.
class PLATFORM_API ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  virtual bool ReadStatus(uint8_t& value) = 0;
  virtual bool ReadControl(uint8_t& value) = 0;
  virtual bool WriteControl(uint8_t value) = 0;
  virtual bool WriteData(uint8_t value) = 0;
};

// The port's registers through ppdev, claimed for this process while the object lives;
// nullptr (errno in *error) when the device is missing or is not a ppdev port.
PLATFORM_API std::unique_ptr<ParallelPort> OpenParallelPort(const std::string& devicePath,
                                                           int* error = nullptr);

// The line-printer device, opened for writing; existing devices (or files) only.
class PLATFORM_API LinePrinter {
 public:
  LinePrinter() = default;
  ~LinePrinter();
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  bool Open(const std::string& devicePath);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int lastError() const { return lastError_; }
  // Writes every byte, appending to a plain file; a device that takes nothing for
  // `timeout` ends the write. True when all went out.
  bool Write(const void* data, size_t size, Millis timeout);

 private:
  int fd_ = -1;
  int lastError_ = 0;
};

}  // namespace platform
