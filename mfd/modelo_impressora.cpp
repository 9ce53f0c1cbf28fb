// The printer model text shared by the decoders, the identification and Zemic's setup.
#include "mfd/modelo_impressora.h"

#include <algorithm>
#include <cstring>

namespace kestro::mfd {
namespace {
char g_modelo[kTamanhoModeloImpressora + 1] = {};
}  // namespace

std::string_view CodigoImpressora() { return g_modelo; }

void DefineCodigoImpressora(std::string_view texto) {
  const size_t n = std::min(texto.size(), kTamanhoModeloImpressora);
  std::memcpy(g_modelo, texto.data(), n);
  g_modelo[n] = '\0';
}

}  // namespace kestro::mfd
