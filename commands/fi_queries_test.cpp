// The FI exports built on the export frame, end to end through a fake printer: the bytes
// sent, the outputs, the return and status files, and the CodigoRetorno of each outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "commands/fi_queries.h"
#include "commands/kora/kora.h"
#include "commands/management_report.h"
#include "commands/zemi_setup.h"
#include "platform/store.h"
#include "testing/link_fixture.h"

using namespace testkit;

namespace {

// The fixture supplies the fake printers, the registry and the files. The tests rely on
// ControlePorta starting at "1", as OpenPortOnRequest notes.
class FiExportsTest : public LinkFixture {};

TEST_F(FiExportsTest, PrinterOnFindsThePortAndAnswers) {
  // Turned on before the export so that STATUS.TXT exists to be checked after it.
  Kestro_Registry_AlteraRegistry("Status", "1");
  // The second argument is the port number: 1 is COM1, and 4 shows up as "COM4" in
  // OpenPortOnRequest.
  FakePrinter& p = Printer(FakeModel::QM190, 1);
  // No port is known yet, so this first call has to find the printer on its own.
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);
  EXPECT_EQ(File("STATUS.TXT"), Bytes({6, 0, 0}));
  // ControlePorta "1": the exit closed the port; the next call opens it again.
  EXPECT_FALSE(kestro::PortaSerialAberta());
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);
  // After ClearLog, only this second call's traffic is left: a single two-byte request, with the
  // port already known.
  EXPECT_EQ(p.Received(), Bytes({0x1D, 0xFF}));
  p.SetSilent(true);
  // A silent printer makes Kestro_Comunic_LerStatus fail, which the export maps to -6.
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), -6);
  // The status file is rewritten on failure too, with contents that differ from the successful
  // call.
  EXPECT_EQ(File("STATUS.TXT"), Bytes({0, 0, 1}));
}

// Each model takes its own kDataHora row, so the expected length and the date offset change while
// the returned texts must not.
TEST_F(FiExportsTest, PrinterDateAndTimePerModel) {
  struct Case {
    FakeModel model;
    const char* produto;
  } cases[] = {{FakeModel::QM190, "QM190"}, {FakeModel::QM270, "QM270"},
               {FakeModel::QM4400, "QM4400"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.produto);
    FakePrinter& p = Connected(c.model, c.produto);
    // The "untouched" contents prove the date and time were overwritten, terminator included.
    char data[16] = "untouched", hora[16] = "untouched";
    EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 1);
    EXPECT_STREQ(data, "121226");
    EXPECT_STREQ(hora, "194530");
    // PreparaConsulta's model-specific status request comes first, then the bare two-byte date
    // command.
    EXPECT_EQ(p.Received(), FakePrinter::StatusRequestFor(c.model) + "\x1B\xE6");
    // Called inside the loop so that each case connects a new fake instead of reusing the previous
    // model's.
    TearDown();
  }
}

TEST_F(FiExportsTest, DateAndTimeIntoTheReturnFile) {
  // With Retorno "1" the texts go to RETORNO.TXT and the caller's buffers are left alone.
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  Connected(FakeModel::QM270, "QM270");
  char data[16] = "untouched", hora[16] = "untouched";
  EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 1);
  EXPECT_STREQ(data, "untouched");
  // 14 bytes: two six-character fields, each followed by a NUL. The explicit length keeps the
  // embedded NULs in the comparison.
  EXPECT_EQ(File("RETORNO.TXT"), std::string("121226\0" "194530\0", 14));
}

TEST_F(FiExportsTest, DateAndTimeFailuresKeepTheBuffers) {
  char data[16] = "untouched", hora[16] = "untouched";
  // No fake printer is on any port, so the export gives up with 0 before a query is sent.
  EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 0);  // no printer on any port
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  // Commands go unanswered: the query fails, the buffers keep their text and the extended error
  // becomes "999".
  p.SetCommandsSilent(true);
  EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 0);
  EXPECT_STREQ(data, "untouched");
  char erro[4] = {};
  EXPECT_EQ(Kestro_FI_RetornaErroExtendido(erro), 1);
  EXPECT_STREQ(erro, "999");
  // With commands answered again but paper out, the failure now comes from the printer's state,
  // and the extended error follows it as "50".
  p.SetState({.paperOut = true});
  p.SetCommandsSilent(false);
  EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 0);
  Kestro_FI_RetornaErroExtendido(erro);
  EXPECT_STREQ(erro, "50");
}

