// FI queries over the driver's state values and constants.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/pagamentos.h"
#include "link/config.h"
#include "link/formatters.h"
#include "link/register_caches.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_registradores.inc"
#include "commands/linhas_fim.h"

namespace kestro {
// The firmware version text of the link state: no answer of the older printers carries it.
std::string_view VersaoFirmwareECF() { return "0000"; }
}  // namespace kestro

namespace {

// A text built from the state values, written as a query's output.
template <auto F>
int ConsultaEstado(const LinhaExport& l, char* saida, std::string (*valor)()) {
  // The entry check runs before any state is read. When it yields a value, that value is the
  // result and the output is not written.
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<F>(l, saida)) return *r;
  q.EscreveTexto(saida, valor());
  return q.SaidaConsulta(1);
}

}  // namespace

// The payment-form sum is printed as at least 14 zero-padded digits, and the last 14 are kept. For
// example, 12345 gives "00000000012345", and 123456789012345 gives "23456789012345", losing its
// leading digit.
KESTRO_EXPORT int Kestro_FI_ValorPagoUltimoCupom(char* Valor) {
  return ConsultaEstado<&Kestro_FI_ValorPagoUltimoCupom>(
      kKestro_FI_ValorPagoUltimoCupom, Valor, [] {
        char texto[32];
        std::snprintf(texto, sizeof texto, "%014llu",
                      static_cast<unsigned long long>(SomaFormasPagamento()));
        return std::string(texto).substr(std::string(texto).size() - 14);
      });
}

KESTRO_EXPORT int Kestro_FI_UltimoItemVendido(char* Item) {
  return ConsultaEstado<&Kestro_FI_UltimoItemVendido>(kKestro_FI_UltimoItemVendido, Item, [] {
    // Only the digits of the saved "UltimoItem" state are kept, then passed with width 4 to
    // Kestro_Util_ZerosEsquerda.
    std::string item = SoDigitos(LeEstado("UltimoItem").c_str());
    return std::string(Kestro_Util_ZerosEsquerda(item.data(), 4));
  });
}

KESTRO_EXPORT int Kestro_FI_VersaoFirmware(char* Versao) {
  return ConsultaEstado<&Kestro_FI_VersaoFirmware>(kKestro_FI_VersaoFirmware, Versao, [] {
    // The link state's version text is "0000", so its first three characters after a leading "0"
    // give "0000".
    return "0" + std::string(VersaoFirmwareECF().substr(0, 3));
  });
}

// ---- queries over the register caches --------------------------------------------------

namespace {


// Only the first character of the configured separator is used by every query below.
char Separador() { return Config().Separador[0]; }

// Positions in the counters register.
constexpr size_t kTotaisFormas = 34, kTroco = 258, kNaoFiscais = 272, kVinculados = 602;
// Positions in the 308 characters of totals (after the 18-digit total of the cache).
constexpr size_t kDescontos = 0, kCancelamentos = 14, kOutrosTotais = 28, kParciais = 70,
                 kFechamento = 294;

// A query whose text is built from the caches after its refreshers ran; each refresher's
// failure ends it with that result and no output.
template <auto F>
int ConsultaCaches(const LinhaExport& l, char* saida, std::initializer_list<Fonte> fontes,
                   bool forca, std::optional<std::string> (*texto)()) {
  // Refreshers run in the order given. The first one not returning 1 ends the query with its code
  // and no text. A texto that yields nothing ends it with 0.
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<F>(l, saida)) return *r;
  for (const Fonte f : fontes) {
    const int r = AtualizaCache(f, forca);
    if (r != 1) return q.SaidaConsulta(r);
  }
  const auto t = texto();
  if (!t) return q.SaidaConsulta(0);
  q.EscreveTexto(saida, *t);
  return q.SaidaConsulta(1);
}

// The counters register is read whole. The offsets kTotaisFormas, kTroco, kNaoFiscais and
// kVinculados index into it.
std::string_view Contadores() { return CtESC244().Texto(); }
// The header of the totals register is skipped, so the kDescontos through kFechamento positions
// count from the first total.
std::string_view Totais() { return CtESC240().Texto().substr(kCabecalhoESC240); }

