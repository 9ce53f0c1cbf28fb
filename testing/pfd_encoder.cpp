// Reference encoder of the compressed Z-report format (see the header).
#include "testing/pfd_encoder.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace testkit::pfd {
namespace {

// Each size EncodeBlock reaches after a transform must stay within kStageLimit, and the finished
// block with its flags byte within kBlockLimit.
constexpr std::size_t kStageLimit = 10240;
constexpr std::size_t kBlockLimit = 8500;
// Model indices: 0 is unused, 1 to 256 carry bytes 0 to 255, and 257 is the end symbol that closes
// each arithmetic-coded block.
constexpr int kEndSymbol = 257;
// The coder keeps a 16-bit interval and compares its ends with these half and quarter points.
constexpr std::uint32_t kHalf = 0x8000;
constexpr std::uint32_t kFirstQuarter = 0x4000;
constexpr std::uint32_t kThirdQuarter = 0xC000;
constexpr std::uint32_t kMaxFrequency = 0x3FFF;

using Table = std::array<std::uint16_t, 258>;

// Packs bits least significant first: each bit enters at bit 7 and moves down, so after eight puts
// the first one sits at bit 0.
class BitWriter {
 public:
  void Put(int bit) {
    buffer_ >>= 1;
    if (bit) buffer_ |= 0x80;
    if (--free_ == 0) {
      out_.push_back(static_cast<char>(buffer_));
      buffer_ = 0;
      free_ = 8;
    }
  }
  std::string Finish() {
    // A partial byte still has its bits at the top. Example: three bits put leave free_ at 5, and
    // shifting by 5 moves them to bits 0 to 2.
    if (free_ < 8) out_.push_back(static_cast<char>(buffer_ >> free_));
    return std::move(out_);
  }

 private:
  std::string out_;
  std::uint32_t buffer_ = 0;
  int free_ = 8;
};

// Witten-Neal-Cleary model: symbols sorted by falling frequency, cum[i] = sum above i.
class ArithmeticModel {
 public:
  // The adaptive model starts every symbol at 1 (total 257) and the unused index 0 at 0, which
  // stops Update's equal-frequency search at index 1; cum_ is filled from the end, so cum_[0] is
  // the total.
  explicit ArithmeticModel(Model model) : adaptive_(model == Model::Adaptive) {
    const Table counts = adaptive_ ? Table{} : TableCounts(model);
    for (int i = 0; i <= kEndSymbol; ++i) freq_[i] = adaptive_ ? (i == 0 ? 0 : 1) : counts[i];
    cum_[kEndSymbol] = 0;
    for (int i = kEndSymbol; i >= 1; --i) cum_[i - 1] = cum_[i] + freq_[i];
    for (int b = 0; b < 256; ++b) {
      charToIndex_[b] = b + 1;
      indexToChar_[b + 1] = b;
    }
  }
  int IndexOf(std::uint8_t byte) const { return charToIndex_[byte]; }
  const std::array<std::uint32_t, 258>& Cum() const { return cum_; }

  // The symbol swaps with the first index of its equal-frequency run before being counted, so
  // frequencies stay in falling order; both byte maps swap too so IndexOf follows the move.
  void Update(int symbol) {
    if (!adaptive_) return;
    if (cum_[0] == kMaxFrequency) {
      // At the limit every count is halved rounding up, so none drops to 0, and cum_ is rebuilt.
      std::uint32_t sum = 0;
      for (int i = kEndSymbol; i >= 0; --i) {
        freq_[i] = (freq_[i] + 1) / 2;
        cum_[i] = sum;
        sum += freq_[i];
      }
    }
    int i = symbol;
    while (freq_[i] == freq_[i - 1]) --i;
    if (i < symbol) {
      const int chI = indexToChar_[i], chS = indexToChar_[symbol];
      indexToChar_[i] = chS;
      indexToChar_[symbol] = chI;
      charToIndex_[chI] = symbol;
      charToIndex_[chS] = i;
    }
    // Raising freq_[i] raises cum_ of every index below i, the only sums that include it.
    ++freq_[i];
    while (i > 0) ++cum_[--i];
  }

