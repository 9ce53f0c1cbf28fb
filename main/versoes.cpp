// Version texts of the window program.
#include "main/versoes.h"

#include <cstdio>

namespace kestro::ordalix {

std::string VersaoArquivo() {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%02d.%02d.%02d.%02d", KESTRO_VERSAO_MAIOR, KESTRO_VERSAO_MENOR,
                KESTRO_VERSAO_REVISAO, 0);
  return texto;
}

Versoes MontaVersoes(const std::string& caminhoPrograma) {
  const std::string v = VersaoArquivo();
  // The texts name the libraries as this system loads them.
  return {caminhoPrograma + ": v" + v, "KestroD.so..........: v" + v, "KestroDec.so........: v" + v,
          "Tornel.so: v" + v, "Kestro Ordalix v" + (v.size() > 3 ? v.substr(0, v.size() - 3) : std::string())};
}

}  // namespace kestro::ordalix
