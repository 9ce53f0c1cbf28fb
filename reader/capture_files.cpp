/*
 * Turns the index and data work files into a capture set of four members: a digit stream with sync
 * marks (".1"), a text stream (".2"), a 52-byte status member (".3") and an optional image copy
 * (".4"). A Generator walks the index entries in order, reads each entry's record pairs from the
 * data file and writes items, loss marks and damage marks through Streams into two Membro buffers,
 * emitting a header lazily before the first output. EtapaV_GenerateFiles then builds the status
 * words from the Generator's flags and counters, and PlaceTogether renames all members at once,
 * with status last. Until that commit every member lives under a temporary name, so an early
 * return leaves the earlier set in the folder.
 */
#include "reader/capture_files.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/whole_file.h"
#include "reader/coupon_check.h"
#include "reader/event_search.h"
#include "reader/record_chain.h"

namespace tornel {
namespace {

namespace fs = std::filesystem;

// Written after the texts in both headers as the text stream's closing field.
constexpr char kDonoPadrao[] = "KESTRO VUZIDOVUR    ";

// Lost-event counters in the order of the status words 3 to 12.
enum Contador { kRZ, kCF, kCNF, kCFCAN, kCNFCAN, kRG, kLX, kCCD, kLMF, kSemCOO, kContadores };

// Maps an entry kind to the lost-event counter it is tallied under; any kind not listed here, such
// as 3 or 8, counts as kSemCOO, and 48 falls in kLX with 4 to 7.
Contador ContadorDe(uint8_t k) {
  if (k == 2) return kRZ;
  if ((k >= 4 && k <= 7) || k == 48 || k == 49) return kLX;
  if (k == 26 || k == 62) return kCF;
  if (k == 29 || k == 30) return kCFCAN;
  if ((k >= 31 && k <= 34) || k == 37) return kCCD;
  if (k == 38 || (k >= 41 && k <= 44) || k == 57 || k == 58) return kCNF;
  if (k == 39 || k == 40) return kCNFCAN;
  if (k == 45) return kRG;
  if (k == 46 || k == 47) return kLMF;
  return kSemCOO;
}

// Report lines, in the report's order.
struct LinhaRelatorio {
  // Index into the counter part of the status words (word 3 + contador).
  Contador contador;
  const char* rotulo;
};
// The order here differs from the enum (CF CAN comes before CNF), so the report walks this table
// rather than the enum.
constexpr LinhaRelatorio kLinhas[] = {{kRZ, "   RZ: "},       {kCF, "   CF: "},   {kCFCAN, "   CF CAN: "},
                                     {kCNF, "   CNF: "},     {kCNFCAN, "   CNF CAN: "}, {kRG, "   RG: "},
                                     {kLX, "   LX: "},       {kCCD, "   CCD: "},  {kLMF, "   LMF: "},
                                     {kSemCOO, "   Sem COO: "}};

// Three-digit, zero-padded decimal code, e.g. kind 7 gives "007" and kind 255 gives "255"; the
// buffer of 8 fits any uint8_t.
std::string Code(uint8_t kind) {
  char t[8];
  std::snprintf(t, sizeof t, "%03u", static_cast<unsigned>(kind));
  return t;
}

// Splits on 0xFF without keeping a trailing empty piece: "a\xFFb" gives {"a","b"}, "a\xFF" gives
// {"a"}, "\xFF\xFF" gives {"",""} and "" gives nothing.
std::vector<std::string> SplitTexts(const std::string& text) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\xFF', at);
    if (end == std::string::npos) {
      texts.push_back(text.substr(at));
      break;
    }
    texts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return texts;
}

// One member of the new set, written under a temporary name beside its final one and put in
// place with the others only once the whole set is written: a capture that fails or is
// aborted leaves the earlier set as it was.
class Membro {
 public:
  bool Open(const std::string& path) { return file_.Open(path); }
  // Buffers up to 64 KiB (kBuffer) before writing, so small items do not each cost a write.
  void Put(const std::string& bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kBuffer) Flush();
  }
  // ok_ is sticky: after the first failed write, later bytes are dropped and every Flush returns
  // false, which PlaceTogether turns into a failed member.
  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = file_.Write(buffer_);
    buffer_.clear();
    return ok_;
  }
  // A file's bytes as they stand, after what was put before.
  bool Copy(const std::string& from) {
    // Flushes first so the copied bytes land after anything already put, and skips the copy once a
    // write has failed.
    if (Flush()) ok_ = platform::CopyInto(from, file_);
    return ok_;
  }
  platform::WholeFile& file() { return file_; }
  const std::string& path() const { return file_.finalPath(); }
  int error() const { return file_.lastError(); }

 private:
  static constexpr size_t kBuffer = size_t{1} << 16;
  platform::WholeFile file_;
  std::string buffer_;
  bool ok_ = true;
};

