// The raw pass-through: an application's own command through the driver's port handling
// and transport, and the last answer copied out. No entry log, hook, model rule or exit.
#include <cstring>
#include <string>

#include "commands/argumentos.h"
#include "commands/fi/fi_exports.h"
#include "link/formatters.h"
#include "link/port_discovery.h"
#include "link/transport.h"

using namespace kestro;

#include "commands/linhas_define.h"
#include "commands/fi/dos.inc"
#include "commands/linhas_fim.h"

KESTRO_EXPORT int Kestro_DOS_EnviarCmdECF(const char* cComando, int iTamanho, const char* cEspera,
                                          const char* cTipo, const char* cTamanhoResposta) {
  // Numbers, or none: "1e3" or "-1" is no kind nor length.
  if (auto r = ConfereArgumentos("Kestro_DOS_EnviarCmdECF", cComando, iTamanho, cEspera, cTipo,
                                 cTamanhoResposta))
    return *r;
  // The numbers as the table read them; none is 0.
  const auto numero = [&](size_t i) {
    const std::string lido = Lido("Kestro_DOS_EnviarCmdECF", i, cComando, iTamanho, cEspera,
                                  cTipo, cTamanhoResposta)
                                 .value_or("");
    return lido.empty() ? 0 : std::stoi(lido);
  };
  const int tipo = numero(3), esperado = numero(4);
  const bool espera = numero(2) != 0;
  if (PortaSelecionada() == 0) {
    Kestro_Util_IniciaECF();
    if (PortaSelecionada() == 0) return 0;
  }
  if (Kestro_Util_ErroPorta()) return -1;
  if (cComando == nullptr) return -2;
  const auto* bytes = reinterpret_cast<const uint8_t*>(cComando);
  if (tipo == 1) return Kestro_Comunic_EnviarCmdECF(bytes, static_cast<size_t>(iTamanho), espera);
  // A query: the transport takes ESC and the command byte only.
  return Kestro_Comunic_EnviarCmdSemImpressao(bytes, 2, esperado);
}

KESTRO_EXPORT int Kestro_DOS_LeBuffer(char* cBuffer) {
  if (cBuffer == nullptr) return -2;
  const char* resposta = Resposta().BufferResposta;
  std::memcpy(cBuffer, resposta, strnlen(resposta, kTamanhoResposta) + 1);
  return 1;
}
