// Reads the dynamic symbol table of a 64-bit ELF shared object.
#include "testing/exported_symbols.h"

#include <elf.h>

#include <cstring>
#include <stdexcept>

#include "testing/files.h"

namespace testkit {
namespace {

template <typename T>
T At(const std::string& image, size_t offset) {
  // Compares the offset first, so `image.size() - offset` cannot wrap; a structure that ends
  // exactly at the end of the file is accepted, one byte beyond throws.
  if (offset > image.size() || image.size() - offset < sizeof(T))
    throw std::runtime_error("ELF structure past the end of the file");
  T value;
  // Copies into a local value instead of casting the pointer, so the ELF structures need no
  // particular alignment inside the string's buffer.
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

}  // namespace

std::set<std::string> ExportedSymbols(const std::string& libraryPath) {
  const std::string image = ReadFile(libraryPath);
  const auto header = At<Elf64_Ehdr>(image, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error(libraryPath + " is no 64-bit ELF object");
  std::set<std::string> names;
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const auto section = At<Elf64_Shdr>(image, header.e_shoff + i * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM || section.sh_entsize == 0) continue;
    // A dynamic symbol section's sh_link is the index of its string table section, and each
    // symbol's st_name is an offset into that section.
    const auto strings = At<Elf64_Shdr>(image, header.e_shoff + section.sh_link * header.e_shentsize);
    // Index 0 is the reserved null symbol, so counting starts at 1; the count is sh_size divided
    // by the entry size.
    for (size_t k = 1; k < section.sh_size / section.sh_entsize; ++k) {
      const auto symbol = At<Elf64_Sym>(image, section.sh_offset + k * section.sh_entsize);
      const unsigned bind = ELF64_ST_BIND(symbol.st_info);
      const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
      // Skips imports (undefined), local symbols and hidden or internal ones, keeping only names
      // another object can resolve.
      if (symbol.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
          (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
        continue;
      const size_t at = strings.sh_offset + symbol.st_name;
      if (at >= image.size()) throw std::runtime_error("symbol name past the end of the file");
      // The name runs to the next NUL; `c_str()` ends the buffer with one, so reading stops at the
      // end of the image at the latest.
      names.insert(image.c_str() + at);
    }
  }
  return names;
}

}  // namespace testkit
