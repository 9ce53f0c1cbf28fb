// The fake printer's memory reads. Commands come framed by silence; one that arrives in
// two pieces (the XOR byte written apart) is put together again before it is answered.
#include "testing/fake_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "testing/capture_writer.h"

namespace testkit {
namespace {

constexpr char kAck = 0x06, kNack = 0x15;

// XOR over bytes [from, to), with `to` clipped to the size; the defaults cover the whole string.
uint8_t Xor(const std::string& bytes, size_t from = 0, size_t to = std::string::npos) {
  uint8_t x = 0;
  for (size_t i = from; i < std::min(to, bytes.size()); ++i) x ^= static_cast<uint8_t>(bytes[i]);
  return x;
}

// Four uppercase hex digits of the low 16 bits: 300 gives "012C".
std::string Hex4(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// Only digits and uppercase A-F are accepted; on failure `value` may hold a partial result.
bool IsHex4(const std::string& s, size_t at, int& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    value = value * 16 + d;
  }
  return true;
}

// Widths of the registers read at a fixed answer length: a value is answered blank-filled
// or cut to its register's width, as the printer keeps it.
constexpr std::pair<int, size_t> kRegisterWidths[] = {{78, 20}, {80, 20}, {85, 21}, {93, 21}, {94, 2}};

// Numbers not in the table pass unchanged; register 94 turns "ABC" into "AB" and "A" into "A ".
std::string AtRegisterWidth(int number, std::string value) {
  for (const auto& [n, width] : kRegisterWidths)
    if (n == number) value.resize(width, ' ');
  return value;
}

struct SoftwareKind {
  const char* digits;
  size_t blocks;
};
// Block counts per kind size the pattern images; a kind missing here gets no block answers.
constexpr SoftwareKind kSoftware[] = {{"006", 512}, {"005", 64}, {"004", 8}};

}  // namespace

// The extension's lambda holds its own shared_ptr to this state, so a call already running can
// still use it after the owner removes the extension.
struct FakeMemory::State {
  mutable std::mutex mutex;
  FakeModel model;
  std::string pending;  // a command whose last bytes have not come yet
  std::map<int, std::string> registers;
  char setting = '2';
  std::string modelName = "     QM510";
  std::vector<uint8_t> image = std::vector<uint8_t>(0x100000, 0xFF);
  std::map<std::string, std::vector<uint8_t>> software;
  std::map<std::pair<std::string, int>, int> refusals;
  std::map<std::pair<std::string, int>, int> cuts;
  std::map<std::pair<std::string, int>, std::chrono::milliseconds> repeats;
  std::string again;  // a block answer to send once more
  std::set<std::pair<std::string, int>> repeatsBeforeNext;
  std::string heldCopy;  // a block answer to send again ahead of the next one
  std::chrono::milliseconds againDelay{0};
  int baud = 0;
  std::atomic<bool> closing{false};  // the fake goes: an answer on the line stops
  std::map<int, std::string> refusedRegisters;
  std::map<int, int> answeredAs;
  bool blocksSilent = false;
  // -1 turns the countdown off; 0 means silence has been reached.
  int blocksBeforeSilence = -1;
  std::map<std::string, std::vector<int>> asked;
  Download download;
  bool downloadActive = false;
  size_t frame = 0;          // frame being sent
  bool endSent = false;      // the length-0 frame went out
  bool badXorSpent = false;
  bool lostSpent = false;
  bool repeatSpent = false;
  bool hangUpNow = false;  // the extension hangs up after what it sends
  std::string answers;

  // Every model except QM510 and QM3310T reads memory with ESC 0xC5 blocks of 256 bytes.
  bool Older() const { return model != FakeModel::QM510 && model != FakeModel::QM3310T; }

  // Bytes a complete command of this kind takes; 0: not ours; npos: not known yet.
  size_t Needed(const std::string& c) const {
    // The caller never passes an empty string; ACK and NACK are one-byte commands answering
    // download frames.
    if (c[0] == kAck || c[0] == kNack) return 1;
    if (c[0] == '\x1C') {
      if (c.size() < 3) return std::string::npos;
      if (c[1] != 'R') return 0;
      if (c[2] == '\xC8') return 7;
      if (c[2] != '\xC9') return 0;
      if (c.size() < 6) return std::string::npos;
      // The download command "007…" needs 20 bytes; any other 0xC9 kind needs 11, e.g. "001" with
      // four hex digits and the check byte.
      return c.compare(3, 3, "007") == 0 ? 20 : 11;
    }
    if (c[0] == '\x1B') {
      if (c.size() < 2) return std::string::npos;
      // The ESC commands count only for the model generation that uses them; otherwise 0 lets the
      // printer handle them.
      if (c[1] == '\xC5' && Older()) return 6;
      if (c[1] == '\xBE' && !Older()) return 5;
    }
    return 0;
  }

