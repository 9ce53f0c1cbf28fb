// FI programming: tax rates, non-ICMS totalisers, payment forms, operator, drawer, port
// control, the status word in bits and the texts the record builders take.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "link/char_maps.h"
#include "link/config_view.h"
#include "link/formatters.h"
#include "link/port_discovery.h"
#include "link/register_caches.h"
#include "link/serial_link.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_programacao.inc"
#include "commands/linhas_fim.h"

namespace {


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

KESTRO_EXPORT int Kestro_FI_ProgramaAliquota(const char* cAliquota, int iTipo) {
  const LinhaExport& l = kKestro_FI_ProgramaAliquota;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_ProgramaAliquota>(l, cAliquota, iTipo)) return *r;
  // A programmed rate is for good and the slots are few: the table refused a text that is no
  // rate ("18,5" is 1850, digits alone its four digits).
  const std::string aliquota = NoCampo(Lido(l.nome, 0, cAliquota, iTipo).value_or(""), 4);
  if (auto r = q.PreparaPorta()) return *r;
  const bool qm190 = ModeloQM190();
  const std::string tipo = iTipo != 0 ? "S" : qm190 ? "" : "T";
  const int r = EnviaConsulta(Esc(0xDC) + tipo + aliquota, qm190 ? 8 : 13);
  const bool aceita = r == 1 && RespostaContem(qm190 ? ":%" : ":a");
  if (!aceita) Status().ST2 |= 0x01;
  ReleAliquotas(aceita);
  return q.Saida(r);
}

KESTRO_EXPORT int Kestro_FI_NomeiaTotalizadorNaoSujeitoIcms(int iIndice, const char* cTotalizador) {
  const LinhaExport& l = kKestro_FI_NomeiaTotalizadorNaoSujeitoIcms;
  const QuadroExport q = Quadro(l);
  if (auto r = Entrada<&Kestro_FI_NomeiaTotalizadorNaoSujeitoIcms>(l, iIndice, cTotalizador))
    return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // Only these models name a totaliser; the others have no command for it.
  if (!ModeloQM190() && !ModeloQM270() && !ModeloQM4400()) return Indisponivel();
  std::string nome = Largura(cTotalizador, 21);
  int r = 0;
  bool aceito = false;
  if (ModeloQM190()) {
    r = EnviaConsulta(Esc(0xE2) + "+" + nome, 7);
    aceito = r == 1 && RespostaContem(":CNF");
  } else if (ModeloQM270()) {
    r = EnviaConsulta(Esc(0xDF) + "+" + nome, 9);
    aceito = r == 1 && RespostaContem(":d00");
  } else {
    Kestro_Util_ConverteTextoEnvio(nome.data());
    char qm4400[32] = {};
    Kestro_Util_ConverteTextoEnvioQM4400(nome.data(), qm4400, nome.size());
    r = EnviaConsulta(Esc(0xDF) + "+" + std::string(qm4400, nome.size()), 10);
    aceito = r == 1 && RespostaContem(":\xDF" "00");
  }
  if (!aceito) Status().ST2 |= 0x01;
  Kestro_Comunic_GuardaStatus();
  Kestro_Comunic_LerTabelas();
  Kestro_Comunic_RestauraStatus();
  return q.Saida(r);
}