// Puts the members in place together, once each is written and on the disk, all or none: a
// member that cannot take its name, or a folder that cannot be synced, leaves the earlier set
// in the folder, whole. The failed member, its cause in `error`, or nullptr when all are in
// place.
Membro* PlaceTogether(const std::vector<Membro*>& members, int& error) {
  // Every member is flushed before any is committed, so a late write error cannot leave a partial
  // set renamed.
  error = 0;
  for (Membro* m : members)
    if (!m->Flush()) {
      error = m->error();
      return m;
    }
  platform::WholeFileGroup group;
  for (Membro* m : members) group.Add(m->file());
  const platform::WholeFile* failed = group.CommitAll();
  if (failed == nullptr) return nullptr;
  // A commit failure with no recorded errno is reported as EIO so the caller's message always has
  // a cause.
  error = failed->lastError() != 0 ? failed->lastError() : EIO;
  for (Membro* m : members)
    if (&m->file() == failed) return m;
  // Returned only if the failed file matches no member, so the caller still gets a non-null member
  // to name.
  return members.back();
}

// The two streams: every item behind a sync mark that carries the text stream's length.
class Streams {
 public:
  Streams(Membro& one, Membro& two) : f1_(one), f2_(two) {}
  // The mark is three 0x16 bytes and then length2_ in little-endian order: after 300 text bytes it
  // is 16 16 16 2C 01 00 00, so each item in ".1" points at where its text starts in ".2".
  void Sync() {
    const uint8_t mark[7] = {0x16, 0x16, 0x16, static_cast<uint8_t>(length2_), static_cast<uint8_t>(length2_ >> 8),
                             static_cast<uint8_t>(length2_ >> 16), static_cast<uint8_t>(length2_ >> 24)};
    Put1(std::string(reinterpret_cast<const char*>(mark), sizeof mark));
  }
  void Put1(const std::string& bytes) { f1_.Put(bytes); }
  // Only text bytes advance length2_, which is why every write to ".2" must go through here.
  void Put2(const std::string& bytes) {
    f2_.Put(bytes);
    length2_ += static_cast<uint32_t>(bytes.size());
  }
  // The mark is put before the text, so it carries the text's start offset rather than its end.
  void Item(const std::string& code, const std::string& numeric, const std::string& text) {
    Sync();
    Put1(code);
    Put1(numeric);
    Put2(text);
  }

 private:
  Membro& f1_;
  Membro& f2_;
  uint32_t length2_ = 0;
};

// One entry's records: the numeric parts and the text parts of its pairs.
struct EntryParts {
  // Concatenated numeric and text parts of all pairs read for the entry.
  std::string numeric, text;
  std::string firstNumeric, firstText;  // the first pair alone
  int pairs = 0;
  bool damaged = false;
  // Only ReadPairs advances it; Walk compares it with the next entry's offset to detect an entry
  // that overran or fell short.
  uint64_t end = 0;                      // data offset after the last record read
};

class Generator {
 public:
  Generator(const Session& s, const PrinterData& d, const Stretch& st, Streams& streams)
      : s_(s), d_(d), st_(st), out_(streams), decoder_(std::make_unique<kestro::pfd::DescompactadorPFD>()) {}

  // Walks the index from the stretch's first entry.
  void Walk(IndexFile& index, DatFile& dat);
  // Accumulates kFlag* bits; kFlagTipoZero alone stays below kFlagRelatorio.
  uint32_t flags() const { return flags_; }
  bool wroteHeader() const { return headerWritten_; }
  // Word 0 is filled by the caller, word 1 counts damage marks, word 2 counts lost events and
  // words 3 to 12 hold the ten per-counter tallies.
  const std::array<uint32_t, 13>& words() const { return words_; }
  std::string Report() const;

