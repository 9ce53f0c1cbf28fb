// Fake PT8800 micro-terminal, written from the frame layout: it shares no code with the
// driver's link, so the two check each other.
#include "testing/fake_pt8800.h"

#include <chrono>
#include <thread>

namespace testkit {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds each frame or ACK read by the Expect steps, and the rest of a frame in AwaitEnd, to 3000
// ms.
constexpr Millis kFrameBound{3000};

// Low byte first: 0x0102 gives 02 01, the byte order of every 16-bit field in a frame.
std::string Le16(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Reads the little-endian word at `at` and `at + 1`, so the caller must have both bytes: 0A 00
// gives 10.
uint16_t Word(std::string_view s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

}  // namespace

// The check is the XOR of the five head bytes and the payload, placed at index 5 ahead of the
// payload. For ASKDATA segment 1 (payload 04 01 00), the head 02 01 00 03 00 XORs to 00 and the
// payload to 05, giving 02 01 00 03 00 05 04 01 00.
std::string Pt8800Frame(std::string_view payload) {
  std::string frame = {0x02, 0x01, 0x00};
  frame += Le16(static_cast<uint16_t>(payload.size()));
  uint8_t check = 0;
  for (char c : frame) check ^= static_cast<uint8_t>(c);
  for (char c : payload) check ^= static_cast<uint8_t>(c);
  frame += static_cast<char>(check);
  frame.append(payload);
  return frame;
}

// pty_ is declared before peer_, so it is already built when peer_ takes it.
FakePt8800::FakePt8800(int comNumber) : peer_(pty_) { pty_.AttachAsPort(comNumber); }

// Stops the peer's thread first, because queued steps still use pty_, mutex_ and frames_.
FakePt8800::~FakePt8800() { peer_.Stop(); }

// ---- helpers on the peer's thread ------------------------------------------------------

bool FakePt8800::WaitLines(Link& link, bool dtr, bool rts, Millis bound) {
  // Polls the lines every millisecond and returns true once both match. If the link is stopping or
  // the deadline passes, it records a failure naming the wanted levels.
  const auto deadline = Clock::now() + bound;
  while (!link.stopping()) {
    if (pty_.Dtr() == dtr && pty_.Rts() == rts) return true;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(Millis{1});
  }
  link.Fail(std::string("the PC's lines did not come to DTR=") + (dtr ? "1" : "0") +
            " RTS=" + (rts ? "1" : "0"));
  return false;
}

// A terminal sends when the PC shows it is ready to receive: port open, RTS low.
bool FakePt8800::SendNow(Link& link, std::string_view bytes) {
  // Nothing is written unless DTR=1 and RTS=0 appear within 2 s.
  return WaitLines(link, true, false, Millis{2000}) && link.Write(bytes);
}

std::optional<FakePt8800::Frame> FakePt8800::ReadFrame(Link& link, Millis bound) {
  // The head is read first because its bytes 3 and 4 give the payload length to read next.
  const std::string head = link.Read(6, bound);
  if (head.size() < 6) {
    link.Fail("no frame from the PC (got " + Hex(head) + ")");
    return std::nullopt;
  }
  if (head.compare(0, 3, std::string("\x02\x01\x00", 3)) != 0) {
    link.Fail("frame does not start 02 01 00: " + Hex(head));
    return std::nullopt;
  }
  const uint16_t n = Word(head, 3);
  const std::string payload = link.Read(n, bound);
  Frame f;
  f.bytes = head + payload;
  // A zero length is refused as well, since payload[0] must hold the kind.
  if (payload.size() < n || n == 0) {
    link.Fail("frame cut short: " + Hex(f.bytes));
    return std::nullopt;
  }
  // Every byte but index 5 is XORed and compared with byte 5, which mirrors Pt8800Frame.
  uint8_t check = 0;
  for (std::size_t i = 0; i < f.bytes.size(); ++i)
    if (i != 5) check ^= static_cast<uint8_t>(f.bytes[i]);
  if (check != static_cast<uint8_t>(head[5])) {
    link.Fail("bad check byte in " + Hex(f.bytes));
    return std::nullopt;
  }
  f.kind = static_cast<uint8_t>(payload[0]);
  f.payload = payload;
  // Segment is taken from payload bytes 1-2, and the DATA length from bytes 3-4 with the data
  // after it. For 05 00 00 03 00 'a' 'b' 'c', the segment is 0 and the data "abc".
  if ((f.kind == kAskData || f.kind == kData) && payload.size() >= 3) f.segment = Word(payload, 1);
  if (f.kind == kData && payload.size() >= 5) f.data = payload.substr(5, Word(payload, 3));
  // Locked because Frames() reads the log from the test's thread.
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(f);
  return f;
}

bool FakePt8800::ExpectFrameNow(Link& link, uint8_t kind, std::optional<uint16_t> segment,
                                Frame* out) {
  // Only a frame that passed ReadFrame's checks is compared with the wanted kind and segment.
  const std::optional<Frame> f = ReadFrame(link, kFrameBound);
  if (!f) return false;
  if (f->kind != kind || (segment && f->segment != *segment)) {
    link.Fail("expected kind " + Hex(std::string(1, static_cast<char>(kind))) +
              (segment ? " segment " + std::to_string(*segment) : "") + ", got " + Hex(f->bytes));
    return false;
  }
  if (out != nullptr) *out = *f;
  return true;
}

bool FakePt8800::ExpectAckNow(Link& link) {
  // Exactly one byte is read; a missing byte or any byte other than 0x06 fails the script.
  const std::string b = link.Read(1, kFrameBound);
  if (b.size() == 1 && static_cast<uint8_t>(b[0]) == kAck) return true;
  link.Fail("expected ACK, got " + (b.empty() ? std::string("nothing") : Hex(b)));
  return false;
}

// ---- steps ---------------------------------------------------------------------------

FakePt8800& FakePt8800::Begin(uint8_t direction) {
  // Each step is only queued here, to run in order on the peer's thread once started; returning
  // *this lets steps be chained.
  peer_.Call([this, direction](Link& link) {
    std::string payload(1, static_cast<char>(direction));
    // The BEGIN payload is the direction byte and eight characters: 9 bytes, a 15-byte frame.
    payload += "PT8800v1";
    SendNow(link, Pt8800Frame(payload));
  });
  return *this;
}

FakePt8800& FakePt8800::SendHeader(uint16_t segmentLength, uint16_t segments) {
  peer_.Call([this, segmentLength, segments](Link& link) {
    std::string p(1, static_cast<char>(kHeader));
    // The total is sent as four little-endian bytes (512 × 3 = 1536 gives 00 06 00 00). Segment
    // length and count follow at payload offsets 5 and 7, the offset PlayAsk reads back.
    const uint32_t total = static_cast<uint32_t>(segmentLength) * segments;
    for (int i = 0; i < 4; ++i) p += static_cast<char>((total >> (8 * i)) & 0xFF);
    p += Le16(segmentLength) + Le16(segments) + "0001" + "01011998" + std::string(1, '\0');
    SendNow(link, Pt8800Frame(p));
  });
  return *this;
}

FakePt8800& FakePt8800::SendAskData(uint16_t segment) {
  peer_.Call([this, segment](Link& link) {
    SendNow(link, Pt8800Frame(std::string(1, static_cast<char>(kAskData)) + Le16(segment)));
  });
  return *this;
}

FakePt8800& FakePt8800::SendData(uint16_t segment, std::string data, std::size_t dataLength) {
  // Padded or truncated before capture, so the DATA payload is 5 + dataLength bytes and the frame
  // 11 + dataLength.
  data.resize(dataLength, '\0');
  peer_.Call([this, segment, data](Link& link) {
    SendNow(link, Pt8800Frame(std::string(1, static_cast<char>(kData)) + Le16(segment) +
                              Le16(static_cast<uint16_t>(data.size())) + data));
  });
  return *this;
}

FakePt8800& FakePt8800::SendRaw(std::string bytes) {
  // Raw bytes still wait for DTR=1, RTS=0, like every send.
  peer_.Call([this, bytes](Link& link) { SendNow(link, bytes); });
  return *this;
}

FakePt8800& FakePt8800::Reply(uint8_t byte) {
  peer_.Call([this, byte](Link& link) { SendNow(link, std::string(1, static_cast<char>(byte))); });
  return *this;
}

FakePt8800& FakePt8800::ExpectAck() {
  peer_.Call([this](Link& link) { ExpectAckNow(link); });
  return *this;
}

FakePt8800& FakePt8800::ExpectFrame(uint8_t kind, std::optional<uint16_t> segment) {
  peer_.Call([this, kind, segment](Link& link) { ExpectFrameNow(link, kind, segment); });
  return *this;
}

FakePt8800& FakePt8800::AwaitEnd(Millis bound) {
  peer_.Call([this, bound](Link& link) {
    const auto deadline = Clock::now() + bound;
    while (!link.stopping() && Clock::now() < deadline) {
      // One byte at a time in 50 ms slices, so the stop flag and deadline are checked often; bytes
      // that do not start a frame are skipped.
      const std::string head = link.Read(1, Millis{50});
      if (head.empty()) continue;
      if (head[0] != 0x02) continue;  // ACKs and the like between frames
      // The rest of a frame that began with 0x02.
      const std::string rest = link.Read(5, kFrameBound);
      // A short head leaves the payload empty and the kind 0. These frames are logged without a
      // check-byte test, and no segment or data is filled in.
      const std::string payload = rest.size() == 5 ? link.Read(Word(head + rest, 3), kFrameBound) : "";
      Frame f;
      f.bytes = head + rest + payload;
      f.payload = payload;
      f.kind = payload.empty() ? 0 : static_cast<uint8_t>(payload[0]);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(f);
      }
      if (f.kind == kEnd) return;
    }
    // Reached when stopping or when the deadline passes without an END.
    link.Fail("no END from the PC");
  });
  return *this;
}

FakePt8800& FakePt8800::Cts(bool on) {
  peer_.Lines(on, true);
  return *this;
}

FakePt8800& FakePt8800::Silence(Millis duration) {
  peer_.Silence(duration);
  return *this;
}

FakePt8800& FakePt8800::Wait(Millis duration) {
  peer_.Delay(duration);
  return *this;
}

// ---- exchanges -----------------------------------------------------------------------

FakePt8800& FakePt8800::PlaySend(uint16_t segmentLength, std::vector<std::string> segments,
                                 std::size_t dataLength, std::size_t stopAfter) {
  Begin(kSendsFile).ExpectAck().ExpectFrame(kConnection).Reply(kAck);
  SendHeader(segmentLength, static_cast<uint16_t>(segments.size())).ExpectAck();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto segment = static_cast<uint16_t>(i);
    // At stopAfter, the ASKDATA for that segment is read but never ACKed, and the terminal then
    // logs frames until END. The default maximum never equals i.
    if (i == stopAfter) return ExpectFrame(kAskData, segment).AwaitEnd();
    ExpectFrame(kAskData, segment).Reply(kAck);
    SendData(segment, segments[i], dataLength).ExpectAck();
  }
  // The closing ASKDATA names one past the last segment: with three segments, segment 3.
  return ExpectFrame(kAskData, static_cast<uint16_t>(segments.size()));
}