 private:
  bool adaptive_;
  std::array<std::uint32_t, 258> freq_{};
  std::array<std::uint32_t, 258> cum_{};
  std::array<int, 256> charToIndex_{};
  std::array<int, 258> indexToChar_{};
};

class ArithmeticEncoder {
 public:
  // Narrows the interval to the symbol's share, cum[symbol] to cum[symbol - 1] out of cum[0].
  // Example: fresh adaptive model, byte 0 (symbol 1) gives high_ 65535 and low_ 65281, so the loop
  // emits 1 bits.
  void Encode(int symbol, const std::array<std::uint32_t, 258>& cum) {
    const std::uint32_t range = high_ - low_ + 1;
    high_ = low_ + range * cum[symbol - 1] / cum[0] - 1;
    low_ = low_ + range * cum[symbol] / cum[0];
    // A settled top bit is written with any pending opposite bits; an interval straddling the
    // middle within the inner quarters is widened and only counted in follow_.
    for (;;) {
      if (high_ < kHalf) {
        BitPlusFollow(0);
      } else if (low_ >= kHalf) {
        BitPlusFollow(1);
        low_ -= kHalf;
        high_ -= kHalf;
      } else if (low_ >= kFirstQuarter && high_ < kThirdQuarter) {
        ++follow_;
        low_ -= kFirstQuarter;
        high_ -= kFirstQuarter;
      } else {
        break;
      }
      low_ = 2 * low_;
      high_ = 2 * high_ + 1;
    }
  }
  // One more pending bit plus a bit choosing the quarter pin a value inside the final interval.
  std::string Finish() {
    ++follow_;
    BitPlusFollow(low_ < kFirstQuarter ? 0 : 1);
    return bits_.Finish();
  }