 private:
  // kOk: pairs read up to the next entry; kFimEntrada: the data ended inside an open-ended entry,
  // which is skipped; kParar: the walk stops.
  enum class Read { kOk, kFimEntrada, kParar };
  Read ReadPairs(DatFile& dat, uint64_t from, uint64_t next, bool openEnd, uint8_t kind, EntryParts& parts);
  // Further pairs of the index's last entry, up to the data's end or the first that does not
  // read whole.
  void ReadTail(DatFile& dat, uint8_t kind, EntryParts& parts);
  void Append(const std::string& numeric, const std::string& text, uint8_t kind, EntryParts& parts);
  bool Decode(const RecordRead& r, std::string& out);
  void EnsureHeader();
  void StateHeader();
  void SyntheticHeader();
  // A loss mark is "801" plus the kind's code, counted both in the total and in the kind's
  // counter.
  void Lost(uint8_t kind) {
    EnsureHeader();
    flags_ |= kFlagEventosPerdidos;
    ++words_[2];
    ++words_[3 + ContadorDe(kind)];
    out_.Sync();
    out_.Put1("801" + Code(kind));
  }
  // A damage mark is the bare code "800" after a sync mark, with no text.
  void Damaged() {
    EnsureHeader();
    flags_ |= kFlagDanificados;
    ++words_[1];
    out_.Sync();
    out_.Put1("800");
  }
  void Item(uint8_t kind, const std::string& numeric, const std::string& text) {
    EnsureHeader();
    out_.Item(Code(kind), numeric, text);
  }
  void Write(uint8_t kind, const EntryParts& parts);

  const Session& s_;
  const PrinterData& d_;
  const Stretch& st_;
  Streams& out_;
  std::unique_ptr<kestro::pfd::DescompactadorPFD> decoder_;
  uint32_t flags_ = 0;
  std::array<uint32_t, 13> words_{};
  // Set when the stretch's first entry is of kind 1, whose first pair may supply the state header.
  bool stateMode_ = false;
  bool headerWritten_ = false;
  // Filled only from a single-pair, 185-digit first entry; EnsureHeader falls back to the
  // synthetic header when stateNumeric_ is any other size.
  std::string stateNumeric_, stateText_;
};

bool Generator::Decode(const RecordRead& r, std::string& out) {
  out.clear();
  // A record that did not read whole counts as a decode failure, leaving out empty.
  return r.status == kRegistroOk && DecodeRecord(*decoder_, r.coded, out);
}

Generator::Read Generator::ReadPairs(DatFile& dat, uint64_t from, uint64_t next, bool openEnd, uint8_t kind,
                                     EntryParts& p) {
  // Reads whole pairs until the consumed bytes reach the next entry's offset; an open-ended entry
  // reads just one pair.
  dat.Seek(from);
  p.end = from;
  for (;;) {
    RecordRead pair[2];
    for (auto& r : pair) {
      r = ReadDatRecord(dat);
      // A lost record aborts the whole walk, not just this entry.
      if (r.status == kRegistroPerdido) {
        flags_ |= kFlagPerdida;
        return Read::kParar;
      }
      // The data ending is normal only for an open-ended entry; inside a bounded one it stops the
      // walk with kFlagFimNoRegistro.
      if (r.status == kRegistroFim) {
        if (openEnd) return Read::kFimEntrada;
        flags_ |= kFlagFimNoRegistro;
        return Read::kParar;
      }
    }
    p.end += pair[0].consumed + pair[1].consumed;
    std::string numeric, text;
    // A pair that fails to decode is still appended (as empty strings where it failed), so later
    // pairs keep their place while the entry is marked damaged.
    if (!Decode(pair[0], numeric) || !Decode(pair[1], text)) p.damaged = true;
    Append(numeric, text, kind, p);
    if (openEnd || p.end >= next) return Read::kOk;
  }
}

void Generator::Append(const std::string& numeric, const std::string& text, uint8_t kind, EntryParts& p) {
  // Kinds 9 to 14 and 50 are single-pair documents: a second pair marks the entry damaged.
  if (++p.pairs == 1) {
    p.firstNumeric = numeric;
    p.firstText = text;
  } else if ((kind >= 9 && kind <= 14) || kind == 50) {
    p.damaged = true;
  }
  p.numeric += numeric;
  p.text += text;
}

