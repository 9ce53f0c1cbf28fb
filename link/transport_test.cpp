// The command transport end to end through a pseudo-terminal fake printer: the bytes the
// printer received, ST1/ST2, refusals and silences, the capture into RETORNO.TXT, STATUS.TXT.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/fi/fi_exports.h"
#include "link/emulator_file.h"
#include "platform/store.h"
#include "testing/link_fixture.h"
#include "testing/log_driver.h"
#include "testing/preload.h"

using namespace testkit;
using kestro::Status;

namespace {

class TransportTest : public LinkFixture {};

const std::string kQM190Status = FakePrinter::StatusRequestFor(FakeModel::QM190);
const std::string kQM270Status = FakePrinter::StatusRequestFor(FakeModel::QM270);

int SendPrint(const std::string& command, int wait = 0) {
  return Kestro_Comunic_EnviarCmdECF(reinterpret_cast<const uint8_t*>(command.data()),
                                     command.size(), wait);
}
int SendQuery(const std::string& command, int expected) {
  return Kestro_Comunic_EnviarCmdSemImpressao(reinterpret_cast<const uint8_t*>(command.data()),
                                              command.size(), expected);
}

struct St1Case {
  FakeModel model;
  const char* produto;
  FakeState state;
  const char* ignorarPoucoPapel;
  uint8_t st1;
};

TEST_F(TransportTest, StatusBytesPerModel) {
  const St1Case cases[] = {
      {FakeModel::QM190, "QM190", {.paperOut = true}, "1", 0x80},
      {FakeModel::QM190, "QM190", {.paperLow = true}, "1", 0x00},
      {FakeModel::QM190, "QM190", {.paperLow = true}, "0", 0x40},
      {FakeModel::QM190, "QM190", {.blocked = true}, "1", 0x20},
      {FakeModel::QM190, "QM190", {.error = true}, "1", 0x10},
      // Paper low is reported once: two additions would carry into 0x80.
      {FakeModel::QM270, "QM270", {.paperLow = true}, "0", 0x40},
      {FakeModel::QM270, "QM270", {.blocked = true}, "1", 0x00},
      {FakeModel::QM4400, "QM4400", {.paperOut = true}, "1", 0x80},
      {FakeModel::QM4400, "QM4400", {.error = true}, "1", 0x10},
      {FakeModel::QM4400, "QM4400", {.blocked = true}, "1", 0x20},
      {FakeModel::QM830, "QM830", {.paperOut = true, .error = true}, "0", 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.produto) + " " + std::to_string(c.st1));
    FakePrinter& p = Connected(c.model, c.produto);
    Kestro_Registry_AlteraRegistry("IgnorarPoucoPapel", c.ignorarPoucoPapel);
    p.SetState(c.state);
    ASSERT_TRUE(Kestro_Comunic_LerStatus());
    Kestro_Comunic_MontaST1ST2();
    EXPECT_EQ(Status().ST1, c.st1);
    EXPECT_EQ(Status().ST2, 0);
    EXPECT_EQ(p.Received(), FakePrinter::StatusRequestFor(c.model));
    TearDown();
  }
}

TEST_F(TransportTest, StatusAnswerSearchRetriesAndNibbles) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  // Noise before ':' is skipped; lower-case hexadecimal gives the same nibbles.
  p.SetNoise("\x05zz");
  p.SetStatusText("0a0F56789ABC");
  ASSERT_TRUE(Kestro_Comunic_LerStatus());
  EXPECT_STREQ(Status().texto, "0a0F56789ABC");
  EXPECT_EQ(Status().N[2], 10);
  EXPECT_EQ(Status().N[4], 15);
  EXPECT_EQ(Status().N[5], 5 & ~4);  // bit 0x04 of N5 is never kept
  EXPECT_EQ(Status().N[12], 12);

  // Answers one character short are asked again, up to five requests in all.
  p.SetNoise("");
  p.ClearLog();
  p.SetShortStatusAnswers(4);
  EXPECT_TRUE(Kestro_Comunic_LerStatus());
  EXPECT_EQ(p.StatusRequests(), 5);
  p.ClearLog();
  p.SetShortStatusAnswers(5);
  EXPECT_FALSE(Kestro_Comunic_LerStatus());
  // On a loaded machine the driver may give up on the last answer before the fake has read
  // the request: count once the fake has had its turn.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds{5};
  while (p.StatusRequests() < 5 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  EXPECT_EQ(p.StatusRequests(), 5);
}