 private:
  void BitPlusFollow(int bit) {
    bits_.Put(bit);
    for (; follow_ > 0; --follow_) bits_.Put(!bit);
  }
  BitWriter bits_;
  std::uint32_t low_ = 0, high_ = 0xFFFF;
  int follow_ = 0;
};

// Sorted order of the cyclic shifts of s (prefix doubling with counting sorts).
std::vector<int> SortRotations(const std::vector<int>& s, int alphabet) {
  // Needs s non-empty with every value below alphabet; count covers n too because later rounds
  // count class numbers up to n.
  const int n = static_cast<int>(s.size());
  std::vector<int> order(n), cls(n), count(std::max(alphabet, n), 0);
  for (int x : s) ++count[x];
  for (int i = 1; i < alphabet; ++i) count[i] += count[i - 1];
  for (int i = n - 1; i >= 0; --i) order[--count[s[i]]] = i;
  int classes = 1;
  cls[order[0]] = 0;
  for (int i = 1; i < n; ++i) {
    if (s[order[i]] != s[order[i - 1]]) ++classes;
    cls[order[i]] = classes - 1;
  }
  std::vector<int> shifted(n), nextCls(n);
  // Each round sorts by the pair (class at i, class at i + h): shifting the order back by h lists
  // starts by second key, and a stable counting sort on the first class finishes; it stops once
  // all classes differ.
  for (int h = 1; h < n && classes < n; h <<= 1) {
    for (int i = 0; i < n; ++i) shifted[i] = (order[i] - h + n) % n;
    std::fill(count.begin(), count.begin() + classes, 0);
    for (int i = 0; i < n; ++i) ++count[cls[shifted[i]]];
    for (int i = 1; i < classes; ++i) count[i] += count[i - 1];
    for (int i = n - 1; i >= 0; --i) order[--count[cls[shifted[i]]]] = shifted[i];
    nextCls[order[0]] = 0;
    classes = 1;
    for (int i = 1; i < n; ++i) {
      const std::pair cur{cls[order[i]], cls[(order[i] + h) % n]};
      const std::pair prev{cls[order[i - 1]], cls[(order[i - 1] + h) % n]};
      if (cur != prev) ++classes;
      nextCls[order[i]] = classes - 1;
    }
    cls.swap(nextCls);
  }
  return order;
}

void PutLe16(std::string& out, std::size_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// One segment: the text with the end symbol appended (sorting after every byte).
std::string BlockSortSegment(std::string_view text) {
  // The appended 256 is unique, so all rotations differ. Output: n as 16-bit little endian, the n
  // last-column bytes, then the primary and end rows.
  std::vector<int> s(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) s[i] = static_cast<std::uint8_t>(text[i]);
  s.back() = 256;
  const int n = static_cast<int>(s.size());
  const std::vector<int> order = SortRotations(s, 257);
  std::string out;
  PutLe16(out, n);
  int primary = 0, end = 0;
  // Example with text ab: rotations from 0, 1, 2 sort in that order, the last column is 0, a, b,
  // end is row 0 and primary is row 1, whose last byte is the text's first.
  for (int row = 0; row < n; ++row) {
    const int start = order[row];
    const int last = s[(start + n - 1) % n];
    out.push_back(static_cast<char>(last == 256 ? 0 : last));  // the end symbol's byte is unused
    if (start == 0) end = row;
    if (start == 1) primary = row;  // the rotation that starts with the text's first byte
  }
  PutLe16(out, primary);
  PutLe16(out, end);
  return out;
}

}  // namespace

// Index 0 stays 0, every other index defaults to 1 so each symbol keeps a share, and the listed
// runs overwrite from the given index on; Adaptive gets all zeros.
std::array<std::uint16_t, 258> TableCounts(Model model) {
  Table t{};
  if (model == Model::Adaptive) return t;
  std::fill(t.begin() + 1, t.end(), 1);
  auto set = [&t](int first, std::initializer_list<std::uint16_t> counts) {
    for (std::uint16_t c : counts) t[first++] = c;
  };
  switch (model) {
    case Model::T1:
      set(49, {4600, 437, 437, 320, 320, 320, 320, 320, 320, 320});
      t[257] = 40;
      break;
    case Model::T2: {
      set(11, {740});
      set(14, {15});
      set(33, {1200});
      set(38, {3});
      set(45, {9, 3, 15, 69, 661, 224, 219, 122, 72, 194, 52, 34, 44, 28});
      const std::initializer_list<std::uint16_t> letters = {
          660, 115, 376, 182, 462, 82, 216, 88, 373, 22, 35, 426, 330,
          322, 470, 198, 15,  382, 302, 282, 141, 70, 7,  99, 28, 26};
      set(66, letters);
      set(98, letters);
      t[256] = 700;
      t[257] = 15;
      break;
    }
    case Model::T3:
      set(1, {7508, 1631, 936, 668, 513, 430, 370, 330, 294, 260, 244, 221, 204,
              186,  175,  159, 154, 131, 123, 113, 108, 95,  88,  82,  79,  79,
              80,   74,   79,  77,  79,  68,  57,  48,  34,  24,  20,  14,  14,
              12,   9,    7,   7,   5,   6,   4,   3,   3,   4,   2,   3,   3});
      set(55, {2, 2, 2});
      t[257] = 15;
      break;
    case Model::Adaptive:
      break;
  }
  return t;
}

// Runs become two equal bytes and a count of up to 255 further copies; previous is the byte a next
// equal byte would pair with, -1 after a count. Example: 300 a's give a, a, 255, then a, a, 41.
std::string RunLengthEncode(std::string_view data) {
  std::string out;
  int previous = 0;  // the decoder starts as if a byte 0 came before
  std::size_t i = 0;
  while (i < data.size()) {
    const char c = data[i];
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == c) ++run;
    const int value = static_cast<std::uint8_t>(c);
    std::size_t taken;
    // Runs are maximal and a count resets previous, so this only happens for zero bytes at the
    // start: three of them give 0, 2.
    if (value == previous) {
      // A pair with the phantom byte: this byte is already the second of the pair.
      const std::size_t extra = std::min<std::size_t>(run - 1, 255);
      out.push_back(c);
      out.push_back(static_cast<char>(extra));
      taken = 1 + extra;
      previous = -1;
    } else if (run == 1) {
      out.push_back(c);
      taken = 1;
      previous = value;
    } else {
      const std::size_t extra = std::min<std::size_t>(run - 2, 255);
      out.push_back(c);
      out.push_back(c);
      out.push_back(static_cast<char>(extra));
      taken = 2 + extra;
      previous = -1;
    }
    i += taken;
  }
  return out;
}

// Each byte becomes its current table position and then moves to the front. Example: bytes 5, 5, 3
// give 5, 0, 4.
std::string MoveToFrontEncode(std::string_view data) {
  std::array<std::uint8_t, 256> table;
  std::iota(table.begin(), table.end(), 0);
  std::string out;
  out.reserve(data.size());
  for (char ch : data) {
    const auto b = static_cast<std::uint8_t>(ch);
    const auto at = std::find(table.begin(), table.end(), b);
    out.push_back(static_cast<char>(at - table.begin()));
    std::rotate(table.begin(), at, at + 1);
  }
  return out;
}