void Generator::ReadTail(DatFile& dat, uint8_t kind, EntryParts& p) {
  for (;;) {
    // Reads records until one is not whole; it does not advance p.end, since Walk skips the length
    // check for an open-ended entry.
    const RecordRead numeric = ReadRecord(dat, true);
    if (numeric.status != kRegistroOk) return;
    const RecordRead text = ReadRecord(dat, true);
    std::string n, t;
    if (!Decode(numeric, n) || !Decode(text, t)) return;
    Append(n, t, kind, p);
  }
}

void Generator::Write(uint8_t kind, const EntryParts& p) {
  // Any non-digit in the numeric part makes the whole entry a damage mark, whatever its kind.
  if (p.numeric.find_first_not_of("0123456789") != std::string::npos) return Damaged();
  // Kinds 29 and 30 keep only their first pair as an item, followed by a damage mark.
  if ((kind == 29 || kind == 30) && p.pairs > 1) {
    Item(kind, p.firstNumeric, p.firstText);
    return Damaged();
  }
  // Kind 26 is cut by CheckCoupon: an invalid coupon is counted lost, a divided one yields its
  // leading part and then the remainder, which becomes a second kind-26 item only if its records
  // form a valid sequence.
  if (kind == 26) {
    const CouponCut cut = CheckCoupon(p.numeric, p.text);
    if (cut.outcome == CouponCut::kInvalido) return Lost(kind);
    Item(kind, p.numeric.substr(0, cut.numeric), p.text.substr(0, cut.text));
    if (cut.outcome == CouponCut::kDividido) {
      const std::string numeric = p.numeric.substr(cut.numeric), text = p.text.substr(cut.text);
      if (CheckRecordSequence(numeric, text)) Item(26, numeric, text);
      else Damaged();
    }
    return;
  }
  // A kind-31 voucher that is really a coupon is written under code 026.
  if (kind == 31 && VoucherIsCoupon(p.numeric)) {
    if (CheckRecordSequence(p.numeric, p.text)) return Item(26, p.numeric, p.text);
    return Damaged();
  }
  Item(kind, p.numeric, p.text);
}

void Generator::Walk(IndexFile& index, DatFile& dat) {
  // Entry offsets are taken relative to the first entry's address, so the stretch's first entry
  // reads from data offset 0.
  uint64_t k = IndexFile::Number(st_.firstEntry);
  IndexEntry current = index.Entry(k);
  const uint32_t base = current.address;
  stateMode_ = current.kind == 1;
  // This first mark goes out before any header, with a text length of 0.
  out_.Sync();
  int previousKind = -1;
  uint64_t visited = 0;
  // The walk ends at the first entry of kind 255; each continue still advances k through the
  // loop's increment.
  for (; current.kind != 255; current = index.Entry(++k)) {
    const IndexEntry next = index.Entry(k + 1);
    // Kind-0 entries only set kFlagTipoZero, which on its own never triggers the report.
    if (current.kind == 0) {
      flags_ |= kFlagTipoZero;
      continue;
    }
    if (current.address == kEnderecoSemRegistro) {
      flags_ |= kFlagSemRegistro;
      continue;
    }
    const int64_t offset = static_cast<int64_t>(current.address) - base;
    // A stretch that ends on an entry boundary at the data file's end is complete.
    if (offset >= static_cast<int64_t>(dat.DataSize())) break;
    // Progress is sent on the 1st, 101st, 201st... data entry visited.
    if (visited++ % 100 == 0) s_.Send(kProgresso, "Endereço: " + Digits(current.address, 6));
    // An entry is open-ended when the next one carries no usable address, so its length cannot
    // come from the index.
    const bool openEnd = next.kind == 0 || next.kind == 255 || next.address == kEnderecoSemRegistro;
    const int64_t nextOffset = static_cast<int64_t>(next.address) - base;
    const uint8_t kind = current.kind;
    const int before = previousKind;
    previousKind = kind;
    // An entry whose next offset runs backwards, that lies before the base, or that has kind 51 is
    // written as its bare code, with no data read.
    if ((!openEnd && nextOffset < offset) || offset < 0 || kind == 51) {
      EnsureHeader();
      out_.Sync();
      out_.Put1(Code(kind));
      continue;
    }
    // Kind 250 entries produce nothing.
    if (kind == 250) continue;
    if (kind == 2 && before == 15) {
      // A Z reduction right after a software change out of procedure: its data is lost.
      flags_ |= kFlagTrocaSB;
      Lost(kind);
      continue;
    }
    EntryParts parts;
    const Read read = ReadPairs(dat, static_cast<uint64_t>(offset), static_cast<uint64_t>(nextOffset), openEnd, kind, parts);
    if (read == Read::kParar) break;
    if (read == Read::kFimEntrada) continue;
    // The index's last entry owns the bytes up to the data's end: a document of several
    // pairs there keeps them all.
    if (next.kind == 255) ReadTail(dat, kind, parts);
    // The stretch's own first state record becomes the header instead of an item, and only when it
    // is one clean pair of 185 digits.
    if (stateMode_ && !headerWritten_ && kind == 1 && current.address == base && !parts.damaged &&
        parts.pairs == 1 && parts.numeric.size() == 185) {
      stateNumeric_ = parts.numeric;
      stateText_ = parts.text;
      EnsureHeader();
      continue;
    }
    // A bounded entry whose pairs did not end exactly at the next offset, or that read no pair, is
    // counted lost rather than written.
    if ((!openEnd && parts.end != static_cast<uint64_t>(nextOffset)) || parts.pairs == 0) Lost(kind);
    else if (parts.damaged) Damaged();
    else Write(kind, parts);
  }
}

