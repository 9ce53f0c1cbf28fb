// The configuration template and the one-position commands through the fake printer: the
// positions a value goes to (zero-filled to the field, never cut), what is sent and how
// often, the QM4400's 20 positions, the read-back, and the field formatters of the families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "commands/argumentos.h"
#include "commands/campos.h"
#include "commands/configuracao.h"
#include "commands/fi/fi_fixture.h"

namespace testkit {
namespace {

class FiConfiguracao : public FiFixture {};

// The FI configuration template as it stands, one character per position, 'X' where nothing was
// set.
std::string Mascara() { return kestro::MascaraConfiguracao(); }

// A template of `largura` 'X' characters (40, or 20 for the QM4400) with `valor` written from the
// 1-based `posicao`: Com(16, "05") holds '0' at 16 and '5' at 17.
std::string Com(int posicao, const std::string& valor, size_t largura = 40) {
  std::string m(largura, 'X');
  m.replace(static_cast<size_t>(posicao - 1), valor.size(), valor);
  return m;
}

// Each case gives the position and value passed, the result, the template afterwards and where the
// position pointer is left.
TEST_F(FiConfiguracao, TemplatePositionsAndWidths) {
  const struct {
    int32_t posicao;
    const char* valor;
    int result;
    std::string mascara;
    int32_t depois;
  } cases[] = {
      {16, "5", 1, Com(16, "05"), 17},          // width 2: zero-filled
      {16, "05", 1, Com(16, "05"), 17},
      {8, "1", 0, std::string(40, 'X'), 8},
      {14, "2", 0, std::string(40, 'X'), 14},   // only its own command sets it
      {0, "1", 0, std::string(40, 'X'), 0},
      {-3, "1", 0, std::string(40, 'X'), -3},
      {24, "1a3", -2, std::string(40, 'X'), 24},
      {24, "1234", -2, std::string(40, 'X'), 24},  // not cut to "234"
      {16, "-5", -2, std::string(40, 'X'), 16},
      {16, " 5", -2, std::string(40, 'X'), 16},
      {16, "", -2, std::string(40, 'X'), 16},
      {16, nullptr, -2, std::string(40, 'X'), 16},
      {1, "10", -2, std::string(40, 'X'), 1},
      {24, "123", 1, Com(24, "123"), 26},
      {27, "150", 1, Com(27, "0150"), 30},
      {31, "1", 1, Com(31, "1"), 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.posicao) + " " + (c.valor != nullptr ? c.valor : "NULL"));
    // Every case expects only its own value in the template, so the template is emptied to all 'X'
    // first.
    Kestro_Cmd_Config_LimpaFIR();
    int32_t posicao = c.posicao;
    EXPECT_EQ(Kestro_FI_Cfg(&posicao, c.valor), c.result);
    EXPECT_EQ(Mascara(), c.mascara);
    // After a write the pointer stands on the field's last position (24 with three digits leaves
    // 26, 27 with four leaves 30); a refused or unknown position leaves it as given.
    EXPECT_EQ(posicao, c.depois);
  }
}

TEST_F(FiConfiguracao, TheTemplateGoesOutWholeAndStartsAgain) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  int32_t dois = 2, quatro = 4;
  // Positions 2 and 4 are set one after the other and travel together in a single 0xE4 command.
  ASSERT_EQ(Kestro_FI_Cfg(&dois, "1"), 1);
  ASSERT_EQ(Kestro_FI_Cfg(&quatro, "0"), 1);
  ASSERT_EQ(Kestro_FI_CfgEnviar(), 1);
  // The second send carries only 'X', which shows the template was emptied after the first.
  ASSERT_EQ(Kestro_FI_CfgEnviar(), 1);
  EXPECT_EQ(Sent(p, 0xE4), (std::vector<std::string>{Esc(0xE4, "X1X0" + std::string(36, 'X')),
                                                      Esc(0xE4, std::string(40, 'X'))}));
  // An 'X' leaves a position as it was: after the all-'X' send the register still holds the '1'
  // and '0' written at positions 2 and 4.
  EXPECT_EQ(fiscal().registers().config.substr(0, 4), "0100");
  EXPECT_EQ(Kestro_FI_CfgComando("anything"), 0);
}

