// Etapa III: the operator's interval (dates, COO or CRZ) turned into a stretch of the
// detail-tape memory's data area, from the index work file and a few state, software-change
// and Z-reduction records read straight from the printer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "reader/arquivo.h"
#include "reader/block_reads.h"
#include "reader/detect_printer.h"
#include "reader/work_files.h"

namespace tornel {

// Interval kinds.
inline constexpr char kIntervaloData = '1';
inline constexpr char kIntervaloCOO = '2';
inline constexpr char kIntervaloCRZ = '3';

inline constexpr uint32_t kEnderecoSemRegistro = 20;  // an entry without a record of its own

struct IndexEntry {
  uint8_t kind = 255;
  uint32_t address = 0;
};

// The index work file's entries by number, read in pieces.
class IndexFile {
 public:
  bool Open(const std::string& path);
  // Entry k (at offset 32 + 5k); kind 255 past the end of the file.
  IndexEntry Entry(uint64_t k);
  static uint32_t Offset(uint64_t k) { return static_cast<uint32_t>(kCabecalhoIndice + kEntrada * k); }
  static uint64_t Number(uint32_t offset) { return (offset - kCabecalhoIndice) / kEntrada; }

 private:
  Arquivo file_;
  std::vector<uint8_t> piece_;
  uint64_t pieceStart_ = 0;
};

// Kinds that take a COO.
bool IsDocument(uint8_t kind);

// 0, 1 (a record fetch failed on the line), 2 ("MFD danificada!"), 4 (the interval is not
// in the memory) or 8 (the index file cannot be opened). `stretch.start` and `.end` come in
// as the interval texts and leave rewritten as COO numbers where the search sets them.
int EtapaIII_FindEvents(const Session& s, BlockSource& blocks, const std::string& indexPath, char intervalKind,
                        const PrinterData& d, Stretch& stretch);

}  // namespace tornel
