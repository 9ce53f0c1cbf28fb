// Port discovery and model identification against fake printers on pseudo-terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "commands/fi_queries.h"
#include "platform/store.h"
#include "testing/link_fixture.h"
#include "testing/scoped_env.h"

using namespace testkit;

namespace {

class DiscoveryTest : public LinkFixture {};

std::string Stored(const char* name) {
  return platform::Registry::Read("ECF", name).value_or("?");
}

TEST_F(DiscoveryTest, ScanFindsThePrinterOnTheSecondPort) {
  FakePrinter& first = Printer(FakeModel::QM190, 1, /*cts=*/false);
  FakePrinter& second = Printer(FakeModel::QM270, 2);
  EXPECT_EQ(Kestro_Util_IniciaECF(), 1);
  EXPECT_EQ(kestro::PortaSelecionada(), 2);
  EXPECT_EQ(Stored("Porta"), "COM2");
  EXPECT_EQ(Stored("Produto"), "QM270");
  EXPECT_STREQ(kestro::Config().Produto, "QM270");
  // The port without CTS is opened and closed without a byte.
  EXPECT_EQ(first.Received(), "");
  // GS ACK (no answer from an older printer), ESC 0xC3, then the status request.
  EXPECT_EQ(second.Received(), Bytes({0x1D, 0x06, 0x1B, 0xC3, 0x1D, 0x05}));
}

TEST_F(DiscoveryTest, NoPrinterAnywhereIsFoundAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Kestro_Util_IniciaECF(), 0);
  EXPECT_EQ(kestro::PortaSelecionada(), 0);
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{1});
  EXPECT_EQ(Stored("Porta"), "DEFAULT");
}

TEST_F(DiscoveryTest, IdentifiesEachModel) {
  struct Case {
    FakeModel model;
    const char* answer;  // to ESC 0xC3; nullptr: the model's own
    const char* produto;
  } cases[] = {
      {FakeModel::QM190, nullptr, "QM190"},   {FakeModel::QM270, nullptr, "QM270"},
      {FakeModel::QM4400, nullptr, "QM4400"}, {FakeModel::QM830, nullptr, "QM830"},
      {FakeModel::QM510, nullptr, "QM510"},   {FakeModel::QM3310T, nullptr, "QM3310T"},
      {FakeModel::QM190, ":E2 anything\r", "QM190"},
      {FakeModel::QM270, ":12051\r", "QM270"},
      {FakeModel::QM4400, ":01000\r", "QM4400"},
      {FakeModel::QM190, ":99999\r", "QM190"},  // unknown answer: the QM190 default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.produto);
    FakePrinter& p = Printer(c.model, 1);
    if (c.answer != nullptr) p.SetAnswer("\x1B\xC3", c.answer);
    // Every answer that comes ends its wait, so the waits may be long: a fake printer
    // scheduled late on a loaded machine still answers in time. Only the older printers'
    // silence to GS ACK is waited whole, and nothing is missed by a short one.
    const bool nova = c.model == FakeModel::QM510 || c.model == FakeModel::QM3310T;
    auto& t = kestro::Temporizacao();
    t.poll = std::chrono::milliseconds{100};  // 5 s for the answer to ESC 0xC3 (50 polls)
    t.pollsIdentificacao = nova ? 50 : 2;
    t.pollsStatus = 50;
    ASSERT_EQ(Kestro_Comunic_AbrirSerial(1), 1);
    EXPECT_EQ(Kestro_Util_SetaIdentificacaoImpressora(), 1);
    EXPECT_STREQ(kestro::Config().Produto, c.produto);
    TearDown();
  }
}

TEST_F(DiscoveryTest, NewerGenerationIdentificationCommand) {
  FakePrinter& p = Printer(FakeModel::QM3310T, 1);
  ASSERT_EQ(Kestro_Comunic_AbrirSerial(1), 1);
  EXPECT_EQ(Kestro_Util_SetaIdentificacaoImpressora(), 1);
  const auto commands = p.Commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], Bytes({0x1D, 0x06}));
  EXPECT_EQ(commands[1], Bytes({0x1D, 0xFF}));  // status request of the newer generation
  EXPECT_EQ(commands[2], Bytes({0x1C, 0x52, 0xC8, '0', '8', '1', 0xBF}));
}

