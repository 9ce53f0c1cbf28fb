// Configuration template, its setters and the one-position commands.
#include "commands/configuracao.h"

#include <cstring>

#include "commands/campos.h"
#include "commands/linhas.h"
#include "link/formatters.h"
#include "link/register_caches.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace kestro {

int LarguraConfiguracao(int32_t p) {
  if ((p >= 1 && p <= 7) || (p >= 9 && p <= 13) || p == 15 || p == 31) return 1;
  if (p == 16 || p == 18 || p == 22) return 2;
  if (p == 24) return 3;
  if (p == 27) return 4;
  return 0;
}

int LarguraConfiguracaoFIR(int32_t p) {
  if (p == 6 || p == 12) return 1;
  if (p == 18) return 2;
  if (p == 27) return 4;
  return 0;
}

// Resets the shared five-byte scratch field to 'X' before any check, so even a refused call leaves
// it cleared. The value is then right-aligned into its last `largura` bytes: with width 2, it
// starts at campo + 3.
int DefineConfiguracao(int32_t* posicao, const std::optional<std::string>& lido,
                       int (*larguraDe)(int32_t)) {
  char* campo = CampoConfiguracao();
  std::memset(campo, 'X', 5);
  // A null `posicao` reads as width 0 and returns 0 without touching the template, as does any
  // position the width table does not list.
  const int largura = posicao != nullptr ? larguraDe(*posicao) : 0;
  if (largura == 0) return 0;
  if (!lido) return -2;
  const std::string digitos = NoCampo(*lido, static_cast<size_t>(largura));
  char* destino = campo + (5 - largura);
  std::memcpy(destino, digitos.data(), digitos.size());
  char* mascara = MascaraConfiguracao();
  // Each character goes to the 1-based template position *posicao, and `posicao` advances from the
  // second character on. Example: position 16 with "5" gives "05"; mask[15] becomes '0', posicao
  // becomes 17, and mask[16] becomes '5'. The caller's variable ends on the field's last position.
  for (int i = 0; i < largura; ++i) {
    if (i > 0) ++*posicao;
    mascara[*posicao - 1] = destino[i];
  }
  return 1;
}

int EnviaConfiguracao(const char* nome) {
  const QuadroExport q(nome);
  if (auto r = q.PreparaPorta()) return *r;
  // Everything after the two-byte prefix is the template as it stands; any position not set still
  // holds 'X'.
  const std::string comando = std::string("\x1B\xE4") + MascaraConfiguracao();
  const int r = Kestro_Comunic_EnviarCmdECF(reinterpret_cast<const uint8_t*>(comando.data()),
                                            comando.size(), 1);
  ResultadoUltimoComando() = r;
  // The FIR template is cleared after the send's result is recorded, whatever that result was. An
  // early return from PreparaPorta skips this step.
  Kestro_Cmd_Config_LimpaFIR();
  return q.Saida(r);
}

namespace {

// A non-printing send whose `esperado` is passed through unchanged; each result also becomes the
// last command's result.
int Envia(const std::string& comando, int esperado) {
  const int r = Kestro_Comunic_EnviarCmdSemImpressao(
      reinterpret_cast<const uint8_t*>(comando.data()), comando.size(), esperado);
  ResultadoUltimoComando() = r;
  return r;
}

}  // namespace

int EnviaConfiguracaoQM4400(const QuadroExport& q, int posicao, std::string_view valor,
                            bool atualizaSempre) {
  std::string mascara(20, 'X');
  // Characters that would fall past position 20 are dropped. Example: position 19 with "123"
  // writes '1' and '2', and drops '3'.
  for (size_t i = 0; i < valor.size() && posicao - 1 + static_cast<int>(i) < 20; ++i)
    mascara[static_cast<size_t>(posicao - 1) + i] = valor[i];
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Envia(std::string("\x1B\xE4") + mascara, 7);
  // A send that failed exits with 0 without looking at any answer, so ST2 is left untouched.
  if (r == 0) return q.Saida(0);
  const bool aceito = RespostaContem(":\xE4" "00");
  // With `atualizaSempre`, the register is marked refreshed even when the printer refused the
  // setting.
  if (aceito || atualizaSempre) Kestro_Comunic_Atualizou_ctESC229(1);
  if (aceito) return q.Saida(r);
  ++Status().ST2;
  return q.Saida(0);
}

int ComandoConfiguracao(const QuadroExport& q, int posicao, const std::string& valor) {
  std::string mascara(40, 'X');
  // The value overwrites the 'X's starting at the 1-based `posicao`.
  mascara.replace(static_cast<size_t>(posicao - 1), valor.size(), valor);
  if (auto r = q.PreparaPorta()) return *r;
  const int r = Envia(std::string("\x1B\xE4") + mascara, 2);
  // The register is always marked refreshed before the check, so the comparison reads what the
  // printer now holds.
  Kestro_Comunic_Atualizou_ctESC229(1);
  // Character k of the cached register is position k.
  if (CtESC229().Texto().substr(static_cast<size_t>(posicao), valor.size()) != valor) ++Status().ST2;
  // A mismatch only raises ST2; the send's own result is still what the caller gets.
  ResultadoUltimoComando() = r;
  return q.Saida(r);
}

int ExecutaCfgCorpo(const LinhaCfg& l, const char* valor) {
  // The value as its row read it at the entry steps (commands/argumentos.inc).
  const std::optional<std::string> lido = Lido(l.e.nome, 0, valor);
  // On the QM4400, a row with its own position skips the FI template entirely. The width still
  // comes from the FI position (`l.posicao`), and a missing value is refused before the port is
  // touched.
  if (ModeloQM4400() && l.posicaoQM4400 > 0) {
    const QuadroExport q(l.e.NomeSaida(), QuadroExport::SemEntrada{});
    if (!lido) return -2;
    return EnviaConfiguracaoQM4400(
        q, l.posicaoQM4400,
        NoCampo(*lido, static_cast<size_t>(LarguraConfiguracao(l.posicao))), false);
  }
  if (l.limpaAntes) Kestro_Cmd_Config_LimpaFIR();
  int32_t posicao = l.posicao;
  const int definido = DefineConfiguracao(&posicao, lido);
  // 0 (position not settable) and -2 (no value) return before anything is sent.
  if (definido != 1) return definido;
  const int r = EnviaConfiguracao(l.envio);
  // These settings go out twice; the second template is all 'X'.
  if (l.duasVezes && r != 0) return EnviaConfiguracao(l.envio);
  return r;
}

}  // namespace kestro
