#include "reader/event_search.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/paths.h"
#include "reader/data_hora_mfd.h"
#include "reader/record_chain.h"

namespace tornel {
namespace {

constexpr size_t kPeca = 1 << 16;
constexpr uint32_t kDia = 86400;
constexpr size_t kTamanhoEstado = 185;
constexpr uint32_t kUltimoCOO = 999999;
constexpr uint32_t kMemoriaCheia = 0x4000;  // read past the last record when data met the index
constexpr char kFimAberto[] = "00999999";     // the end text of a CRZ range with no reduction at or after it
constexpr uint64_t kNenhum = std::numeric_limits<uint64_t>::max();  // no index entry

bool IsCooEvent(uint8_t k) { return (k >= 4 && k <= 7) || (k >= 45 && k <= 49); }

uint32_t Number(const std::string& text, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = at; i < at + n && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  return v;
}

std::string Chars(const std::string& text, size_t at, size_t n) {
  std::string s = at < text.size() ? text.substr(at, n) : std::string();
  s.resize(n, '0');
  return s;
}

uint32_t NextCoo(uint32_t coo) { return coo >= kUltimoCOO ? 1 : coo + 1; }

enum Fetched { kBuscado = 0, kFalhaLinha = 1, kDanificado = 2, kIlegivel = 3 };

// Records read straight from the printer and decoded.
class Fetcher {
 public:
  explicit Fetcher(BlockSource& blocks)
      : blocks_(blocks), decoder_(std::make_unique<kestro::pfd::DescompactadorPFD>()) {}
  int Fetch(uint32_t address, std::string& out) {
    out.clear();
    const RecordRead r = ReadMFDRecord(blocks_, address);
    if (r.status == kRegistroFalhaLinha) return kFalhaLinha;
    if (r.status != kRegistroOk) return kDanificado;
    return DecodeRecord(*decoder_, r.coded, out) ? kBuscado : kIlegivel;
  }

 private:
  BlockSource& blocks_;
  std::unique_ptr<kestro::pfd::DescompactadorPFD> decoder_;
};

// Kind-250 ranges of a forward walk: a range opens at its first kind-250 entry and closes at
// the next entry of another kind.
class SkipTracker {
 public:
  explicit SkipTracker(SkipList& list) : list_(list) {}
  // True when the entry is a kind-250 entry (nothing more to do with it).
  bool Take(const IndexEntry& e) {
    if (e.kind == 250) {
      if (!open_) opening_ = e.address;
      open_ = true;
      return true;
    }
    if (open_) list_.emplace_back(opening_, e.address);
    open_ = false;
    return false;
  }

 private:
  SkipList& list_;
  bool open_ = false;
  uint32_t opening_ = 0;
};

}  // namespace

bool IndexFile::Open(const std::string& path) {
  file_ = AbreArquivoTrabalho(platform::ResolvePath(path), "rb");
  piece_.clear();
  return file_ != nullptr;
}

IndexEntry IndexFile::Entry(uint64_t k) {
  const uint64_t offset = Offset(k);
  if (offset < pieceStart_ || offset + kEntrada > pieceStart_ + piece_.size()) {
    // Pieces around the entry, so the backward scan reads the file in big steps too.
    pieceStart_ = offset > kPeca / 2 ? offset - kPeca / 2 : 0;
    piece_.resize(kPeca);
    size_t got = 0;
    if (std::fseek(file_.get(), static_cast<long>(pieceStart_), SEEK_SET) == 0)
      got = std::fread(piece_.data(), 1, piece_.size(), file_.get());
    piece_.resize(got);
    if (offset + kEntrada > pieceStart_ + piece_.size()) return {};
  }
  const uint8_t* p = piece_.data() + (offset - pieceStart_);
  return {p[0], static_cast<uint32_t>(p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<uint32_t>(p[4]) << 24))};
}

bool IsDocument(uint8_t k) {
  return k == 2 || (k >= 4 && k <= 7) || k == 26 || (k >= 29 && k <= 34) || (k >= 37 && k <= 49) || k == 57 ||
         k == 58 || k == 62;
}

namespace {

// The search's state between its steps: the backward scan finds where the stretch begins,
// then a forward walk by COO or by date finds where it ends.
class EventSearch {
 public:
  EventSearch(const Session& s, BlockSource& blocks, IndexFile& index, const PrinterData& d, char kind, Stretch& out)
      : s_(s), fetcher_(blocks), index_(index), d_(d), kind_(kind), out_(out), skips_(out.skips) {
    entries_ = d.indexTop1 > d.indexBottom + 1 ? (d.indexTop1 - d.indexBottom - 1) / kEntrada : 0;
    step_ = entries_ < 1000 ? 100 : entries_ < 10000 ? 500 : 1000;
  }