TEST_F(TransportTest, UnknownModelSendsNoStatusRequest) {
  FakePrinter& p = Connected(FakeModel::QM190, "DEFAULT");
  EXPECT_FALSE(Kestro_Comunic_LerStatus());
  EXPECT_EQ(SendPrint("\x1B\xD5"), 0);
  EXPECT_EQ(p.Received(), "");
  EXPECT_EQ(Status().ST2, 1);
}

TEST_F(TransportTest, PrintingCommandAndPrinterErrorByStatusFuncao) {
  Kestro_Registry_AlteraRegistry("Status", "1");
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetAnswer("\x1B\xC8", ":E05\r");
  EXPECT_EQ(SendPrint("\x1B\xC8"), 1);
  EXPECT_EQ(p.Received(), kQM190Status + "\x1B\xC8");
  EXPECT_EQ(Status().erro, 5);
  EXPECT_EQ(Status().ST2, 0x01);
  EXPECT_STREQ(Status().ErroExtendido, "05");
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_AbreCupom"), 1);  // StatusFuncao "0"
  EXPECT_EQ(File("STATUS.TXT"), Bytes({6, 0, 1}));

  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  EXPECT_EQ(SendPrint("\x1B\xC8"), 1);
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_AbreCupom"), -27);

  // 21 is the QM190's "no error".
  p.SetAnswer("\x1B\xC8", ":E21\r");
  EXPECT_EQ(SendPrint("\x1B\xC8"), 1);
  EXPECT_EQ(Status().erro, 0);
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_AbreCupom"), 1);
}

TEST_F(TransportTest, CouponOpenBitAndSuccessStatusFile) {
  Kestro_Registry_AlteraRegistry("Status", "1");
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetState({.couponOpen = true});
  EXPECT_EQ(SendPrint("\x1B\xF7"), 1);
  EXPECT_EQ(Status().ST1, 0x02);
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_VendeItem"), 1);
  EXPECT_EQ(File("STATUS.TXT"), Bytes({6, 0x02, 0}));
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_VendeItem"), -27);
  Kestro_Registry_AlteraRegistry("StatusFuncao", "2");
  Status().ST1 = 0;
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_VendeItem"), -27);
}

struct Refusal {
  FakeModel model;
  const char* produto;
  FakeState state;
  bool printing;
  int result;
  const char* extended;
};

TEST_F(TransportTest, StatusGateRefusesWithoutSending) {
  const Refusal cases[] = {
      {FakeModel::QM190, "QM190", {.paperOut = true}, true, 0, "50"},
      {FakeModel::QM270, "QM270", {.paperOut = true}, true, 0, "10"},
      {FakeModel::QM4400, "QM4400", {.paperOut = true}, true, 0, "50"},
      {FakeModel::QM4400, "QM4400", {.paperOut = true}, false, 0, "10"},
      {FakeModel::QM190, "QM190", {.paperOut = true}, false, 0, "50"},
      {FakeModel::QM190, "QM190", {.error = true}, true, 0, "27"},
      {FakeModel::QM190, "QM190", {.blocked = true}, true, 1, ""},
  };
  Kestro_Registry_AlteraRegistry("Status", "1");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.produto) + (c.printing ? " print " : " query ") + c.extended);
    FakePrinter& p = Connected(c.model, c.produto);
    kestro::DefineErroExtendido("");  // the text outlives the command that set it
    p.SetState(c.state);
    const int r = c.printing ? SendPrint("\x1B\xD0") : SendQuery("\x1B\xE6", 15);
    EXPECT_EQ(r, c.result);
    EXPECT_STREQ(Status().ErroExtendido, c.extended);
    EXPECT_TRUE(Status().ST2 & 0x01);
    EXPECT_EQ(p.Received(), FakePrinter::StatusRequestFor(c.model));
    if (c.result == 0) {
      EXPECT_EQ(Kestro_Util_SaidaFuncao(r, "Kestro_FI_LeituraX"), 0);
      EXPECT_EQ(File("STATUS.TXT"), Bytes({0, 0, 1}));
    } else {
      Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
      EXPECT_EQ(Kestro_Util_SaidaFuncao(r, "Kestro_FI_LeituraX"), -27);
      Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
    }
    TearDown();
  }
}