// Runs at most once, on the first output; the numeric part always starts with the 164-character
// block from either header mode.
void Generator::EnsureHeader() {
  if (headerWritten_) return;
  headerWritten_ = true;
  if (stateMode_ && stateNumeric_.size() == 185) StateHeader();
  else SyntheticHeader();
  // Both modes: the printer's dates and the interval, then the printer data item.
  std::string tail = d_.reg085.substr(0, 14) + d_.reg094.substr(0, 2) + d_.reg093.substr(0, 14) +
                     d_.reg093.substr(18, 3);
  // Each interval bound adds its first 8 characters, padded with '0' when shorter.
  for (const std::string* t : {&st_.start, &st_.end}) {
    std::string eight = t->substr(0, 8);
    eight.resize(8, '0');
    tail += eight;
  }
  out_.Put1(tail);
  out_.Item("065", d_.printerBlock, d_.owner);
}

void Generator::StateHeader() {
  // Five model characters, 158 state digits from offset 10 and a closing "0" make the same 164
  // characters as the synthetic block.
  out_.Put1(d_.modelCode.substr(1, 5) + stateNumeric_.substr(10, 158) + "0");
  const std::vector<std::string> texts = SplitTexts(stateText_);
  std::string t;
  // Keeps texts 0 to 67 and 72 (69 fields), each closed by 0xFF; missing ones become empty fields.
  for (size_t i = 0; i <= 72; ++i)
    if (i <= 67 || i == 72) t += (i < texts.size() ? texts[i] : std::string()) + '\xFF';
  out_.Put2(t + '\xFF' + kDonoPadrao + '\xFF');
}

void Generator::SyntheticHeader() {
  // A 164-digit block of zeros with fixed fields at 53 and 63 and six characters of the software
  // version at 57.
  std::string n(164, '0');
  n.replace(0, 5, d_.modelCode.substr(1, 5));
  n.replace(53, 4, "2031");
  n.replace(57, 6, d_.sbVersion.substr(0, 6));
  n.replace(63, 2, "32");
  out_.Put1(n);
  // Both serials are cut or space-padded to fixed widths (20 and 21) so the fields after them keep
  // their places.
  std::string mfd = d_.mfdSerial.substr(0, 20), ecf = d_.ecfSerial.substr(0, 21);
  mfd.resize(20, ' ');
  ecf.resize(21, ' ');
  out_.Put2(std::string("\xFF" "0001" "\xFF" "\x0E" "      RAZÃO SOCIAL\n" "\xFF\xFF"
                        "Meu Endereço      Minha Cidade      Meu Telefone\n" "\xFF" "ABCDEFGHIJ" "\xFF"
                        " R" "\xFF") +
            std::string(56, '\xFF') + mfd + '\xFF' + ecf + std::string(6, '\xFF') + kDonoPadrao + '\xFF');
}