TEST_F(DiscoveryTest, SilentPrinterLeavesTheModelEmptyAndTheScanGoesOn) {
  FakePrinter& silent = Printer(FakeModel::QM190, 1);
  silent.SetSilent(true);
  Printer(FakeModel::QM830, 3);
  // The silent port waits every window whole; the printer on COM3 still has 100 ms or more
  // to answer each command.
  kestro::Temporizacao().poll = std::chrono::milliseconds{10};
  EXPECT_EQ(Kestro_Util_IniciaECF(), 1);
  EXPECT_EQ(kestro::PortaSelecionada(), 3);
  EXPECT_EQ(Stored("Produto"), "QM830");
}

TEST_F(DiscoveryTest, FixedPortAboveNine) {
  Printer(FakeModel::QM4400, 12);
  Kestro_Registry_AlteraRegistry("Porta", "COM12");
  EXPECT_EQ(Kestro_Util_IniciaECF(), 1);
  EXPECT_EQ(kestro::PortaSelecionada(), 12);
  EXPECT_EQ(Stored("Produto"), "QM4400");
  const std::pair<const char*, int> names[] = {
      {"COM1", 1},   {"COM14", 14}, {"COM15", 0}, {"COM0", 0},  {"COM123", 0},
      {"COM1234567", 0}, {"COM3:", 0}, {"COM", 0}, {"LPT1", 0}, {"\\\\.\\COM7", 7},
  };
  for (const auto& [name, number] : names) EXPECT_EQ(kestro::NumeroPortaTexto(name), number) << name;
}

TEST_F(DiscoveryTest, FixedPortWithoutCtsIsSearchedAgainByTheNextCommand) {
  FakePrinter& p = Printer(FakeModel::QM190, 2, /*cts=*/false);
  Kestro_Registry_AlteraRegistry("Porta", "COM2");
  EXPECT_EQ(Kestro_Util_IniciaECF(), 0);
  EXPECT_EQ(kestro::PortaSelecionada(), 0);
  EXPECT_EQ(p.Received(), "");
  EXPECT_FALSE(kestro::PortaSerialAberta());
  // The port control the search switched off is back.
  EXPECT_STREQ(kestro::Config().ControlePorta, "1");
  p.AttachAs(2, /*cts=*/true);
  EXPECT_EQ(Kestro_Util_IniciaECF(), 1);
  EXPECT_EQ(kestro::PortaSelecionada(), 2);
}

// With no port named anywhere, a USB adapter takes the first number without a device, and
// the search finds the printer there.
TEST_F(DiscoveryTest, ScanFindsAPrinterOnAnAdapter) {
  if (std::filesystem::exists("/dev/ttyS13")) GTEST_SKIP() << "this machine has a built-in COM14";
  FakePrinter p(FakeModel::QM270);
  ScopedEnv unnamed("KESTRO_COM14", nullptr);
  ScopedEnv adapters("KESTRO_SERIAL_ADAPTERS", p.devicePath().c_str());
  EXPECT_EQ(Kestro_Util_IniciaECF(), 1);
  EXPECT_EQ(kestro::PortaSelecionada(), 14);
  EXPECT_EQ(Stored("Porta"), "COM14");
  EXPECT_EQ(Stored("Produto"), "QM270");
  Kestro_Comunic_FecharSerial();
}

TEST_F(DiscoveryTest, PortCheckOpensOnlyWithPortControl) {
  Printer(FakeModel::QM190, 1);
  kestro::PortaSelecionada() = 1;
  Kestro_Registry_AlteraRegistry("ControlePorta", "0");
  EXPECT_TRUE(Kestro_Util_ErroPorta());
  EXPECT_FALSE(kestro::PortaSerialAberta());
  Kestro_Registry_AlteraRegistry("ControlePorta", "1");
  EXPECT_FALSE(Kestro_Util_ErroPorta());
  EXPECT_TRUE(kestro::PortaSerialAberta());
  EXPECT_FALSE(Kestro_Util_ErroPorta());
  kestro::PortaSelecionada() = 5;  // KESTRO_COM5 is "none"
  Kestro_Comunic_FecharSerial();
  EXPECT_TRUE(Kestro_Util_ErroPorta());
}

}  // namespace

namespace {

TEST_F(DiscoveryTest, QuerySequenceKeepsThePortOpen) {
  Printer(FakeModel::QM270, 1);
  ASSERT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);  // discovery, then the exit closes
  EXPECT_FALSE(kestro::PortaSerialAberta());
  {
    kestro::ControlePortaAberta aberta;
    EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);
    EXPECT_TRUE(kestro::PortaSerialAberta());
    char data[8], hora[8];
    EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 1);
    EXPECT_TRUE(kestro::PortaSerialAberta());
  }
  EXPECT_STREQ(kestro::Config().ControlePorta, "1");
  EXPECT_FALSE(kestro::PortaSerialAberta());
}

}  // namespace
