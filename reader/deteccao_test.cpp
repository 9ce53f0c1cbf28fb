// Finding the printer on a pseudo-terminal: the speeds tried, the speed change and its
// withdrawal, silence and a switched-off printer.
#include <gtest/gtest.h>

#include "reader/detect_printer.h"
#include "reader/leitura_fixture.h"

namespace tornel {
namespace {

// The first six bytes of every register-082 probe, the one DetectPrinter sends at each speed.
const std::string kModelo("\x1C\x52\xC8" "082");
// Prefix of the speed-change command; the speed code byte follows at index 3.
const std::string kVelocidade("\x1C\x43\xDA");

class Deteccao : public teste::LeituraTeste {
 protected:
  // Runs a detection on a fresh link and always puts the printer's speed back afterwards, so every
  // test also ends with the printer at its own speed. The detection's return code is passed
  // through.
  int Detecta(PrinterData& d, bool keepSpeed = false) {
    const Session s = Sessao();
    SerialLink link(s);
    const int r = DetectPrinter(link, teste::kPorta, keepSpeed, d);
    RestoreSpeed(link, d);
    return r;
  }
};

TEST_F(Deteccao, FoundAt38400After9600) {
  testkit::NewGenSample sample = testkit::BuildNewGenSample(1, 1);
  sample.config.sbVersion = "010300";  // keeps its speed
  auto& p = Liga(sample);
  PrinterData d;
  ASSERT_EQ(Detecta(d), 0) << Todas();
  const auto log = p.Log();
  ASSERT_GE(log.size(), 2u);
  // 9600 is first in the speed list, so the first probe goes there unheard and the second, at
  // 38400, is answered.
  EXPECT_EQ(log[0].bytes.substr(0, 6), kModelo);
  EXPECT_EQ(log[0].lineSpeed, 9600u);
  EXPECT_FALSE(log[0].heard);
  EXPECT_EQ(log[1].bytes.substr(0, 6), kModelo);
  EXPECT_EQ(log[1].lineSpeed, 38400u);
  EXPECT_TRUE(log[1].heard);
  EXPECT_TRUE(Recebeu(kMensagem, "Impressora detectada: QM510\r\nVelocidade: 038400 bps"));
  EXPECT_TRUE(Recebeu(kMensagem, "Versão do SB: 01.03.00"));
  EXPECT_EQ(d.modelCode, "010053");
  EXPECT_EQ(d.estadoMfd, kMfdPropria);
  EXPECT_EQ(d.counter026, static_cast<uint32_t>(sample.lastCoo));
  // Register 080 padded to twenty characters, then twenty bytes 0xFF.
  EXPECT_EQ(d.owner, std::string("KESTRO TESTE LTDA   ") + std::string(20, '\xFF'));
  // 01/01/2010 08:00:00 is 315648000 seconds after 01/01/2000.
  EXPECT_EQ(d.printerBlock.substr(0, 26), "0315648000" "01" "0315648000" "0" "001");
  EXPECT_EQ(d.printerBlock.size(), 100u);
}

TEST_F(Deteccao, SpeedShownWithLeadingZerosAndEcfNumberZeroBecomesOne) {
  testkit::NewGenSample sample = testkit::BuildNewGenSample(1, 1);
  sample.config.speed = 9600;
  sample.config.sbVersion = "010300";
  // "000" is not above "000", so it is shown as "001"; the speed of 9600 is shown padded to six
  // digits.
  sample.config.ecfNumber = "000";
  Liga(sample);
  PrinterData d;
  ASSERT_EQ(Detecta(d), 0) << Todas();
  EXPECT_TRUE(Recebeu(kMensagem, "Impressora detectada: QM510\r\nVelocidade: 009600 bps")) << Todas();
  EXPECT_TRUE(Recebeu(kMensagem, "Número do ECF na loja: 001"));
}

// One speed-change case: model index, SB version, first byte of register 144 (0 for none), the
// keepSpeed flag and whether speedSwitched must end true.
struct CasoVelocidade {
  int model;
  const char* sb;
  char interface144;
  bool keepSpeed;
  bool switched;
};

TEST_F(Deteccao, SpeedChangeRules) {
  // Models 1 and 2 switch from SB 010400 up or at 000100; model 3 only when register 144 starts
  // with '1'; higher models unless it starts with '2'. keepSpeed always stops the switch.
  const CasoVelocidade casos[] = {
      {1, "010399", 0, false, false}, {1, "010400", 0, false, true}, {2, "000100", 0, false, true},
      {1, "010500", 0, true, false},  {3, "010000", '1', false, true}, {3, "010000", '0', false, false},
      {4, "010000", '2', false, false}, {6, "010000", '0', false, true}, {9, "010000", '1', false, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.sb + " " + (c.interface144 ? c.interface144 : '-') +
                 (c.keepSpeed ? " keep" : ""));
    testkit::NewGenSample sample = testkit::BuildNewGenSample(1, 1);
    sample.config.model = c.model;
    sample.config.sbVersion = c.sb;
    sample.config.interface144 = c.interface144;
    auto& p = Liga(sample);
    PrinterData d;
    ASSERT_EQ(Detecta(d, c.keepSpeed), 0) << Todas();
    EXPECT_EQ(d.speedSwitched, c.switched);
    const auto changes = p.Commands(kVelocidade);
    if (c.switched) {
      // To 115200 at detection, back to the printer's own code at the end.
      ASSERT_EQ(changes.size(), 2u);
      EXPECT_EQ(changes[0][3], '8');
      // The restore sends the fake printer's code for its configured speed.
      EXPECT_EQ(changes[1][3], testkit::FakeNewGenPrinter::CodeOfSpeed(sample.config.speed));
    } else {
      EXPECT_TRUE(changes.empty());
    }
    EXPECT_EQ(p.speed(), sample.config.speed) << "the printer ends at its own speed";
    const bool sb000100 = std::string(c.sb) == "000100";
    EXPECT_EQ(d.sb000100, sb000100);
    // Register 999 is read once, and only for SB 000100, whose counter026 is then fixed at 999999.
    EXPECT_EQ(p.Commands("\x1C\x52\xC8" "999").size(), sb000100 ? 1u : 0u);
    if (sb000100) {
      EXPECT_EQ(d.counter026, 999999u);
    }
  }
}

// Twice round: one probe answer lost on the line is no missing printer.
TEST_F(Deteccao, SilentPrinterIsAskedTwiceAtEverySpeedInOrder) {
  testkit::NewGenSample sample = testkit::BuildNewGenSample(1, 1);
  auto& p = Liga(sample);
  p.SilenceFrom({"", 1});
  PrinterData d;
  // With no answer in either round, twelve probes go out, each speed twice in list order, before 6
  // is returned.
  EXPECT_EQ(Detecta(d), 6);
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Impressora não reconhecida/detectada!"});
  std::vector<uint32_t> speeds;
  for (const auto& c : p.Log()) {
    EXPECT_EQ(c.bytes.substr(0, 6), kModelo);
    speeds.push_back(c.lineSpeed);
  }
  EXPECT_EQ(speeds, (std::vector<uint32_t>{9600, 38400, 57600, 115200, 19200, 230400, 9600, 38400, 57600, 115200,
                                           19200, 230400}));
}

TEST_F(Deteccao, SwitchedOffPrinterEndsAtTheFirstSpeed) {
  testkit::NewGenSample sample = testkit::BuildNewGenSample(1, 1);
  // CTS off makes the first open report the printer switched off, so 6 comes before any probe and
  // the log stays empty.
  sample.config.cts = false;
  auto& p = Liga(sample);
  PrinterData d;
  EXPECT_EQ(Detecta(d), 6);
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Impressora desligada!"});
  EXPECT_TRUE(p.Log().empty());
}

TEST_F(Deteccao, PortThatCannotBeOpenedGives7) {
  // Without Liga the very first open fails, so no probe is sent.
  PrinterData d;
  EXPECT_EQ(Detecta(d), 7);  // COM3 maps to no device
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Erro ao abrir porta serial!"});
}

}  // namespace
}  // namespace tornel