TEST_F(TransportTest, SilencesGiveZeroAndTimeoutText) {
  Kestro_Registry_AlteraRegistry("Status", "1");
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetCommandsSilent(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendPrint("\x1B\xD5"), 0);
  // 50 polls of the shortened unit, not 5 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{3});
  EXPECT_EQ(p.Received(), kQM270Status + "\x1B\xD5");
  EXPECT_STREQ(Status().ErroExtendido, "999");
  EXPECT_EQ(Status().ST1, 0);
  EXPECT_EQ(Status().ST2, 1);
  EXPECT_EQ(Kestro_Util_SaidaFuncao(0, "Kestro_FI_LeituraX"), 0);
  EXPECT_EQ(File("STATUS.TXT"), Bytes({0, 0, 1}));

  p.SetSilent(true);
  p.ClearLog();
  EXPECT_EQ(SendQuery("\x1B\xE6", 19), 0);
  EXPECT_EQ(p.Received(), kQM270Status + kQM270Status + kQM270Status + kQM270Status + kQM270Status);
}

TEST_F(TransportTest, WriteWithoutOpenPortExitsWithMinusFive) {
  Kestro_Registry_AlteraRegistry("Status", "1");
  EXPECT_EQ(Kestro_Comunic_EscreverSerial("\x1B", 1), 0);
  EXPECT_EQ(kestro::UltimoResultadoEscrita(), -5);
  EXPECT_EQ(Kestro_Util_SaidaFuncao(0, "Kestro_FI_AbreCupom"), -5);
  EXPECT_EQ(File("STATUS.TXT"), Bytes({0, 0, 1}));
}

TEST_F(TransportTest, QueryAnswersCutAtCrAndMoved) {
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswer("\x1B\xE6", ":e0000121226194530\rGARBAGE");
  EXPECT_EQ(SendQuery("\x1B\xE6", 19), 1);
  EXPECT_STREQ(kestro::Resposta().BufferResposta, ":e0000121226194530\r");

  // Without a CR the answer is refused; an ":E" answer (QM190's without its CR too) is the
  // printer's error, which carries no value.
  p.SetAnswer("\x1B\xE6", ":e0000121226");
  EXPECT_EQ(SendQuery("\x1B\xE6", 19), 0);

  // Binary fields may hold 0x0D: an answer of exactly the known length, closed by CR, is
  // taken whole; one of another length still ends at its first CR and is refused.
  const std::string binaria = std::string(":0020\x12\r\x0D", 8) + "\r";
  p.SetAnswer("\x1B\xC5", binaria);
  EXPECT_EQ(SendQuery("\x1B\xC5" "0020", 9), 1);
  EXPECT_EQ(std::string(kestro::Resposta().BufferResposta, 9), binaria);
  EXPECT_EQ(SendQuery("\x1B\xC5" "0020", 10), 0);
  TearDown();
  FakePrinter& q = Connected(FakeModel::QM190, "QM190");
  for (const char* answer : {":E05", ":E05\r"}) {
    SCOPED_TRACE(answer);
    q.SetAnswer("\x1B\xE6", answer);
    EXPECT_EQ(SendQuery("\x1B\xE6", 15), 0);
    EXPECT_EQ(Status().ST2 & 0x01, 0x01);
    EXPECT_STREQ(Status().ErroExtendido, "05");
  }
}

TEST_F(TransportTest, ExtendedErrorFieldBySeparator) {
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswer("\x1B\xD5", ":X0500\r");
  EXPECT_EQ(SendPrint("\x1B\xD5"), 1);
  EXPECT_STREQ(Status().ErroExtendido, "05");
  Kestro_Registry_AlteraRegistry("Separador", ";");
  EXPECT_EQ(SendPrint("\x1B\xD5"), 1);
  EXPECT_STREQ(Status().ErroExtendido, "5");
}

TEST_F(TransportTest, CaptureJoinsPiecesIntoReturnFile) {
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswerPieces("\x1B\xE8", {":hLINE ONE\n", "LINE TWO\n", "END\r\n"},
                    std::chrono::milliseconds{80});
  EXPECT_EQ(Kestro_Comunic_CapturaRespostaCmdECF(
                reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2), 1);
  EXPECT_EQ(File("RETORNO.TXT"), "LINE ONE\nLINE TWO\nEND\r\n");
  EXPECT_FALSE(kestro::ArquivoRetornoAberto());

  // QM190 ends with FF CR, which is not written; the answer keeps its first bytes.
  TearDown();
  FakePrinter& q = Connected(FakeModel::QM190, "QM190");
  q.SetAnswerPieces("\x1B\xE8", {":OWNER\n", "LINE\xFF", "\r"}, std::chrono::milliseconds{80});
  EXPECT_EQ(Kestro_Comunic_CapturaRespostaCmdECF(
                reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2), 1);
  EXPECT_EQ(File("RETORNO.TXT"), ":OWNER\nLINE");

  // No answer, one that stops before its end mark or one past the capture's bound, is not a
  // capture, and the earlier reading stays in RETORNO.TXT as it was.
  kestro::Temporizacao().limiteCaptura = 10;
  q.SetAnswerPieces("\x1B\xE8", {":OWNER\n", "LINE ONE\n", "LINE\xFF\r"}, std::chrono::milliseconds{80});
  EXPECT_EQ(Kestro_Comunic_CapturaRespostaCmdECF(
                reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2), 0);
  EXPECT_STREQ(Status().ErroExtendido, "999");
  kestro::Temporizacao().limiteCaptura = 1 << 20;
  q.SetAnswer("\x1B\xE8", ":OWNER");
  EXPECT_EQ(Kestro_Comunic_CapturaRespostaCmdECF(
                reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2), 0);
  q.SetCommandsSilent(true);
  EXPECT_EQ(Kestro_Comunic_CapturaRespostaCmdECF(
                reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2), 0);
  EXPECT_EQ(File("RETORNO.TXT"), ":OWNER\nLINE");
  EXPECT_FALSE(kestro::ArquivoRetornoAberto());
}

