// Block reads of the fiscal memory and of the detail-tape memory's data and index areas,
// behind an interface so the stages can be driven by a memory of a test's own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/serial_link.h"

namespace tornel {

inline constexpr char kAreaDados = '0';
inline constexpr char kAreaIndice = '1';
inline constexpr int kBlocosGrupo = 10;  // 2048-byte blocks a group read asks for

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // One fiscal-memory block of 1024 or 2048 bytes; 0, or 1 after the line failed.
  virtual int ReadMFBlock(uint32_t block, uint8_t* out, size_t size) = 0;
  // Detail-tape blocks of the area: one of 1024 bytes, or of 2048 bytes one (single) or a
  // group of ten; 0, or 1 after the line failed.
  virtual int ReadMFDBlocks(uint32_t block, uint8_t* out, char area, size_t size, bool single) = 0;
};

// Block size of the stages: the option bit, then the model and its software version.
size_t BlockSizeFor(bool singleBlocks, int modelIndex, const std::string& sbVersion);

// The printer's answers over the serial link: a failed read sends "Erro de comunicação com
// a impressora!" (1).
class PrinterBlocks : public BlockSource {
 public:
  explicit PrinterBlocks(SerialLink& link) : link_(link) {}
  int ReadMFBlock(uint32_t block, uint8_t* out, size_t size) override;
  int ReadMFDBlocks(uint32_t block, uint8_t* out, char area, size_t size, bool single) override;

 private:
  // Up to `tries` times: the command, the answer of `expected` bytes with XOR 0, the
  // payload from `offset`.
  int ReadSingle(const std::string& command, size_t expected, size_t offset, uint8_t* out, size_t size,
                 int tries);
  int Failed();
  SerialLink& link_;
};

// Lower-case zero-filled hexadecimal.
std::string Hex(uint32_t value, int width);

}  // namespace tornel
