// A pseudo-terminal pair in place of a serial cable: the master is the device's side (a
// fake printer or scanner), the slave is what the system opens as COMn. Also the device's
// end of the modem lines: the lines file of platform/serial.h.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testkit {

using Millis = std::chrono::milliseconds;

class PseudoTerminal {
 public:
  // Opens the pair (slave held open in raw mode, so the master never sees a hang-up while
  // the system closes and reopens its port) and a lines file "CTS=1 DSR=1 RTS=0 DTR=0".
  // Throws std::runtime_error when no pseudo-terminal can be made.
  PseudoTerminal();
  // Gives the ports back (see AttachAsPort) and removes the lines file.
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int masterFd() const { return master_; }
  int slaveFd() const { return slave_; }  // shares the terminal settings the port made
  const std::string& slavePath() const { return slavePath_; }
  const std::string& linesPath() const { return linesPath_; }

  // Sets KESTRO_COMn to the slave and KESTRO_COMn_LINES to the lines file. Call before
  // starting threads that read the environment. When the terminal ends, the port is the
  // latest other terminal's attached to it that still lives, else what it was before them
  // all, whatever order the terminals end in.
  void AttachAsPort(int portNumber);

  // The device's modem lines, and the port's as it last set them.
  void SetCts(bool on);
  void SetDsr(bool on);
  bool Rts() const;
  bool Dtr() const;

  // Master-side I/O, always bounded. Read returns what has come when the first bytes
  // arrive (at most max), empty at the time-out.
  std::string Read(size_t max, Millis timeout);
  bool Write(std::string_view bytes, Millis timeout = Millis{2000});
  void DiscardInput();  // drops what the system has sent and nobody read yet
  // Closes the device's side: the system's port sees the line hang up.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string linesPath_;

  void Hold(const std::string& name, const std::string& value);
  static void ReleasePorts(const PseudoTerminal* terminal);
};

// Bytes as "1B 41 0D" for failure messages.
std::string Hex(std::string_view bytes);

}  // namespace testkit