  int Run() {
    if (kind_ == kIntervaloData) {
      startDate_ = Seconds(out_.start);
      endDate_ = Seconds(out_.end);
    }
    // 1 to 999999 asks for the whole memory, whatever its COO went through.
    wholeMemory_ = kind_ == kIntervaloCOO && Number(out_.start, 0, 8) <= 1 && Number(out_.end, 0, 8) >= kUltimoCOO;
    // A start above register 026 can only be before a wrap: refused at once where the
    // memory's oldest COO shows there was none, rather than after a scan of the whole index.
    if (kind_ == kIntervaloCOO && Number(out_.start, 0, 8) > d_.counter026) {
      bool wrapped = false;
      if (const int r = OldestAbove026(wrapped); r != 0) return r;
      if (!wrapped) return Absent();
    }
    if (const int r = BackwardScan(); r != 0) return r;
    if (foundCoo_ == "000000")
      if (const int r = FromMemoryStart(); r != 0) return r;
    out_.skips.clear();
    if (kind_ == kIntervaloCRZ) {
      // Every reduction met lies past the range (it ends before the memory's first one): the
      // end's reduction would be another day's.
      if (!crzReached_ || (!crzInRange_ && endCandidate_ && endCrz_ > Number(out_.end, 4, 4))) return Absent();
      // Without the reduction before the first one asked for (the memory begins with the first
      // one asked for, or that reduction was lost), the range begins at the first document.
      out_.start = startCandidate_.empty() ? Digits(NextCoo(Number(foundCoo_, 0, 6)), 8) : startCandidate_;
      // No reduction at or after the end: the range runs to the end of the memory.
      out_.end = endCandidate_.value_or(kFimAberto);
      toEndMark_ = !endCandidate_;
    }
    if (const int r = kind_ == kIntervaloData ? DateWalk() : CooWalk(); r != 0) return r;
    // A stretch that runs backwards or leaves the data area (a fill mark or an ending entry
    // that cannot be the memory's) is a damaged index: nothing of it is read.
    if (out_.last < out_.first || out_.last >= d_.indexBottom) {
      s_.Send(kErro, "MFD danificada!");
      return 2;
    }
    s_.Send(kMensagem, "Terminada!");
    return 0;
  }

 private:
  static uint32_t Seconds(const std::string& text) {
    const auto campos = LeDataHora(text);
    return campos ? SegundosDesde2000(*campos) : 0u;
  }
  int Absent() {
    s_.Send(kErro, "MFD não contém os dados do intervalo solicitado!");
    return 4;
  }
  // 0 with the record in record_ (use) or passed over (!use), or the stage's result: 1 when
  // the line failed, 2 ("MFD danificada!") when the record cannot be decoded.
  int Fetch(uint32_t address, bool& use) {
    const int r = fetcher_.Fetch(address, record_);
    use = r == kBuscado;
    if (r == kFalhaLinha) return 1;
    if (r == kIlegivel) {
      s_.Send(kErro, "MFD danificada!");
      return 2;
    }
    return 0;
  }
  IndexEntry At(uint64_t k) { return k < entries_ ? index_.Entry(k) : IndexEntry{}; }
  // Entries the forward walks pass over.
  static bool NoRecord(const IndexEntry& e) { return e.kind == 0 || e.address == kEnderecoSemRegistro; }
  // How far back a COO lies from the newest one (register 026), counting round the wrap
  // from 999999 to 1: the order of COOs along the memory whatever their numbers.
  uint32_t Age(uint32_t coo) const {
    return (d_.counter026 % kUltimoCOO + kUltimoCOO - coo % kUltimoCOO) % kUltimoCOO;
  }
  // The last address at the end mark: before the fill mark, or, when the data met the index,
  // a stretch past the last record, within the data area.
  uint32_t EndMark() const {
    if (d_.fillMark != d_.indexBottom) return d_.fillMark - 1;
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{firstSeen_} + kMemoriaCheia, d_.indexBottom) - 1);
  }
  // The address the next entry with a record of its own begins at, or the fill mark.
  uint32_t NextRecordAddress(uint64_t k) {
    for (++k; k < entries_; ++k) {
      const IndexEntry e = index_.Entry(k);
      if (e.kind == 255) break;
      if (!NoRecord(e)) return e.address;
    }
    return d_.fillMark;
  }
  void CloseSkips() {
    out_.skips.emplace_back(std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max());
  }

  // Whether the memory's oldest state record has a COO above register 026 (the memory's COO
  // went past 999999 to 1); 0, or 1 when the line failed.
  int OldestAbove026(bool& above);
  // From the last entry back to the state record before the interval, or the start mark.
  int BackwardScan();
  // From the memory's beginning: the COO of the first state record before any document.
  int FromMemoryStart();
  int CooWalk();
  int DateWalk();
  // The day (its first second) of the documents after the last reduction; 0, or the result
  // of a fetch that failed.
  int OpenDayDate(uint64_t state, bool afterRz, uint32_t& day);

  const Session& s_;
  Fetcher fetcher_;
  IndexFile& index_;
  const PrinterData& d_;
  const char kind_;
  Stretch& out_;
  SkipTracker skips_;
  uint64_t entries_ = 0, step_ = 100;
  uint32_t startDate_ = 0, endDate_ = 0, lastRzDate_ = 0;
  std::string record_;
  std::optional<uint64_t> found_;
  std::string foundCoo_;
  uint32_t foundDate_ = 0;
  bool wrapMark_ = false, ranToFirst_ = false;
  bool wholeMemory_ = false, toEndMark_ = false, crzReached_ = false, crzInRange_ = false;
  uint32_t firstSeen_ = 0;
  std::string startCandidate_;
  std::optional<std::string> endCandidate_;  // the COO text of the oldest reduction at or after the end
  uint32_t endCrz_ = 0;
};