FakePt8800& FakePt8800::PlayAsk(std::optional<std::vector<uint16_t>> asks) {
  Begin(kAsksFile).ExpectAck().ExpectFrame(kConnection).Reply(kAck);
  // Runs as one step because the segment count comes from the PC's HEADER, known only at run time.
  peer_.Call([this, asks](Link& link) {
    Frame header;
    // At least 9 payload bytes are needed for the count read at offset 7.
    if (!ExpectFrameNow(link, kHeader, std::nullopt, &header) || header.payload.size() < 9) return;
    if (!SendNow(link, std::string(1, static_cast<char>(kAck)))) return;
    const uint16_t segments = Word(header.payload, 7);
    std::vector<uint16_t> order;
    if (asks) {
      order = *asks;
    } else {
      for (uint16_t s = 0; s < segments; ++s) order.push_back(s);
    }
    order.push_back(segments);  // one past the last: the terminal has them all
    for (size_t i = 0; i < order.size(); ++i) {
      const uint16_t s = order[i];
      const std::string ask = Pt8800Frame(std::string(1, static_cast<char>(kAskData)) + Le16(s));
      // Each ASKDATA needs the PC's ACK. After the one-past ask no DATA follows, so the loop ends
      // there.
      if (!SendNow(link, ask) || !ExpectAckNow(link)) return;
      if (i + 1 == order.size()) break;
      // The DATA must carry the asked segment; with asks {0, 0} segment 0 is expected twice.
      if (!ExpectFrameNow(link, kData, s) || !SendNow(link, std::string(1, static_cast<char>(kAck))))
        return;
    }
    ExpectFrameNow(link, kEnd, std::nullopt);
  });
  return *this;
}

// ---- running -------------------------------------------------------------------------

void FakePt8800::Start() { peer_.Start(); }
bool FakePt8800::WaitDone(Millis bound) { return peer_.WaitDone(bound); }
bool FakePt8800::Finish(Millis bound) { return peer_.Finish(bound); }

// Returns a copy taken under the lock, so the caller may read it while the peer keeps appending.
std::vector<FakePt8800::Frame> FakePt8800::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

// Only frames from ReadFrame carry data; DATA frames logged by AwaitEnd add nothing here.
std::string FakePt8800::Uploaded() const {
  std::string data;
  for (const Frame& f : Frames())
    if (f.kind == kData) data += f.data;
  return data;
}

std::string FakePt8800::Received() const { return peer_.Received(); }

}  // namespace testkit
