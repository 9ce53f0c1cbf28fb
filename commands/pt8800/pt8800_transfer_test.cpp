// PT8800 transfers end to end: the exports start the thread, a fake terminal on a
// pseudo-terminal plays its side, the progress call and the files tell the outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/pt8800/pt8800_fixture.h"
#include "link/registry_exports.h"
#include "testing/fake_pt8800.h"
#include "testing/files.h"

namespace testkit {
namespace {

namespace pt = kestro::pt8800;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kEnd = Bytes({0x02, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xFD});

// The product file's header line with the count 1, as the downloads and a first
// registration write it.
const std::string kCabecalhoProdutos =
    "Header v1.46 PRODUTOS    ;00001;00001;00001;bjcpcxfcgfjgkgltmcmtpcptscttunvd" +
    std::string(14, ' ') + "\r\n";

// A product line of 92 bytes with CR LF.
std::string Linha(char c) { return std::string(90, c) + "\r\n"; }

// Polls the condition every 2 ms until it holds, and returns false once the bound has passed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5s) {
  const auto deadline = Clock::now() + bound;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Matches both the frame kind and the segment number among the frames the fake terminal recorded.
bool HasFrame(const FakePt8800& fake, uint8_t kind, uint16_t segment) {
  for (const auto& f : fake.Frames())
    if (f.kind == kind && f.segment == segment) return true;
  return false;
}

// Open descriptors of this process that name the file.
int OpenHandles(const std::string& file) {
  // Counts how many of this process's descriptors resolve to the file's absolute path, by reading
  // the symbolic links in /proc/self/fd. This only works on Linux. Entries that cannot be read are
  // skipped.
  const fs::path target = fs::absolute(file);
  int n = 0;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code e;
    if (fs::read_symlink(fd.path(), e) == target) ++n;
  }
  return n;
}

class Pt8800TransferTest : public Pt8800Fixture {};

// The PC sends the product file of a header and two products (276 bytes).
TEST_F(Pt8800TransferTest, UploadBySegmentsOfNRecords) {
  // The file is three 92-byte lines, 276 bytes in all. The first line stands in for the header.
  const std::string file = Linha('H') + Linha('a') + Linha('b');
  const struct {
    const char* n;
    uint32_t totalSize;
    uint16_t segmentLength, segments;
    std::vector<std::size_t> dataFrames;
  } cases[] = {
      {"1", 276, 92, 3, {103, 103, 103}},
      {"2", 184, 184, 2, {195, 103}},  // one whole segment, the last product alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("n = ") + c.n);
    WriteFile("Produtos.plu", file);
    Geral("NumeroItens", c.n);
    FakePt8800 fake;
    fake.PlayAsk().Start();
    ASSERT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 1);
    // The export returns 1 as soon as the thread starts; the transfer's own outcome comes from
    // EndOfTransfer.
    EXPECT_EQ(EndOfTransfer(), 100);
    ASSERT_TRUE(fake.Finish());
    EXPECT_EQ(fake.Uploaded(), file);
    std::vector<uint8_t> kinds;
    std::vector<std::size_t> dataFrames;
    for (const auto& f : fake.Frames()) {
      kinds.push_back(f.kind);
      if (f.kind == FakePt8800::kData) dataFrames.push_back(f.bytes.size());
    }
    EXPECT_EQ(dataFrames, c.dataFrames);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), FakePt8800::kConnection);
    EXPECT_EQ(kinds.back(), FakePt8800::kEnd);
    const std::string header = fake.Frames()[1].payload;
    // The HEADER payload carries the total size and the segment length low byte first. For
    // example, 276 becomes 0x14 then 0x01.
    EXPECT_EQ(Hex(header.substr(0, 9)),
              Hex(Bytes({0x03, static_cast<int>(c.totalSize & 0xFF),
                         static_cast<int>(c.totalSize >> 8), 0, 0, c.segmentLength & 0xFF,
                         c.segmentLength >> 8, c.segments, 0})));
    // The thread closes the port before it ends.
    EXPECT_FALSE(pt::PortaAberta());
  }
}

