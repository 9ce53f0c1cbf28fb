// TEF support: waiting for the card-payment client's response file and printing its receipt
// lines (field 029) through the FI exports, in a linked non-fiscal voucher or a management
// report. The keyboard and mouse lock and the window search are not done here: a library on
// Linux has no system-wide input lock (and one would outlive a crashed caller) nor a search
// of top-level windows by title; both exports keep their log lines and hook and return 0.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/retorno_ecf.h"
#include "commands/tef/tef_exports.h"
#include "link/formatters.h"
#include "link/transport_log.h"
#include "platform/paths.h"

using namespace kestro;

#include "commands/linhas_define.h"
#include "commands/tef/tef.inc"
#include "commands/linhas_fim.h"

namespace kestro {

TemporizacaoTEF& EsperaTEF() {
  static TemporizacaoTEF t;
  return t;
}

}  // namespace kestro

namespace {

constexpr int kRecusa = -27;
constexpr int kSemResposta = -28;
constexpr int kCampoComprovante = 29;
constexpr size_t kPrefixo = 10;  // field number, sequence and separator before the text
// A receipt line goes out in pieces of whole report lines (62 of 48 columns), each within
// what one report text takes, so that a line of any length prints whole.
constexpr size_t kPedaco = 62 * 48;

// The response file, read by pieces of its lines with the quotation marks dropped.
class LinhasResposta {
 public:
  enum class Leitura { Pedaco, Fim, Erro };

  explicit LinhasResposta(std::FILE* f) : f_(f) {}

  // The next piece of at most `maximo` bytes of the current line; it ends with the line's LF
  // when the line ends there (an LF right after a full piece still joins it).
  Leitura Le(std::string& pedaco, size_t maximo) {
    pedaco.clear();
    int c = 0;
    while (pedaco.size() < maximo && (c = Proximo()) != EOF) {
      pedaco += static_cast<char>(c);
      if (c == '\n') return Leitura::Pedaco;
    }
    if (std::ferror(f_)) return Leitura::Erro;
    if (c != EOF) {
      c = Proximo();
      if (c == '\n') {
        pedaco += '\n';
      } else if (c != EOF) {
        std::ungetc(c, f_);
      }
    }
    if (std::ferror(f_)) return Leitura::Erro;
    return pedaco.empty() ? Leitura::Fim : Leitura::Pedaco;
  }

  // The piece was the last of its line.
  bool FimDaLinha(const std::string& pedaco) const {
    return (!pedaco.empty() && pedaco.back() == '\n') || std::feof(f_);
  }

  // Skips what is left of the line of `pedaco`.
  Leitura PulaLinha(const std::string& pedaco) {
    std::string resto = pedaco;
    while (!FimDaLinha(resto)) {
      const Leitura l = Le(resto, kPedaco);
      if (l != Leitura::Pedaco) return l;
    }
    return Leitura::Pedaco;
  }

 private:
  int Proximo() {
    int c = 0;
    do c = std::getc(f_);
    while (c == '"');
    return c;
  }

  std::FILE* f_;
};

int Campo(const std::string& linha) { return Kestro_Util_CampoParaInteiro(linha.c_str(), 3); }

// The printer's linked-voucher state ('1' open), with the query's result.
char EstadoVinculado(int& resultado) {
  char estado[8] = "0";
  resultado = Kestro_FI_StatusComprovanteNaoFiscalVinculado(estado);
  return estado[0];
}

// A print's result: nothing to go on, else the export's result. A refusal (-27) is passed
// over unless the printer reports a failed command or an error.
std::optional<int> Confere(int resultado) {
  if (resultado == 1) return std::nullopt;
  if (resultado != kRecusa) return 0;
  const RetornoECF e = RetornoAtual();
  if (e.st2 != 0 || e.st1 == 0x10 || e.st1 == 0x90) return kRecusa;
  return std::nullopt;
}

using Arquivo = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Prints the receipt of a response file. The file closes on every way out.
int ImprimeComprovante(const char* nome, const char* forma, const char* valor) {
  Arquivo f(std::fopen(platform::ResolvePath(fi::Texto(nome)).c_str(), "rb"), &std::fclose);
  if (!f) return kSemResposta;
  LinhasResposta linhas(f.get());
  std::string pedaco;
  for (;;) {
    const auto lido = linhas.Le(pedaco, kPrefixo + kPedaco);
    if (lido == LinhasResposta::Leitura::Erro) return kSemResposta;
    if (lido == LinhasResposta::Leitura::Fim) return 1;  // no receipt: nothing to print
    if (Campo(pedaco) == kCampoComprovante) break;
    if (linhas.PulaLinha(pedaco) == LinhasResposta::Leitura::Erro) return kSemResposta;
  }

  const bool vinculado = fi::Texto(forma).size() >= 2;
  int r = 0;
  char estado = EstadoVinculado(r);
  if (vinculado) {
    if (estado == '0') r = Kestro_FI_AbreComprovanteNaoFiscalVinculado(forma, valor, "");
    if (r != 1 && (r != kRecusa || RetornoAtual().st2 != 0)) return r;
  }

  for (;;) {
    if (!vinculado && estado == '1') {
      // A voucher left open is closed first; the line then goes into the report.
      if (auto fim = Confere(Kestro_FI_FechaComprovanteNaoFiscalVinculado())) return *fim;
      estado = '0';
    }
    std::string texto = pedaco.size() > kPrefixo ? pedaco.substr(kPrefixo) : std::string();
    bool fimDaLinha = linhas.FimDaLinha(pedaco);
    for (;;) {
      const int impresso = vinculado ? Kestro_FI_UsaComprovanteNaoFiscalVinculado(texto.c_str())
                                     : Kestro_FI_RelatorioGerencial(texto.c_str());
      if (auto fim = Confere(impresso)) return *fim;
      if (fimDaLinha) break;
      const auto lido = linhas.Le(texto, kPedaco);
      if (lido == LinhasResposta::Leitura::Erro) return kSemResposta;
      if (lido == LinhasResposta::Leitura::Fim) break;
      fimDaLinha = linhas.FimDaLinha(texto);
    }
    // A line of another field, or the end of the file, ends the receipt; the voucher or the
    // report stays open for Kestro_TEF_FechaRelatorio.
    const auto lido = linhas.Le(pedaco, kPrefixo + kPedaco);
    if (lido == LinhasResposta::Leitura::Erro) return kSemResposta;
    if (lido == LinhasResposta::Leitura::Fim || Campo(pedaco) != kCampoComprovante) return 1;
  }
}

}  // namespace

