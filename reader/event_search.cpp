#include "reader/event_search.h"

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
  file_.reset(std::fopen(platform::ResolvePath(path).c_str(), "rb"));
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

int EtapaIII_FindEvents(const Session& s, BlockSource& blocks, const std::string& indexPath, char kind,
                        const PrinterData& d, Stretch& out) {
  IndexFile index;
  if (!index.Open(indexPath)) {
    s.Send(kErro, "Erro ao abrir arquivo de índices!");
    return 8;
  }
  const uint64_t entries = d.indexTop1 > d.indexBottom + 1 ? (d.indexTop1 - d.indexBottom - 1) / kEntrada : 0;
  const uint64_t step = entries < 1000 ? 100 : entries < 10000 ? 500 : 1000;
  s.Send(kMensagem, "Etapa III - Procurando os eventos na MFD...");
  const auto seconds = [](const std::string& text) {
    const auto campos = LeDataHora(text);
    return campos ? SegundosDesde2000(*campos) : 0u;
  };
  const uint32_t startDate = kind == kIntervaloData ? seconds(out.start) : 0;
  const uint32_t endDate = kind == kIntervaloData ? seconds(out.end) : 0;
  const auto damaged = [&s] {
    s.Send(kErro, "MFD danificada!");
    return 2;
  };
  const auto absent = [&s] {
    s.Send(kErro, "MFD não contém os dados do intervalo solicitado!");
    return 4;
  };
  Fetcher fetcher(blocks);
  std::string record;

  // Backward scan: the state record (or the start mark) where the stretch begins.
  std::string sb = "010100";
  std::optional<uint64_t> found;
  std::string foundCoo;
  uint32_t foundDate = 0;
  std::optional<uint32_t> newerDate;  // date of the state record met just before (newer)
  bool wrapMark = false, ranToFirst = false, firstSeenSet = false;
  uint32_t firstSeen = 0;
  std::string startCandidate, endCandidate = "00999999";
  for (uint64_t k = entries; k-- > 0;) {
    if (k % step == 0) {
      s.Send(kProgresso, "Pesquisando evento: " + Digits(k, 7));
      s.Pause(s.timings().progressPause);
    }
    const IndexEntry e = index.Entry(k);
    if (!firstSeenSet) firstSeen = e.address;
    firstSeenSet = true;
    if (k == 0) ranToFirst = true;
    if (e.kind == 20) {
      found = k;
      out.first = e.address;
      foundCoo = "000000";
      foundDate = 0;
      break;
    }
    if (e.kind == 15) {
      const int r = fetcher.Fetch(e.address, record);
      if (r == kFalhaLinha) return 1;
      if (r == kDanificado) continue;
      if (r == kIlegivel) return damaged();
      sb = Chars(record, 10, 6);
      continue;
    }
    if (e.kind == 1) {
      const int r = fetcher.Fetch(e.address, record);
      if (r == kFalhaLinha) return 1;
      if (r != kBuscado || record.size() != kTamanhoEstado) continue;
      found = k;
      out.first = e.address;
      sb = Chars(record, 62, 6);
      foundCoo = Chars(record, 20, 6);
      if (foundCoo >= "995000") wrapMark = true;
      const uint32_t date = Number(record, 0, 10);
      foundDate = date;
      if (foundCoo == "000000") {
        newerDate = date;
        continue;
      }
      bool before = false;
      if (kind == kIntervaloData) before = date < startDate;
      else if (kind == kIntervaloCOO) before = Chars(out.start, 2, 6) > foundCoo;
      else before = Chars(out.start, 4, 4) > Chars(record, 54, 4);
      if (before) {
        // An early software version wrote a start mark and an SB change before the first
        // state record with the date of the one after them.
        if (kind == kIntervaloData && d.modelIndex <= 2 && sb <= "010400" && k >= 2 &&
            index.Entry(k - 1).kind == 15 && index.Entry(k - 2).kind == 20 && newerDate)
          foundDate = *newerDate;
        break;
      }
      newerDate = date;
      continue;
    }
    if (e.kind == 2 && kind == kIntervaloCRZ) {
      const int r = fetcher.Fetch(e.address, record);
      if (r == kFalhaLinha) return 1;
      if (r == kDanificado) continue;
      if (r == kIlegivel) return damaged();
      const std::string crz = Chars(record, 28, 4);
      const uint32_t coo = Number(record, 12, 6);
      if (!(Chars(out.start, 4, 4) > crz)) startCandidate = Digits(coo + 1, 8);
      if (!(Chars(out.end, 4, 4) > crz)) endCandidate = "00" + Digits(coo, 6);
    }
  }
  if (!found) return absent();
  out.firstEntry = IndexFile::Offset(*found);

  // From the memory's beginning: the COO of the first state record before any document.
  if (foundCoo == "000000") {
    uint32_t documents = 0;
    for (uint64_t k = *found + 1; k < entries; ++k) {
      const IndexEntry e = index.Entry(k);
      if (e.kind == 255) break;
      if (e.kind == 0 || e.address == kEnderecoSemRegistro) continue;
      if (IsDocument(e.kind)) {
        ++documents;
        continue;
      }
      if (e.kind != 1) continue;
      const int r = fetcher.Fetch(e.address, record);
      if (r == kFalhaLinha) return 1;
      if (r == kDanificado) continue;
      if (r == kIlegivel) return damaged();
      if (documents > 0) break;
      foundCoo = Chars(record, 20, 6);
      if (foundCoo != "000000") break;
    }
  }
  const uint32_t foundNumber = Number(foundCoo, 0, 6);
  const auto endMark = [&] {
    return d.fillMark == d.indexBottom ? firstSeen + kMemoriaCheia - 1 : d.fillMark - 1;
  };
  SkipTracker skips(out.skips);
  out.skips.clear();

  if (kind == kIntervaloCRZ) {
    if (startCandidate.empty()) return absent();
    out.start = startCandidate;
    out.end = endCandidate;
  }
  if (kind != kIntervaloData) {
    if (Number(out.end, 0, 8) <= foundNumber || Number(out.start, 0, 8) > d.counter026) return absent();
    // The count is the COO of the document last met. (Starting it at 1 after a found COO of
    // 0 would run it one ahead of the documents and drop the interval's last one.)
    uint32_t count = foundNumber;
    // From the memory's start the interval cannot begin before its first document; a later
    // start asked for stays.
    if (ranToFirst && Number(out.start, 0, 8) <= foundNumber) out.start = Digits(foundNumber + 1, 8);
    const uint32_t end = Number(out.end, 0, 8);
    for (uint64_t k = *found;; ++k) {
      const IndexEntry e = k < entries ? index.Entry(k) : IndexEntry{};
      if (e.kind == 255) {
        out.last = endMark();
        break;
      }
      if (e.kind == 0 || e.address == kEnderecoSemRegistro || skips.Take(e) || !IsDocument(e.kind)) continue;
      ++count;
      if (count % step == 0) {
        s.Send(kProgresso, "Procurando COOs: " + Digits(count, 7));
        s.Pause(s.timings().progressPause);
      }
      if (count > end) {
        out.last = e.address - 1;
        break;
      }
    }
    out.skips.emplace_back(std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max());
    s.Send(kMensagem, "Terminada!");
    return 0;
  }

  // Date interval.
  if (endDate < foundDate) return absent();
  uint32_t count = foundNumber;
  bool firstDocument = false;
  bool haveStart = false, haveRz = false;
  uint32_t startCount = 0, lastRz = 0;
  bool wrap = false;
  for (uint64_t k = *found;; ++k) {
    const IndexEntry e = k < entries ? index.Entry(k) : IndexEntry{};
    if (e.kind == 255) {
      out.last = endMark();
      break;
    }
    if (e.kind == 0 || e.address == kEnderecoSemRegistro || skips.Take(e)) continue;
    if (IsCooEvent(e.kind)) {
      if (!firstDocument) count = NextCoo(count);
      continue;
    }
    if (!IsDocument(e.kind)) continue;
    if (e.kind == 2) {
      const int r = fetcher.Fetch(e.address, record);
      if (r == kFalhaLinha) return 1;
      if (r == kDanificado) continue;
      if (r == kIlegivel) return damaged();
      const uint32_t rzCoo = Number(record, 12, 6);
      const uint32_t rzDate = Number(record, 18, 10);
      if (rzDate < startDate) {
        firstDocument = false;
        haveStart = false;
        count = rzCoo;
      }
      s.Send(kProgresso, "Procurando RZs: " + DiaDe(rzDate));
      if (rzDate - rzDate % kDia + kDia - 1 > endDate) break;
      out.end = Digits(rzCoo, 8);
      if (haveRz && rzCoo < lastRz && wrapMark) wrap = true;
      lastRz = rzCoo;
      haveRz = true;
      const IndexEntry next = k + 1 < entries ? index.Entry(k + 1) : IndexEntry{255, d.fillMark};
      out.last = next.address - 1;
      if (rzDate < startDate) continue;
    }
    if (!firstDocument) {
      firstDocument = true;
      count = NextCoo(count);
      startCount = count;
      haveStart = true;
      out.start = Digits(count, 8);
    }
  }
  out.skips.emplace_back(std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max());
  if (!haveStart || !haveRz || uint64_t{startCount} >= uint64_t{lastRz} + (wrap ? 1000000u : 0u))
    return absent();
  s.Send(kMensagem, "Terminada!");
  return 0;
}

}  // namespace tornel