TEST_F(FiConfiguracao, SettersAndHowOftenTheySend) {
  const struct {
    // Each case gives a setter, its value, its result and every template it sent, in order; an
    // empty list means nothing reached the printer.
    int (*setter)(const char*);
    const char* valor;
    int result;
    std::vector<std::string> enviados;
  } cases[] = {
      {Kestro_FI_CfgLimiarNearEnd, "0150", 1, {Com(27, "0150"), std::string(40, 'X')}},
      {Kestro_FI_CfgLegProdutos, "1", 1, {Com(12, "1"), std::string(40, 'X')}},
      {Kestro_FI_CfgRedZAutomatico, "1", 1, {Com(2, "1")}},
      {Kestro_FI_CfgRedZAutomatico, "2", 0, {}},
      {Kestro_FI_CfgRedZAutomatico, "1x", 0, {}},  // not its first character
      {Kestro_FI_CfgEspacamentoCupons, "5", 1, {Com(18, "05"), std::string(40, 'X')}},
      {Kestro_FI_CfgEspacamentoCupons, "123", -2, {}},
      {Kestro_FI_CfgEspacamentoCupons, "5a", -2, {}},  // never an all-'X' template instead
      {Kestro_FI_CfgHoraMinReducaoZ, "23", 1, {Com(22, "23"), std::string(40, 'X')}},
      {Kestro_FI_CfgLimiarNearEnd, "150", 1, {Com(27, "0150"), std::string(40, 'X')}},
      {Kestro_FI_CfgLimiarNearEnd, "01500", -2, {}},
      {Kestro_FI_CfgCupomAdicional, "0", 1, {Com(11, "0")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.valor);
    FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
    // Some setters send their value and then an all-'X' template, others send one template only; a
    // refused value sends neither.
    EXPECT_EQ(c.setter(c.valor), c.result);
    std::vector<std::string> esperados;
    for (const auto& m : c.enviados) esperados.push_back(Esc(0xE4, m));
    EXPECT_EQ(Sent(p, 0xE4), esperados);
    // A fresh fake printer and state for each case, so no template or send carries into the next.
    TearDown();
    SetUp();
  }
  // A value set through the template goes out with the next setter; the automatic closing
  // starts the template afresh.
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  int32_t sete = 7;
  // Position 7 waits in the template and goes out with the sensor setter's own position 9.
  ASSERT_EQ(Kestro_FI_Cfg(&sete, "1"), 1);
  ASSERT_EQ(Kestro_FI_CfgSensorAut("0"), 1);
  ASSERT_EQ(Kestro_FI_Cfg(&sete, "1"), 1);
  ASSERT_EQ(Kestro_FI_CfgFechaAutomaticoCupom("1"), 1);
  // replace(8, 1, "0") writes the index-8 character, which is position 9; the second command holds
  // only position 1, and the 7 set before it is gone.
  EXPECT_EQ(Sent(p, 0xE4), (std::vector<std::string>{Esc(0xE4, Com(7, "1").replace(8, 1, "0")),
                                                      Esc(0xE4, Com(1, "1"))}));
}

TEST_F(FiConfiguracao, QM4400TakesTwentyPositions) {
  FakePrinter& p = Ecf(FakeModel::QM4400, "QM4400");
  // On the QM4400 the lines between coupons and the coupon spacing both go to position 10, and the
  // reduction hour goes to 12.
  EXPECT_EQ(Kestro_FI_CfgRedZAutomatico("1"), 1);
  EXPECT_EQ(Kestro_FI_LinhasEntreCupons(12), 1);
  EXPECT_EQ(Kestro_FI_CfgHoraMinReducaoZ("23"), 1);
  EXPECT_EQ(Kestro_FI_CfgEspacamentoCupons("5"), 1);
  EXPECT_EQ(Sent(p, 0xE4), (std::vector<std::string>{Esc(0xE4, Com(2, "1", 20)),
                                                      Esc(0xE4, Com(10, "12", 20)),
                                                      Esc(0xE4, Com(12, "23", 20)),
                                                      Esc(0xE4, Com(10, "05", 20))}));
  // Values their positions do not hold are refused, not cut to their first characters.
  p.ClearLog();
  // A value outside the automatic reduction's choices answers 0, while out-of-range numbers answer
  // -2.
  EXPECT_EQ(Kestro_FI_CfgRedZAutomatico("2"), 0);
  EXPECT_EQ(Kestro_FI_LinhasEntreCupons(123), -2);
  EXPECT_EQ(Kestro_FI_CfgHoraMinReducaoZ("2359"), -2);
  EXPECT_EQ(p.Received(), "");
  // Not available there: nothing sent.
  EXPECT_EQ(Kestro_FI_CfgLimiarNearEnd("0150"), -11);
  EXPECT_EQ(Kestro_FI_ProgramaArredondamento(), -11);
  EXPECT_EQ(p.Received(), "");
  // An answer other than ':' 0xE4 "00": 0, ST2 incremented.
  FiscalRegisters r = fiscal().registers();
  r.raw[Esc(0xE4)] = ":\xE4" "01" "00\r";
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_CfgLeituraXAuto("1"), 0);
}