// A file shorter than one segment goes as its remainder alone and still ends at 100.
TEST_F(Pt8800TransferTest, UploadShorterThanASegmentEndsAtAHundred) {
  const std::string file = Linha('H') + Linha('a') + Linha('b');
  WriteFile("Produtos.plu", file);
  // With n = 4, a segment would be 368 bytes. That gives no whole segment and a remainder of 3
  // lines, so one partial segment is announced, segment 0 is that partial one, and the progress
  // reaches 1 / 1 = 100.
  Geral("NumeroItens", "4");
  FakePt8800 fake;
  fake.PlayAsk().Start();
  ASSERT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 1);
  EXPECT_EQ(EndOfTransfer(), 100);
  ASSERT_TRUE(fake.Finish());
  EXPECT_EQ(fake.Uploaded(), file);
}

// The terminal decides which segment it wants: each ask is answered with that segment, one
// asked again goes again, and END follows once every segment went.
TEST_F(Pt8800TransferTest, UploadAnswersTheSegmentAsked) {
  const std::string file = Linha('H') + Linha('a') + Linha('b');
  const struct {
    const char* caso;
    const char* n;
    std::vector<uint16_t> asks;
    std::string uploaded;
    std::vector<std::size_t> dataFrames;
  } cases[] = {
      {"segment 0 twice", "1", {0, 0, 1, 2}, Linha('H') + Linha('H') + Linha('a') + Linha('b'),
       {103, 103, 103, 103}},
      {"out of order", "1", {1, 0, 2}, Linha('a') + Linha('H') + Linha('b'), {103, 103, 103}},
      {"the partial last segment first", "2", {1, 0}, Linha('b') + Linha('H') + Linha('a'), {103, 195}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    WriteFile("Produtos.plu", file);
    Geral("NumeroItens", c.n);
    FakePt8800 fake;
    fake.PlayAsk(c.asks).Start();
    ASSERT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 1);
    EXPECT_EQ(EndOfTransfer(), 100);
    ASSERT_TRUE(fake.Finish());
    EXPECT_EQ(fake.Uploaded(), c.uploaded);
    std::vector<uint16_t> segments;
    std::vector<std::size_t> dataFrames;
    for (const auto& f : fake.Frames())
      if (f.kind == FakePt8800::kData) {
        segments.push_back(f.segment);
        dataFrames.push_back(f.bytes.size());
      }
    EXPECT_EQ(segments, c.asks);
    EXPECT_EQ(dataFrames, c.dataFrames);
    EXPECT_EQ(fake.Frames().back().kind, FakePt8800::kEnd);
  }
}

// Segment 7 is at or past the 3 announced segments. The upload ends with a failure instead of
// answering, so the last bytes the PC sent must be segment 0's frame.
TEST_F(Pt8800TransferTest, UploadRefusesAnAskPastTheLastSegment) {
  WriteFile("Produtos.plu", Linha('H') + Linha('a') + Linha('b'));
  FakePt8800 fake;
  fake.Begin(FakePt8800::kAsksFile).ExpectAck().ExpectFrame(FakePt8800::kConnection);
  fake.Reply(FakePt8800::kAck).ExpectFrame(FakePt8800::kHeader).Reply(FakePt8800::kAck);
  fake.SendAskData(0).ExpectAck().ExpectFrame(FakePt8800::kData, 0).Reply(FakePt8800::kAck);
  fake.SendAskData(7).Silence(300ms).Start();
  ASSERT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 1);
  EXPECT_EQ(EndOfTransfer(), -1);
  ASSERT_TRUE(fake.Finish());
  // The last thing the PC sent is segment 0: no ACK, DATA or END for the ask of 7.
  const std::string segmento0 = Pt8800Frame(std::string("\x05\x00\x00\x5C\x00", 5) + Linha('H'));
  const std::string recebido = fake.Received();
  ASSERT_GE(recebido.size(), segmento0.size());
  EXPECT_EQ(Hex(recebido.substr(recebido.size() - segmento0.size())), Hex(segmento0));
}

