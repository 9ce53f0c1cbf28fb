// The table of numeric and enumerated arguments walked whole: every row of every export,
// called through the export's own signature with one shared table of bad texts in that
// argument (the others good), is refused with -2 (or the row's own refusal), nothing reaches
// the fake printer's line or the KORA printer's port, no state value of the coupon changes,
// and nothing is stored: no file, no setting, no position of the configuration template.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "commands/argumentos.h"
#include "commands/configuracao.h"
#include "commands/estado_cupom_fixture.h"
#include "commands/fi/fi_exports.h"
#include "commands/fi/fi_fixture.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fir/fir_exports.h"
#include "commands/kora/kora.h"
#include "commands/kora/kora_port.h"
#include "commands/pt8800/pt8800.h"
#include "commands/tef/tef_exports.h"
#include "commands/zemi_setup.h"
#include "link/config.h"
#include "link/registry_exports.h"
#include "testing/fake_parallel_port.h"
#include "testing/files.h"
#include "testing/invocador.h"

namespace testkit {
namespace {

using kestro::Argumento;
using kestro::Leitor;

struct Export {
  const char* nome;
  std::function<int(const std::vector<const char*>&)> chama;
  std::vector<bool> inteiros;  // the arguments that are integers
};

template <class... A>
Export Exporta(const char* nome, int (*f)(A...)) {
  return {nome, InvocadorTextos(f), {(std::is_integral_v<A> || std::is_same_v<A, int32_t*>)...}};
}

#define KA(nome, ...) Exporta(#nome, &nome),
#define KA_PROPRIA(nome, ...) Exporta(#nome, &nome),
#define KA_COMO(nome, outro) Exporta(#nome, &nome),
const std::vector<Export>& Exportacoes() {
  static const std::vector<Export> lista = {
#include "commands/argumentos.inc"
  };
  return lista;
}
#undef KA
#undef KA_PROPRIA
#undef KA_COMO

// A text each reader takes, for the arguments around the one under test.
std::string Bom(const Argumento& a) {
  switch (a.leitor) {
    case Leitor::Valor:
    case Leitor::Quantidade:
      return a.decimais == 0 ? "1" : "1,00";
    case Leitor::Numero:
      return std::to_string(std::max<int32_t>(a.minimo, 1));
    case Leitor::Data:
      return a.inteiros == 8 ? "01022024" : "010224";
    case Leitor::Letra:
      return std::string(1, a.letras[0]);
    case Leitor::Aliquota:
      return "FF";
    case Leitor::Lista:
      return std::string(a.letras).substr(0, std::string(a.letras).find('|'));
    case Leitor::Digitos:
      return std::string(a.inteiros, '1');
  }
  return "1";
}

// The text that makes a row hold: its selector's first character or word.
std::string Selecao(const Argumento& a) {
  if (!a.sePalavras) return std::string(1, a.seLetras[0]);
  return std::string(a.seLetras).substr(0, std::string(a.seLetras).find('|'));
}

// Good texts in every argument of an export: the first value of each row that holds.
std::vector<std::string> TextosBons(const kestro::ArgumentosExport& linhas, size_t argumentos) {
  std::vector<std::string> bons(argumentos, "1");
  for (size_t i = 0; i < linhas.n; ++i) {
    const Argumento& a = linhas.argumentos[i];
    if (kestro::Seleciona(a, bons[a.se < 0 ? 0 : a.se].c_str())) bons[a.indice] = Bom(a);
  }
  return bons;
}

// Every file of the system folder (the settings) and of the working folder, with its bytes.
std::map<std::string, std::string> Arquivos() {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> arquivos;
  for (const fs::path& pasta : {fs::path(std::getenv("KESTRO_CONFIG_DIR")), fs::current_path()})
    for (const auto& e : fs::recursive_directory_iterator(pasta))
      if (e.is_regular_file()) arquivos[e.path().string()] = ReadFile(e.path().string());
  return arquivos;
}

// The bad texts, each with what would make it a value after all.
struct Ruim {
  const char* texto;
  bool (*aceito)(const Argumento&);
};
bool Nunca(const Argumento&) { return false; }
bool Vazio(const Argumento& a) { return (a.marcas & kestro::kAceitaVazio) != 0; }
bool Negativo(const Argumento& a) {
  return (a.leitor == Leitor::Valor && (a.marcas & kestro::kAceitaMenos) != 0) ||
         (a.leitor == Leitor::Numero && a.minimo < 0);
}
bool TresDecimais(const Argumento& a) {
  return (a.leitor == Leitor::Valor || a.leitor == Leitor::Quantidade) && a.decimais >= 3;
}
const std::string kMuitosDigitos(5000, '9');
const Ruim kRuins[] = {
    {"", Vazio},
    {nullptr, Vazio},
    {"   ", Nunca},
    {"-1", Negativo},
    {"+1", Nunca},
    {"1,2,3", Nunca},
    {"1e3", Nunca},
    {"5.001", Nunca},  // 5 001 to some, 5,001 to others
    {"0,001", TresDecimais},
    {"99999999999999999999", Nunca},
    {kMuitosDigitos.c_str(), Nunca},
    {" 12", Nunca},
    {"12 ", Nunca},
    {"1\x01", Nunca},
    {"1\r\n2", Nunca},
    {"\xC3\xA9", Nunca},  // non-ASCII
    {"1X", Nunca},
    {"SIM", Nunca},
    {"0x10", Nunca},
    {"1\xFF", Nunca},  // a command's end byte
    {"1\x1B", Nunca},  // another command's start
};
constexpr int kInteirosRuins[] = {0, 1, 4, 23, -2};

class ArgumentosTabela : public FiFixture {
 protected:
  void TearDown() override {
    Kestro_KORA_FechaPorta();
    kestro::kora::DefineAberturaParalela({});
    kestro::ConfigKora() = {};
    FiFixture::TearDown();
  }
};

TEST_F(ArgumentosTabela, EveryRowRefusesTheBadTextsWithNothingSentOrBooked) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_VendeItem("1", "DESCRICAO LONGA DO ITEM", "FF", "I", "5", 2, "4,00", "$", "0"), 1);
  kestro::GravaEstado("ValorPagamentoVinculado", "000000000500");
  // A KORA printer on the registers of LPT1 that would take whatever came.
  FakeParallelPort lpt;
  kestro::kora::DefineAberturaParalela([&lpt](int) { return lpt.Open(); });
  ASSERT_EQ(Kestro_Registry_KORA_Porta("LPT1"), 1);
  ASSERT_EQ(Kestro_Registry_KORA_ModoEscrita("1"), 1);
  // A position set in the template, which a refused setter neither sends nor changes.
  int32_t dois = 2;
  ASSERT_EQ(Kestro_FI_Cfg(&dois, "1"), 1);
  const std::string mascara = kestro::MascaraConfiguracao();
  const auto estado = EstadoCupom();
  const auto arquivos = Arquivos();
  p.ClearLog();

