// FI configuration: the template setters and the commands that set one position at once.
#include <string>

#include "commands/configuracao.h"
#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "link/register_caches.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_configuracao.inc"
#include "commands/linhas_fim.h"

namespace {

// Lines between coupons and dots between lines, 0 to 99 (read at the entry steps), in two
// digits: positions 18 and 16 (10 and 8 on QM4400).
int Espacamento(const LinhaExport& l, int valor, int posicao, int posicaoQM4400) {
  const QuadroExport q = Quadro(l);
  const std::optional<std::string> lido = Lido(l.nome, 0, valor);
  // Lido gives the argument as the row's reader took it; a value outside 0 to 99 (the tests try
  // 123, 100 and -1) returns -2 with nothing sent.
  if (!lido) return -2;
  // Zero-filled to the field's two digits, so 7 goes out as "07".
  const std::string digitos = NoCampo(*lido, 2);
  // The QM4400's 20-position layout holds the same setting elsewhere: 12 lines go to position 10
  // there and to 18 on other models.
  if (ModeloQM4400()) return EnviaConfiguracaoQM4400(q, posicaoQM4400, digitos, true);
  return ComandoConfiguracao(q, posicao, digitos);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_ProgramaArredondamento() {
  const LinhaExport& l = kKestro_FI_ProgramaArredondamento;
  if (auto r = Entrada<&Kestro_FI_ProgramaArredondamento>(l)) return *r;
  // Rounding and truncation share position 5, '1' for one and '0' for the other, so whichever call
  // came last decides.
  return ComandoConfiguracao(Quadro(l), 5, "1");
}

KESTRO_EXPORT int Kestro_FI_ProgramaTruncamento() {
  const LinhaExport& l = kKestro_FI_ProgramaTruncamento;
  if (auto r = Entrada<&Kestro_FI_ProgramaTruncamento>(l)) return *r;
  return ComandoConfiguracao(Quadro(l), 5, "0");
}

KESTRO_EXPORT int Kestro_FI_ProgramaHorarioVerao() {
  const LinhaExport& l = kKestro_FI_ProgramaHorarioVerao;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_ProgramaHorarioVerao>(l)) return *r;
  const int lido = Kestro_Comunic_Atualizou_ctESC229(0);
  // The register must be read afresh (1) before its position 6 can be toggled; a negative result
  // returns as it is, and any other goes through the exit.
  if (lido != 1) return lido < 0 ? lido : q.Saida(lido);
  // Position 6 with its lowest bit inverted: '0' and '1' change places.
  const std::string valor(1, static_cast<char>(CtESC229().Texto()[6] ^ 1));
  if (!ModeloQM4400()) return ComandoConfiguracao(q, 6, valor);
  // On the QM4400 the setting goes through the template setter; the register is then read again,
  // and a position 6 that does not show the sent character counts in ST2.
  Kestro_FI_CfgHorarioVerao(valor.c_str());
  Kestro_Comunic_Atualizou_ctESC229(1);
  if (CtESC229().Texto()[6] != valor[0]) ++Status().ST2;
  return q.Saida(ResultadoUltimoComando());
}

KESTRO_EXPORT int Kestro_FI_LinhasEntreCupons(int iLinhas) {
  const LinhaExport& l = kKestro_FI_LinhasEntreCupons;
  if (auto r = Entrada<&Kestro_FI_LinhasEntreCupons>(l, iLinhas)) return *r;
  return Espacamento(l, iLinhas, 18, 10);
}

KESTRO_EXPORT int Kestro_FI_EspacoEntreLinhas(int iDots) {
  const LinhaExport& l = kKestro_FI_EspacoEntreLinhas;
  if (auto r = Entrada<&Kestro_FI_EspacoEntreLinhas>(l, iDots)) return *r;
  return Espacamento(l, iDots, 16, 8);
}

KESTRO_EXPORT int Kestro_FI_ForcaImpactoAgulhas(int iForcaImpacto) {
  const LinhaExport& l = kKestro_FI_ForcaImpactoAgulhas;
  if (auto r = Entrada<&Kestro_FI_ForcaImpactoAgulhas>(l, iForcaImpacto)) return *r;
  // Any force above 1 sends "2", otherwise "0": 1 sends "0" and 3 sends "2".
  return ComandoConfiguracao(Quadro(l), 14, iForcaImpacto > 1 ? "2" : "0");
}

KESTRO_EXPORT int Kestro_FI_Cfg(int32_t* Posicao, const char* Valor) {
  if (auto r = Entrada<&Kestro_FI_Cfg>(kKestro_FI_Cfg, Posicao, Valor)) return *r;
  // Posicao is in and out: after a write the tests find it on the field's last position (16 with
  // two digits leaves 17).
  return DefineConfiguracao(Posicao, Lido(kKestro_FI_Cfg.nome, 1, Posicao, Valor));
}

KESTRO_EXPORT int Kestro_FI_CfgEnviar() {
  // The entry line is the sender's own.
  LinhaExport l = kKestro_FI_CfgEnviar;
  l.entrada = "";
  if (auto r = Entrada<&Kestro_FI_CfgEnviar>(l)) return *r;
  return EnviaConfiguracao();
}

KESTRO_EXPORT int Kestro_FI_CfgComando(const char* Comando) {
  if (auto r = Entrada<&Kestro_FI_CfgComando>(kKestro_FI_CfgComando, Comando)) return *r;
  // Nothing is sent: after its entry steps the call always answers 0.
  return 0;
}