TEST_F(Pt8800TransferTest, DownloadWritesEachKindsRecords) {
  // Product and convenio records are cut at the first NUL or padded with blanks, then given CR LF.
  // Their file starts with a header line carrying the count 1. Products are kept to 90 bytes, so
  // the trailing "xx" and "yy" are dropped. Users are padded to 60 bytes: "MARIA" plus 55 blanks.
  // Report segments are written exactly as they arrived, with no header.
  const std::string produto(90, 'p');  // the terminal's record, then what it pads with
  const struct {
    const char* name;
    int (*exportacao)();
    const char* file;
    uint16_t segmentLength;
    std::size_t dataLength;
    std::vector<std::string> segments;
    std::string expected;
  } cases[] = {
      {"products", Kestro_PT8800_ReceberBancoProdutos, "Produtos.plu", 126, 126,
       {produto + "xx", produto + "yy", produto, produto},
       kCabecalhoProdutos + produto + "\r\n" + produto + "\r\n" + produto + "\r\n" + produto +
           "\r\n"},
      {"users, short records blank-filled", Kestro_PT8800_ReceberBancoUsuarios, "Usuarios.plu",
       98, 98, {"MARIA"},
       "Header v1.40 USUARIOS    ;00001;00001;00001;bjcpcxfcgfjgkglt\r\nMARIA" +
           std::string(55, ' ') + "\r\n"},
      {"report, segments as they came", Kestro_PT8800_ReceberR60MA, "R60MA.plu", 40, 40,
       {std::string(38, '1') + "\r\n", std::string(38, '2') + "\r\n"},
       std::string(38, '1') + "\r\n" + std::string(38, '2') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePt8800 fake;
    fake.PlaySend(c.segmentLength, c.segments, c.dataLength).Start();
    ASSERT_EQ(c.exportacao(), 1);
    EXPECT_EQ(EndOfTransfer(), 100);
    // After the thread has ended, polling the status again must still give 100 rather than falling
    // back to 0.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(Kestro_PT8800_LeStatusRecebimento(), 100) << "the progress stays";
    ASSERT_TRUE(fake.Finish());
    EXPECT_EQ(ReadFile(c.file), c.expected);
    // The download writes under a name of its own and moves it into place, so no temporary file
    // may remain afterwards.
    EXPECT_FALSE(fs::exists(std::string(c.file) + ".tmp"));
  }
}

// A download replaces the file whole: no tail of a longer old file stays.
TEST_F(Pt8800TransferTest, DownloadReplacesALongerFile) {
  // The old file is ten records longer. It must be replaced whole, not overwritten in place.
  WriteFile("Produtos.plu", kCabecalhoProdutos + std::string(10 * 92, 'O'));
  FakePt8800 fake;
  fake.PlaySend(126, {std::string(90, 'n')}, 126).Start();
  ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
  EXPECT_EQ(EndOfTransfer(), 100);
  ASSERT_TRUE(fake.Finish());
  EXPECT_EQ(ReadFile("Produtos.plu"), kCabecalhoProdutos + std::string(90, 'n') + "\r\n");
}

// Links placed beside the file and at its name, symbolic or hard: the download goes to a
// file of its own, and the files they lead to keep their bytes.
TEST_F(Pt8800TransferTest, ADownloadNeverWritesThroughALink) {
  WriteFile("fora.txt", "keep me");
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard links" : "symbolic links");
    // Both the target name and the .tmp name beside it are made into links to fora.txt. The
    // download must end with a regular file of its own and leave fora.txt untouched.
    for (const char* nome : {"Produtos.plu", "Produtos.plu.tmp"}) {
      fs::remove(nome);
      if (hard) fs::create_hard_link("fora.txt", nome);
      else fs::create_symlink(fs::absolute("fora.txt"), nome);
    }
    FakePt8800 fake;
    fake.PlaySend(126, {std::string(90, 'n')}, 126).Start();
    ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
    EXPECT_EQ(EndOfTransfer(), 100);
    ASSERT_TRUE(fake.Finish());
    EXPECT_EQ(ReadFile("fora.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink("Produtos.plu"));
    EXPECT_EQ(ReadFile("Produtos.plu"), kCabecalhoProdutos + std::string(90, 'n') + "\r\n");
  }
}

TEST_F(Pt8800TransferTest, TerminalThatNeverRaisesCtsFailsAfterTheWait) {
  // With CTS low, no BEGIN can arrive. The 300 ms wait must elapse before the failure, and the PC
  // must send nothing.
  Geral("TempoEspera", "300");
  FakePt8800 fake;
  fake.pty().SetCts(false);
  fake.Start();
  const auto start = Clock::now();
  ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
  EXPECT_EQ(EndOfTransfer(), -1);
  EXPECT_GE(Clock::now() - start, 300ms);
  fake.Finish();
  EXPECT_EQ(fake.Received(), "");
  EXPECT_FALSE(pt::PortaAberta());
}

TEST_F(Pt8800TransferTest, AnotherDirectionByteIsNoExchange) {
  FakePt8800 fake;
  // The BEGIN carries a direction byte that is neither "terminal sends" nor "terminal asks". The
  // thread treats this as no exchange and returns 1, sends nothing, and does not mark the transfer
  // as failed.
  fake.Begin(0x22).Silence(100ms).Start();
  ASSERT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 1);
  EXPECT_EQ(EndOfTransfer(), 0);
  ASSERT_TRUE(fake.Finish());
  EXPECT_EQ(fake.Received(), "");
  EXPECT_FALSE(pt::PortaAberta());
}

// Every failed step ends the transfer; the progress call answers -1 and an old file stays.
TEST_F(Pt8800TransferTest, FailedStepsEndTheTransfer) {
  const std::string old = kCabecalhoProdutos + Linha('o');
  // Flips one bit inside an otherwise valid DATA frame, so its check no longer matches.
  auto corruptData = [] {
    std::string f = Pt8800Frame(Bytes({0x05, 0x00, 0x00, 126, 0x00}) + std::string(126, 'c'));
    f[5] = static_cast<char>(f[5] ^ 0x01);
    return f;
  };
  const struct {
    const char* name;
    int (*exportacao)();
    std::function<void(FakePt8800&)> script;
  } cases[] = {
      {"a receive export met by a terminal asking", Kestro_PT8800_ReceberBancoProdutos,
       [](FakePt8800& f) { f.Begin(FakePt8800::kAsksFile).Silence(100ms); }},
      {"a send export met by a terminal sending", Kestro_PT8800_EnviarBancoUsuarios,
       [](FakePt8800& f) { f.Begin(FakePt8800::kSendsFile).Silence(100ms); }},
      {"a corrupt BEGIN", Kestro_PT8800_ReceberBancoProdutos,
       [](FakePt8800& f) {
         std::string begin = Pt8800Frame(std::string("\x11PT8800v1"));
         begin[5] = static_cast<char>(begin[5] ^ 0x10);
         f.SendRaw(begin).Silence(100ms);
       }},
      {"CONNECTION refused three times", Kestro_PT8800_ReceberBancoProdutos,
       [](FakePt8800& f) {
         f.Begin(FakePt8800::kSendsFile).ExpectAck();
         for (int i = 0; i < 3; ++i) f.ExpectFrame(FakePt8800::kConnection).Reply(FakePt8800::kNak);
       }},
      {"a corrupt DATA check byte", Kestro_PT8800_ReceberBancoProdutos,
       [&](FakePt8800& f) {
         f.Begin(FakePt8800::kSendsFile).ExpectAck().ExpectFrame(FakePt8800::kConnection);
         f.Reply(FakePt8800::kAck).SendHeader(126, 2).ExpectAck();
         f.ExpectFrame(FakePt8800::kAskData, 0).Reply(FakePt8800::kAck);
         f.SendRaw(corruptData()).Silence(100ms);
       }},
      {"a DATA of another segment", Kestro_PT8800_ReceberBancoProdutos,
       [](FakePt8800& f) {
         f.Begin(FakePt8800::kSendsFile).ExpectAck().ExpectFrame(FakePt8800::kConnection);
         f.Reply(FakePt8800::kAck).SendHeader(126, 1).ExpectAck();
         f.ExpectFrame(FakePt8800::kAskData, 0).Reply(FakePt8800::kAck);
         f.SendData(5, std::string(126, 'c'), 126).Silence(100ms);
       }},
      {"a report segment past the receive area", Kestro_PT8800_ReceberR60MA,
       [](FakePt8800& f) {
         f.Begin(FakePt8800::kSendsFile).ExpectAck().ExpectFrame(FakePt8800::kConnection);
         f.Reply(FakePt8800::kAck).SendHeader(246, 1).Silence(100ms);
       }},
      {"an upload of a missing file", Kestro_PT8800_EnviarBancoConvenio,
       [](FakePt8800& f) { f.Begin(FakePt8800::kAsksFile).Silence(100ms); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("Produtos.plu", old);
    WriteFile("Usuarios.plu", Linha('u'));
    WriteFile("R60MA.plu", "old report");
    FakePt8800 fake;
    c.script(fake);
    fake.Start();
    ASSERT_EQ(c.exportacao(), 1);
    EXPECT_EQ(EndOfTransfer(), -1);
    ASSERT_TRUE(fake.Finish());
    // Whatever step failed, the files from before stay as they were, no temporary file remains,
    // and the port is closed.
    EXPECT_EQ(ReadFile("Produtos.plu"), old);
    EXPECT_EQ(ReadFile("R60MA.plu"), "old report");
    EXPECT_FALSE(fs::exists("Produtos.plu.tmp"));
    EXPECT_FALSE(pt::PortaAberta());
  }
}

// The terminal goes silent after CONNECTION, so no HEADER arrives and the progress is still 0. The
// cancel therefore sends no END.
TEST_F(Pt8800TransferTest, CancelBeforeAnySegmentSendsNoEnd) {
  FakePt8800 fake;
  fake.Begin(FakePt8800::kSendsFile).ExpectAck().ExpectFrame(FakePt8800::kConnection);
  fake.Silence(700ms).Start();
  ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
  ASSERT_TRUE(WaitFor([&] { return !fake.Frames().empty(); }));
  EXPECT_EQ(Kestro_PT8800_CancelaComunicacao(), 1);
  EXPECT_EQ(EndOfTransfer(), 0);
  ASSERT_TRUE(fake.Finish());
  EXPECT_EQ(fake.Received().find(kEnd), std::string::npos) << Hex(fake.Received());
}

TEST_F(Pt8800TransferTest, CancelMidDownloadSendsEndAndKeepsTheOldFile) {
  const std::string old = kCabecalhoProdutos + Linha('o');
  WriteFile("Produtos.plu", old);
  FakePt8800 fake;
  // The test waits for the third ASKDATA. By then the progress has been set to 3 out of the 4
  // announced segments, so the status reads 3 × 100 / 4 = 75. Because the progress is above 0, the
  // cancel sends END.
  fake.PlaySend(126, {"a", "b", "c", "d"}, 126, 2).Start();
  ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
  ASSERT_TRUE(WaitFor([&] { return HasFrame(fake, FakePt8800::kAskData, 2); }));
  EXPECT_EQ(Kestro_PT8800_LeStatusTransferencia(), 75);
  EXPECT_EQ(Kestro_PT8800_CancelaComunicacao(), 1);
  EXPECT_EQ(EndOfTransfer(), 0);
  ASSERT_TRUE(fake.Finish());  // the script ends only on the END frame
  EXPECT_EQ(fake.Frames().back().bytes, kEnd);
  EXPECT_EQ(ReadFile("Produtos.plu"), old);
  EXPECT_FALSE(fs::exists("Produtos.plu.tmp"));
}

// The upload is blocked waiting for an ACK while it holds its file open. After the cancel, the
// thread must end and its stream must close.
TEST_F(Pt8800TransferTest, CancelledUploadClosesItsFile) {
  WriteFile("Produtos.plu", Linha('H') + Linha('a') + Linha('b'));
  FakePt8800 fake;
  fake.Begin(FakePt8800::kAsksFile).ExpectAck().ExpectFrame(FakePt8800::kConnection);
  fake.Reply(FakePt8800::kAck).ExpectFrame(FakePt8800::kHeader).Reply(FakePt8800::kAck);
  // The data frame is left unanswered: the upload waits for its ACK, holding its file.
  fake.SendAskData(0).ExpectAck().ExpectFrame(FakePt8800::kData, 0);
  fake.AwaitEnd().Start();
  ASSERT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 1);
  ASSERT_TRUE(WaitFor([&] { return HasFrame(fake, FakePt8800::kData, 0); }));
  EXPECT_EQ(OpenHandles("Produtos.plu"), 1) << "the upload holds its file";
  EXPECT_EQ(Kestro_PT8800_CancelaComunicacao(), 1);
  EXPECT_EQ(EndOfTransfer(), 0);
  ASSERT_TRUE(fake.Finish());
  EXPECT_EQ(OpenHandles("Produtos.plu"), 0);
}

// One transfer at a time: an export while one runs starts nothing.
TEST_F(Pt8800TransferTest, ExportWhileATransferRunsAnswersZero) {
  FakePt8800 fake;
  fake.Silence(300ms).Start();
  ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
  // While the first thread is active, every other transfer export, of either direction, answers 0
  // and starts nothing.
  EXPECT_EQ(Kestro_PT8800_EnviarBancoProdutos(), 0);
  EXPECT_EQ(Kestro_PT8800_ReceberR60D(), 0);
  EXPECT_TRUE(pt::TransferenciaAtiva());
  EXPECT_EQ(Kestro_PT8800_CancelaComunicacao(), 1);
  EXPECT_EQ(EndOfTransfer(), 0);
  fake.Finish();
}

TEST_F(Pt8800TransferTest, ThreadThatCannotStartAnswersZero) {
  // These cover both ways a thread can fail to start: a thrown system_error and an empty thread.
  // Each leaves the transfer inactive and failed, so the status reads -1.
  const std::vector<pt::CriadorThread> makers = {
      [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      },
      [](std::function<void()>) { return std::thread(); },
  };
  for (const auto& maker : makers) {
    pt::DefineCriadorThread(maker);
    EXPECT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 0);
    EXPECT_FALSE(pt::TransferenciaAtiva());
    EXPECT_EQ(Kestro_PT8800_LeStatusTransferencia(), -1);
  }
}

TEST_F(Pt8800TransferTest, RefusedPriorityIsLoggedAndTheTransferRuns) {
  ASSERT_EQ(Kestro_Registry_Log("1"), 1);
  // Priority "1" is applied. "9" matches none of the known levels, so the transfer still runs but
  // the refusal is logged. The search starts at the log's earlier size so that lines from the
  // previous iteration do not count.
  for (const char* prioridade : {"1", "9"}) {
    SCOPED_TRACE(prioridade);
    const std::size_t before = fs::exists("KestroDec.log") ? ReadFile("KestroDec.log").size() : 0;
    Geral("PrioridadeThread", prioridade);
    FakePt8800 fake;
    fake.Begin(0x22).Start();
    ASSERT_EQ(Kestro_PT8800_EnviarBancoUsuarios(), 1);
    EXPECT_EQ(EndOfTransfer(), 0);
    ASSERT_TRUE(fake.Finish());
    const bool logged = ReadFile("KestroDec.log").find("ERRO AO SETAR PRIORIDADE DA THREAD",
                                                       before) != std::string::npos;
    EXPECT_EQ(logged, prioridade[0] == '9');
  }
}

TEST_F(Pt8800TransferTest, FolderAndNamePast99CharactersAreRefused) {
  // The setter accepts a 95-character folder. Together with the file name, the full path goes past
  // the limit, so the export answers -52 before any thread starts.
  ASSERT_EQ(Kestro_Registry_PT8800_PathRelatorios(std::string(95, 'r').c_str()), 1);
  EXPECT_EQ(Kestro_PT8800_ReceberR60MA(), -52);  // 95 and "R60MA.PLU"
  EXPECT_FALSE(pt::TransferenciaAtiva());
}

// The library's unload ends a transfer that waits for its terminal, and joins the thread.
TEST_F(Pt8800TransferTest, UnloadCancelsAndJoins) {
  // The 20-second wait for BEGIN would outlast the bound below. Unloading must cancel the transfer
  // and join the thread well within 2 s, and leave the port closed.
  Geral("TempoEspera", "20000");
  FakePt8800 fake;
  fake.Start();
  ASSERT_EQ(Kestro_PT8800_ReceberBancoProdutos(), 1);
  ASSERT_TRUE(WaitFor([] { return pt::PortaAberta(); }));
  const auto start = Clock::now();
  Kestro_Util_FinalizaBiblioteca();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_FALSE(pt::TransferenciaAtiva());
  EXPECT_FALSE(pt::PortaAberta());
  fake.Finish();
}

}  // namespace
}  // namespace testkit
