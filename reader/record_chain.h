// Records of the detail-tape memory's data area: a chain of segments (a length byte and that
// many bytes) whose first two bytes give the coded length, with empty 256-byte units before
// it; read from the data work file (ReadDatRecord) or straight from the printer
// (ReadMFDRecord), and decoded with the record decompressor.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mfd/descompactador.h"
#include "reader/arquivo.h"
#include "reader/block_reads.h"

namespace tornel {

enum RecordStatus : int { kRegistroOk = 0, kRegistroPerdido = 1, kRegistroDanificado = 2, kRegistroFim = 3 };
inline constexpr int kRegistroFalhaLinha = 4;  // a block read failed (printer only)

struct RecordRead {
  int status = kRegistroOk;
  std::string coded;    // the L bytes after the length header: one block for the decompressor
  uint64_t consumed = 0;  // bytes of the area the record took, empty units included
};

// Bytes one at a time: kRegistroOk, kRegistroFim or kRegistroFalhaLinha.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Next(uint8_t& byte) = 0;
};

// One record from the source's position. With `ffIsNothing`, a first byte 0xFF (memory
// never written) is no record (damaged).
RecordRead ReadRecord(ByteSource& source, bool ffIsNothing = false);

// The data work file read forward in pieces from any offset of its data (after the header).
class DatFile : public ByteSource {
 public:
  bool Open(const std::string& path, uint64_t headerSize);
  uint64_t DataSize() const { return size_; }
  void Seek(uint64_t dataOffset);
  int Next(uint8_t& byte) override;

 private:
  Arquivo file_;
  uint64_t header_ = 0;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // data offset of buffer_[0]
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
};

RecordRead ReadDatRecord(DatFile& file);

// A record at an address of the printer's data area, fetched in 1024-byte blocks:
// kRegistroOk, kRegistroFalhaLinha, or kRegistroDanificado (also for a lost record or 0xFF).
RecordRead ReadMFDRecord(BlockSource& blocks, uint32_t address);

// Decodes a record with the decompressor; false when it cannot be decoded.
bool DecodeRecord(kestro::pfd::DescompactadorPFD& decoder, const std::string& coded, std::string& out);

}  // namespace tornel