  size_t nTabela = 0;
  const kestro::ArgumentosExport* tabela = kestro::TabelaArgumentos(nTabela);
  ASSERT_EQ(nTabela, Exportacoes().size());
  std::set<std::string> nomes;
  int chamadas = 0;
  for (size_t e = 0; e < nTabela; ++e) {
    const kestro::ArgumentosExport& linhas = tabela[e];
    const Export& x = Exportacoes()[e];
    ASSERT_STREQ(linhas.nome, x.nome);
    EXPECT_TRUE(nomes.insert(x.nome).second) << x.nome;
    const std::vector<std::string> bons = TextosBons(linhas, x.inteiros.size());
    for (size_t i = 0; i < linhas.n; ++i) {
      const Argumento& a = linhas.argumentos[i];
      SCOPED_TRACE(std::string(x.nome) + " " + a.nome);
      std::vector<std::string> base = bons;
      if (a.se >= 0) base[a.se] = Selecao(a);
      // The row's own argument good: the readers take every text of the call.
      std::vector<const char*> textos;
      base[a.indice] = Bom(a);
      for (const auto& b : base) textos.push_back(b.c_str());
      EXPECT_EQ(kestro::ConfereTextos(linhas, textos.data(), textos.size()), std::nullopt);
      // Then each bad text in it.
      const auto recusado = [&](const char* ruim) {
        SCOPED_TRACE(ruim != nullptr ? "\"" + std::string(ruim).substr(0, 24) + "\"" : "NULL");
        textos[a.indice] = ruim;
        const int r = x.chama(textos);
        ++chamadas;
        // The row's refusal, or -2 from a test of the export's own that comes first (an
        // absent required text, a text longer than the export counts as valid).
        EXPECT_TRUE(r == a.recusa || r == -2) << r;
        EXPECT_EQ(p.Received(), "");
        EXPECT_EQ(lpt.DataWrites(), "");
      };
      if (x.inteiros[a.indice]) {
        for (int n : kInteirosRuins) {
          const std::string texto = std::to_string(n);
          if (!kestro::Aceita(a, texto.c_str())) recusado(texto.c_str());
        }
        continue;
      }
      for (const Ruim& ruim : kRuins) {
        if (ruim.aceito(a)) continue;
        EXPECT_FALSE(kestro::Aceita(a, ruim.texto));
        recusado(ruim.texto);
      }
    }
  }
  EXPECT_EQ(EstadoCupom(), estado);
  EXPECT_EQ(kestro::MascaraConfiguracao(), mascara);
  EXPECT_EQ(Arquivos(), arquivos);
  EXPECT_GT(nomes.size(), 110u);
  EXPECT_GT(chamadas, 3000);
}

