// A fake PT8800 micro-terminal on a pseudo-terminal. It plays the terminal's side of the
// framed protocol (BEGIN, HEADER, ASKDATA, DATA and the ACK byte), drives CTS, waits for the
// PC's RTS before it sends, checks the start bytes, length and XOR check of every frame the
// PC sends, and can answer NAK, stay silent, hold CTS off or send corrupt frames. Steps run
// in order on the peer's thread; every wait is bounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/pty.h"
#include "testing/serial_peer.h"

namespace testkit {

// 02 01 00, the payload length (little-endian), the XOR check, the payload.
std::string Pt8800Frame(std::string_view payload);

class FakePt8800 {
 public:
  static constexpr uint8_t kAck = 0x06;
  static constexpr uint8_t kNak = 0x15;
  static constexpr uint8_t kSendsFile = 0x11;  // BEGIN directions
  static constexpr uint8_t kAsksFile = 0x01;
  static constexpr uint8_t kConnection = 0x02;
  static constexpr uint8_t kHeader = 0x03;
  static constexpr uint8_t kAskData = 0x04;
  static constexpr uint8_t kData = 0x05;
  static constexpr uint8_t kEnd = 0xFD;

  // A frame the PC sent, as received.
  struct Frame {
    uint8_t kind = 0;
    std::string bytes;    // the whole frame
    std::string payload;
    uint16_t segment = 0;  // ASKDATA and DATA
    std::string data;      // DATA
  };

  explicit FakePt8800(int comNumber = 1);
  ~FakePt8800();
  FakePt8800(const FakePt8800&) = delete;
  FakePt8800& operator=(const FakePt8800&) = delete;

  // ---- steps -------------------------------------------------------------------------
  // Waits for the port to be open and ready to receive, then sends BEGIN (8 further bytes).
  FakePt8800& Begin(uint8_t direction);
  FakePt8800& SendHeader(uint16_t segmentLength, uint16_t segments);
  FakePt8800& SendAskData(uint16_t segment);
  // DATA carrying data zero-padded to dataLength bytes: a frame of dataLength + 11 bytes.
  FakePt8800& SendData(uint16_t segment, std::string data, std::size_t dataLength);
  // Raw bytes (a corrupt frame and the like).
  FakePt8800& SendRaw(std::string bytes);
  FakePt8800& Reply(uint8_t byte);  // ACK, NAK or any byte
  FakePt8800& ExpectAck();
  // One PC frame of that kind (and segment, for ASKDATA and DATA), checked and recorded.
  FakePt8800& ExpectFrame(uint8_t kind, std::optional<uint16_t> segment = std::nullopt);
  // Records every PC frame until an END comes.
  FakePt8800& AwaitEnd(Millis bound = Millis{5000});
  FakePt8800& Cts(bool on);
  // Reads and logs whatever comes for the duration, answering nothing.
  FakePt8800& Silence(Millis duration);
  // Answers nothing for the duration; what comes stays for the next step.
  FakePt8800& Wait(Millis duration);

  // ---- whole exchanges ----------------------------------------------------------------
  // The terminal sends a file: BEGIN 0x11, ACK, CONNECTION, HEADER, then per segment
  // ASKDATA, DATA, ACK, and the final ASKDATA. After stopAfter segments it answers the next
  // ASKDATA with silence until an END comes.
  FakePt8800& PlaySend(uint16_t segmentLength, std::vector<std::string> segments,
                       std::size_t dataLength,
                       std::size_t stopAfter = std::numeric_limits<std::size_t>::max());
  // The terminal asks for a file: BEGIN 0x01, ACK, CONNECTION, HEADER, an ASKDATA for each
  // segment the HEADER announces (or for the segments given, in their order, a segment
  // possibly twice) and one past them, then END.
  FakePt8800& PlayAsk(std::optional<std::vector<uint16_t>> asks = std::nullopt);

  void Start();
  bool WaitDone(Millis bound = Millis{5000});
  // Waits for the script, stops, reports every failure; true when it ran clean.
  bool Finish(Millis bound = Millis{5000});

  std::vector<Frame> Frames() const;
  std::string Uploaded() const;  // data of the PC's DATA frames, in order
  std::string Received() const;  // every byte the PC sent
  PseudoTerminal& pty() { return pty_; }

 private:
  using Link = SerialPeer::Link;
  bool WaitLines(Link& link, bool dtr, bool rts, Millis bound);
  bool SendNow(Link& link, std::string_view bytes);
  std::optional<Frame> ReadFrame(Link& link, Millis bound);
  bool ExpectFrameNow(Link& link, uint8_t kind, std::optional<uint16_t> segment,
                      Frame* out = nullptr);
  bool ExpectAckNow(Link& link);

  PseudoTerminal pty_;
  SerialPeer peer_;
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
};

}  // namespace testkit
