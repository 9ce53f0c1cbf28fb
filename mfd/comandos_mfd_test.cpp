// The detail-tape family's printer commands end to end through a fake printer: the exact
// bytes on the line with their check byte, the results of refusal, silence and bad
// arguments, and the model text the identification leaves for the printer-data exports.
#include "mfd/comandos_mfd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/fi_queries.h"
#include "commands/zemi_setup.h"
#include "mfd/dados_impressora.h"
#include "mfd/estado_decodificador.h"
#include "mfd/modelo_impressora.h"
#include "testing/link_fixture.h"

using namespace testkit;

namespace {

class ComandosMfdTest : public LinkFixture {};

// Output 19 of Kestro_MFD_DadosdoEcf and output 4 of the extended export (bare, 12 bytes).
struct ModeloLido {
  std::string dados;
  std::string extendido;
};
ModeloLido LeModelo() {
  std::vector<std::vector<char>> b(30, std::vector<char>(900, '#'));
  auto p = [&](int i) { return b[static_cast<size_t>(i)].data(); };
  Kestro_MFD_DadosdoEcf(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7), p(8), p(9), p(10), p(11),
                        p(12), p(13), p(14), p(15), p(16), p(17), p(18), p(19), p(20), p(21),
                        p(22), p(23), p(24), p(25), p(26), p(27), p(28), p(29));
  std::vector<std::vector<char>> e(11, std::vector<char>(40, '#'));
  auto q = [&](int i) { return e[static_cast<size_t>(i)].data(); };
  Kestro_MFD_DadosdoEcfExtendido(q(0), q(1), q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9), q(10));
  return {std::string(p(18)), std::string(q(3), 12)};
}

TEST_F(ComandosMfdTest, RawCommandsCarryTheirCheckByteAlsoWhenItIsZero) {
  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  EXPECT_EQ(Kestro_MFD_EnviarCmdComXor("\x1C\x52\xC8" "081"), 1);
  EXPECT_EQ(Kestro_MFD_EnviarCmd("\x1C\x52\x4E"), 1);  // bytes whose XOR is 0
  const std::string longest(199, 'A');                 // 199 x 'A' XOR to 'A'
  EXPECT_EQ(Kestro_MFD_EnviarCmd(longest.c_str()), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{"\x1C\x52\xC8" "081\xBF", std::string("\x1C\x52\x4E\x00", 4),
                                      longest + "A"}));
  EXPECT_EQ(p.StatusRequests(), 3);  // each behind its status request
}

TEST_F(ComandosMfdTest, BadCommandsAreRefusedBeforeTheLine) {
  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  const std::string tooLong(200, 'A');
  const std::string huge(2999, 'A');
  EXPECT_EQ(Kestro_MFD_EnviarCmd(tooLong.c_str()), -2);
  EXPECT_EQ(Kestro_MFD_EnviarCmd(huge.c_str()), -2);
  EXPECT_EQ(Kestro_MFD_EnviarCmdComXor(tooLong.c_str()), -2);
  EXPECT_EQ(Kestro_MFD_EnviarCmd(""), -2);
  EXPECT_EQ(Kestro_MFD_EnviarCmd(nullptr), -2);
  EXPECT_EQ(Kestro_MFD_EnviarCmdComXor(nullptr), -2);
  EXPECT_EQ(p.Received(), "");
}

TEST_F(ComandosMfdTest, SendResultsAreTheTransports) {
  EXPECT_EQ(Kestro_MFD_EnviarCmd("\x1C\x52"), 0);  // no printer on any port

  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  p.SetCommandsSilent(true);
  EXPECT_EQ(Kestro_MFD_EnviarCmd("\x1C\x52"), 0);
  char erro[4] = {};
  Kestro_FI_RetornaErroExtendido(erro);
  EXPECT_STREQ(erro, "999");
  EXPECT_EQ(kestro::ResultadoUltimoComando(), 0);
  TearDown();

  // An older model out of paper: refused after the status request, nothing sent.
  FakePrinter& q = Connected(FakeModel::QM190, "QM190");
  q.SetState({.paperOut = true});
  EXPECT_EQ(Kestro_MFD_EnviarCmdComXor("\x1B\xC3"), 0);
  EXPECT_TRUE(q.NonStatusCommands().empty());
  Kestro_FI_RetornaErroExtendido(erro);
  EXPECT_STREQ(erro, "50");

  // Port known but closed while the application owns it.
  Kestro_Comunic_FecharSerial();
  EXPECT_EQ(Kestro_MFD_EnviarCmd("\x1C\x52"), -1);
}

TEST_F(ComandosMfdTest, DetailTapePrintCommand) {
  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  auto& leitura = kestro::EstadoMFD().BufferLeitura;
  leitura.fill('L');
  struct Case {
    int tipo;
    const char* de;
    const char* ate;
    std::string sent;  // empty: refused with -2, nothing sent
  } cases[] = {
      {2, "123", "4567", "\x1CM\xD2" "2000123004567\xB1"},
      {7, "123", "4567", "\x1CM\xD2" "2000123004567\xB1"},
      {1, "05/01/2008", "10/01/2008", "\x1CM\xD2" "1050108100108\xB6"},
      {2, "1234567", "1", ""},
      {2, "", "1", ""},
      {1, "05/01/08", "10/01/2008", ""},
      {1, nullptr, "10/01/2008", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    p.ClearLog();
    EXPECT_EQ(Kestro_MFD_ImprimirFD(c.tipo, c.de, c.ate), c.sent.empty() ? -2 : 1);
    if (c.sent.empty())
      EXPECT_EQ(p.Received(), "");
    else
      EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{c.sent});
  }
  EXPECT_EQ(std::string(leitura.begin(), leitura.end()), std::string(leitura.size(), 'L'));
}