TEST_F(FiExportsTest, ExtendedErrorFallsBackToErroExtendidoOk) {
  Connected(FakeModel::QM270, "QM270");
  char data[8], hora[8];
  // A successful query leaves the status error text empty, which is what lets the fallback below
  // apply.
  ASSERT_EQ(Kestro_FI_DataHoraImpressora(data, hora), 1);
  char erro[4] = {};
  EXPECT_EQ(Kestro_FI_RetornaErroExtendido(erro), 1);
  EXPECT_STREQ(erro, "000");
  // The new ErroExtendidoOk is picked up on the next call without another query. "OK" is shorter
  // than three characters, so it is copied whole.
  Kestro_Registry_AlteraRegistry("ErroExtendidoOk", "OK");
  Kestro_FI_RetornaErroExtendido(erro);
  EXPECT_STREQ(erro, "OK");
}

// With TerminalServer "1" each export returns -11 before touching the port or its outputs.
// RetornaErroExtendido has no such check, so it still reports "26".
TEST_F(FiExportsTest, TerminalServerDoesNoWorkAndSaysSo) {
  FakePrinter& p = Printer(FakeModel::QM190, 1);
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  char data[8] = "x", hora[8] = "y";
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), -11);
  EXPECT_EQ(Kestro_FI_DataHoraImpressora(data, hora), -11);
  EXPECT_EQ(Kestro_FI_AbrePortaSerial(), -11);
  EXPECT_EQ(Kestro_FI_RelatorioGerencial("TEXT"), -11);
  EXPECT_STREQ(data, "x");
  EXPECT_EQ(p.Received(), "");
  char erro[4] = {};
  Kestro_FI_RetornaErroExtendido(erro);
  EXPECT_STREQ(erro, "26");
}

TEST_F(FiExportsTest, OpenPortOnRequest) {
  // ControlePorta "1" and no printer on COM1 to COM14.
  EXPECT_EQ(Kestro_FI_AbrePortaSerial(), -5);
  // ControlePorta "0": the port opened here stays open for the next exports.
  FakePrinter& p = Printer(FakeModel::QM270, 4);
  // "0" takes the other branch: start up, then Kestro_Comunic_AbrirSerial on the port that was
  // found.
  Kestro_Registry_AlteraRegistry("ControlePorta", "0");
  EXPECT_EQ(Kestro_FI_AbrePortaSerial(), 1);
  EXPECT_TRUE(kestro::PortaSerialAberta());
  // The search stores the port it found in the registry as "COM4".
  EXPECT_EQ(platform::Registry::Read("ECF", "Porta").value_or(""), "COM4");
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);
  // Under "0" the port survives the export's exit, unlike the ControlePorta "1" case in the first
  // test.
  EXPECT_TRUE(kestro::PortaSerialAberta());
  // The traffic differs from the first test's request: this one goes through the port that was
  // already open.
  EXPECT_EQ(p.Received(), Bytes({0x1D, 0x05}));
}

TEST_F(FiExportsTest, PortClosedWithoutPortControlIsUnusable) {
  Printer(FakeModel::QM190, 1);
  Kestro_Registry_AlteraRegistry("Porta", "COM1");
  Kestro_Registry_AlteraRegistry("Produto", "QM190");
  Kestro_Registry_AlteraRegistry("ControlePorta", "0");
  // Selecting port 1 directly skips the search, leaving a known port that nobody opened.
  kestro::PortaSelecionada() = 1;
  // With ControlePorta "0" an export does not open the port itself, so it fails with -1 until
  // AbrePortaSerial has run.
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), -1);
  ASSERT_EQ(Kestro_FI_AbrePortaSerial(), 1);
  EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);
}

