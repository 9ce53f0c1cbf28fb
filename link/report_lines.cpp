// The management-report line sender: a text cut into lines of at most 48 columns at
// CR LF or LF CR, each sent as one command closed by 0xFF without a status request.
#include <cstring>
#include <string>

#include "link/char_maps.h"
#include "link/transport.h"

namespace kestro {
bool& InicioRelatorio() {
  static bool inicio = false;
  return inicio;
}
}  // namespace kestro

using namespace kestro;

int Kestro_Comunic_EnviarTextoRelatorio(const char* text) {
  return kestro::EnviaTextoRelatorio(text, "Kestro_FI_RelatorioGerencial");
}

int kestro::EnviaTextoRelatorio(const char* text, const char* kNome) {
  const std::string texto = std::string(text != nullptr ? text : "").substr(0, 3000);
  if (texto.empty()) return Kestro_Util_SaidaFuncao(ResultadoUltimoComando(), kNome);

  int resultado = 1;
  size_t pos = 0;
  while (resultado != 0 && pos < texto.size()) {
    // The line ends at the next CR LF / LF CR within 48 columns, else after 48 columns.
    size_t fim = std::string::npos;
    for (size_t i = pos; i + 1 < texto.size() && i <= pos + 48; ++i)
      if ((texto[i] == '\r' && texto[i + 1] == '\n') || (texto[i] == '\n' && texto[i + 1] == '\r')) {
        fim = i;
        break;
      }
    std::string linha;
    if (fim != std::string::npos) {
      linha = texto.substr(pos, fim - pos);
      pos = fim + 2;
    } else {
      linha = texto.substr(pos, 48);
      pos += linha.size();
    }

    uint8_t prefixo = 0xD7;
    int espera = 0;
    if (ModeloQM190()) {
      prefixo = 0xD5;
      espera = 1;
    } else if (ModeloQM270()) {
      prefixo = InicioRelatorio() ? 0xD0 : 0x84;
      espera = 1;
    }
    char mapeada[64] = {};
    std::memcpy(mapeada, linha.data(), linha.size());
    Kestro_Util_ConverteTextoEnvio(mapeada);
    if (ModeloQM4400()) {
      char qm4400[64] = {};
      Kestro_Util_ConverteTextoEnvioQM4400(mapeada, qm4400, std::strlen(mapeada));
      std::memcpy(mapeada, qm4400, sizeof mapeada);
    }
    uint8_t comando[kTamanhoComando] = {0x1B, prefixo};
    const size_t n = std::strlen(mapeada);
    std::memcpy(comando + 2, mapeada, n);
    comando[2 + n] = 0xFF;
    ComandoPendente() = true;
    resultado = Kestro_Comunic_EnviarCmdECF(comando, n + 3, espera);
    ResultadoUltimoComando() = resultado;
    ComandoPendente() = false;
    InicioRelatorio() = false;
  }
  return Kestro_Util_SaidaFuncao(resultado, kNome);
}
