// The work files in ".\bin\": the 1 MB fiscal-memory image (Etapa I), the copy of the
// detail-tape memory's index area (Etapa II) and the stretch of its data area that the event
// search found (Etapa IV). The image and the index are resumed by the next capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reader/block_reads.h"
#include "reader/detect_printer.h"
#include "reader/session.h"

namespace tornel {

inline constexpr size_t kTamanhoImagem = 0x100000;
inline constexpr size_t kCabecalhoIndice = 52;
inline constexpr size_t kCabecalhoDados = 128;
inline constexpr size_t kEntrada = 5;
// The largest index area of the models: an index span above it is no memory's.
inline constexpr uint32_t kMaiorAreaIndice = 0x4000000;
// "V.0.82.36", seven blanks, the tag, and the serial number of the memory whose index follows
// (20 characters): a stored index is resumed only when bytes 16 to 51 are the same.
std::string CabecalhoIndice(const std::string& mfdSerial);

// (start address, end address) of a stretch of records that need not be read, in address
// order; the last pair holds the largest values.
using SkipList = std::vector<std::pair<uint32_t, uint32_t>>;

// What the event search hands to Etapas IV and V.
struct Stretch {
  uint32_t first = 0;       // first byte address
  uint32_t last = 0;        // last byte address
  uint32_t firstEntry = 0;  // index-file offset of the stretch's first entry
  std::string start;        // interval texts (the first eight characters are recorded)
  std::string end;
  SkipList skips;
};

// The last 1024-byte block of the daily records (from block 8), found by halving in nine
// probes; -1 when a read failed.
int64_t LastDailyBlock(const Session& s, BlockSource& blocks);

// 0, 1 (the line failed) or 11 (the image file cannot be made). The stored image is
// replaced only when every block has been read.
int EtapaI_ReadMF(const Session& s, BlockSource& blocks, const std::string& imagePath, size_t blockSize);

// The index values of the detection, checked before any work file is touched: registers 104,
// 106 and 105 each eight hexadecimal digits, the index top above its bottom by no more than
// the largest index area, and the fill mark not above the bottom. 0, or 2 after "MFD
// danificada!".
int CheckIndexValues(const Session& s, const PrinterData& d);

// 0, 1, 8 (the file cannot be made) or 9 (it holds more blocks than the memory).
int EtapaII_ReadIndex(const Session& s, BlockSource& blocks, const std::string& indexPath, const PrinterData& d,
                      size_t blockSize);

// 0, 1 or 10 (the file cannot be made).
int EtapaIV_ReadData(const Session& s, BlockSource& blocks, const std::string& dataPath, const Stretch& stretch,
                     const PrinterData& d, size_t blockSize);

// The 128-byte header of the data work file.
std::string CabecalhoDadosMFD(const Stretch& stretch, const PrinterData& d);

}  // namespace tornel