  std::vector<uint8_t>& SoftwareOf(const std::string& kind) {
    auto it = software.find(kind);
    // A kind never set gets its pattern built on first use and kept, so later reads see the same
    // bytes.
    if (it == software.end()) it = software.emplace(kind, SoftwarePattern(kind)).first;
    return it->second;
  }

  // Each success spends one use: RefuseBlock(kind, b, 2) affects exactly the next two answers to
  // block b.
  static bool Spend(std::map<std::pair<std::string, int>, int>& times, const std::string& kind, int block) {
    auto it = times.find({kind, block});
    if (it == times.end() || it->second <= 0) return false;
    --it->second;
    return true;
  }
  bool Refused(const std::string& kind, int block) { return Spend(refusals, kind, block); }

  // A block command asked for and recorded: true when it gets no answer.
  bool BlockSilent(const std::string& kind, int block) {
    // The block is recorded before silence is decided, so BlocksAsked lists unanswered blocks too.
    asked[kind].push_back(block);
    // With a count of 2, two more blocks are answered and the third turns silent; while the count
    // stays 0 each call sets silence again, so SetBlocksSilent(false) alone does not end it.
    if (blocksBeforeSilence == 0) blocksSilent = true;
    if (blocksBeforeSilence > 0) --blocksBeforeSilence;
    return blocksSilent;
  }
  // A block answer as the switches of its block make it: cut, or to be sent again.
  std::string WithSwitches(const std::string& kind, int block, std::string a) {
    if (auto it = repeats.find({kind, block}); it != repeats.end()) {
      // The copy sent again is taken before any cut, so the repeat is whole even when the first
      // answer is cut.
      again = a;
      againDelay = it->second;
      repeats.erase(it);
    }
    if (Spend(cuts, kind, block)) a.resize(a.size() / 2);
    // A held answer goes out just ahead of this one; the held copy is the answer as sent, cut if
    // it was.
    std::string out = std::exchange(heldCopy, {}) + a;
    if (repeatsBeforeNext.erase({kind, block}) > 0) heldCopy = a;
    return out;
  }

  // Bytes sent in pieces `gap` apart (all at once when the gap is 0), until the fake goes.
  void Paced(const FakePrinter::Sender& send, const std::string& bytes, size_t piece,
             std::chrono::microseconds gap) const {
    // A zero gap sends everything as one piece.
    if (gap.count() <= 0) piece = bytes.size();
    // `closing` is checked before each piece, so a long paced answer stops once the owner is
    // going.
    for (size_t at = 0; at < bytes.size() && !closing; at += piece) {
      if (at > 0) std::this_thread::sleep_for(gap);
      send(bytes.substr(at, piece));
    }
  }

  // Frame layout: ':', the low byte of the index, a 2-byte big-endian data length, the data, the
  // XOR of all bytes before it, then NUL.
  std::string Frame(size_t index, bool damaged) const {
    const size_t from = index * download.frameSize;
    const std::string data = download.stream.substr(from, download.frameSize);
    std::string f = ":";
    f += static_cast<char>(index & 0xFF);
    f += static_cast<char>((data.size() >> 8) & 0xFF);
    f += static_cast<char>(data.size() & 0xFF);
    f += data;
    f += static_cast<char>(Xor(f));
    f += '\0';
    // Byte 4 is the first data byte, changed after the XOR was computed, so the check no longer
    // fits.
    if (damaged) f[4] = static_cast<char>(f[4] ^ 0x5A);
    return f;
  }

  size_t Frames() const {
    // Rounds up: a 5000-byte stream in 4096-byte frames makes 2 frames, the second with 904 data
    // bytes (length bytes 0x03 0x88).
    return (download.stream.size() + download.frameSize - 1) / download.frameSize;
  }