KESTRO_EXPORT int Kestro_TEF_TravarTeclado(const char* cTravar) {
  if (auto r = Entrada<&Kestro_TEF_TravarTeclado>(kKestro_TEF_TravarTeclado, cTravar)) return *r;
  LogTexto("Travar Teclado WIN98/2000/XP");
  return 0;  // not done (see the top of this file)
}

KESTRO_EXPORT int Kestro_TEF_SetFocus(const char* cWndFocus) {
  if (auto r = Entrada<&Kestro_TEF_SetFocus>(kKestro_TEF_SetFocus, cWndFocus)) return *r;
  return 0;  // no window found: there is no search (see the top of this file)
}

KESTRO_EXPORT int Kestro_TEF_EsperarArquivo(const char* cNomeArquivo, const char* cTempoEspera,
                                            char* cTravar) {
  if (auto r = Entrada<&Kestro_TEF_EsperarArquivo>(kKestro_TEF_EsperarArquivo, cNomeArquivo,
                                                   cTempoEspera, cTravar))
    return *r;
  // The caller's lock text is rewritten as the lock would take it: 's' locks ('1'), anything
  // else does not ('0'). An empty text keeps its terminator.
  if (cTravar != nullptr && cTravar[0] != '\0') cTravar[0] = cTravar[0] == 's' ? '1' : '0';
  const int64_t espera = std::stoll(Lido("Kestro_TEF_EsperarArquivo", 1, cNomeArquivo, cTempoEspera,
                                         cTravar).value_or("-1"));
  if (espera < 0) return kSemResposta;
  const std::string nome = fi::Texto(cNomeArquivo);
  // One check after each unit, W + 1 of them.
  for (int64_t i = 0; i <= espera; ++i) {
    Pausa(EsperaTEF().unidadeEsperaMs);
    if (platform::AnyFileMatches(nome)) return 1;
  }
  return kSemResposta;
}

KESTRO_EXPORT int Kestro_TEF_ImprimirRespostaCartao(const char* cArquivo,
                                                    const char* cFormaPagamento,
                                                    const char* cTravar, const char* cValor) {
  if (auto r = Entrada<&Kestro_TEF_ImprimirRespostaCartao>(
          kKestro_TEF_ImprimirRespostaCartao, cArquivo, cFormaPagamento, cTravar, cValor))
    return *r;
  return ImprimeComprovante(cArquivo, cFormaPagamento, cValor != nullptr ? cValor : "");
}

KESTRO_EXPORT int Kestro_TEF_ImprimirResposta(const char* cArquivo, const char* cFormaPagamento,
                                              const char* cTravar) {
  if (auto r = Entrada<&Kestro_TEF_ImprimirResposta>(kKestro_TEF_ImprimirResposta, cArquivo,
                                                     cFormaPagamento, cTravar))
    return *r;
  return Kestro_TEF_ImprimirRespostaCartao(cArquivo, cFormaPagamento, cTravar, "");
}

KESTRO_EXPORT int Kestro_TEF_FechaRelatorio() {
  if (auto r = Entrada<&Kestro_TEF_FechaRelatorio>(kKestro_TEF_FechaRelatorio)) return *r;
  int r = 0;
  if (EstadoVinculado(r) == '1') return Kestro_FI_FechaComprovanteNaoFiscalVinculado();
  return Kestro_FI_FechaRelatorioGerencial();
}