std::string Generator::Report() const {
  std::string r;
  // The bits tested here are the ones kFlagPerdida, kFlagEventosPerdidos and kFlagTrocaSB carry
  // beside 0x8000.
  if (flags_ & 0x0100)
    r += "ATENÇÃO!!! MFD DANIFICADA.\r\nForam gerados arquivos parciais!\r\n"
         "CONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUIÇÃO DA MFD\r\n";
  if (flags_ & 0x0400) {
    // The data-loss banner appears only when the damaged-memory banner has not already been shown.
    if (!(flags_ & 0x0100))
      r += "ATENÇÃO!!! MFD COM PERDA DE DADOS!\r\nCONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUIÇÃO DA MFD";
    r += "\r\nNumero de eventos perdidos: " + Digits(words_[2], 5) + "\r\n";
    for (const auto& l : kLinhas)
      r += l.rotulo + Digits(words_[3 + l.contador], 5) +
           (l.contador == kSemCOO ? " (Eventos que nao emitem DOC)\r\n" : "\r\n");
  }
  if (flags_ & 0x0800)
    r += "\r\nATENÇÃO!!! TROCA DA VERSÃO DE SB REALIZADA EM\r\nDESACORDO COM O PROCEDIMENTO!\r\n"
         "OS DADOS DE UMA RZ FORAM PERDIDOS.";
  return r;
}

// Thirteen words, each least significant byte first, giving the status member's 52 bytes.
std::string Words(const std::array<uint32_t, 13>& words) {
  std::string bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  return bytes;
}

std::string KeepLettersAndDigits(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) kept.push_back(c);
  return kept;
}

}  // namespace

std::string SerialForFiles(const std::string& serial) {
  // Trailing spaces and NULs are dropped first: "AB-12 " gives raw "AB-12", kept "AB12", and 8 >=
  // 5 keeps it; "#/" keeps nothing and becomes "232F".
  std::string raw = serial;
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.pop_back();
  std::string kept = KeepLettersAndDigits(raw);
  if (!kept.empty() && 2 * kept.size() >= raw.size()) return kept;
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : raw) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0xF];
  }
  return hex;
}

std::string EcfSerialForFiles(const std::string& ecfSerial) {
  const std::string cut = SerialForFiles(CutAtLastBlank(ecfSerial));
  // Falls back to the whole serial when the cut one yields nothing.
  return cut.empty() ? SerialForFiles(ecfSerial) : cut;
}

std::string BuildOutputName(const PrinterData& d) {
  // The last n characters, or the whole string when it is no longer.
  const auto last = [](const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; };
  if (d.estadoMfd == kMfdPropria) {
    const ModeloLeitura* m = ModeloPorIndice(d.modelIndex);
    // An unknown model index falls back to the "MFD_" prefix.
    return std::string(m != nullptr ? m->prefixo : "MFD_") + last(EcfSerialForFiles(d.ecfSerial), 8);
  }
  return "MFD_0" + last(SerialForFiles(d.mfdSerial), 7);
}

std::string OutputPath(const std::string& name, char extension) {
  // Backslash separators, relative to the current directory.
  return std::string(".\\mfd\\") + name + "." + extension;
}

void RemoveStaleMembers(const std::string& name, const std::string& extensions) {
  for (char e : extensions) platform::RemoveFile(OutputPath(name, e));
}

std::string FolderShown(const std::string& systemFolder) {
  std::error_code ec;
  // Any error from absolute() leaves the folder as given; a trailing separator leaves an empty
  // filename, so the parent is taken to drop it.
  fs::path folder = fs::absolute(platform::ResolvePath(systemFolder), ec).lexically_normal();
  if (ec) return systemFolder;
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.string();
}

uint32_t CopyMFImage(const Session& s, const std::string& imagePath, const std::string& name) {
  // Returns 0 on success; otherwise reports the failure and returns kErroCriarArquivo.
  if (platform::CopyFileWhole(imagePath, OutputPath(name, '4'))) return 0;
  s.Send(kErroArquivo, "\r\nErro ao criar arquivo " + name + ".4");
  return kErroCriarArquivo;
}