namespace kestro::fi {

namespace {

// A refused slot: the tables are read again (the slots before it were taken), and 0.
int Recusada() {
  Kestro_Comunic_GuardaStatus();
  Kestro_Comunic_LerTabelas();
  Kestro_Comunic_RestauraStatus();
  return 0;
}

}  // namespace

int ProgramaFormas(const char* formas, bool (*envia)(size_t slot, const std::string& nome,
                                                    bool cadastrada)) {
  if (formas == nullptr || formas[0] == '\0') return 1;
  // At most one name per slot; each name keeps its first 17 characters.
  std::vector<std::string> nomes;
  const std::string lista = formas;
  for (size_t inicio = 0; inicio <= lista.size() && nomes.size() < 16;) {
    const size_t fim = std::min(lista.find(';', inicio), lista.size());
    if (fim > inicio) nomes.push_back(lista.substr(inicio, std::min<size_t>(fim - inicio, 17)));
    inicio = fim + 1;
  }
  GaranteTabelas();
  const TabelasProgramadasECF& t = TabelasProgramadas();
  // Names already in the printer are programmed again in their own slots.
  std::array<std::string, 16> proprios{};
  std::array<bool, 16> temProprio{};
  for (auto it = nomes.begin(); it != nomes.end();) {
    std::string procurado = Largura(*it, 17);
    Kestro_Util_ConverteNome(procurado.data(), procurado.size(), 1);
    bool achou = false;
    for (size_t s = 0; s < 16 && !achou; ++s)
      if (std::memcmp(t.nomesFormasPagamento[s].data(), procurado.data(), 17) == 0) {
        proprios[s] = *it;
        temProprio[s] = true;
        achou = true;
      }
    it = achou ? nomes.erase(it) : it + 1;
  }
  // A slot the printer refused stops the list: the names after it are not sent, so the
  // table never holds a later name beside a missing one.
  for (size_t s = 0; s < 16; ++s)
    if (temProprio[s] && !envia(s, proprios[s], true)) return Recusada();
  if (nomes.empty()) return 1;
  std::vector<size_t> livres;
  for (size_t s = 0; s < 16; ++s)
    if (std::memcmp(t.nomesFormasPagamento[s].data(), "PAGAMENTO TIPO", 14) == 0) livres.push_back(s);
  if (livres.empty()) return 0;
  const int resultado = livres.size() < nomes.size() ? 0 : 1;
  for (size_t i = 0; i < nomes.size() && i < livres.size(); ++i)
    if (!envia(livres[i], nomes[i], false)) return Recusada();
  Kestro_Comunic_LerTabelas();
  Kestro_Comunic_CriaTotalizadoresPadrao();
  return resultado;
}

}  // namespace kestro::fi

KESTRO_EXPORT int Kestro_FI_ProgramaFormasPagamento(const char* cFormas) {
  const LinhaExport& l = kKestro_FI_ProgramaFormasPagamento;
  if (auto r = Entrada<&Kestro_FI_ProgramaFormasPagamento>(l, cFormas)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  return ProgramaFormas(cFormas, [](size_t slot, const std::string& nome, bool) {
    std::string texto = nome;
    Kestro_Util_ConverteTextoEnvio(texto.data());
    return Aceito(
        EnviaConsulta(Esc(0xDA) + "PGV" + static_cast<char>('A' + slot) + Largura(texto, 17), 2));
  });
}

// ---- texts for the fiscal-memory record builders -----------------------------------------

namespace {

int CopiaTexto(const char* texto, char* saida, size_t tamanho) {
  if (saida == nullptr || tamanho == 0) return 1;
  const size_t n = std::min(strnlen(texto, tamanho - 1), tamanho - 1);
  std::memcpy(saida, texto, n);
  saida[n] = '\0';
  return 1;
}

}  // namespace

int Kestro_FI_RetornaGrandeTotalTexto(char* saida, size_t tamanho) {
  char texto[64] = {};
  Kestro_FI_GrandeTotal(texto);
  return CopiaTexto(texto, saida, tamanho);
}

int Kestro_FI_RetornaClicheTexto(char* saida, size_t tamanho) {
  char texto[500] = {};
  Kestro_FI_ClicheProprietarioEx(texto);
  return CopiaTexto(texto, saida, tamanho);
}

int Kestro_FI_RetornaCROTexto(char* saida, size_t tamanho) {
  char texto[937] = {};
  Kestro_FI_RetornaCRO(texto);
  return CopiaTexto(texto, saida, tamanho);
}