  // The frame to send now (its repetition after a NACK, or the next one after an ACK).
  std::string NextFrame() {
    // The lost frame is skipped only once, so a later NACK or resend reaches the frame after it.
    if (static_cast<int>(frame) == download.lostFrame && !lostSpent) {
      lostSpent = true;
      ++frame;
    }
    std::string f;
    if (frame < Frames()) {
      const bool damaged = static_cast<int>(frame) == download.badXorFrame && !badXorSpent;
      if (damaged) badXorSpent = true;
      f = Frame(frame, damaged);
    } else {
      endSent = true;
      // The end frame is ':', its index and a zero length, with no check byte and no NUL.
      f = ":";
      f += static_cast<char>(frame & 0xFF);
      f += std::string(2, '\0');
    }
    if (static_cast<int>(frame) == download.stallFrame) {
      // Ending the download here makes every later ACK or NACK go unanswered.
      downloadActive = false;
      f.resize(std::min(f.size(), download.stallAfter));
      hangUpNow = download.hangUp;
    }
    if (static_cast<int>(frame) == download.noiseFrame) f = download.noise + f;
    // Garbling comes last, so the noise bytes are changed too.
    if (download.garbled)
      for (char& c : f) c = static_cast<char>(c ^ 0xA5);
    return f;
  }

  // Answers one whole command; returns the bytes to send.
  std::string Answer(const std::string& c) {
    if (c[0] == kAck || c[0] == kNack) {
      // Every ACK and NACK is logged for DriverAnswers, even outside a download.
      answers += c[0];
      if (!downloadActive) return {};
      if (c[0] == kAck) {
        if (endSent) {
          downloadActive = false;
          return {};
        }
        if (static_cast<int>(frame) == download.repeatFrame && !repeatSpent) {
          repeatSpent = true;
          // The repeated frame is sent whole and undamaged, and `frame` stays put, so the next ACK
          // moves on.
          return Frame(frame, false);
        }
        ++frame;
      }
      // After a NACK `frame` is unchanged, so the same frame is sent again; its damage was spent,
      // so the resend checks out.
      return NextFrame();
    }
    // ESC 0xC5 blocks are answered before the XOR test, since they carry no XOR byte.
    if (c[0] == '\x1B' && c[1] == '\xC5') return OlderBlock(c);
    if (static_cast<uint8_t>(c.back()) != Xor(c, 0, c.size() - 1)) return {};  // no answer
    if (c[0] == '\x1B') {  // ESC 0xBE, the mode digit and the setting
      setting = c[3];
      return ":\r";
    }
    if (c[2] == '\xC8') {
      if (!std::all_of(c.begin() + 3, c.begin() + 6, [](char d) { return d >= '0' && d <= '9'; }))
        return {};
      int number = std::stoi(c.substr(3, 3));
      // The answer names the substituted register, not the one asked for.
      if (auto as = answeredAs.find(number); as != answeredAs.end()) number = as->second;
      std::string value;
      // Registers 138 and 141 are answered before the refusal and register lookups, so neither can
      // be refused or removed.
      if (number == 138) {
        value = modelName;
      } else if (number == 141) {
        value = std::string(1, setting);
      } else if (auto refused = refusedRegisters.find(number); refused != refusedRegisters.end()) {
        return ":E" + refused->second + "\r";
      } else {
        auto it = registers.find(number);
        if (it == registers.end()) return {};
        value = AtRegisterWidth(number, it->second);
      }
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03d", number % 1000);
      return ":R" + std::string(digits) + value + "\r";
    }
    if (c.compare(3, 3, "007") == 0) {
      if (download.silent) return {};
      downloadActive = true;
      frame = 0;
      endSent = false;
      // Each download command restarts from frame 0 with every one-shot switch armed again.
      badXorSpent = lostSpent = repeatSpent = false;
      if (download.oversize) {
        downloadActive = false;
        // The oversize answer is ':', index 0 and length 0xFFFF, with no data.
        return std::string(":\0\xFF\xFF", 4);
      }
      return NextFrame();
    }
    return NewerBlock(c);
  }

  std::string NewerBlock(const std::string& c) {
    const std::string kind = c.substr(3, 3);
    int block = 0;
    if (!IsHex4(c, 6, block)) return {};
    if (BlockSilent(kind, block)) return {};
    const std::vector<uint8_t>* source = &image;
    if (kind != "001") {
      const auto k = std::find_if(std::begin(kSoftware), std::end(kSoftware),
                                  [&](const SoftwareKind& s) { return kind == s.digits; });
      if (k == std::end(kSoftware)) return {};
      source = &SoftwareOf(kind);
    }
    // Block 3 covers bytes 3072 to 4095; a block past the source's end gets no answer.
    const size_t at = static_cast<size_t>(block) * 1024;
    if (at + 1024 > source->size()) return {};
    std::string a = ":" + c.substr(2, 8);
    a.append(reinterpret_cast<const char*>(source->data() + at), 1024);
    // A refusal flips the lowest bit of the check byte; it is spent only when an answer is
    // actually built.
    a += static_cast<char>(Xor(a) ^ (Refused(kind, block) ? 0x01 : 0x00));
    return WithSwitches(kind, block, a);
  }

