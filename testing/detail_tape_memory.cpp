/*
 * Builds an image of the detail-tape memory. The data area is one byte string: a 128-byte header,
 * then records appended in call order. Index entries are kept in a separate list. Capture-writer
 * documents are split into a numeric part and a text part, cut into pairs, and each part is coded
 * and chained into length-prefixed segments. Each AddPairs call logs one entry. Reads go by block,
 * with 0xFF for bytes never written. The index is serialized as 5-byte entries, kind then address
 * little-endian, and served from the top block downward.
 */
#include "testing/detail_tape_memory.h"

#include <algorithm>
#include <stdexcept>

#include "testing/pfd_encoder.h"

namespace testkit {
namespace {

// One index entry is a kind byte followed by a four-byte address.
constexpr size_t kEntry = 5;
constexpr size_t kPartChunk = 600;  // digits of a numeric part per record pair

// Pads with spaces or truncates to exactly width, so each header field replaces exactly its own
// span.
std::string Blank(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

}  // namespace

std::pair<std::string, std::string> DocumentParts(const std::function<void(CaptureWriter&)>& write) {
  CaptureWriter w(false);
  write(w);
  // fluxo1 must hold at least the three-digit type that is dropped; anything shorter throws.
  if (w.fluxo1().size() < 3) throw std::invalid_argument("a document needs its type");
  return {w.fluxo1().substr(3), w.fluxo2()};
}

DetailTapeMemory::DetailTapeMemory() : data_(20, '\xFF') {}

void DetailTapeMemory::SetSerial(const std::string& serial20) {
  serial_ = Blank(serial20, 20);
  data_.replace(0, 20, serial_);
}

void DetailTapeMemory::Reserve() {
  // The header is grown only once. Bytes 20 to 127 that Register does not write stay 0xFF.
  if (data_.size() < kFirstRecord) data_.resize(kFirstRecord, '\xFF');
}

void DetailTapeMemory::Register(const std::string& ecfSerial21, const std::string& modelText12) {
  Reserve();
  data_.replace(20, 21, Blank(ecfSerial21, 21));
  data_.replace(61, 12, Blank(modelText12, 12));
}

std::string DetailTapeMemory::Coded(const std::string& part, int stream, Payload payload) {
  if (payload == Payload::Encoded && !part.empty()) {
    const uint8_t flags = stream == 1 ? pfd::kT1 : static_cast<uint8_t>(pfd::kAdaptive | pfd::kRunLength);
    // An empty optional from the encoder falls through to the stored form. An empty part is always
    // stored.
    if (auto coded = pfd::EncodeBlock(flags, part)) return *coded;
  }
  return std::string(1, '\0') + part;  // flag byte 0: the bytes as they stand
}

// The length header and the coded bytes, in segments: one when they fit under 254 bytes, else
// a first segment of 254 and further ones of up to 255.
std::string DetailTapeMemory::Chain(const std::string& coded, int stream) {
  const std::string body = pfd::BlockHeader(stream, coded.size()) + coded;
  // For example, a 100-byte body gives one segment of 101 bytes. A 600-byte body gives segments of
  // 254, 255 and 91 bytes, starting at offsets 0, 254 and 509.
  if (body.size() < 254) return static_cast<char>(body.size()) + body;
  std::string out = static_cast<char>(254) + body.substr(0, 254);
  for (size_t at = 254; at < body.size(); at += 255) {
    const size_t n = std::min<size_t>(255, body.size() - at);
    out += static_cast<char>(n) + body.substr(at, n);
  }
  return out;
}

void DetailTapeMemory::Record(const std::string& part, int stream, Payload payload) {
  Reserve();
  // Each pending empty unit becomes 256 zero bytes ahead of the next record, and the count returns
  // to zero. If no record follows, none are written.
  for (; pendingEmptyUnits_ > 0; --pendingEmptyUnits_) data_ += std::string(256, '\0');
  data_ += Chain(Coded(part, stream, payload), stream);
}

void DetailTapeMemory::AddPairs(uint8_t kind, const std::vector<std::pair<std::string, std::string>>& pairs,
                                Payload payload) {
  Reserve();
  // The address is taken before any pending empty units are flushed, so a delayed entry points at
  // those zero bytes.
  entries_.push_back({kind, static_cast<uint32_t>(data_.size())});
  for (const auto& [numeric, text] : pairs) {
    Record(numeric, 1, payload);
    Record(text, 2, payload);
  }
}

void DetailTapeMemory::AddDocument(uint8_t kind, const std::function<void(CaptureWriter&)>& write, Payload payload,
                                   int pairs) {
  const auto [numeric, text] = DocumentParts(write);
  // For example, 1300 digits with pairs 0 give ceil(1300/600) = 3 pairs. An empty numeric part
  // still gets 1 pair.
  const size_t count = pairs > 0 ? static_cast<size_t>(pairs) : std::max<size_t>(1, (numeric.size() + kPartChunk - 1) / kPartChunk);
  std::vector<std::pair<std::string, std::string>> cut;
  for (size_t i = 0; i < count; ++i) {
    const auto piece = [&](const std::string& s) {
      // The cut is proportional: 1300 digits in 3 pieces split at 0, 433, 866 and 1300. The text
      // is cut at the same fractions of its own length, so a piece may be empty.
      const size_t from = s.size() * i / count, to = s.size() * (i + 1) / count;
      return s.substr(from, to - from);
    };
    cut.emplace_back(piece(numeric), piece(text));
  }
  AddPairs(kind, cut, payload);
}

void DetailTapeMemory::AddStart() {
  AddDocument(20, [](CaptureWriter& w) { w.ZeraContadores(); });
}

void DetailTapeMemory::AddState(const CabecalhoCaptura& c, uint32_t carimbo) {
  AddDocument(1, [&](CaptureWriter& w) { w.DadosImpressora(c, carimbo); }, Payload::Encoded, 1);
}

void DetailTapeMemory::AddEmptyUnitsBeforeNextRecord(int count) { pendingEmptyUnits_ += count; }

void DetailTapeMemory::AddEntry(uint8_t kind, uint32_t address) { entries_.push_back({kind, address}); }

void DetailTapeMemory::AddRawBytes(const std::string& bytes) {
  Reserve();
  data_ += bytes;
}

std::string DetailTapeMemory::IndexStream() const {
  std::string s;
  for (const auto& e : entries_) {
    s += static_cast<char>(e.kind);
    for (int i = 0; i < 4; ++i) s += static_cast<char>((e.address >> (8 * i)) & 0xFF);
  }
  return s + std::string(kEntry, '\xFF');
}

uint32_t DetailTapeMemory::IndexBottom() const {
  // Counts the end mark too. For example, 2 entries give 0x800000 - 15 = 0x7FFFF1.
  return kIndexTop1 - static_cast<uint32_t>((entries_.size() + 1) * kEntry);
}

std::string DetailTapeMemory::DataBlock(uint32_t block, size_t size) const {
  std::string out(size, '\xFF');
  const size_t from = static_cast<size_t>(block) * size;
  // A block that starts past the end of the data stays all 0xFF. A block that straddles the end is
  // padded with 0xFF.
  if (from < data_.size()) out.replace(0, std::min(size, data_.size() - from), data_, from, size);
  return out;
}

// The index grows downward a block at a time: the first block holds the first entries, the
// block below it the next ones.
std::string DetailTapeMemory::IndexBlock(uint32_t block, size_t size) const {
  std::string out(size, '\xFF');
  // With size 0x1000, first is 0x800. Blocks above it are all 0xFF, block 0x800 holds the start of
  // the stream, and block 0x7FF holds the next size bytes.
  const uint32_t first = static_cast<uint32_t>(kIndexTop1 / size);
  if (block > first) return out;
  const std::string stream = IndexStream();
  const size_t from = static_cast<size_t>(first - block) * size;
  if (from < stream.size()) out.replace(0, std::min(size, stream.size() - from), stream, from, size);
  return out;
}

}  // namespace testkit