// A device that keeps sending a byte now and then, never the end mark, well inside the
// silence that ends an answer, holds a serial fiscal-memory reading only until the deadline
// the configuration store sets, even inside the piece being gathered: 0 with the time-out's
// extended error. A deadline in the store beyond a day is refused, with a line in the log,
// and the built-in one holds.
TEST_F(TransportTest, ASerialReadingFromATricklingDeviceEndsAtItsDeadline) {
  struct Row {
    FakeModel model;
    const char* produto;
    std::string comando;  // what the reading sends
    const char* loja;     // the store's SerialReadingTotalSeconds
  };
  const Row rows[] = {
      {FakeModel::QM190, "QM190", "\x1B\xD1", "1"},
      {FakeModel::QM270, "QM270", "\x1B\xD6", "1"},
      {FakeModel::QM4400, "QM4400", "\x1B\xFB", "1"},  // through the QM4400 family's own reading
      {FakeModel::QM190, "QM190", "\x1B\xD1", "4294967295"},
      {FakeModel::QM190, "QM190", "\x1B\xD1", "86401"},
  };
  constexpr std::chrono::seconds kPrazo{1};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.produto) + " " + r.loja);
    {
      FakePrinter& p = Connected(r.model, r.produto);
      LogDriverLigado log;
      ASSERT_TRUE(platform::Registry::Write("Timings", "SerialReadingTotalSeconds", r.loja));
      const bool recusado = std::string_view(r.loja) != "1";
      kestro::Temporizacao().limiteTempoCaptura = recusado ? kPrazo : std::chrono::minutes{30};
      // One byte every 5 ms for 15 s.
      ASSERT_LT(std::chrono::milliseconds{5} * 3, kestro::Temporizacao().silencio);
      p.SetAnswerPieces(r.comando, std::vector<std::string>(3000, ":"), std::chrono::milliseconds{5});
      const auto inicio = std::chrono::steady_clock::now();
      EXPECT_EQ(Kestro_FI_LeituraMemoriaFiscalSerialReducao("1", "2"), 0);
      const auto duracao = std::chrono::steady_clock::now() - inicio;
      char erro[4] = {};
      Kestro_FI_RetornaErroExtendido(erro);
      EXPECT_STREQ(erro, "999");
      EXPECT_GE(duracao, kPrazo);
      EXPECT_LT(duracao, 3 * kPrazo);
      EXPECT_FALSE(kestro::ArquivoRetornoAberto());
      EXPECT_EQ(LogDriverLigado::Texto().find("SerialReadingTotalSeconds em Timings acima") != std::string::npos,
                recusado);
      platform::Registry::DeleteValue("Timings", "SerialReadingTotalSeconds");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TransportTest, CaptureKeepsWhatFollowsAnEndMarkSplitAcrossPieces) {
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  const auto capture = [] {
    return Kestro_Comunic_CapturaRespostaCmdECF(reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2);
  };
  // The same answer with its CR LF inside one piece and across two.
  p.SetAnswer("\x1B\xE8", ":hLINE ONE\r\nTAIL");
  ASSERT_EQ(capture(), 1);
  const std::string whole = File("RETORNO.TXT");
  EXPECT_EQ(whole, "LINE ONE\r\nTAIL");
  p.SetAnswerPieces("\x1B\xE8", {":hLINE ONE\r", "\nTAIL"}, std::chrono::milliseconds{80});
  ASSERT_EQ(capture(), 1);
  EXPECT_EQ(File("RETORNO.TXT"), whole);

  // A capture that cannot be written whole is reported, not taken for done.
  p.SetAnswer("\x1B\xE8", ":h" + std::string(100, 'L') + "\r\n");
  EXPECT_EQ(WithFileSizeLimit(8, capture), -8);
  EXPECT_FALSE(kestro::ArquivoRetornoAberto());
}