// The non-fiscal totalisers other than the withdrawal and the supply, in table order.
std::vector<int> NaoFiscaisComuns(size_t maximo, bool semVazios) {
  // Indices are 1-based table slots; the withdrawal and supply slots are skipped, and with
  // semVazios so are slots whose 22-character name field is empty. The loop stops at maximo. For
  // example, with withdrawal at 1, supply at 2 and maximo 9, a table of at least 11 slots gives 3
  // through 11.
  GaranteTabelas();
  const TabelasProgramadasECF& t = TabelasProgramadas();
  std::vector<int> indices;
  for (int i = 1; i <= kEntradasTabela && indices.size() < maximo; ++i) {
    if (i == t.indiceSangria || i == t.indiceSuprimento) continue;
    if (semVazios && Kestro_Util_CampoVazio(t.totalizadores[i - 1].data(), 22)) continue;
    indices.push_back(i);
  }
  return indices;
}

std::string ValorNaoFiscal(std::string_view contadores, int indice) {
  // An index below 1 yields fourteen zeros instead of reading before the block. Each non-fiscal
  // entry is 18 characters: a 14-digit value, then a 4-digit counter. Index 3 reads the value at
  // 272 + 36 = 308.
  if (indice < 1) return std::string(14, '0');
  return std::string(contadores.substr(kNaoFiscais + 18 * static_cast<size_t>(indice - 1), 14));
}

std::string ContadorNaoFiscal(std::string_view contadores, int indice) {
  // No guard for indices below 1. Callers pass indices from NaoFiscaisComuns, which start at 1.
  // For index 3 the counter is read at 308 + 14 = 322.
  return std::string(contadores.substr(kNaoFiscais + 18 * static_cast<size_t>(indice - 1) + 14, 4));
}

}  // namespace

// Builds one 57-character entry per table slot, then a received-amount entry and a change entry of
// the same width. Each entry is a 16-character name, "000000", a 14-digit total from the counters,
// a 20-digit cents value, and the separator.
std::vector<std::string> fi::EntradasFormas() {
  GaranteTabelas();
  const TabelasProgramadasECF& t = TabelasProgramadas();
  const std::string_view c = Contadores();
  const char sep = Separador();
  const auto vinte = [](uint64_t v) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%020llu", static_cast<unsigned long long>(v));
    return std::string(texto);
  };
  std::vector<std::string> entradas;
  for (int i = 1; i <= kEntradasTabela; ++i) {
    // A slot whose stored name begins with "PAGAMENTO TIPO" counts as free and gets a blank name.
    const bool livre = std::memcmp(t.nomesFormasPagamento[i - 1].data(), "PAGAMENTO TIPO", 14) == 0;
    const std::string nome =
        livre ? std::string(16, ' ') : Largura(std::string(t.formasPagamento[i - 1].data() + 1), 16);
    entradas.push_back(nome + "000000" +
                       std::string(c.substr(kTotaisFormas + 14 * static_cast<size_t>(i - 1), 14)) +
                       vinte(Centavos(LeEstado(NomeFormaPagamento(i).c_str()))) + sep);
  }
  const uint64_t soma = SomaFormasPagamento();
  const uint64_t ultimo = Centavos(LeEstado("ValorUltimoCupom"));
  // "Valor Recebido  " is exactly 16 characters, matching the name width of the slot entries.
  entradas.push_back("Valor Recebido  " + vinte(Centavos(LeEstado("ValorRecebido"))) + vinte(soma) +
                     sep);
  entradas.push_back("Troco" + std::string(11, ' ') + "000000" + std::string(c.substr(kTroco, 14)) +
                     vinte(soma > ultimo ? soma - ultimo : 0) + sep);
  return entradas;
}

KESTRO_EXPORT int Kestro_FI_CRO(char* CRO) {
  if (auto r = Entrada<&Kestro_FI_CRO>(kKestro_FI_CRO, CRO)) return *r;
  // After the entry check, the result and output are those of Kestro_FI_RetornaCRO.
  return Kestro_FI_RetornaCRO(CRO);
}

