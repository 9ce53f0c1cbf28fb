/*
 * Reads the records of the data area, either from the data work file (DatFile, read past its
 * header in 64 KiB pieces) or straight from the printer (PrinterBytes, one 1024-byte block per
 * fetch), and hands a record's coded bytes to a PFD decompressor. Both sources feed ReadRecord
 * byte by byte through ByteSource::Next. A record keeps a 15-bit length in its first segment and,
 * when that segment's count is 254 or more, goes on in count-prefixed segments. Every result keeps
 * the bytes consumed so far, even when it ends with a status other than kRegistroOk.
 */
#include "reader/record_chain.h"

#include "platform/paths.h"

namespace tornel {
namespace {

constexpr size_t kUnidade = 256;        // an empty unit: the zero byte and 255 more
constexpr uint32_t kComprimentoMaximo = 8192;
constexpr size_t kPedacoArquivo = 1 << 16;
constexpr size_t kBlocoRegistro = 1024;

RecordRead Status(RecordRead r, int status) {
  r.status = status;
  return r;
}

// The printer's data area from an address, one 1024-byte block at a time.
class PrinterBytes : public ByteSource {
 public:
  PrinterBytes(BlockSource& blocks, uint32_t address) : blocks_(blocks), address_(address) {}
  int Next(uint8_t& byte) override {
    // Address 2050 is byte 2 of block 2. A block is fetched again only when the address crosses
    // into another block.
    const uint32_t block = address_ / kBlocoRegistro;
    if (!loaded_ || block != block_) {
      if (blocks_.ReadMFDBlocks(block, data_, kAreaDados, kBlocoRegistro, true) != 0) return kRegistroFalhaLinha;
      block_ = block;
      loaded_ = true;
    }
    byte = data_[address_++ % kBlocoRegistro];
    return kRegistroOk;
  }

 private:
  BlockSource& blocks_;
  uint32_t address_;
  uint32_t block_ = 0;
  bool loaded_ = false;
  uint8_t data_[kBlocoRegistro] = {};
};

}  // namespace

RecordRead ReadRecord(ByteSource& source, bool ffIsNothing) {
  RecordRead r;
  uint8_t n = 0;
  // A leading zero byte marks an empty 256-byte unit, which is skipped whole. A third such unit in
  // a row makes the record lost.
  for (int empty = 0;;) {
    if (const int st = source.Next(n); st != kRegistroOk) return Status(std::move(r), st);
    ++r.consumed;
    if (n != 0) break;
    if (++empty == 3) return Status(std::move(r), kRegistroPerdido);
    for (size_t i = 1; i < kUnidade; ++i) {
      uint8_t skipped;
      if (const int st = source.Next(skipped); st != kRegistroOk) return Status(std::move(r), st);
      ++r.consumed;
    }
  }
  if (ffIsNothing && n == 0xFF) return Status(std::move(r), kRegistroDanificado);

  const auto segment = [&](uint8_t count, std::string& into) {
    for (uint8_t i = 0; i < count; ++i) {
      uint8_t b;
      if (const int st = source.Next(b); st != kRegistroOk) return st;
      into.push_back(static_cast<char>(b));
      ++r.consumed;
    }
    return static_cast<int>(kRegistroOk);
  };
  std::string first;
  if (const int st = segment(n, first); st != kRegistroOk) return Status(std::move(r), st);
  // Fewer than two bytes cannot hold the length, though the segment is read before this check. The
  // top bit of the first byte is dropped.
  if (n < 2) return Status(std::move(r), kRegistroDanificado);
  const uint32_t length = (static_cast<uint32_t>(static_cast<uint8_t>(first[0]) & 0x7F) << 8) |
                          static_cast<uint8_t>(first[1]);
  if (length > kComprimentoMaximo) return Status(std::move(r), kRegistroDanificado);
  r.coded = first.substr(2);
  // Below 254 the record is a single segment: n = 12 with length 10 gives ten coded bytes and
  // kRegistroOk, and any other length is damaged.
  if (n < 254) return Status(std::move(r), n == length + 2 ? kRegistroOk : kRegistroDanificado);
  // For n = 254 and length 600, the first segment gives 252 coded bytes, and more segments follow
  // until there are at least 600. A zero count, or going past the length, makes the record
  // damaged.
  while (r.coded.size() < length) {
    uint8_t m;
    if (const int st = source.Next(m); st != kRegistroOk) return Status(std::move(r), st);
    ++r.consumed;
    if (m == 0) return Status(std::move(r), kRegistroDanificado);
    if (const int st = segment(m, r.coded); st != kRegistroOk) return Status(std::move(r), st);
  }
  return Status(std::move(r), r.coded.size() == length ? kRegistroOk : kRegistroDanificado);
}

bool DatFile::Open(const std::string& path, uint64_t headerSize) {
  file_ = AbreArquivoTrabalho(platform::ResolvePath(path), "rb");
  if (!file_) return false;
  header_ = headerSize;
  if (std::fseek(file_.get(), 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file_.get());
  size_ = end > static_cast<long>(header_) ? static_cast<uint64_t>(end) - header_ : 0;
  Seek(0);
  return true;
}

void DatFile::Seek(uint64_t dataOffset) {
  // Inside the loaded piece only the cursor moves. Otherwise the buffer is emptied, so Next adds
  // its zero size and reads from dataOffset.
  if (dataOffset >= position_ && dataOffset < position_ + buffer_.size()) {
    at_ = static_cast<size_t>(dataOffset - position_);
    return;
  }
  position_ = dataOffset;
  buffer_.clear();
  at_ = 0;
}

int DatFile::Next(uint8_t& byte) {
  if (at_ >= buffer_.size()) {
    position_ += buffer_.size();
    buffer_.resize(kPedacoArquivo);
    size_t got = 0;
    // Reading stops at size_, so a data offset at or past the end gives kRegistroFim without
    // reading.
    if (position_ < size_ && std::fseek(file_.get(), static_cast<long>(header_ + position_), SEEK_SET) == 0)
      got = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    buffer_.resize(got);
    at_ = 0;
    if (got == 0) return kRegistroFim;
  }
  byte = buffer_[at_++];
  return kRegistroOk;
}

RecordRead ReadDatRecord(DatFile& file) { return ReadRecord(file); }

RecordRead ReadMFDRecord(BlockSource& blocks, uint32_t address) {
  PrinterBytes bytes(blocks, address);
  RecordRead r = ReadRecord(bytes, true);
  // PrinterBytes returns only kRegistroOk or kRegistroFalhaLinha, so a printer read ends as ok,
  // line failure or damaged.
  if (r.status == kRegistroPerdido || r.status == kRegistroFim) r.status = kRegistroDanificado;
  return r;
}

bool DecodeRecord(kestro::pfd::DescompactadorPFD& decoder, const std::string& coded, std::string& out) {
  // When the decoder refuses the block, `out` is left as it was.
  if (!decoder.DecodificaBloco(reinterpret_cast<const uint8_t*>(coded.data()), coded.size())) return false;
  out.assign(reinterpret_cast<const char*>(decoder.Saida()), decoder.TamanhoSaida());
  return true;
}

}  // namespace tornel