int EventSearch::OldestAbove026(bool& above) {
  above = false;
  uint64_t k = entries_;
  while (k > 0 && index_.Entry(k - 1).kind != 20) --k;
  for (; k < entries_; ++k) {
    const IndexEntry e = index_.Entry(k);
    if (e.kind == 255) break;
    if (e.kind != 1 || NoRecord(e)) continue;
    const int r = fetcher_.Fetch(e.address, record_);
    if (r == kFalhaLinha) return 1;
    if (r != kBuscado || record_.size() != kTamanhoEstado) continue;
    above = Number(record_, 20, 6) > d_.counter026;
    break;
  }
  return 0;
}

int EventSearch::BackwardScan() {
  std::string sb = "010100";
  std::optional<uint32_t> newerDate;  // date of the state record met just before (newer)
  bool use = false;
  for (uint64_t k = entries_; k-- > 0;) {
    // The progress lines need no pause after them: the callback runs on this thread and
    // the caller shows them on its own.
    if (k % step_ == 0) s_.Send(kProgresso, "Pesquisando evento: " + Digits(k, 7));
    const IndexEntry e = index_.Entry(k);
    if (k + 1 == entries_) firstSeen_ = e.address;
    if (k == 0) ranToFirst_ = true;
    if (e.kind == 20) {
      found_ = k;
      out_.first = e.address;
      foundCoo_ = "000000";
      foundDate_ = 0;
      break;
    }
    if (e.kind == 15) {
      if (const int r = Fetch(e.address, use); r != 0) return r;
      if (use) sb = Chars(record_, 10, 6);
      continue;
    }
    if (e.kind == 1) {
      // A state record that cannot be fetched or is not whole is passed over.
      const int r = fetcher_.Fetch(e.address, record_);
      if (r == kFalhaLinha) return 1;
      if (r != kBuscado || record_.size() != kTamanhoEstado) continue;
      found_ = k;
      out_.first = e.address;
      sb = Chars(record_, 62, 6);
      foundCoo_ = Chars(record_, 20, 6);
      if (foundCoo_ >= "995000") wrapMark_ = true;
      const uint32_t date = Number(record_, 0, 10);
      foundDate_ = date;
      if (foundCoo_ == "000000") {
        newerDate = date;
        continue;
      }
      bool before = false;
      if (kind_ == kIntervaloData) before = date < startDate_;
      else if (kind_ == kIntervaloCOO) before = !wholeMemory_ && Age(Number(foundCoo_, 0, 6)) > Age(Number(out_.start, 0, 8));
      else before = Chars(out_.start, 4, 4) > Chars(record_, 54, 4);
      if (before) {
        // An early software version wrote a start mark and an SB change before the first
        // state record with the date of the one after them.
        if (kind_ == kIntervaloData && d_.modelIndex <= 2 && sb <= "010400" && k >= 2 &&
            index_.Entry(k - 1).kind == 15 && index_.Entry(k - 2).kind == 20 && newerDate)
          foundDate_ = *newerDate;
        break;
      }
      newerDate = date;
      continue;
    }
    if (e.kind == 2 && kind_ == kIntervaloCRZ) {
      if (const int r = Fetch(e.address, use); r != 0) return r;
      if (!use) continue;
      // The oldest reduction that qualifies, met last, decides the end. The start comes only
      // from the reduction before the first one asked for: an older one would drop the
      // documents of the reductions between.
      const std::string crz = Chars(record_, 28, 4);
      const uint32_t coo = Number(record_, 12, 6);
      if (!(Chars(out_.start, 4, 4) > crz)) crzReached_ = true;
      if (!(Chars(out_.start, 4, 4) > crz) && !(Chars(out_.end, 4, 4) < crz)) crzInRange_ = true;
      if (Chars(out_.start, 4, 4) == crz) startCandidate_ = Digits(NextCoo(coo), 8);
      if (!(Chars(out_.end, 4, 4) > crz)) {
        endCandidate_ = "00" + Digits(coo, 6);
        endCrz_ = Number(record_, 28, 4);
      }
    }
  }
  if (!found_) return Absent();
  out_.firstEntry = IndexFile::Offset(*found_);
  return 0;
}