TEST_F(ComandosMfdTest, IdentificationSetsTheModelTheDataExportsReport) {
  struct Case {
    const char* answer;
    int result;
    const char* model;
  } cases[] = {
      {":0000100580000\r", 10058, "QM510 USB"},
      {":0000100610000\r", 10061, "QM720 M"},
      {":0000100530000 10043\r", 10043, "QM190"},  // a later code of the table wins
      {":000099999\r", 0, "QM190"},               // no known code: the text stays
  };
  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    p.ClearLog();
    p.SetAnswer("\x1C\x52\xC8" "082", c.answer);
    EXPECT_EQ(Kestro_MFD_IdentificaImpressora(), c.result);
    EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{"\x1C\x52\xC8" "082\xBC"});
    EXPECT_EQ(LeModelo().dados, c.model);
  }
  p.SetAnswer("\x1C\x52\xC8" "082", ":0000100540000\r");
  ASSERT_EQ(Kestro_MFD_IdentificaImpressora(), 10054);
  EXPECT_EQ(LeModelo().extendido, "QM3310T ####");
  // An answer naming another register (a late answer of another read) identifies nothing.
  p.SetAnswer("\x1C\x52\xC8" "082", ":R081100530000\r");
  EXPECT_EQ(Kestro_MFD_IdentificaImpressora(), 0);
  EXPECT_EQ(LeModelo().dados, "QM3310T");
  p.SetAnswer("\x1C\x52\xC8" "082", ":R082100540000\r");
  EXPECT_EQ(Kestro_MFD_IdentificaImpressora(), 10054);

  // Silence: the earlier answer is not taken again.
  p.SetCommandsSilent(true);
  EXPECT_EQ(Kestro_MFD_IdentificaImpressora(), 0);
  EXPECT_EQ(LeModelo().dados, "QM3310T");

  // Zemic's setup writes the same text, cut to 23 characters.
  Kestro_Zemi_Setup("COM1", "115200", "A MODEL TEXT LONGER THAN 23");
  EXPECT_EQ(LeModelo().dados, "A MODEL TEXT LONGER THA");
  EXPECT_EQ(kestro::ModeloImpressoraZemi(), "A MODEL TEXT LONGER THA");
  // A decode's set-up clears the printer data, the model text with it.
  kestro::EstadoMFD().Dados = kestro::DadosImpressoraMFD{};
  EXPECT_EQ(LeModelo().dados, "");
}

TEST_F(ComandosMfdTest, OlderModelsAreAskedWithEscC3) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetAnswer("\x1B\xC3", ":10043 FAKE\r");
  EXPECT_EQ(Kestro_MFD_IdentificaImpressora(), 10043);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{"\x1B\xC3\xD8"});
  EXPECT_EQ(LeModelo().dados, "QM190");
}

TEST_F(ComandosMfdTest, BurnInProgramsTheTablesAndStopsAtAFailure) {
  // 75 exchanges: shorter waits than the defaults, yet a silence long enough that a loaded
  // machine does not split one answer in two.
  kestro::Temporizacao().poll = std::chrono::milliseconds{20};
  kestro::Temporizacao().silencio = std::chrono::milliseconds{25};
  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  EXPECT_EQ(Kestro_MFD_BurnIn(0), 1);
  EXPECT_EQ(p.Received(), "");

  ASSERT_EQ(Kestro_MFD_BurnIn(1), 1);
  const auto sent = p.NonStatusCommands();
  ASSERT_EQ(sent.size(), 2u + 16u + 19u + 18u + 19u + 1u);
  EXPECT_EQ(sent[0], "\x1C" "C\xC8\x97");
  EXPECT_EQ(sent[1], "\x1C" "C\xC9" "1\xA7");
  EXPECT_EQ(sent[2].substr(0, 10), "\x1C" "C\xCA" "0105001");
  EXPECT_EQ(sent[17].substr(0, 10), "\x1C" "C\xCA" "1610016");
  EXPECT_EQ(sent[18].substr(0, 20), "\x1C" "C\xCB" "02Forma Numero 02");
  EXPECT_EQ(sent[36].substr(0, 20), "\x1C" "C\xCB" "20Forma Numero 20");
  EXPECT_EQ(sent[37].substr(0, 18), "\x1C" "C\xCC" "Tot.Nao Fisc.03");
  EXPECT_EQ(sent[55].substr(0, 18), "\x1C" "C\xCD" "Rel. Ger. Num02");
  EXPECT_EQ(sent[74], "\x1C" "C\xCE" "1\xA0");
  for (const auto& c : sent) {
    char x = 0;
    for (char b : c) x ^= b;
    EXPECT_EQ(x, 0) << "check byte of " << c;
  }

  p.ClearLog();
  p.SetCommandsSilent(true);
  EXPECT_EQ(Kestro_MFD_BurnIn(1), 0);
  EXPECT_EQ(p.NonStatusCommands().size(), 1u);
}

}  // namespace