// A reading killed as it takes its name (in a child run under the test kit's preload) leaves
// the earlier reading kept aside under a hidden name; the next reading in that folder removes
// it and takes the name.
TEST_F(TransportTest, AReadingKilledAsItTakesItsNameLeavesNothingForTheNext) {
  const auto capture = [] {
    return Kestro_Comunic_CapturaRespostaCmdECF(reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2);
  };
  if (const char* pasta = std::getenv("KESTRO_RETORNO_PASTA")) {
    // The killed child's own test folders are left to the parent to remove.
    WriteFile(std::string(pasta) + "/raiz.txt", std::filesystem::current_path().parent_path().parent_path().string());
    ASSERT_EQ(::chdir(pasta), 0);
    Connected(FakeModel::QM270, "QM270").SetAnswer("\x1B\xE8", ":hKILLED\r\n");
    capture();
    ADD_FAILURE() << "not killed";
    return;
  }
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswer("\x1B\xE8", ":hEARLIER\r\n");
  ASSERT_EQ(capture(), 1);
  TearDown();
  const std::string comando = "KESTRO_RETORNO_PASTA=" + std::filesystem::current_path().string() + " " +
                              testkit::PreloadNoComando() + "KESTRO_INTERROMPE=RETORNO.TXT:KILL " +
                              std::filesystem::read_symlink("/proc/self/exe").string() +
                              " --gtest_filter=TransportTest.AReadingKilledAsItTakesItsName* >filho.out 2>&1";
  const int estado = std::system(comando.c_str());
  if (const std::string raiz = File("raiz.txt"); raiz.rfind("/tmp/kestro-test-", 0) == 0) std::filesystem::remove_all(raiz);
  // Killed: by the signal, or as the shell that ran it tells it.
  ASSERT_TRUE((WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) || (WIFEXITED(estado) && WEXITSTATUS(estado) == 128 + SIGKILL))
      << estado << File("filho.out");
  const std::vector<std::string> deixados = HiddenTemporaries(".");
  ASSERT_EQ(deixados.size(), 1u);
  EXPECT_EQ(std::filesystem::path(deixados[0]).filename().string().rfind(".RETORNO.TXT.", 0), 0u) << deixados[0];
  EXPECT_EQ(File("RETORNO.TXT"), "EARLIER\r\n");

  Connected(FakeModel::QM270, "QM270").SetAnswer("\x1B\xE8", ":hNEXT\r\n");
  ASSERT_EQ(capture(), 1);
  EXPECT_EQ(File("RETORNO.TXT"), "NEXT\r\n");
  EXPECT_TRUE(HiddenTemporaries(".").empty());
}

// The return and status files are created afresh: a link placed at their names is replaced,
// and the file it points to is never written.
TEST_F(TransportTest, ReturnAndStatusFilesNeverFollowALink) {
  Kestro_Registry_AlteraRegistry("Status", "1");
  WriteFile("outside.txt", "keep me");
  for (const char* name : {"RETORNO.TXT", "STATUS.TXT"})
    std::filesystem::create_symlink(std::filesystem::absolute("outside.txt"), name);
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswer("\x1B\xE8", ":hLINE ONE\r\n");
  ASSERT_EQ(Kestro_Comunic_CapturaRespostaCmdECF(reinterpret_cast<const uint8_t*>("\x1B\xE8"), 2), 1);
  EXPECT_EQ(Kestro_Util_SaidaFuncao(1, "Kestro_FI_LeituraMemoriaFiscalSerialData"), 1);
  EXPECT_EQ(File("RETORNO.TXT"), "LINE ONE\r\n");
  EXPECT_EQ(File("STATUS.TXT").size(), 3u);
  for (const char* name : {"RETORNO.TXT", "STATUS.TXT"}) EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;
  EXPECT_EQ(File("outside.txt"), "keep me");
}

TEST_F(TransportTest, EndOfPrintWaitIsBounded) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetState({.printingPolls = 3});
  EXPECT_EQ(SendPrint("\x1B\xD5", 1), 1);
  // The command, CR, then status requests until the printer shows the end of printing.
  const auto commands = p.Commands();
  ASSERT_GE(commands.size(), 4u);
  EXPECT_EQ(commands[1], "\x1B\xD5");
  EXPECT_EQ(commands[2], "\r");
  EXPECT_EQ(Status().ST1, 0);

  p.SetState({.printForever = true});
  EXPECT_EQ(SendPrint("\x1B\xD5", 1), 0);
  EXPECT_STREQ(Status().ErroExtendido, "999");
  EXPECT_EQ(Status().ST2, 1);
}