TEST_F(FiExportsTest, ZemiSetupStoresPortSpeedAndModel) {
  EXPECT_EQ(Kestro_Zemi_Setup("COM3", "115200", "QM510 MFD"), 1);
  EXPECT_EQ(platform::Registry::Read("ECF", "Porta").value_or(""), "COM3");
  EXPECT_EQ(platform::Registry::Read("ECF", "BaudRate").value_or(""), "115200");
  EXPECT_STREQ(kestro::Config().Porta, "COM3");
  // The loaded configuration holds ControlePorta "0" while the registry stores "1"; both are
  // pinned here.
  EXPECT_STREQ(kestro::Config().ControlePorta, "0");
  EXPECT_EQ(platform::Registry::Read("ECF", "ControlePorta").value_or(""), "1");
  EXPECT_EQ(kestro::ModeloImpressoraZemi(), "QM510 MFD");
  EXPECT_EQ(Kestro_Zemi_Setup("COM3", "115200", "A MODEL TEXT LONGER THAN 23"), 1);
  // The model text is kept to its first 23 characters.
  EXPECT_EQ(kestro::ModeloImpressoraZemi(), "A MODEL TEXT LONGER THA");
  EXPECT_EQ(Kestro_Zemi_Setup("DEFAULT", "9600", "QM510 MFD"), 1);
  EXPECT_STREQ(kestro::Config().Porta, "DEFAULT");
  // A port the link would not find, or a speed that is no number, stores nothing: the
  // loaded values were once cut to nine characters ("115200000000" to "115200000").
  const std::pair<const char*, const char*> recusados[] = {
      {"COM15", "9600"}, {"com3", "9600"}, {"COM3 ", "9600"}, {"COM3", "9600x"},
      {"COM3", "-9600"}, {"COM3", ""},     {"COM3", "1,2"},   {"COM3", "115200000000"},
      {nullptr, "9600"}, {"COM3", nullptr},
  };
  // Each rejected pair returns -2, and the checks after the loop prove that the last accepted
  // call's port, speed and model survive.
  for (const auto& [porta, velocidade] : recusados) {
    EXPECT_EQ(Kestro_Zemi_Setup(porta, velocidade, "OUTRO"), -2)
        << (porta ? porta : "NULL") << " " << (velocidade ? velocidade : "NULL");
  }
  EXPECT_EQ(platform::Registry::Read("ECF", "Porta").value_or(""), "DEFAULT");
  EXPECT_EQ(platform::Registry::Read("ECF", "BaudRate").value_or(""), "9600");
  EXPECT_EQ(kestro::ModeloImpressoraZemi(), "QM510 MFD");
}

TEST_F(FiExportsTest, ManagementReportLines) {
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  const std::string longLine(50, 'B');
  // "\r\n" separates report lines. The 50-character line is cut at 48, leaving 2 characters for a
  // line of their own.
  EXPECT_EQ(Kestro_FI_RelatorioGerencial(("LINE A\r\n" + longLine).c_str()), 1);
  const auto commands = p.NonStatusCommands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], Bytes({0x1B, 0xCF}));                       // opens the report
  EXPECT_EQ(commands[1], "\x1B\xD0LINE A\xFF");                      // first line
  EXPECT_EQ(commands[2], "\x1B\x84" + std::string(48, 'B') + "\xFF");  // cut at 48 columns
  EXPECT_EQ(commands[3], "\x1B\x84" "BB\xFF");
  // PodeCancelar is set to "0" once report lines have been printed.
  EXPECT_EQ(platform::Registry::Read("ECF", "PodeCancelar").value_or(""), "0");

  p.ClearLog();
  // This status text reports a report already open, so the empty call sends no opening command and
  // no lines.
  p.SetStatusText("000800000000");  // a report is open: not opened again
  EXPECT_EQ(Kestro_FI_RelatorioGerencial(""), 1);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  EXPECT_EQ(Kestro_FI_FechaRelatorioGerencial(), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Bytes({0x1B, 0xD1})});
}