namespace {

// The tax-rate part of the tables, read when the cache is not valid.
std::optional<std::string> Aliquotas() {
  // The rates are read from the printer on every call. A failed read makes the calling query
  // return 0 with no output.
  if (Kestro_Comunic_LerAliquotas() != 1) return std::nullopt;
  return std::string(TabelasProgramadas().aliquotas.data(), kTamanhoAliquotas);
}

template <auto F>
int ConsultaAliquotas(const LinhaExport& l, char* saida,
                      std::string (*texto)(const std::string& aliquotas)) {
  // Same entry handling as the other query helpers, but with one source: the rate read. Any
  // failure there gives 0.
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<F>(l, saida)) return *r;
  const auto a = Aliquotas();
  if (!a) return q.SaidaConsulta(0);
  q.EscreveTexto(saida, texto(*a));
  return q.SaidaConsulta(1);
}

int Quantas(const std::string& a) {
  // The first two characters give the rate count, clamped to 0..kEntradasTabela so the loop below
  // never reads past the table's slots.
  return std::clamp(Kestro_Util_CampoParaInteiro(a.c_str(), 2), 0, kEntradasTabela);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_RetornoAliquotas(char* Aliquotas) {
  return ConsultaAliquotas<&Kestro_FI_RetornoAliquotas>(
      kKestro_FI_RetornoAliquotas, Aliquotas, [](const std::string& a) {
        std::vector<std::string> taxas;
        // The rates are four-character fields after the two-digit count. For example, "03"
        // followed by 1700, 1200 and 1800 yields the three texts 1700, 1200 and 1800, in that
        // order, for Junta.
        for (int i = 0; i < Quantas(a); ++i) taxas.push_back(a.substr(2 + 4 * static_cast<size_t>(i), 4));
        return Junta(taxas);
      });
}

namespace {

// For each ISS rate (its place in the rate list not 0): the rate, or that place.
std::string ListaIss(const std::string& a, bool taxas) {
  std::vector<std::string> lista;
  // Sixteen two-digit fields start at 130. Each nonzero one selects slot k, and its four-character
  // rate is taken at 66 + 4k. For example, "03" at 130 adds either the rate at 66 or "03" itself.
  for (size_t k = 0; k < 16; ++k)
    if (Kestro_Util_CampoParaInteiro(a.c_str() + 130 + 2 * k, 2) != 0)
      lista.push_back(taxas ? a.substr(66 + 4 * k, 4) : a.substr(130 + 2 * k, 2));
  return Junta(lista);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_VerificaAliquotasIss(char* Aliquotas) {
  return ConsultaAliquotas<&Kestro_FI_VerificaAliquotasIss>(
      kKestro_FI_VerificaAliquotasIss, Aliquotas,
      [](const std::string& a) { return ListaIss(a, true); });
}

KESTRO_EXPORT int Kestro_FI_VerificaIndiceAliquotasIss(char* Indices) {
  return ConsultaAliquotas<&Kestro_FI_VerificaIndiceAliquotasIss>(
      kKestro_FI_VerificaIndiceAliquotasIss, Indices,
      [](const std::string& a) { return ListaIss(a, false); });
}

KESTRO_EXPORT int Kestro_FI_VerificaTruncamento(int16_t* Flag) {
  const LinhaExport& l = kKestro_FI_VerificaTruncamento;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_VerificaTruncamento>(l, Flag)) return *r;
  // The 229 register is refreshed with 0, and any result other than 1 ends the query with that
  // result.
  const int r = Kestro_Comunic_Atualizou_ctESC229(0);
  if (r != 1) return q.SaidaConsulta(r);
  // The value written is the character '0' when position 5 of the 229 register is '1', and '1'
  // otherwise.
  EscreveInteiro16(Flag, CtESC229().Texto()[5] == '1' ? '0' : '1');
  return q.SaidaConsulta(1);
}

KESTRO_EXPORT int Kestro_FI_RetornaRegistradoresNaoFiscais(char* Registradores) {
  const LinhaExport& l = kKestro_FI_RetornaRegistradoresNaoFiscais;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_RetornaRegistradoresNaoFiscais>(l, Registradores)) return *r;
  // This query forces a fresh counters read rather than using a valid cache.
  const int atualizou = AtualizaCache(Fonte::Contadores, true);
  if (atualizou != 1) return q.SaidaConsulta(atualizou);
  // Without a COO pair the query fails with 0 after the refresh has already succeeded.
  const auto coo = LeCOO();
  if (!coo) return q.SaidaConsulta(0);
  const std::string_view c = Contadores();
  const char sep = Separador();
  std::string texto = coo->first + sep + coo->second + sep;
  // GNF, seven counters, payment totals, change, non-fiscal totalisers, the non-fiscal
  // discount, surcharge and cancellation, linked vouchers, minutes on and printing.
  const std::pair<size_t, size_t> blocos[] = {
      {0, 6},    {6, 4},    {10, 4},   {14, 4},   {18, 4},   {22, 4},  {26, 4},
      {30, 4},   {34, 224}, {258, 14}, {272, 288}, {560, 14}, {574, 14}, {588, 14},
      {602, 288}, {890, 4}, {894, 4},
  };
  // The blocks cover positions 0 to 897 of the counters without gaps, the same 898 characters
  // saved as ESC244. Each block is followed by the separator.
  for (const auto& [de, n] : blocos) texto += std::string(c.substr(de, n)) + sep;
  // The two closing blocks carry no register of their own: the first ten characters of the
  // payment-form totals.
  for (int i = 0; i < 2; ++i) texto += std::string(c.substr(kTotaisFormas, 10)) + sep;
  q.EscreveTexto(Registradores, texto);
  return q.SaidaConsulta(1);
}

KESTRO_EXPORT int Kestro_FI_RetornaRegistradoresFiscais(char* Registradores) {
  const LinhaExport& l = kKestro_FI_RetornaRegistradoresFiscais;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_RetornaRegistradoresFiscais>(l, Registradores)) return *r;
  // The register is read first: its 18-digit total comes from the same answer as the
  // totals after it, never from an earlier one (or from none).
  const int r = AtualizaCache(Fonte::Totalizadores, true);
  if (r != 1) return q.SaidaConsulta(r);
  const char sep = Separador();
  // The first 18 characters of the raw register come before the header is skipped by Totais.
  std::string texto = std::string(CtESC240().Texto().substr(0, 18)) + sep;
  const std::string_view t = Totais();
  // Five 14-character totals at 0, 14, 28, 42 and 56: the discount, the cancellation, and the
  // first three of the other totals.
  for (size_t i = 0; i < 5; ++i) texto += std::string(t.substr(14 * i, 14)) + sep;
  // The partial totalisers are 224 characters, sixteen fields of 14.
  texto += std::string(t.substr(kParciais, 224)) + sep;
  texto += std::string(t.substr(kFechamento, 14)) + sep;
  q.EscreveTexto(Registradores, texto);
  return q.SaidaConsulta(1);
}