TEST_F(TransportTest, CheckByteAppendedAlsoWhenZero) {
  struct Case {
    std::string command;
    uint8_t check;
  } cases[] = {
      {"\x1C\x52\xC8" "081", 0xBF},
      {"\x1C\x43\xDA", 0x1C ^ 0x43 ^ 0xDA},
      {"AA", 0x00},
  };
  for (const auto& c : cases) {
    uint8_t buffer[32] = {};
    std::memcpy(buffer, c.command.data(), c.command.size());
    ASSERT_EQ(Kestro_Util_AnexaXor(buffer, c.command.size(), sizeof buffer), c.command.size() + 1);
    EXPECT_EQ(buffer[c.command.size()], c.check);
  }
  uint8_t big[210] = {};
  EXPECT_EQ(Kestro_Util_AnexaXor(big, 200, sizeof big), 0u);
}

TEST_F(TransportTest, EmulatorTakesTheBytesInsteadOfThePort) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  Kestro_Registry_AlteraRegistry("Emulador", "1");
  ASSERT_TRUE(kestro::AbreArquivoEmulador());
  EXPECT_EQ(Kestro_Comunic_EscreverSerial("\x1B\xD5", 2), 1);
  kestro::FechaArquivoEmulador();
  EXPECT_EQ(File("EMULADOR.TXT"), "\x1B\xD5");
  EXPECT_EQ(p.Received(), "");
  Kestro_Comunic_FecharSerial();
  EXPECT_EQ(Kestro_Comunic_EscreverSerial("\x1B\xD5", 2), 0);
  EXPECT_EQ(kestro::UltimoResultadoEscrita(), -5);
}

TEST_F(TransportTest, SerialPortNumbersAndByteReader) {
  EXPECT_EQ(Kestro_Comunic_AbrirSerial(0), -2);
  EXPECT_EQ(Kestro_Comunic_AbrirSerial(15), -2);
  EXPECT_EQ(Kestro_Comunic_AbrirSerial(3), -5);  // KESTRO_COM3 is "none"
  // Ports above COM9 open like the others.
  FakePrinter& p = Printer(FakeModel::QM190, 12);
  ASSERT_EQ(Kestro_Comunic_AbrirSerial(12), 1);
  EXPECT_EQ(kestro::PortaSerialNumero(), 12);
  ASSERT_EQ(Kestro_Comunic_AbrirSerial('2'), -5);  // the digit character names COM2

  // A speed the line cannot take leaves no port open at another one.
  Kestro_Registry_AlteraRegistry("BaudRate", "14400");
  EXPECT_EQ(Kestro_Comunic_AbrirSerial(12), -5);
  EXPECT_FALSE(kestro::PortaSerialAberta());
  Kestro_Registry_AlteraRegistry("BaudRate", "9600");

  ASSERT_EQ(Kestro_Comunic_AbrirSerial(12), 1);
  uint8_t byte[4] = {9, 9, 9, 9};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Kestro_Comunic_LerByte(byte, sizeof byte, 3), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{1});
  EXPECT_EQ(byte[0], 0);
  p.SetAnswer("\x1B\xE6", "X");
  Kestro_Comunic_EscreverSerial("\x1B\xE6", 2);
  EXPECT_EQ(Kestro_Comunic_LerByte(byte, sizeof byte, 20), 0);
  EXPECT_EQ(byte[0], 'X');
}

}  // namespace