  std::string OlderBlock(const std::string& c) {
    int block = 0;
    if (!IsHex4(c, 2, block)) return {};
    if (BlockSilent("C5", block)) return {};
    const size_t at = static_cast<size_t>(block) * 256;
    if (at + 256 > image.size()) return {};
    // Five header bytes, or ten for the QM4400: ':' and the block number, then zeros.
    std::string a = ":" + Hex4(block);
    if (model == FakeModel::QM4400) a += "00000";
    a.append(reinterpret_cast<const char*>(image.data() + at), 256);
    uint8_t sum = 0;
    // The older check byte is the sum, modulo 256, of the 256 data bytes only, header excluded.
    for (size_t i = a.size() - 256; i < a.size(); ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(a[i]));
    if (Refused("C5", block)) sum = static_cast<uint8_t>(sum + 1);
    a += static_cast<char>(sum);
    a += '\r';
    return WithSwitches("C5", block, a);
  }
};

FakeMemory::FakeMemory(FakePrinter& printer, FakeModel model)
    : printer_(printer), state_(std::make_shared<State>()) {
  state_->model = model;
  std::shared_ptr<State> state = state_;
  printer_.SetExtension([state](const std::string& command, const FakePrinter::Sender& send) {
    std::string reply, again;
    std::chrono::milliseconds againDelay{0};
    bool hangUp = false;
    size_t piece = 256;  // bytes a serial driver hands over at a time
    std::chrono::microseconds gap{0};
    {
      std::lock_guard lock(state->mutex);
      // Bytes held from an earlier call are joined to the new ones, so a command split across
      // writes is answered whole.
      std::string c = state->pending + command;
      state->pending.clear();
      bool taken = false;
      while (!c.empty()) {
        const size_t needed = state->Needed(c);
        if (needed == 0) break;  // not ours (what follows a command of ours is dropped)
        taken = true;
        if (needed == std::string::npos || c.size() < needed) {
          state->pending = c;
          break;
        }
        reply += state->Answer(c.substr(0, needed));
        c.erase(0, needed);
      }
      // When the first byte is not ours the call takes nothing and returns false.
      if (!taken) return false;
      hangUp = std::exchange(state->hangUpNow, false);
      again = std::exchange(state->again, {});
      againDelay = state->againDelay;
      if (state->downloadActive && state->download.byteGap.count() > 0) {
        piece = 1;
        gap = state->download.byteGap;
      } else if (state->baud > 0) {
        // Example: at 9600 baud each 256-byte piece waits 2560 × 1000000 / 9600 µs, about 267 ms.
        gap = std::chrono::microseconds{piece * 10 * 1000000 / static_cast<size_t>(state->baud)};
      }
    }
    // Sending happens outside the lock, from values copied under it, so tests can change settings
    // meanwhile.
    state->Paced(send, reply, piece, gap);
    if (!again.empty()) {
      std::this_thread::sleep_for(againDelay);
      state->Paced(send, again, piece, gap);
    }
    if (hangUp) send(FakePrinter::kHangUp);
    return true;
  });
}

FakeMemory::~FakeMemory() {
  // `closing` is set first, so an answer being paced stops before the extension is removed.
  state_->closing = true;
  printer_.SetExtension({});
}

void FakeMemory::SetRegister(int number, const std::string& value) {
  std::lock_guard lock(state_->mutex);
  state_->registers[number] = value;
}

void FakeMemory::RemoveRegister(int number) {
  std::lock_guard lock(state_->mutex);
  state_->registers.erase(number);
}

void FakeMemory::SetSetting(char setting) {
  std::lock_guard lock(state_->mutex);
  state_->setting = setting;
}

char FakeMemory::Setting() const {
  std::lock_guard lock(state_->mutex);
  return state_->setting;
}

void FakeMemory::SetModelName(const std::string& tenCharacters) {
  std::lock_guard lock(state_->mutex);
  state_->modelName = tenCharacters;
}

void FakeMemory::SetImage(std::vector<uint8_t> image) {
  std::lock_guard lock(state_->mutex);
  state_->image = std::move(image);
}

void FakeMemory::SetSoftware(const std::string& kind, std::vector<uint8_t> image) {
  std::lock_guard lock(state_->mutex);
  state_->software[kind] = std::move(image);
}

void FakeMemory::RefuseBlock(const std::string& kind, int block, int times) {
  std::lock_guard lock(state_->mutex);
  state_->refusals[{kind, block}] = times;
}

void FakeMemory::CutBlock(const std::string& kind, int block, int times) {
  std::lock_guard lock(state_->mutex);
  state_->cuts[{kind, block}] = times;
}

void FakeMemory::RepeatBlock(const std::string& kind, int block, std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->repeats[{kind, block}] = delay;
}

void FakeMemory::RepeatBlockBeforeNext(const std::string& kind, int block) {
  std::lock_guard lock(state_->mutex);
  state_->repeatsBeforeNext.insert({kind, block});
}

void FakeMemory::SetLineSpeed(int baud) {
  std::lock_guard lock(state_->mutex);
  state_->baud = baud;
}

void FakeMemory::SetBlocksSilent(bool silent) {
  std::lock_guard lock(state_->mutex);
  state_->blocksSilent = silent;
}

void FakeMemory::SetBlocksSilentAfter(int blocks) {
  std::lock_guard lock(state_->mutex);
  state_->blocksBeforeSilence = blocks;
}

void FakeMemory::AnswerRegisterAs(int number, int other) {
  std::lock_guard lock(state_->mutex);
  state_->answeredAs[number] = other;
}

void FakeMemory::RefuseRegister(int number, const std::string& digits) {
  std::lock_guard lock(state_->mutex);
  state_->refusedRegisters[number] = digits;
}

std::vector<int> FakeMemory::BlocksAsked(const std::string& kind) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->asked.find(kind);
  return it == state_->asked.end() ? std::vector<int>{} : it->second;
}