// The settings as one management report: the title, the key, the sub-key and the sixteen
// values, the empty lines printing nothing, then one close.
TEST_F(FiExportsTest, ImprimeRegistryPrintsTheSettingsAsOneReport) {
  // Set first, so that the Separador line printed below reads ";".
  ASSERT_EQ(Kestro_Registry_Separador(";"), 1);
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetStatusText("000A00000000");  // a report open, not printing
  // Fifty report lines: each answer, written whole, is taken at a short silence.
  kestro::Temporizacao().silencio = std::chrono::milliseconds{10};
  ASSERT_EQ(Kestro_Registry_ImprimeRegistry("ECF"), 1);
  // Nineteen lines: the title, the key, the sub-key and sixteen values.
  const std::vector<std::string> lines = {
      "KestroDec.dll Valores que foram configurados",
      " [HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO]",
      "  [HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO\\ECF",
      "    Porta= COM1",
      "    Path= .\\",
      "    StatusFuncao= 0",
      "    Retorno= 0",
      "    ControlePorta= 0",
      "    ModoGaveta= 0",
      "    ConfigRede= 0",
      "    Log= 0",
      "    NomeLog= .\\KestroDec.log",
      "    Emulador= 0",
      "    Separador= ;",
      "    SeparaMsgPromo= 1",
      "    Vende1Linha= 1",
      "    XAutomatica= 0",
      "    ZAutomatica= 1",
      "    IgnorarPoucoPapel= 1",
  };
  std::vector<std::string> expected;
  // Each line is sent inside its own 0xD5 command ending in 0xFF, and one 0xD4 command closes the
  // report.
  for (const auto& l : lines) expected.push_back("\x1B\xD5" + l + "\xFF");
  expected.push_back(Bytes({0x1B, 0xD4}));
  EXPECT_EQ(p.NonStatusCommands(), expected);

  // A sub-key too long for the report's 49 columns is cut there (and the 48-column report
  // line puts its last character on a line of its own).
  p.ClearLog();
  ASSERT_EQ(Kestro_Registry_ImprimeRegistry("PT8800\\GERAL\\MAIS\\NIVEIS"), 1);
  const auto commands = p.NonStatusCommands();
  ASSERT_GE(commands.size(), 5u);
  // This line is 62 characters. The 49-column cut keeps 49 of them, which the 48-column report
  // prints as 48 and then 1.
  const std::string third = "  [HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO\\PT8800\\GERAL\\MAIS\\NIVEIS";
  EXPECT_EQ(commands[2], "\x1B\xD5" + third.substr(0, 48) + "\xFF");
  EXPECT_EQ(commands[3], "\x1B\xD5" + third.substr(48, 1) + "\xFF");
  // The sub-key has no Porta value, so the line prints the name with nothing after it.
  EXPECT_EQ(commands[4], "\x1B\xD5    Porta= \xFF");
  // An empty key is refused with -2.
  EXPECT_EQ(Kestro_Registry_ImprimeRegistry(""), -2);
}

// With no handle ever opened, closing the port returns 0.
TEST_F(FiExportsTest, KoraPortWithoutHandle) { EXPECT_EQ(Kestro_KORA_FechaPorta(), 0); }

}  // namespace

namespace {

// The log lines of one export, without their time stamps.
std::vector<std::string> LogLines() {
  // Splits the log at CRLF. Each line's stamp ends at the first space after " - ", so everything
  // after that space is kept.
  std::vector<std::string> lines;
  const std::string text = ReadFile("KestroDec.log");
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end - start);
    const size_t blank = line.find(' ', line.find(" - ") + 3);
    lines.push_back(line.substr(blank + 1));
    start = end + 2;
  }
  return lines;
}

TEST_F(FiExportsTest, EntryAndExitLogLines) {
  Printer(FakeModel::QM190, 1);
  Kestro_Registry_AlteraRegistry("Log", "1");
  // Logging was turned on before the call so that entry, exit and separator are all in the file.
  ASSERT_EQ(Kestro_FI_VerificaImpressoraLigada(), 1);
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "Entrada da Funcao Kestro_FI_VerificaImpressoraLigada");
  // The exit line comes just before the 66-dash separator that closes each export's block.
  // "Econtrada" is matched as the driver writes it.
  EXPECT_EQ(lines[lines.size() - 2], "Saida da Funcao Kestro_FI_VerificaImpressoraLigada com SUCESSO");
  EXPECT_EQ(lines.back(), std::string(66, '-'));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Impressora Econtrada: QM190"), lines.end());
}

// The terminal-server return skips the exit line and the separator; only the entry and its
// parameters are logged.
TEST_F(FiExportsTest, TerminalServerLogsOnlyTheEntry) {
  Kestro_Registry_AlteraRegistry("Log", "1");
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  EXPECT_EQ(Kestro_FI_RelatorioGerencial("LINE"), -11);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Entrada da Funcao Kestro_FI_RelatorioGerencial",
                                                  "Parametros: Texto=LINE"}));
}

}  // namespace