namespace {

// The driver takes an answer only at the length it expects: one byte more or less, or an
// answer that does not start with ':', is refused, whatever the printer sent.
TEST_F(TransportTest, RegisterReadsOfTheExpectedLength) {
  struct Case {
    FakeModel model;
    const char* produto;
    std::string command;
    int expected;
  } cases[] = {
      {FakeModel::QM190, "QM190", "\x1B\xEF", 61},
      {FakeModel::QM190, "QM190", "\x1B\xEC", 25},
      {FakeModel::QM270, "QM270", "\x1B\xED", 45},
      {FakeModel::QM270, "QM270", "\x1B\xFA", 32},
      {FakeModel::QM830, "QM830", "\x1B\xE7", 83},
      {FakeModel::QM4400, "QM4400", "\x1B\xF4" + std::string(98, '\0'), 934},
  };
  for (const auto& c : cases) {
    FakePrinter& p = Connected(c.model, c.produto);
    const struct {
      std::string answer;
      int result;
    } answers[] = {
        {":R" + std::string(c.expected - 3, '0') + "\r", 1},
        {":R" + std::string(c.expected - 4, '0') + "\r", 0},
        {":R" + std::string(c.expected - 2, '0') + "\r", 0},
        {"R" + std::string(c.expected - 2, '0') + "\r", 0},
    };
    for (const auto& a : answers) {
      SCOPED_TRACE(c.produto + std::string(" ") + std::to_string(c.expected) + " got " +
                   std::to_string(a.answer.size()));
      p.SetAnswer(c.command.substr(0, 2), a.answer);
      kestro::DefineErroExtendido("");
      ASSERT_EQ(SendQuery(c.command, c.expected), a.result);
      if (a.result == 1) {
        EXPECT_EQ(std::string(kestro::Resposta().BufferResposta), a.answer);
        EXPECT_EQ(Status().ST2, 0);
      } else {
        EXPECT_EQ(Status().ST2 & 0x01, 0x01);
        EXPECT_STREQ(Status().ErroExtendido, "999");
      }
    }
    TearDown();
  }
}

// What a test leaves in the driver is gone when the next begins: the answer and command
// buffers and the configuration it changed, as in a fresh process.
TEST_F(TransportTest, TheFixtureLeavesTheDriverAsAFreshLoad) {
  // The configuration of a fresh load: its defaults.
  kestro::Config() = {};
  Kestro_Config_Padroes();
  const kestro::ConfiguracaoECF inicial = kestro::Config();
  Kestro_Util_IniciaBiblioteca();
  Kestro_Registry_AlteraRegistry("Log", "1");
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswer("\x1B\xE6", ":e0000121226194530\r");
  ASSERT_EQ(SendQuery("\x1B\xE6", 19), 1);
  ASSERT_NE(kestro::Resposta().BufferResposta[0], '\0');

  TearDown();
  EXPECT_EQ(kestro::Resposta().BufferResposta[0], '\0');
  EXPECT_EQ(kestro::Resposta().RespostaAnterior[0], '\0');
  const uint8_t* comando = kestro::BufferComando();
  EXPECT_TRUE(std::all_of(comando, comando + kestro::kTamanhoComando, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(std::memcmp(&kestro::Config(), &inicial, sizeof inicial), 0);
  SetUp();
}

}  // namespace

namespace {

// What an earlier answer left on the line (a copy the printer sent late) is not this talk's:
// here a stale status answer that says "paper out" while the printer has paper.
TEST_F(TransportTest, WhatAnEarlierAnswerLeftOnTheLineIsNotTheNextTalksAnswer) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SendNow(":FFFFFFFFFFFF\r");
  EXPECT_EQ(SendQuery("\x1B\xE6", 15), 1);
  EXPECT_STREQ(kestro::Resposta().BufferResposta, ":D121226194530\r");
  EXPECT_EQ(Status().ST1, 0);

  // A line that has not gone quiet before the command: a report line with no status read.
  p.SendNow(":Y00\r");
  kestro::ComandoPendente() = true;
  EXPECT_EQ(SendPrint("\x1B\xE6"), 1);
  EXPECT_STREQ(kestro::Resposta().BufferResposta, ":D121226194530\r");
}

// A register read takes only the answer that names its register; an answer without a name
// (":0000") is taken by its length as before.
TEST_F(TransportTest, ARegisterAnswerNamingAnotherRegisterIsRefused) {
  FakePrinter& p = Connected(FakeModel::QM510, "QM510");
  const std::string valor(20, 'A');
  struct Case {
    std::string answer;
    int result;
  } cases[] = {
      {":R080" + valor + "\r", 1},
      {":R078" + valor + "\r", 0},
      {":R081" + valor + "\r", 0},
      {":0000" + valor + "\r", 1},
  };
  uint8_t comando[8] = {0x1C, 'R', 0xC8, '0', '8', '0'};
  const size_t n = Kestro_Util_AnexaXor(comando, 6, sizeof comando);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    p.SetAnswer("\x1C\x52\xC8" "080", c.answer);
    kestro::DefineErroExtendido("");
    ASSERT_EQ(Kestro_Comunic_EnviarCmdSemImpressao(comando, n, 26), c.result);
    if (c.result == 1) {
      EXPECT_EQ(std::string(kestro::Resposta().BufferResposta), c.answer);
    } else {
      EXPECT_STREQ(Status().ErroExtendido, "999");
    }
  }
}

// An answer longer than the answer buffer is no answer of a talk: refused, and its rest does
// not become the next talk's answer.
TEST_F(TransportTest, AnAnswerLongerThanTheBufferIsRefusedAndItsRestDropped) {
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  std::string longa = ":e0000";
  while (longa.size() < kestro::kTamanhoResposta + 200) longa += "121226194530\r";
  p.SetAnswer("\x1B\xE6", longa);
  EXPECT_EQ(SendQuery("\x1B\xE6", 0), 0);
  EXPECT_STREQ(Status().ErroExtendido, "999");
  EXPECT_EQ(SendPrint("\x1B\xE6"), 0);
  p.SetAnswer("\x1B\xE6", ":e0000121226194530\r");
  EXPECT_EQ(SendQuery("\x1B\xE6", 19), 1);
  EXPECT_STREQ(kestro::Resposta().BufferResposta, ":e0000121226194530\r");
}

}  // namespace

