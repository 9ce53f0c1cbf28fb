// File signing with the appended EAD line.
#include "main/assinatura.h"

#include <cstdio>
#include <fstream>

#include "platform/paths.h"

namespace kestro {

bool AnexaLinhaEAD(const std::string& arquivo, const char* assinatura256) {
  FILE* f = std::fopen(platform::ResolvePath(arquivo).c_str(), "ab");
  if (f == nullptr) return false;
  const std::string linha = "EAD" + std::string(assinatura256, 256) + "\r\n";
  const bool escrito = std::fwrite(linha.data(), 1, linha.size(), f) == linha.size();
  return std::fclose(f) == 0 && escrito;
}

}  // namespace kestro

namespace kestro::ordalix {
namespace {
bool Legivel(const std::string& arquivo) {
  return std::ifstream(platform::ResolvePath(arquivo), std::ios::binary).is_open();
}
}  // namespace

int AssinaArquivo(Driver& driver, const std::string& arquivo) {
  if (!Legivel(arquivo)) return 10;
  if (!Legivel(kArquivoChave)) return 1;
  char assinatura[256];
  try {
    if (!driver.GetEAD(arquivo.c_str(), kArquivoChave, assinatura)) return 2;
  } catch (...) {
    return 2;
  }
  return AnexaLinhaEAD(arquivo, assinatura) ? 0 : 3;
}

std::string StatusAssinatura(Driver& driver, bool assinar, const std::string& arquivo) {
  if (!assinar) return "Não Assinado";
  const int r = AssinaArquivo(driver, arquivo);
  return r == 0 ? std::string("Assinado") : "Erro " + std::to_string(r);
}

}  // namespace kestro::ordalix