KESTRO_EXPORT int Kestro_FI_VerificaTotalizadoresParciais(char* Totalizadores) {
  // The sources are refreshed unforced. The result is the 224 partials, 42 characters of other
  // totals, nine non-fiscal values, the withdrawal and supply values, and 18 characters of
  // register 237 from position 6.
  return ConsultaCaches<&Kestro_FI_VerificaTotalizadoresParciais>(
      kKestro_FI_VerificaTotalizadoresParciais, Totalizadores,
      {Fonte::Registro237, Fonte::Totalizadores, Fonte::Contadores}, false,
      []() -> std::optional<std::string> {
        const std::string_view t = Totais(), c = Contadores();
        std::string naoFiscais;
        for (int i : NaoFiscaisComuns(9, false)) naoFiscais += ValorNaoFiscal(c, i);
        const TabelasProgramadasECF& tab = TabelasProgramadas();
        return Junta({std::string(t.substr(kParciais, 224)), std::string(t.substr(kOutrosTotais, 42)),
                      naoFiscais,
                      ValorNaoFiscal(c, tab.indiceSangria), ValorNaoFiscal(c, tab.indiceSuprimento),
                      std::string(CtESC237().Texto().substr(6, 18))});
      });
}

KESTRO_EXPORT int Kestro_FI_ContadoresTotalizadoresNaoFiscais(char* Contadores) {
  return ConsultaCaches<&Kestro_FI_ContadoresTotalizadoresNaoFiscais>(
      kKestro_FI_ContadoresTotalizadoresNaoFiscais, Contadores, {Fonte::Contadores}, false,
      []() -> std::optional<std::string> {
        std::vector<std::string> contadores;
        // Counters follow the same nine slots as the values in the partial-totalisers query, empty
        // names included.
        for (int i : NaoFiscaisComuns(9, false)) contadores.push_back(ContadorNaoFiscal(::Contadores(), i));
        return Junta(contadores);
      });
}