// A day must be one of the calendar: every date row, called through its export, refuses
// the days no month has (31/02, 29/02 of a year that is not a leap year, 31/04, day 00,
// month 13) with -2 and sends nothing; the leap day of a leap year is a day.
TEST_F(ArgumentosTabela, DatesAreDaysOfTheCalendar) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  p.ClearLog();
  size_t nTabela = 0;
  const kestro::ArgumentosExport* tabela = kestro::TabelaArgumentos(nTabela);
  int linhasData = 0;
  for (size_t e = 0; e < nTabela; ++e) {
    const kestro::ArgumentosExport& linhas = tabela[e];
    const Export& x = Exportacoes()[e];
    const std::vector<std::string> bons = TextosBons(linhas, x.inteiros.size());
    for (size_t i = 0; i < linhas.n; ++i) {
      const Argumento& a = linhas.argumentos[i];
      if (a.leitor != Leitor::Data) continue;
      ++linhasData;
      SCOPED_TRACE(std::string(x.nome) + " " + a.nome);
      const bool quatro = a.inteiros == 8;
      EXPECT_TRUE(kestro::Aceita(a, quatro ? "29022024" : "290224"));
      EXPECT_TRUE(kestro::Aceita(a, quatro ? "29/02/2000" : "29/02/00"));
      const std::vector<std::string> ruins =
          quatro ? std::vector<std::string>{"31022024", "29022023", "31042024", "00012024",
                                            "01132024", "32012024", "29/02/2100", "30/02/2024"}
                 : std::vector<std::string>{"310224", "290223", "310424", "000124", "011324",
                                            "320124", "29/02/23", "30-02-24", "31.04.2024",
                                            "29022100"};
      for (const std::string& ruim : ruins) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(kestro::Aceita(a, ruim.c_str()));
        std::vector<std::string> base = bons;
        if (a.se >= 0) base[a.se] = Selecao(a);
        base[a.indice] = ruim;
        std::vector<const char*> textos;
        for (const auto& b : base) textos.push_back(b.c_str());
        EXPECT_EQ(x.chama(textos), a.recusa);
        EXPECT_EQ(p.Received(), "");
      }
    }
  }
  EXPECT_GT(linhasData, 10);
}

// An explicit zero keeps its meaning where an export gives it one, and is no value where it
// has none: a quantity, an item, a counter.
TEST_F(ArgumentosTabela, ZeroIsAValueOnlyWhereItMeansSomething) {
  const auto aceita = [](const char* exportacao, const char* argumento, const char* texto) {
    const kestro::ArgumentosExport* a = kestro::ArgumentosDe(exportacao);
    for (size_t i = 0; a != nullptr && i < a->n; ++i)
      if (std::strcmp(a->argumentos[i].nome, argumento) == 0 && a->argumentos[i].se < 0)
        return kestro::Aceita(a->argumentos[i], texto);
    ADD_FAILURE() << exportacao << " " << argumento;
    return false;
  };
  for (const char* zero : {"0", "0,00", "000"}) {
    SCOPED_TRACE(zero);
    EXPECT_TRUE(aceita("Kestro_FI_EfetuaFormaPagamento", "cValorFormaPagamento", zero));
    EXPECT_TRUE(aceita("Kestro_FI_AbreComprovanteNaoFiscalVinculado", "NumeroCupom", "0"));
    EXPECT_FALSE(aceita("Kestro_FI_Sangria", "Valor", zero));
    EXPECT_FALSE(aceita("Kestro_FI_EstornoFormasPagamento", "Valor", zero));
    EXPECT_FALSE(aceita("Kestro_FI_CancelaItemGenerico", "NumeroItem", zero));
    EXPECT_FALSE(aceita("Kestro_FI_LeituraMemoriaFiscalReducao", "ReducaoInicial", zero));
    EXPECT_FALSE(aceita("Kestro_FIR_RegistrarVenda", "Quantidade", zero));
    EXPECT_FALSE(aceita("Kestro_FI4400_CancelamentoCNFV", "COO", zero));
  }
}

}  // namespace
}  // namespace testkit