// The 65534 cap keeps a segment's length plus the end symbol within the 16-bit field; empty data
// still yields one segment of length 1.
std::string BlockSortEncode(std::string_view data, std::size_t maxSegment) {
  std::string out;
  std::size_t pos = 0;
  maxSegment = std::clamp<std::size_t>(maxSegment, 1, 65534);
  do {
    const std::size_t len = std::min(maxSegment, data.size() - pos);
    out += BlockSortSegment(data.substr(pos, len));
    pos += len;
  } while (pos < data.size());
  return out;
}

// The model is updated only after each byte is coded, then the end symbol closes the stream.
std::string ArithmeticEncode(std::string_view data, Model model) {
  ArithmeticModel m(model);
  ArithmeticEncoder enc;
  for (char ch : data) {
    const int symbol = m.IndexOf(static_cast<std::uint8_t>(ch));
    enc.Encode(symbol, m.Cum());
    m.Update(symbol);
  }
  enc.Encode(kEndSymbol, m.Cum());
  return enc.Finish();
}

// With arithmetic coding on T1 or T2 the bytes go straight to the coder; otherwise run-length
// before sorting (only with block sort), block sort, move-to-front (also for T3) and run-length
// run in that order. nullopt asks for less data.
std::optional<std::string> EncodeBlock(std::uint8_t flags, std::string_view data,
                                       std::size_t maxSegment) {
  // Every size the decoder will see after a stage must fit its 10240-byte areas.
  std::string x(data);
  if (x.size() > kStageLimit) return std::nullopt;
  const bool arithmetic = (flags & 0x0F) != 0;
  if (!(arithmetic && (flags & (kT1 | kT2)))) {
    if ((flags & kBlockSort) && (flags & kRunLengthBeforeSort)) x = RunLengthEncode(x);
    if (x.size() > kStageLimit) return std::nullopt;
    if (flags & kBlockSort) x = BlockSortEncode(x, maxSegment);
    if (x.size() > kStageLimit) return std::nullopt;
    if (flags & (kMoveToFront | kT3)) x = MoveToFrontEncode(x);
    if (flags & kRunLength) x = RunLengthEncode(x);
    if (x.size() > kStageLimit) return std::nullopt;
  }
  if (arithmetic) {
    // Adaptive wins over T1, T1 over T2, and any other arithmetic flag means T3.
    const Model model = (flags & kAdaptive) ? Model::Adaptive
                        : (flags & kT1)     ? Model::T1
                        : (flags & kT2)     ? Model::T2
                                            : Model::T3;
    x = ArithmeticEncode(x, model);
  }
  if (x.size() + 1 > kBlockLimit) return std::nullopt;
  return static_cast<char>(flags) + x;
}

// Two bytes, high first: the top bit marks stream 2, the low 15 bits the length. Example: stream 2
// with 300 bytes gives 0x81, 0x2C.
std::string BlockHeader(int stream, std::size_t length) {
  const std::size_t h = (stream == 2 ? 0x8000 : 0) | (length & 0x7FFF);
  return {static_cast<char>(h >> 8), static_cast<char>(h & 0xFF)};
}

// A piece whose block breaks a limit is halved, down to one byte, until it fits; the next piece
// starts where it ended. Empty data gives nothing.
std::string EncodeStream(int stream, std::uint8_t flags, std::string_view data, std::size_t chunk,
                         std::size_t maxSegment) {
  std::string out;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t len = std::min(chunk, data.size() - pos);
    for (;;) {
      if (auto block = EncodeBlock(flags, data.substr(pos, len), maxSegment)) {
        out += BlockHeader(stream, block->size()) + *block;
        break;
      }
      len = std::max<std::size_t>(1, len / 2);
    }
    pos += len;
  }
  return out;
}

// Each 900-byte frame holds its sequence number modulo 256 and up to 899 data bytes, zero-padded.
// Example: 1000 bytes give frames of 899 and of 101 plus 798 zeros.
std::string Frames(std::string_view clean) {
  std::string out;
  std::size_t pos = 0;
  for (unsigned seq = 0; pos < clean.size(); ++seq) {
    std::string frame(900, '\0');
    frame[0] = static_cast<char>(seq & 0xFF);
    const std::size_t len = std::min<std::size_t>(899, clean.size() - pos);
    frame.replace(1, len, clean.substr(pos, len));
    out += frame;
    pos += len;
  }
  return out;
}

}  // namespace testkit::pfd