TEST_F(FiConfiguracao, OnePositionCommandsReadTheirPositionBack) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  const struct {
    std::function<int()> comando;
    std::string enviado;
  } cases[] = {
      {[] { return Kestro_FI_ProgramaArredondamento(); }, Com(5, "1")},
      {[] { return Kestro_FI_ProgramaTruncamento(); }, Com(5, "0")},
      {[] { return Kestro_FI_LinhasEntreCupons(23); }, Com(18, "23")},
      {[] { return Kestro_FI_EspacoEntreLinhas(7); }, Com(16, "07")},
      {[] { return Kestro_FI_ForcaImpactoAgulhas(1); }, Com(14, "0")},
      {[] { return Kestro_FI_ForcaImpactoAgulhas(3); }, Com(14, "2")},
      {[] { return Kestro_FI_ProgramaHorarioVerao(); }, Com(6, "1")},
      {[] { return Kestro_FI_ProgramaHorarioVerao(); }, Com(6, "0")},
  };
  // The cases share one printer, so the two daylight-saving calls see each other: the first finds
  // '0' at position 6 and sends '1', and the second turns it back to '0'.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enviado);
    p.ClearLog();
    EXPECT_EQ(c.comando(), 1);
    EXPECT_EQ(Sent(p, 0xE4), std::vector<std::string>{Esc(0xE4, c.enviado)});
  }
  // A number its two positions do not hold is refused, not cut to its last two digits.
  p.ClearLog();
  // 100 is the first number past two digits; -1 is below the range.
  for (int fora : {123, 100, -1}) {
    EXPECT_EQ(Kestro_FI_LinhasEntreCupons(fora), -2) << fora;
    EXPECT_EQ(Kestro_FI_EspacoEntreLinhas(fora), -2) << fora;
  }
  EXPECT_EQ(p.Received(), "");
  // The printer did not take it: the read-back increments ST2, -27 under StatusFuncao "1".
  FiscalRegisters r = fiscal().registers();
  // A bare ':' answer is not the acknowledgement that the read-back expects.
  r.raw[Esc(0xE4)] = ":\r";
  fiscal().SetRegisters(r);
  // The StatusFuncao registry value changes what the same failure returns: -27 with "1", and 1
  // with "0".
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  EXPECT_EQ(Kestro_FI_ProgramaArredondamento(), -27);
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  EXPECT_EQ(Kestro_FI_ProgramaArredondamento(), 1);
}

