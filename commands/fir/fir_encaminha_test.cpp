// The FIR exports that hand their call to an FI export, read as one table from their rows:
// with the terminal server each answers through its hook with no printer traffic and its
// outputs cleared as its row says; otherwise each gives, on a fresh driver and printer, the
// bytes, result and outputs of its target called with the same arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <unistd.h>

#include "commands/fi/fi_exports.h"
#include "commands/fir/fir_fixture.h"
#include "link/terminal_server.h"
#include "mfd/reducao_z.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

constexpr size_t kTamanhoSaida = 2048;

// The buffers of one call: every text output filled with 'Z', every integer with 77.
struct Saidas {
  char textos[3][kTamanhoSaida];
  int16_t curtos[3];
  int32_t longos[3];
  Saidas() {
    std::memset(textos, 'Z', sizeof textos);
    for (auto& c : textos) c[kTamanhoSaida - 1] = '\0';
    for (auto& v : curtos) v = 77;
    for (auto& v : longos) v = 77;
  }
  bool operator==(const Saidas& o) const {
    return std::memcmp(textos, o.textos, sizeof textos) == 0 &&
           std::memcmp(curtos, o.curtos, sizeof curtos) == 0 &&
           std::memcmp(longos, o.longos, sizeof longos) == 0;
  }
};

// The arguments of one call, in order: the texts given (then "1"), the integer 1 and the
// buffers of `s`.
class Argumentos {
 public:
  Argumentos(Saidas& s, const std::vector<std::string>& textos) : s_(s), textos_(textos) {}
  template <class T>
  T Proximo() {
    if constexpr (std::is_same_v<T, const char*>) {
      return t_ < textos_.size() ? textos_[t_++].c_str() : "1";
    } else if constexpr (std::is_same_v<T, char*>) {
      return s_.textos[c_++];
    } else if constexpr (std::is_same_v<T, int16_t*>) {
      return &s_.curtos[i16_++];
    } else if constexpr (std::is_same_v<T, int32_t*>) {
      return &s_.longos[i32_++];
    } else {
      return T{1};
    }
  }

 private:
  Saidas& s_;
  const std::vector<std::string>& textos_;
  size_t t_ = 0, c_ = 0, i16_ = 0, i32_ = 0;
};

using Chamada = std::function<int(Saidas&, const std::vector<std::string>&)>;

template <class... A>
Chamada Chamador(int (*f)(A...)) {
  return [f](Saidas& s, const std::vector<std::string>& textos) {
    Argumentos a(s, textos);
    std::tuple<A...> argumentos{a.Proximo<A>()...};  // braced: in order
    return std::apply(f, argumentos);
  };
}

// How many text and integer outputs a signature has.
template <class... A>
std::pair<int, int> Saidas_(int (*)(A...)) {
  return {(0 + ... + std::is_same_v<A, char*>),
          (0 + ... + (std::is_same_v<A, int16_t*> || std::is_same_v<A, int32_t*>))};
}

struct Caso {
  kestro::fir::LinhaEncaminha l;
  Chamada fir, alvo;
  std::pair<int, int> saidas;
};

using namespace kestro;

#define KX_ENCAMINHA(nome, destino, tipos, ...)                                              \
  Caso{ComNome(#nome, fir::LinhaEncaminha{.alvo = #destino, __VA_ARGS__}), Chamador(&nome), \
       Chamador(&destino), Saidas_(&nome)},
const std::vector<Caso>& Tabela() {
  static const std::vector<Caso> tabela = {
#include "commands/fir/fir_encaminha.inc"
  };
  return tabela;
}
#undef KX_ENCAMINHA

// Texts that make a call do its work; any other text argument is "1".
const std::map<std::string, std::vector<std::string>> kTextos = {
    {"Kestro_FIR_AbreCupom", {"7"}},
    {"Kestro_FIR_RelatorioGerencial", {"LINHA DO RELATORIO"}},
    {"Kestro_FIR_ProgramaAliquota", {"1850"}},
    {"Kestro_FIR_NomeiaTotalizadorNaoSujeitoIcms", {"CONTA DE AGUA"}},
    {"Kestro_FIR_LeituraMemoriaFiscalData", {"010124", "311224"}},
    {"Kestro_FIR_LeituraMemoriaFiscalSerialData", {"010124", "311224"}},
    {"Kestro_FIR_LeituraMemoriaFiscalReducao", {"1", "3"}},
    {"Kestro_FIR_LeituraMemoriaFiscalSerialReducao", {"1", "3"}},
    {"Kestro_FIR_AbreComprovanteNaoFiscalVinculado", {"Sangria", "2,00", "77"}},
    {"Kestro_FIR_UsaComprovanteNaoFiscalVinculado", {"LINHA DO COMPROVANTE"}},
    {"Kestro_FIR_ValorFormaPagamento", {"Dinheiro"}},
    {"Kestro_FIR_ValorTotalizadorNaoFiscal", {"SANGRIA"}},
};

class FirEncaminha : public FirFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  // The restaurant printer answers the reduction without the "FINAL" of its report: the
  // reception ends at a silence, kept short here.
  void SetUp() override {
    FirFixture::SetUp();
    kestro::mfd::TemporizacaoReducaoZ().silencio = std::chrono::milliseconds{200};
  }
  void TearDown() override {
    FirFixture::TearDown();
    kestro::mfd::TemporizacaoReducaoZ() = {};
  }
  const Caso& caso() const { return Tabela()[GetParam()]; }
  const std::vector<std::string>& textos() const {
    static const std::vector<std::string> nenhum;
    const auto i = kTextos.find(caso().l.e.nome);
    return i != kTextos.end() ? i->second : nenhum;
  }

  struct Rodada {
    int resultado;
    std::vector<std::string> enviados;
    Saidas s;
  };
  // One call on the restaurant printer, its log empty; `s` as the call left it.
  Rodada Roda(const Chamada& chama, Saidas s) {
    FakePrinter& p = Restaurante();
    Rodada r{chama(s, textos()), {}, s};
    // A command whose answer is not read may still be on its way.
    for (size_t antes = SIZE_MAX; antes != p.NonStatusCommands().size();) {
      antes = p.NonStatusCommands().size();
      std::this_thread::sleep_for(std::chrono::milliseconds{60});
    }
    r.enviados = p.NonStatusCommands();
    return r;
  }
  // A fresh driver, printer, system and working folder, as at a test's start.
  void Reinicia(const char* nome) {
    TearDown();
    const std::filesystem::path d = std::filesystem::current_path() / nome;
    std::filesystem::create_directories(d / "config");
    std::filesystem::create_directories(d / "work");
    setenv("KESTRO_CONFIG_DIR", (d / "config").c_str(), 1);
    ASSERT_EQ(chdir((d / "work").c_str()), 0);
    SetUp();
  }
};