int EventSearch::FromMemoryStart() {
  uint32_t documents = 0;
  bool use = false;
  for (uint64_t k = *found_ + 1; k < entries_; ++k) {
    const IndexEntry e = index_.Entry(k);
    if (e.kind == 255) break;
    if (NoRecord(e)) continue;
    if (IsDocument(e.kind)) {
      ++documents;
      continue;
    }
    if (e.kind != 1) continue;
    if (const int r = Fetch(e.address, use); r != 0) return r;
    if (!use) continue;
    if (documents > 0) break;
    foundCoo_ = Chars(record_, 20, 6);
    if (foundCoo_ != "000000") break;
  }
  return 0;
}

int EventSearch::CooWalk() {
  const uint32_t found = Number(foundCoo_, 0, 6);
  uint32_t start = Number(out_.start, 0, 8);
  const uint32_t end = Number(out_.end, 0, 8);
  const bool toEndMark = wholeMemory_ || toEndMark_;
  // Documents are counted by their place after the found entry. Where the COO went past
  // 999999 to 1 (the wrap mark), a COO's place is counted round the wrap; elsewhere numbers
  // compare as they stand.
  const auto place = [&](uint32_t coo) -> int64_t {
    if (!wrapMark_) return int64_t{coo} - found;
    const int64_t d = (int64_t{coo} + kUltimoCOO - found % kUltimoCOO) % kUltimoCOO;
    return d == 0 ? kUltimoCOO : d;
  };
  if (!wrapMark_ && start > d_.counter026) return Absent();
  // Near the wrap a start older than the memory's first document counts round to a place past
  // the newest one: it is still before the first document when the range asked holds that one.
  const uint32_t firstDocument = NextCoo(found);
  const bool beforeFirst =
      wrapMark_ && place(start) > place(d_.counter026) && start < firstDocument && firstDocument <= end;
  // From the memory's start the interval cannot begin before its first document; a later
  // start asked for stays.
  if (wholeMemory_ || (ranToFirst_ && (place(start) <= 0 || beforeFirst))) {
    start = NextCoo(found);
    out_.start = Digits(start, 8);
  }
  const int64_t first = place(start);
  const int64_t last = toEndMark ? std::numeric_limits<int64_t>::max() : place(end);
  if (last < first) return Absent();
  // The count is the COO of the document last met. (Starting it at 1 after a found COO of
  // 0 would run it one ahead of the documents and drop the interval's last one.)
  uint32_t count = found;
  int64_t met = 0;
  bool wrapped = false;
  for (uint64_t k = *found_;; ++k) {
    const IndexEntry e = At(k);
    if (e.kind == 255) {
      out_.last = EndMark();
      // Past the wrap the end is the last document's COO, so that the decoders' range runs
      // over the wrap too.
      if (toEndMark && wrapped) out_.end = Digits(count, 8);
      break;
    }
    if (NoRecord(e) || skips_.Take(e) || !IsDocument(e.kind)) continue;
    wrapped = wrapped || count == kUltimoCOO;
    count = NextCoo(count);
    ++met;
    if (count % step_ == 0) s_.Send(kProgresso, "Procurando COOs: " + Digits(count, 7));
    if (met > last) {
      out_.last = e.address - 1;
      break;
    }
  }
  CloseSkips();
  // The start lies past the newest document.
  if (met < first) return Absent();
  return 0;
}

