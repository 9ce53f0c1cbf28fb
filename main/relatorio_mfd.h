// The damage and loss report of a capture set, from its 52-byte status member ".3"
// (StatusLeituraMFD: thirteen little-endian 32-bit words).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// The texts of the report (each front end has its own spelling).
struct TextosRelatorio {
  const char* danificada;  // flag 0x100
  const char* perda;       // flag 0x400 without 0x100
  const char* troca;       // flag 0x800; null: not reported
};
extern const TextosRelatorio kTextosOrdalix;

// nullopt when there is no report (not 52 bytes, flags below 0x8100); else its text, which
// may be empty.
std::optional<std::string> RelatorioStatusMFD(std::string_view conteudo, const TextosRelatorio& textos);
// The report of the member ".3" of a set in a folder.
std::optional<std::string> RelatorioConjunto(const std::string& pasta, const std::string& base,
                                             const TextosRelatorio& textos);

}  // namespace kestro