namespace {

// Kestro_Comunic_AbreDiaFiscal returns false when it went through, with ResultadoUltimoComando 1.
// It returns true, with 0, when the printer stays silent.
TEST_F(FiExportsTest, FiscalDayOpenedWithAnXReading) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetState({.dayNotOpened = true});
  // 3 + 6 + 6 + 918 + 1 = 934 bytes, the length the COO query expects. "000123" becomes
  // CooInicial.
  p.SetAnswer("\x1B\xF4", ":XY000123000130" + std::string(918, '0') + "\r");  // 934 bytes
  EXPECT_FALSE(Kestro_Comunic_AbreDiaFiscal());
  EXPECT_EQ(kestro::ResultadoUltimoComando(), 1);
  const auto commands = p.NonStatusCommands();
  ASSERT_EQ(commands.size(), 2u);
  // The COO query comes first, as two bytes followed by 98 NULs, before the reading itself.
  EXPECT_EQ(commands[0], "\x1B\xF4" + std::string(98, '\0'));
  EXPECT_EQ(commands[1], Bytes({0x1B, 0xCF}));
  EXPECT_EQ(platform::Registry::Read("ECF", "CooInicial").value_or(""), "000123");
  EXPECT_EQ(platform::Registry::Read("ECF", "PodeCancelar").value_or(""), "0");

  // The reading opened the day: nothing more is sent; nor with AbrirDiaFiscal "0".
  p.ClearLog();
  // The reading already opened the day. Then AbrirDiaFiscal "0" stops any command even though the
  // day is marked not opened.
  EXPECT_FALSE(Kestro_Comunic_AbreDiaFiscal());
  Kestro_Registry_AlteraRegistry("AbrirDiaFiscal", "0");
  p.SetState({.dayNotOpened = true});
  EXPECT_FALSE(Kestro_Comunic_AbreDiaFiscal());
  EXPECT_TRUE(p.NonStatusCommands().empty());

  p.SetSilent(true);
  EXPECT_TRUE(Kestro_Comunic_AbreDiaFiscal());
  EXPECT_EQ(kestro::ResultadoUltimoComando(), 0);
}

// The QM270 tells the day's X reading in N8, and its N6 bit 0x04 means something else: the
// test reads N6 as the status reader rewrote it.
TEST_F(FiExportsTest, FiscalDayPerModelAndStatusNibbles) {
  // Per-case model, product name, fake state, optional raw status text and whether the model's X
  // reading should be sent.
  struct Case {
    FakeModel model;
    const char* produto;
    FakeState state;
    const char* statusText;  // nullptr: from the state
    bool xReading;
  } cases[] = {
      {FakeModel::QM270, "QM270", {.dayNotOpened = true}, nullptr, true},
      {FakeModel::QM270, "QM270", {.dayNotOpened = true, .xReadingDone = true}, nullptr, false},
      {FakeModel::QM270, "QM270", {}, "008204000000", true},   // N6 0x04 alone: day not opened
      {FakeModel::QM270, "QM270", {}, "008200020000", false},  // N8 0x02: X reading done
      {FakeModel::QM190, "QM190", {.dayNotOpened = true, .xReadingDone = true}, nullptr, false},
      {FakeModel::QM4400, "QM4400", {.dayNotOpened = true}, nullptr, true},
      {FakeModel::QM4400, "QM4400", {.dayNotOpened = true, .xReadingDone = true}, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.produto) + " " + (c.statusText ? c.statusText : "state"));
    FakePrinter& p = Connected(c.model, c.produto);
    p.SetState(c.state);
    if (c.statusText != nullptr) p.SetStatusText(c.statusText);
    EXPECT_FALSE(Kestro_Comunic_AbreDiaFiscal());
    const auto sent = p.NonStatusCommands();
    // True only if the model's own X-reading command is among the commands that are not status
    // requests.
    const bool xReading = std::find(sent.begin(), sent.end(), FakePrinter::XReadingFor(c.model)) != sent.end();
    EXPECT_EQ(xReading, c.xReading);
    TearDown();
  }
}

}  // namespace