int EventSearch::DateWalk() {
  if (endDate_ < foundDate_) return Absent();
  uint32_t count = Number(foundCoo_, 0, 6);
  bool firstDocument = false, haveStart = false, haveRz = false, wrap = false, use = false;
  bool dayOpened = false;  // a state record came after the last reduction: its day has begun
  uint32_t startCount = 0, lastRz = 0;
  // The documents after the last reduction met (a day not yet reduced): their number, the
  // COO of the last one, and the state record that opened their day.
  uint32_t open = 0, lastCoo = count, reduced = 0;
  uint64_t openState = kNenhum;
  for (uint64_t k = *found_;; ++k) {
    const IndexEntry e = At(k);
    if (e.kind == 255) {
      reduced = out_.last;
      out_.last = EndMark();
      break;
    }
    if (NoRecord(e) || skips_.Take(e)) continue;
    if (e.kind == 1) {
      openState = k;
      dayOpened = true;
    }
    if (!IsDocument(e.kind)) continue;
    ++open;
    lastCoo = NextCoo(lastCoo);
    // A reading or report between a reduction and the next day's state record is the reduced
    // day's (printed after its Z); one after the state record is its day's first document, as
    // the X reading that opens a fiscal day is.
    if (IsCooEvent(e.kind) && !dayOpened) {
      if (!firstDocument) count = NextCoo(count);
      continue;
    }
    if (e.kind == 2) {
      if (const int r = Fetch(e.address, use); r != 0) return r;
      if (!use) continue;
      const uint32_t rzCoo = Number(record_, 12, 6);
      const uint32_t rzDate = Number(record_, 18, 10);
      if (rzDate < startDate_) {
        // The first document is looked for again after this reduction.
        firstDocument = false;
        haveStart = false;
        count = rzCoo;
      }
      s_.Send(kProgresso, "Procurando RZs: " + DiaDe(rzDate));
      if (rzDate - rzDate % kDia + kDia - 1 > endDate_) {
        open = 0;
        break;
      }
      out_.end = Digits(rzCoo, 8);
      // The count went past 999999 since the reduction before, or since the first document
      // (a memory that begins on the day of the wrap has no reduction before).
      if (wrapMark_ && ((haveRz && rzCoo < lastRz) || (haveStart && rzCoo < startCount))) wrap = true;
      lastRz = rzCoo;
      lastCoo = rzCoo;
      haveRz = true;
      dayOpened = false;
      open = 0;
      openState = kNenhum;
      lastRzDate_ = rzDate;
      out_.last = NextRecordAddress(k) - 1;
      if (rzDate < startDate_) continue;
    }
    if (!firstDocument) {
      firstDocument = true;
      count = NextCoo(count);
      startCount = count;
      haveStart = true;
      out_.start = Digits(count, 8);
    }
  }
  CloseSkips();
  // A day not yet reduced belongs to the range when its date does: the range then runs to the
  // memory's end, as a CRZ range without a reduction at its end does. Else it ends before the
  // day's first record, after the last reduction.
  if (open > 0 && haveStart) {
    uint32_t day = 0;
    if (const int r = OpenDayDate(openState, haveRz, day); r != 0) return r;
    if (day <= endDate_ && day + kDia > startDate_) {
      out_.end = Digits(lastCoo, 8);
      return 0;
    }
    if (haveRz) out_.last = reduced;
  }
  if (!haveStart || !haveRz || uint64_t{startCount} >= uint64_t{lastRz} + (wrap ? 1000000u : 0u)) return Absent();
  return 0;
}

int EventSearch::OpenDayDate(uint64_t state, bool afterRz, uint32_t& day) {
  // The day of the state record that opened it; where that cannot be read, the day after
  // the last reduction (a printer reduced for the day takes no document before the next).
  if (state != kNenhum) {
    // One that cannot be fetched whole is passed over, as the backward scan does.
    const int r = fetcher_.Fetch(index_.Entry(state).address, record_);
    if (r == kFalhaLinha) return 1;
    if (r == kBuscado && record_.size() == kTamanhoEstado) {
      day = Number(record_, 0, 10) / kDia * kDia;
      return 0;
    }
  }
  day = afterRz ? (lastRzDate_ / kDia + 1) * kDia : foundDate_ / kDia * kDia;
  return 0;
}

}  // namespace

int EtapaIII_FindEvents(const Session& s, BlockSource& blocks, const std::string& indexPath, char kind,
                        const PrinterData& d, Stretch& out) {
  IndexFile index;
  if (!index.Open(indexPath)) {
    s.Send(kErro, "Erro ao abrir arquivo de índices!");
    return 8;
  }
  s.Send(kMensagem, "Etapa III - Procurando os eventos na MFD...");
  return EventSearch(s, blocks, index, d, kind, out).Run();
}

}  // namespace tornel