void FakeMemory::SetDownload(Download download) {
  std::lock_guard lock(state_->mutex);
  state_->download = std::move(download);
  // A new download waits for the next download command before any frame goes out.
  state_->downloadActive = false;
}

std::string FakeMemory::DriverAnswers() const {
  std::lock_guard lock(state_->mutex);
  return state_->answers;
}

std::string FakeMemory::ZAnswer(const std::string& body) {
  return ":Z" + std::string(21, '0') + body + "\r\n0000FINAL";
}

std::vector<uint8_t> FakeMemory::SoftwarePattern(const std::string& kind) {
  size_t blocks = 0;
  for (const auto& k : kSoftware)
    if (kind == k.digits) blocks = k.blocks;
  std::vector<uint8_t> image(blocks * 1024);
  // For "006" the third digit is '6' (54): byte 0 is 54 and byte 1024 is 7223 & 0x7F = 55.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + i / 1024 + kind[2]) & 0x7F);
  return image;
}

std::string DownloadStreamOf(const CaptureWriter& capture, const CabecalhoCaptura& header, size_t block) {
  // The capture counts as marked when its numeric stream begins with three 0x16 bytes; the header
  // is written alone with the same marking to measure its length.
  const bool marked = capture.fluxo1().compare(0, 3, "\x16\x16\x16") == 0;
  CaptureWriter alone(marked);
  alone.Cabecalho(header);
  // The numeric header loses its last 49 bytes and the text header its brand plus one byte; the
  // stream then resumes after those skipped bytes.
  const size_t header1 = alone.fluxo1().size() - 49;
  const size_t header2 = alone.fluxo2().size() - header.marca.size() - 1;
  const std::string& s1 = capture.fluxo1();
  const std::string& s2 = capture.fluxo2();

  std::string out;
  auto add = [&out](const std::string& data, bool text) {
    // Bit 15 marks text: a 300-byte text block gets the length bytes 0x81 0x2C.
    const size_t n = data.size() | (text ? 0x8000 : 0);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
    out += data;
  };
  add(s1.substr(0, header1), false);
  add(s2.substr(0, header2), true);
  size_t p1 = header1 + 49, p2 = header2 + header.marca.size() + 1;
  // Capping at 0x7FFF keeps a length from reaching bit 15.
  block = std::min<size_t>(block, 0x7FFF);
  // Numeric and text blocks alternate until both streams are used up.
  while (p1 < s1.size() || p2 < s2.size()) {
    if (p1 < s1.size()) {
      add(s1.substr(p1, block), false);
      p1 += block;
    }
    if (p2 < s2.size()) {
      add(s2.substr(p2, block), true);
      p2 += block;
    }
  }
  return out;
}

}  // namespace testkit