uint32_t EtapaV_GenerateFiles(const Session& s, const Stretch& st, const std::string& indexPath,
                              const std::string& dataPath, const PrinterData& d, bool mfRead,
                              const std::string& imagePath, const std::string& name) {
  s.Send(kMensagem, "Etapa V - Gerando arquivos...");
  // Every failure path sends its message and then "Terminada!", so the caller always sees the
  // stage end.
  const auto stop = [&s](int kind, const std::string& text, uint32_t code) {
    s.Send(kind, text);
    s.Send(kMensagem, "Terminada!");
    return code;
  };
  IndexFile index;
  if (!index.Open(indexPath)) return stop(kErroArquivo, "Erro ao abrir arquivo intermediário de índices!", kErroAbrirIndice);
  DatFile dat;
  if (!dat.Open(dataPath, kCabecalhoDados))
    return stop(kErroArquivo, "Erro ao abrir arquivo intermediário de dados!", kErroAbrirDados);
  Membro one, two, status, image;
  // The image member is not opened here: it is opened only when the memory was read.
  for (auto [member, extension] : {std::pair{&one, '1'}, {&two, '2'}, {&status, '3'}})
    if (!member->Open(OutputPath(name, extension)))
      return stop(kErroArquivo, "Erro ao criar arquivo " + platform::ResolvePath(OutputPath(name, extension)),
                  kErroCriarArquivo);

  Streams streams(one, two);
  Generator g(s, d, st, streams);
  g.Walk(index, dat);
  // A walk that wrote nothing and met nothing to report is no capture: the earlier set stays.
  if (!g.wroteHeader() && g.flags() < kFlagRelatorio) return stop(kErro, "MFD danificada!", 2);
  // Flushing the streams early reports a write error on them before the image copy is attempted.
  for (Membro* m : {&one, &two})
    if (!m->Flush()) return stop(kErroArquivo, "Erro ao criar arquivo " + m->path(), kErroCriarArquivo);

  // The image joins the set as a copy of the work file, put in place with the streams.
  if (mfRead && !(image.Open(OutputPath(name, '4')) && image.Copy(imagePath)))
    return stop(kErroArquivo, "\r\nErro ao criar arquivo " + name + ".4", kErroCriarArquivo);
  // Entries of kind 0 alone leave a complete set: the result is then 0, as for a clean one.
  std::array<uint32_t, 13> words{};
  // With no report, all 13 words stay zero, so the status member is 52 zero bytes.
  uint32_t result = 0;
  const bool report = g.flags() >= kFlagRelatorio;
  if (report) {
    // Word 0 repeats the result, so the status member carries the same flags word that is
    // returned.
    result = g.flags() | 0x8000;
    words = g.words();
    words[0] = result;
  }
  status.Put(Words(words));
  // The status member last: a set whose status is in place is whole.
  std::vector<Membro*> set{&one, &two};
  if (mfRead) set.push_back(&image);
  set.push_back(&status);
  if (int error = 0; Membro* failed = PlaceTogether(set, error))
    return stop(kErroArquivo, "Erro ao criar arquivo " + failed->path() + (error != 0 ? ": " + std::string(std::strerror(error)) : ""),
                kErroCriarArquivo);
  // Without an image, the earlier set's ".4" would no longer match the new set, so it is removed.
  if (!mfRead) RemoveStaleMembers(name, "4");

  // The set is in place: an abort from here on no longer keeps its report from the caller.
  platform::CancelToken never;
  // Messages sent from here ignore cancellation, so the set's report still reaches the caller.
  const Session done = s.Under(never);
  try {
    done.Send(kMensagem, "\r\nGerados na pasta " + FolderShown(".\\mfd\\") + " os arquivos para decodificação:\r\n    " +
                             name + ".1\r\n    " + name + ".2\r\n    " + name + ".3\r\n    " + (mfRead ? name + ".4" : ""));
    if (report) done.Send(kRelatorio, g.Report());
    done.Send(kMensagem, "Terminada!");
  } catch (const CallbackFailed&) {
    // Nor does a callback that throws.
  }
  // Also reached after a throwing callback, so the placed set's result is never lost.
  return result;
}

}  // namespace tornel
