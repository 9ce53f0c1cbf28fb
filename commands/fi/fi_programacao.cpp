// FI programming exports that keep no table: currency, authentication character, operator,
// drawer, port control and the status word in bits.
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "link/config_view.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_programacao.inc"
#include "commands/linhas_fim.h"

namespace {

QuadroExport Quadro(const LinhaExport& l) {
  return QuadroExport(l.NomeSaida(), QuadroExport::SemEntrada{});
}

}  // namespace

// The printers take no such command: reported as not available rather than done.
KESTRO_EXPORT int Kestro_FI_AlteraSimboloMoeda(const char* cMoeda) {
  if (auto r = Entrada<&Kestro_FI_AlteraSimboloMoeda>(kKestro_FI_AlteraSimboloMoeda, cMoeda))
    return *r;
  return Indisponivel();
}

KESTRO_EXPORT int Kestro_FI_ProgramaCaracterAutenticacao(const char* cParametros) {
  if (auto r = Entrada<&Kestro_FI_ProgramaCaracterAutenticacao>(
          kKestro_FI_ProgramaCaracterAutenticacao, cParametros))
    return *r;
  return Indisponivel();
}

KESTRO_EXPORT int Kestro_FI_ProgramaOperador(const char* cOperador) {
  const LinhaExport& l = kKestro_FI_ProgramaOperador;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_ProgramaOperador>(l, cOperador)) return *r;
  const std::string cmd = Esc(0xDA) + "O" + Largura(cOperador, 20);
  if (auto r = q.PreparaPorta()) return *r;
  return q.Saida(EnviaImpressao(cmd, false));
}

KESTRO_EXPORT int Kestro_FI_AbrePortaSerial() {
  const LinhaExport& l = kKestro_FI_AbrePortaSerial;
  if (auto r = Entrada<&Kestro_FI_AbrePortaSerial>(l)) return *r;
  StatusECF& st = Status();
  st.ST1 = 0;
  st.ST2 = 0;
  st.erro = 0;
  int resultado;
  if (cfg::Um(cfg::ControlePorta())) {
    // Each export opens the port itself; here the port is only found.
    if (PortaSelecionada() == 0) Kestro_Util_IniciaECF();
    resultado = PortaSelecionada() != 0 ? 1 : -5;
  } else {
    Kestro_Util_IniciaECF();
    resultado = PortaSelecionada() != 0 ? Kestro_Comunic_AbrirSerial(PortaSelecionada()) : -5;
  }
  return Quadro(l).Saida(resultado);
}

KESTRO_EXPORT int Kestro_FI_FechaPortaSerial() {
  const LinhaExport& l = kKestro_FI_FechaPortaSerial;
  if (auto r = Entrada<&Kestro_FI_FechaPortaSerial>(l)) return *r;
  if (PortaSelecionada() == 0) return -1;
  if (!cfg::Um(cfg::ControlePorta())) Kestro_Comunic_FecharSerial();
  return Quadro(l).SaidaSemStatus(1);
}

KESTRO_EXPORT int Kestro_FI_PalavraStatusBinario(char* PalavraStatus) {
  const LinhaExport& l = kKestro_FI_PalavraStatusBinario;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_PalavraStatusBinario>(l, PalavraStatus)) return *r;
  if (PalavraStatus != nullptr) std::memset(PalavraStatus, 0, 4);
  if (!TemSaida(PalavraStatus)) return -2;
  if (auto r = PreparaConsultaCompleta(q)) return *r;
  if (!Kestro_Comunic_LerStatus()) return q.SaidaConsulta(0);
  // Each status character as four bits, the most significant first; 'A' to 'F' are 10 to
  // 15, any other character its decimal value.
  std::string bits;
  for (const char c : std::string_view(Status().texto, 12)) {
    const int valor = c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= '0' && c <= '9' ? c - '0' : 0;
    for (int b = 3; b >= 0; --b) bits += (valor >> b & 1) != 0 ? '1' : '0';
  }
  q.EscreveTexto(PalavraStatus, bits);
  return q.SaidaConsulta(1);
}