TEST_P(FirEncaminha, TerminalServerAnswersThroughTheHookWithItsOutputsCleared) {
  const Caso& c = caso();
  FakePrinter& p = Restaurante();
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  // A row without a hook leaves the answer to its target.
  Saidas doAlvo;
  const int esperado =
      c.l.e.hook.codigo != nullptr ? kOperacaoIndisponivel : c.alvo(doAlvo, textos());
  Saidas s;
  {
    LogDriverLigado log;
    EXPECT_EQ(c.fir(s, textos()), esperado);
    const std::string texto = LogDriverLigado::Texto();
    const std::string proprio = std::string("Entrada da Funcao ") + c.l.e.nome + "\r\n";
    if (c.l.e.entrada == nullptr) {
      EXPECT_NE(texto.find(proprio), std::string::npos) << texto;
    } else if (*c.l.e.entrada == '\0') {
      EXPECT_EQ(texto.find(proprio), std::string::npos) << texto;
    } else {
      EXPECT_NE(texto.find(c.l.e.entrada + std::string("\r\n")), std::string::npos) << texto;
    }
  }
  EXPECT_EQ(p.Received(), "");
  for (int i = 0; i < c.saidas.first; ++i) {
    const std::string quatro(s.textos[i], 4);
    EXPECT_EQ(quatro, c.l.limpa ? std::string(4, '\0') : "ZZZZ") << "output " << i;
  }
  for (int i = 0; i < c.saidas.second; ++i) {
    const int valor = s.curtos[i] != 77 ? s.curtos[i] : s.longos[i];
    EXPECT_EQ(valor, c.l.inteiros ? 0 : 77) << "output " << i;
  }
}

TEST_P(FirEncaminha, GivesItsTargetsBytesResultAndOutputs) {
  const Caso& c = caso();
  const Rodada fir = Roda(c.fir, Saidas{});
  // The target on a fresh driver, with the outputs the FIR export clears cleared.
  Reinicia("alvo");
  Saidas limpas;
  if (c.l.limpa)
    for (int i = 0; i < c.saidas.first; ++i) std::memset(limpas.textos[i], 0, 4);
  const Rodada alvo = Roda(c.alvo, limpas);
  EXPECT_EQ(fir.resultado, alvo.resultado);
  EXPECT_EQ(fir.enviados, alvo.enviados);
  EXPECT_TRUE(fir.s == alvo.s);
  // The call did its work: the printer was spoken to.
  EXPECT_FALSE(fir.enviados.empty() && fir.resultado <= 0) << "result " << fir.resultado;
}

std::string NomeDoCaso(const ::testing::TestParamInfo<size_t>& info) {
  return std::string(Tabela()[info.param].l.e.nome).substr(sizeof "Kestro_FIR_" - 1);
}

INSTANTIATE_TEST_SUITE_P(Linhas, FirEncaminha,
                         ::testing::Range<size_t>(0, Tabela().size()), NomeDoCaso);

class FirEncaminhaTabela : public FirFixture {};

TEST_F(FirEncaminhaTabela, RowsAndTheirRules) {
  EXPECT_EQ(Tabela().size(), 74u);
  int limpas = 0, inteiras = 0;
  for (const Caso& c : Tabela()) {
    limpas += c.l.limpa;
    inteiras += c.l.inteiros;
  }
  EXPECT_EQ(inteiras, 3);
  EXPECT_GT(limpas, 40);
  // Its totaliser's name is required before the hook.
  FakePrinter& p = Restaurante();
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  char saida[32] = {};
  EXPECT_EQ(Kestro_FIR_ValorTotalizadorNaoFiscal(nullptr, saida), -2);
  // The hook's texts as integers: none given, 0.
  int32_t a = 5, b = 5, d = 5;
  EXPECT_EQ(Kestro_FIR_RetornoImpressora(&a, &b, &d), kOperacaoIndisponivel);
  EXPECT_EQ(a + b + d, 0);
  EXPECT_EQ(p.Received(), "");
}

}  // namespace
}  // namespace testkit
