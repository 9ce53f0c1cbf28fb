// The export road end to end against fake printers on pseudo-terminals: each way a command
// can go wrong (an error or short answer, a printer that stops while printing, a full disk, a
// model without the operation, a refused setting, a port that comes and goes) reaches the
// caller as that failure, and nothing is handed out or sent after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "commands/fi_queries.h"
#include "commands/management_report.h"
#include "platform/serial.h"
#include "platform/store.h"
#include "testing/fake_qm4400.h"
#include "testing/files.h"
#include "testing/link_fixture.h"
#include "testing/scoped_env.h"

using namespace testkit;

namespace {

namespace fs = std::filesystem;

class ExportFrameTest : public LinkFixture {
 protected:
  // Each row starts as a new process would: empty store and working folder, fresh load.
  void NextRow() {
    TearDown();
    EmptyTestFolders();
    SetUp();
  }
  static std::string ExtendedError() {
    // Zero-filled so the longest code, "999", still ends in a terminator.
    char erro[4] = {};
    Kestro_FI_RetornaErroExtendido(erro);
    return erro;
  }
  // Commands the printer got besides status requests, CRs and the model identification.
  static std::vector<std::string> Sent(const FakePrinter& p) {
    std::vector<std::string> out;
    for (const auto& c : p.NonStatusCommands())
      if (c != Bytes({0x1D, 0x06}) && c != Bytes({0x1B, 0xC3})) out.push_back(c);
    return out;
  }
};

// Nine characters and a terminator fit the 16-byte buffers a and b. Any output an export writes
// there makes the comparison fail.
const std::string kUntouched = "untouched";

TEST_F(ExportFrameTest, EveryFailureReachesTheCaller) {
  char a[16], b[16];
  // This proves that a failed query handed out nothing through either output buffer.
  auto untouched = [&] {
    EXPECT_EQ(a, kUntouched);
    EXPECT_EQ(b, kUntouched);
  };
  struct Case {
    const char* what;
    std::function<int()> run;
    int expected;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"date query answered with a printer error",
       [&] {
         // With Status "1", the status bytes are written to STATUS.TXT. The check compares that
         // file's exact bytes.
         Kestro_Registry_AlteraRegistry("Status", "1");
         Connected(FakeModel::QM190, "QM190").SetAnswer("\x1B\xE6", ":E05\r");
         return Kestro_FI_DataHoraImpressora(a, b);
       },
       0,
       [&] {
         untouched();
         EXPECT_EQ(ExtendedError(), "05");
         EXPECT_EQ(File("STATUS.TXT"), Bytes({0, 0, 1}));
       }},
      {"date query of a QM270 answered with its error digits",
       [&] {
         // The QM270's error answer carries more digits after the code; only "05" must reach the
         // extended error.
         Connected(FakeModel::QM270, "QM270").SetAnswer("\x1B\xE6", ":e0512\r");
         return Kestro_FI_DataHoraImpressora(a, b);
       },
       0, [&] { untouched(); EXPECT_EQ(ExtendedError(), "05"); }},
      {"COO answer shorter than its fields",
       [&] {
         Connected(FakeModel::QM190, "QM190").SetAnswer("\x1B\xF4", ":R0012\r");
         return Kestro_FI_COO(a, b);
       },
       0, [&] { untouched(); EXPECT_EQ(ExtendedError(), "999"); }},
      {"date query of a model without a layout, answer shorter than its fields",
       [&] {
         Connected(FakeModel::QM830, "QM830").SetAnswer("\x1B\xE6", ":1212\r");
         return Kestro_FI_DataHoraImpressora(a, b);
       },
       0, untouched},
      {"query not sent while the printer is blocked",
       [&] {
         Connected(FakeModel::QM190, "QM190").SetState({.blocked = true});
         return Kestro_FI_DataHoraImpressora(a, b);
       },
       0, untouched},
      {"silence after the end-of-print CR, StatusFuncao 1",
       [&] {
         Kestro_Registry_AlteraRegistry("Status", "1");
         Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
         // With StatusFuncao "1", silence after the CR becomes the export's result, -27. The next
         // case has StatusFuncao "0", where only STATUS.TXT shows the failure.
         Connected(FakeModel::QM190, "QM190").SetAfterPrintCr(AfterPrintCr::Silence);
         return Kestro_FI_LeituraX();
       },
       -27, [&] { EXPECT_EQ(File("STATUS.TXT"), Bytes({6, 0x10, 0})); }},
      {"printer error after the end-of-print CR, StatusFuncao 0: the status tells it",
       [&] {
         Kestro_Registry_AlteraRegistry("Status", "1");
         Connected(FakeModel::QM270, "QM270").SetAfterPrintCr(AfterPrintCr::Error);
         return Kestro_FI_LeituraX();
       },
       1, [&] { EXPECT_EQ(File("STATUS.TXT"), Bytes({6, 0x10, 0})); }},
      {"RETORNO.TXT cut short by a file-size limit",
       [&] {
         Kestro_Registry_AlteraRegistry("Retorno", "1");
         Connected(FakeModel::QM270, "QM270");
         // An 8-byte file-size limit makes the write of RETORNO.TXT fail. The check also requires
         // the partial file to have been removed.
         return WithFileSizeLimit(8, [&] { return Kestro_FI_DataHoraImpressora(a, b); });
       },
       -8, [&] { EXPECT_FALSE(std::filesystem::exists("RETORNO.TXT")); }},  // never a cut one
      {"X reading on a model that has none",
       [&] {
         FakePrinter& p = Connected(FakeModel::QM830, "QM830");
         // The first command identifies the model, so the X reading is refused by model rather
         // than by a failed port.
         EXPECT_EQ(Kestro_FI_DataHoraImpressora(a, b), 1);  // a successful command first
         p.ClearLog();
         const int r = Kestro_FI_LeituraX();
         EXPECT_TRUE(p.NonStatusCommands().empty());
         return r;
       },
       -11, [&] { EXPECT_EQ(ExtendedError(), "26"); }},
      {"settings printout without a printer", [] { return Kestro_Registry_ImprimeRegistry("ECF"); },
       0, [] {}},
      {"settings printout on a QM4400: the QM4400's own report",
       [&] {
         FakePrinter& p = Printer(FakeModel::QM4400, 1);
         // Fifty report lines: the QM4400 keeps its report open, and each answer, written
         // whole, is taken at a short silence.
         FakeQm4400 qm4400(p);
         // A 10 ms silence ends each answer read, so fifty report lines finish quickly.
         kestro::Temporizacao().silencio = std::chrono::milliseconds{10};
         const int r = Kestro_Registry_ImprimeRegistry("ECF");
         EXPECT_EQ(Sent(p).at(1), Bytes({0x1B, 0xD6}));
         return r;
       },
       1, [] {}},
      {"QM4400, first management-report call of the process",
       [&] {
         FakePrinter& p = Printer(FakeModel::QM4400, 1);
         const int r = Kestro_FI_RelatorioGerencial("LINHA");
         EXPECT_EQ(Sent(p).at(1), Bytes({0x1B, 0xD6}));
         // A second call must give the same result, so the first call of the process has no
         // different path.
         EXPECT_EQ(Kestro_FI_RelatorioGerencial("LINHA"), r);  // and the second alike
         return r;
       },
       1, [] {}},
      {"defaults not stored on a read-only store",
       [] {
         fs::remove(platform::Registry::StorePath());
         // A directory where the store's file should be makes every write of the defaults fail,
         // giving -4.
         fs::create_directories(platform::Registry::StorePath());  // a folder where the file goes
         return Kestro_Registry_Default();
       },
       -4, [] {}},
      {"Path longer than its field",
       [] { return Kestro_Registry_Path((".\\" + std::string(47, 'A') + "\\SUB\\").c_str()); },
       -4,
       [] {
         EXPECT_STREQ(kestro::Config().Path, ".\\");
         EXPECT_EQ(platform::Registry::Read("ECF", "Path"), ".\\");
       }},
      {"COM123 names no port (not COM12)",
       [&] {
         FakePrinter& p = Printer(FakeModel::QM190, 12);
         EXPECT_EQ(Kestro_Registry_Porta("COM123"), -2);
         // The setter refuses the name, so it is forced into the store directly. The check that
         // nothing reached the printer on COM12 shows the name is not cut to a prefix.
         Kestro_Registry_AlteraRegistry("Porta", "COM123");
         const int r = Kestro_FI_VerificaImpressoraLigada();
         EXPECT_EQ(p.Received(), "");
         return r;
       },
       0, [] {}},
      {"fixed port whose printer is switched on after a failed first command",
       [&] {
         FakePrinter& p = Printer(FakeModel::QM190, 2, /*cts=*/false);
         Kestro_Registry_AlteraRegistry("Porta", "COM2");
         EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 0);
         // After the failed command, ControlePorta is "1", and the same fixed port is tried again
         // once CTS rises.
         EXPECT_STREQ(kestro::Config().ControlePorta, "1");
         p.AttachAs(2, /*cts=*/true);
         return Kestro_FI_VerificaImpressoraLigada();
       },
       1, [] { EXPECT_STREQ(kestro::Config().Produto, "QM190"); }},
      {"port mapped through the store to a pseudo-terminal",
       [&] {
         FakePrinter p(FakeModel::QM270);  // not named by the environment
         // With the environment variable unset, only the store's mapping can lead COM3 to the
         // pseudo-terminal.
         ScopedEnv unmapped("KESTRO_COM3", nullptr);
         platform::Registry::Write(platform::kSerialMapKey, "COM3", p.devicePath());
         Kestro_Registry_AlteraRegistry("Porta", "COM3");
         const int r = Kestro_FI_DataHoraImpressora(a, b);
         // The serial port is closed before the next row's teardown.
         Kestro_Comunic_FecharSerial();
         return r;
       },
       1,
       [&] {
         EXPECT_STREQ(a, "121226");
         EXPECT_STREQ(kestro::Config().Produto, "QM270");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffers are filled after NextRow, so each case checks only what its own run wrote.
    NextRow();
    std::strcpy(a, kUntouched.c_str());
    std::strcpy(b, kUntouched.c_str());
    EXPECT_EQ(c.run(), c.expected);
    c.check();
  }
}

}  // namespace