namespace {

// Names of the non-fiscal totalisers (19 characters), each followed by the separator, the
// last one removed.
std::optional<std::string> NomesNaoFiscais(size_t maximo) {
  std::string texto;
  // Slots with empty names are skipped here. The 19 characters after each entry's first character
  // are taken. When no slot qualifies, the text is empty and the query still returns 1.
  for (int i : NaoFiscaisComuns(maximo, true))
    texto += std::string(TabelasProgramadas().totalizadores[static_cast<size_t>(i - 1)].data() + 1, 19) +
             Separador();
  if (!texto.empty()) texto.pop_back();
  return texto;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_VerificaTotalizadoresNaoFiscais(char* Totalizadores) {
  // There are no refreshers, so only the programmed tables are read, through NaoFiscaisComuns.
  return ConsultaCaches<&Kestro_FI_VerificaTotalizadoresNaoFiscais>(
      kKestro_FI_VerificaTotalizadoresNaoFiscais, Totalizadores, {}, false,
      [] { return NomesNaoFiscais(9); });
}

KESTRO_EXPORT int Kestro_FI_VerificaTotalizadoresNaoFiscaisEx(char* Totalizadores) {
  return ConsultaCaches<&Kestro_FI_VerificaTotalizadoresNaoFiscaisEx>(
      kKestro_FI_VerificaTotalizadoresNaoFiscaisEx, Totalizadores, {}, false,
      [] { return NomesNaoFiscais(16); });
}

KESTRO_EXPORT int Kestro_FI_VerificaRecebimentoNaoFiscal(char* Recebimentos) {
  return ConsultaCaches<&Kestro_FI_VerificaRecebimentoNaoFiscal>(
      kKestro_FI_VerificaRecebimentoNaoFiscal, Recebimentos, {Fonte::Contadores}, false,
      []() -> std::optional<std::string> {
        const std::string_view c = Contadores();
        const TabelasProgramadasECF& t = TabelasProgramadas();
        std::string texto;
        int entradas = 0;
        for (int i : NaoFiscaisComuns(16, false)) {
          const char* entrada = t.totalizadores[static_cast<size_t>(i - 1)].data();
          const std::string nome = Kestro_Util_CampoVazio(entrada, 22) ? std::string(19, ' ')
                                                                       : std::string(entrada + 1, 19);
          // Each entry is a 4-digit counter, "000000", a 14-digit value, a 19-character name and
          // the separator: 44 characters.
          texto += ContadorNaoFiscal(c, i) + "000000" + ValorNaoFiscal(c, i) + nome + Separador();
          ++entradas;
        }
        // Entries are padded to 51 with zero counters and blank names.
        for (; entradas < 51; ++entradas)
          texto += std::string(24, '0') + std::string(19, ' ') + Separador();
        // Cutting at 2199 keeps 50 entries of 44 characters without the last separator, since 50 ×
        // 44 − 1 = 2199.
        return texto.substr(0, 2199);
      });
}

KESTRO_EXPORT int Kestro_FI_VerificaDescricaoFormasPagamento(char* Descricao) {
  return ConsultaCaches<&Kestro_FI_VerificaDescricaoFormasPagamento>(
      kKestro_FI_VerificaDescricaoFormasPagamento, Descricao, {}, false,
      []() -> std::optional<std::string> {
        GaranteTabelas();
        std::string texto;
        // Every slot is listed, free or not, each widened to 16 and followed by the separator, the
        // last included.
        for (const auto& forma : TabelasProgramadas().formasPagamento)
          texto += Largura(std::string(forma.data() + 1), 16) + Separador();
        return texto;
      });
}

KESTRO_EXPORT int Kestro_FI_VerificaFormasPagamentoEx(char* Formas) {
  return ConsultaCaches<&Kestro_FI_VerificaFormasPagamentoEx>(
      kKestro_FI_VerificaFormasPagamentoEx, Formas, {Fonte::Contadores}, false,
      []() -> std::optional<std::string> {
        std::string texto;
        // The entries of EntradasFormas are concatenated as built, each keeping its own separator.
        for (const auto& e : EntradasFormas()) texto += e;
        return texto;
      });
}

// 52 entries of 58 characters: the sixteen slots, 34 empty entries, the received amount and
// the change, each an entry of the "Ex" layout with '0' before its separator.
KESTRO_EXPORT int Kestro_FI_VerificaFormasPagamento(char* Formas) {
  return ConsultaCaches<&Kestro_FI_VerificaFormasPagamento>(
      kKestro_FI_VerificaFormasPagamento, Formas, {Fonte::Contadores}, false,
      []() -> std::optional<std::string> {
        const auto entradas = EntradasFormas();
        // A '0' goes in before the final separator, so a 57-character entry becomes 58.
        const auto com0 = [](const std::string& e) { return e.substr(0, e.size() - 1) + '0' + e.back(); };
        std::string texto;
        for (size_t i = 0; i < 16; ++i) texto += com0(entradas[i]);
        // Each empty entry is 16 spaces, 41 zeros and the separator, also 58 characters.
        for (int i = 0; i < 34; ++i) texto += std::string(16, ' ') + std::string(41, '0') + Separador();
        texto += com0(entradas[16]) + com0(entradas[17]);
        return texto;
      });
}

namespace {

template <auto F>
int ValorNomeado(const LinhaExport& l, const char* nome, char* saida, int (*indice)(const char*)) {
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<F>(l, nome, saida)) return *r;
  // The counters refresh is unforced. A failure ends the query with its code before the name is
  // looked up.
  const int r = AtualizaCache(Fonte::Contadores, false);
  if (r != 1) return q.SaidaConsulta(r);
  GaranteTabelas();
  const int i = indice(nome);
  // A name whose index falls outside 1..kEntradasTabela clears the output and returns 0.
  if (i < 1 || i > kEntradasTabela) {
    q.EscreveTexto(saida, "");
    return q.SaidaConsulta(0);
  }
  // Which block is read is chosen by the export: the 14-digit payment-form total at 34 + 14(i −
  // 1), or the non-fiscal value of slot i.
  q.EscreveTexto(saida, F == &Kestro_FI_ValorFormaPagamento
                            ? std::string(Contadores().substr(kTotaisFormas + 14 * static_cast<size_t>(i - 1), 14))
                            : ValorNaoFiscal(Contadores(), i));
  return q.SaidaConsulta(1);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_ValorFormaPagamento(const char* FormaPagamento, char* Valor) {
  return ValorNomeado<&Kestro_FI_ValorFormaPagamento>(kKestro_FI_ValorFormaPagamento,
                                                      FormaPagamento, Valor,
                                                      &Kestro_Util_IndiceFormaPagamento);
}

KESTRO_EXPORT int Kestro_FI_ValorTotalizadorNaoFiscal(const char* Totalizador, char* Valor) {
  return ValorNomeado<&Kestro_FI_ValorTotalizadorNaoFiscal>(kKestro_FI_ValorTotalizadorNaoFiscal,
                                                            Totalizador, Valor,
                                                            &Kestro_Util_IndiceTotalizadorNaoFiscal);
}

KESTRO_EXPORT int Kestro_FI_FlagsFiscais(int32_t* Flag) {
  const LinhaExport& l = kKestro_FI_FlagsFiscais;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_FlagsFiscais>(l, Flag)) return *r;
  int32_t flags = 0;
  // When the status read fails, the flag stays 0 and the query still returns 1.
  if (Kestro_Comunic_LerStatus()) {
    const StatusECF& st = Status();
    // The 229 text is read after the refresh, whatever the refresh returned.
    Kestro_Comunic_Atualizou_ctESC229(0);
    const std::string_view config = CtESC229().Texto();
    // Each condition adds one bit; 16 and 64 are never set here. For example, N[4] holding 0x04
    // with "MF_Full" set to "1" gives 1 + 128 = 129.
    if (st.N[4] & 0x04) flags += 1;
    if (LeEstado("EmFechamento") == "1") flags += 2;
    if (config[6] == '1') flags += 4;
    if (st.N[6] & 0x02) flags += 8;
    if (LeEstado("PodeCancelar") == "1") flags += 32;
    if (LeEstado("MF_Full") == "1") flags += 128;
  }
  EscreveInteiro32(Flag, flags);
  return q.SaidaConsulta(1);
}

KESTRO_EXPORT int Kestro_FI_DadosUltimaReducao(char* Dados) {
  const LinhaExport& l = kKestro_FI_DadosUltimaReducao;
  const QuadroExport q = Quadro(l);
  if (auto r = EntradaConsulta<&Kestro_FI_DadosUltimaReducao>(l, Dados)) return *r;
  // The registers saved before the last reduction, at the widths they were stored with;
  // the caches they stand for are read from the printer again afterwards.
  const auto salvo = [](const char* nome, size_t largura) {
    return Largura(LeEstado(nome), largura, '0');
  };
  // The registers are the values saved as state, not fresh printer reads.
  const std::string reg237 = LeEstado("ESC237");
  // The marks are cleared before the empty check, so even the 255 outcome makes the caches be read
  // again.
  LimpaMarcaAliquotas();
  LimpaMarcasRegistradores();
  // With no saved 237 register there is nothing to build, and the result is 255.
  if (reg237.empty()) return q.SaidaConsulta(255);
  // Each saved text is brought to its register's width with '0' as the fill character, so the
  // fixed offsets below stay in range.
  const std::string e237 = Largura(reg237, 24, '0'), e240 = salvo("ESC240", 308),
                    e244 = salvo("ESC244", 898), e250 = salvo("ESC250", 24),
                    aliquotas = salvo("Aliquotas", kTamanhoAliquotas);
  GaranteTabelas();
  const TabelasProgramadasECF& t = TabelasProgramadas();
  const char sep = Separador();
  std::string naoFiscais, contadores;
  for (int i : NaoFiscaisComuns(9, false)) {
    naoFiscais += ValorNaoFiscal(e244, i);
    contadores += ContadorNaoFiscal(e244, i);
  }
  char seguinte[8];
  std::snprintf(seguinte, sizeof seguinte, "%06d",
                (Kestro_Util_CampoParaInteiro(e237.c_str(), 6) + 1) % 1000000);
  const std::string itens[] = {
      "00",
      e237.substr(6, 18),
      e240.substr(kCancelamentos, 14),
      e240.substr(kDescontos, 14),
      aliquotas.substr(2, 64),
      e240.substr(kParciais, 224) + e240.substr(kOutrosTotais, 42),
      ValorNaoFiscal(e244, t.indiceSangria),
      ValorNaoFiscal(e244, t.indiceSuprimento),
      naoFiscais,
      contadores,
      seguinte,
      e244.substr(0, 6),
      aliquotas.substr(0, 2),
      e250.substr(0, 6),
      "00000000000000",
  };
  std::string texto;
  // Each of the fifteen items is followed by the separator.
  for (const auto& item : itens) texto += item + sep;
  // A zero-filled copy with 32 spare bytes leaves room for the 14 closing-total characters given
  // to Kestro_Util_ConcatenaCampo, and for a terminator.
  std::vector<char> junto(texto.size() + 32, '\0');
  std::memcpy(junto.data(), texto.data(), texto.size());
  const std::string fechamento = e240.substr(kFechamento, 14);
  Kestro_Util_ConcatenaCampo(junto.data(), fechamento.c_str(), 14);
  texto = junto.data();
  // The final character of the combined text is dropped before it is written.
  texto.pop_back();
  q.EscreveTexto(Dados, texto);
  return q.SaidaConsulta(1);
}