// The table of arguments and the template agree on every position and its width: a
// position is taken exactly when the template has it, with as many digits as it holds.
TEST(ConfiguracaoPosicoes, TheTableOfArgumentsAndTheTemplateAgree) {
  const std::pair<const char*, int (*)(int32_t)> familias[] = {
      {"Kestro_FI_Cfg", kestro::LarguraConfiguracao},
      {"Kestro_FIR_Cfg", kestro::LarguraConfiguracaoFIR}};
  for (const auto& [nome, largura] : familias) {
    const kestro::ArgumentosExport* a = kestro::ArgumentosDe(nome);
    ASSERT_NE(a, nullptr) << nome;
    // Positions -2 to 45 cover those below, inside and past both templates.
    for (int32_t p = -2; p <= 45; ++p) {
      SCOPED_TRACE(std::string(nome) + " " + std::to_string(p));
      // A width of 0 marks a position that the template lacks.
      const int w = largura(p);
      const std::string posicao = std::to_string(p);
      // `cheio` is all nines at the field's width (one nine where the width is 0) and `longo` is
      // one digit longer: for width 4 these are "9999" and "99999".
      const std::string cheio(static_cast<size_t>(std::max(w, 1)), '9'), longo(cheio + "9");
      const char* textos[2] = {posicao.c_str(), cheio.c_str()};
      // A full-width value passes (nullopt) where the position exists; otherwise the check answers
      // 0 rather than -2.
      EXPECT_EQ(kestro::ConfereTextos(*a, textos, 2), w > 0 ? std::nullopt : std::optional(0));
      textos[1] = longo.c_str();
      if (w > 0) {
        // One digit more than the field holds is refused with -2, never cut.
        EXPECT_EQ(kestro::ConfereTextos(*a, textos, 2), -2);
      }
    }
  }
}

TEST(CamposFormatados, TextNumberAndPercentage) {
  char campo[8];
  const struct {
    const char* texto;
    bool valido;
    const char* campo;
  } percentuais[] = {
      {"12,5", true, "1250"}, {"7", true, "0700"},   {"123,45", true, "2345"},
      {"1.2,3", false, ".230"}, {"10%", false, "0%"}, {"", false, nullptr},
  };
  for (const auto& c : percentuais) {
    // Filled with '#' so that any bytes the call did not write show.
    std::memset(campo, '#', sizeof campo);
    // The field is two integer and two decimal digits: "12,5" gives "1250", "7" gives "0700", and
    // "123,45" keeps its last two integer digits, giving "2345".
    EXPECT_EQ(Kestro_Util_CampoPercentual(campo, c.texto), c.valido) << c.texto;
    // An invalid text's field is not checked, whatever it holds.
    if (c.campo != nullptr && c.valido) {
      EXPECT_EQ(std::string(campo, 4), c.campo) << c.texto;
    }
  }
  std::memset(campo, '#', sizeof campo);
  EXPECT_TRUE(Kestro_Util_CampoNumerico(campo, "12", 5));
  // Zero-filled on the left to five digits; the sixth byte stays '#', so no terminator is written.
  EXPECT_EQ(std::string(campo, 6), "00012#");
  EXPECT_TRUE(Kestro_Util_CampoNumerico(campo, "1234567", 5));  // the rightmost remain
  EXPECT_EQ(std::string(campo, 5), "34567");
  EXPECT_FALSE(Kestro_Util_CampoNumerico(campo, "1x", 5));
  std::memset(campo, '#', sizeof campo);
  EXPECT_TRUE(Kestro_Util_CampoTexto(campo, "ab", 4));
  // Padded on the right with spaces, again with no terminator written.
  EXPECT_EQ(std::string(campo, 5), "ab  #");
  // A control character or an empty text is refused.
  EXPECT_FALSE(Kestro_Util_CampoTexto(campo, "a\tb", 4));
  EXPECT_FALSE(Kestro_Util_CampoTexto(campo, "", 4));
}

}  // namespace
}  // namespace testkit