namespace {

// An answer that keeps coming under the silence (a device trickling bytes) ends the talk at
// the answer's own bound, not after its buffer's worth of silences.
TEST_F(TransportTest, ATricklingAnswerEndsTheTalkAtItsBound) {
  kestro::TemporizacaoSerial& t = kestro::Temporizacao();
  t.limiteResposta = std::chrono::milliseconds{300};
  t.porByteResposta = std::chrono::microseconds{10};
  const auto limite = t.limiteResposta + t.porByteResposta * kestro::kTamanhoResposta;
  FakePrinter& p = Connected(FakeModel::QM270, "QM270");
  p.SetAnswerPieces("\x1B\xE6", std::vector<std::string>(2000, "0"), t.silencio / 3);
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(SendQuery("\x1B\xE6", 0), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 3 * (limite + t.poll * 50));
  EXPECT_STREQ(Status().ErroExtendido, "999");
}

}  // namespace

namespace {

// A status request that goes unanswered within its wait is sent again; a printer that was
// busy, not deaf, then answers both. The answer to the other request is not the next talk's
// answer, whichever talk comes next: it is waited for, within the status wait, and dropped.
// A printer that never sends it costs that wait once.
TEST_F(TransportTest, TheOtherAnswerToAStatusRequestSentAgainIsNeverTheNextTalksAnswer) {
  kestro::TemporizacaoSerial& t = kestro::Temporizacao();
  using std::chrono::milliseconds;
  struct Case {
    FakeModel model;
    const char* produto;
    std::string answer;  // the date and time query's own answer
    std::optional<milliseconds> gap;
    const char* what;
  };
  const Case cases[] = {
      {FakeModel::QM190, "QM190", ":D121226194530\r", milliseconds{0}, "right behind the first"},
      {FakeModel::QM190, "QM190", ":D121226194530\r", 2 * t.silencio, "after a pause longer than the silence"},
      {FakeModel::QM4400, "QM4400", ":e0000121226194530\r", 2 * t.silencio, "after a pause (QM4400)"},
      {FakeModel::QM190, "QM190", ":D121226194530\r", std::nullopt, "never"},
      {FakeModel::QM270, "QM270", ":e0000121226194530\r", std::nullopt, "never (QM270)"},
  };
  const auto espera = t.poll * t.pollsStatus;  // the status wait, and the late answer's
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.produto) + ", the other answer " + c.what);
    FakePrinter& p = Connected(c.model, c.produto);

    // A query: the status read before it is the one asked twice.
    p.HoldStatusAnswerUntilRepeated(c.gap);
    EXPECT_EQ(SendQuery("\x1B\xE6", static_cast<int>(c.answer.size())), 1);
    EXPECT_EQ(std::string(kestro::Resposta().BufferResposta), c.answer);
    EXPECT_GE(p.StatusRequests(), 2);

    // A line of a report already begun goes with no status read before it.
    p.ClearLog();
    p.HoldStatusAnswerUntilRepeated(c.gap);
    const auto antes = std::chrono::steady_clock::now();
    ASSERT_TRUE(Kestro_Comunic_LerStatus());
    const auto duracao = std::chrono::steady_clock::now() - antes;
    EXPECT_GE(p.StatusRequests(), 2);
    kestro::ComandoPendente() = true;
    EXPECT_EQ(SendPrint("\x1B\xE6"), 1);
    EXPECT_EQ(std::string(kestro::Resposta().BufferResposta), c.answer);
    EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{"\x1B\xE6"});
    if (!c.gap) {
      // The unanswered request's wait and the other answer's wait, both the status wait.
      EXPECT_GE(duracao, 2 * espera);
      EXPECT_LT(duracao, 2 * espera + std::chrono::seconds{5});
    }
    TearDown();
  }
}

}  // namespace
