// Whole captures through the exports against the fake printer of the newer generation: the
// capture set and the work files, resumed captures, line faults, aborts and odd serials.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "platform/interrupt.h"
#include "reader/leitura_fixture.h"
#include "reader/block_reads.h"
#include "reader/work_files.h"
#include "testing/files.h"
#include "testing/other_user.h"
#include "testing/preload.h"

namespace tornel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kVelocidade("\x1C\x43\xDA");
const std::string kBlocoMF("\x1C\x52\xC9" "001");
const std::string kIndice1024("\x1C\x52\xC9" "0021");
const std::string kGrupoDados("\x1C\x52\xC9" "0290");
constexpr char kNome[] = "QM510_12345678";
constexpr char kSerie[] = "QM051000000012345678";

std::string Membro(char n) { return std::string("mfd/") + kNome + "." + n; }

// The index work file an unbroken capture makes of the memory.
std::string IndiceEsperado(const testkit::DetailTapeMemory& m, size_t bs) {
  std::string idx = CabecalhoIndice(m.serial());
  const uint32_t span = m.IndexTop() + 1 - m.IndexBottom();
  const uint32_t first = (m.IndexTop() + 1) / static_cast<uint32_t>(bs);
  for (uint32_t k = 0; k < (span + bs - 1) / bs; ++k) idx += m.IndexBlock(first - k, bs);
  return idx + std::string(5, '\xFF');
}

uint32_t LE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

class Captura : public teste::LeituraTeste {
 protected:
  int Le(const std::string& start, const std::string& end) {
    return DLL_ReadMFDBin(teste::kPorta, start.c_str(), end.c_str());
  }
  // A complete capture of the sample's whole memory with its fiscal memory: the set's members.
  std::vector<std::string> ConjuntoCompleto(const testkit::NewGenSample& s) {
    Liga(s);
    EXPECT_EQ(Le("1", "999999"), 0) << Todas();
    std::vector<std::string> members;
    for (char n : {'1', '2', '3', '4'}) members.push_back(testkit::ReadFile(Membro(n)));
    return members;
  }
  // The set in mfd/ is this one, byte for byte, and nothing else is there.
  static void MesmoConjunto(const std::vector<std::string>& members) {
    for (char n : {'1', '2', '3', '4'})
      EXPECT_TRUE(testkit::ReadFile(Membro(n)) == members[static_cast<size_t>(n - '1')]) << n;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("mfd")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{Membro('1').substr(4), Membro('2').substr(4), Membro('3').substr(4),
                                              Membro('4').substr(4)}))
        << "no part of a new set is left";
  }
};

TEST_F(Captura, FiscalMemoryAloneGivesTheImageAndRemovesStaleMembers) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  auto& p = Liga(s);
  fs::create_directories("mfd");
  for (char n : {'1', '2', '3'}) testkit::WriteFile(Membro(n), "stale");

  ASSERT_EQ(Le("000000", "000000"), 0) << Todas();
  for (char n : {'1', '2', '3'}) EXPECT_FALSE(fs::exists(Membro(n))) << n;
  const auto& image = s.image.Bytes();
  EXPECT_TRUE(testkit::ReadFile(Membro('4')) == std::string(image.begin(), image.end()));
  EXPECT_TRUE(Recebeu(kMensagem, "Apenas leitura da Memória Fiscal."));
  EXPECT_TRUE(Recebeu(kMensagem, "Apenas leitura da memória fiscal\r\nEtapas II a V não serão realizadas"));
  EXPECT_EQ(Textos(kMensagem).back(), "Terminada!");
  EXPECT_TRUE(p.Commands("\x1C\x52\xC9" "029").empty()) << "no detail-tape block read";
  EXPECT_EQ(p.speed(), s.config.speed);
}

TEST_F(Captura, CooIntervalFromTheMemoryStartWritesTheSetAndTheWorkFiles) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 3);
  auto& p = Liga(s);
  ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();

  const std::string one = testkit::ReadFile(Membro('1'));
  EXPECT_EQ(one.substr(0, 7), std::string("\x16\x16\x16\0\0\0\0", 7));
  EXPECT_EQ(testkit::ReadFile(Membro('3')), std::string(52, '\0'));
  EXPECT_TRUE(fs::exists(Membro('4')));
  EXPECT_TRUE(testkit::ReadFile(std::string("bin/") + kSerie + ".idx") == IndiceEsperado(s.memory, 2048));

  // The data file: its header, then the memory from the start mark's record to the data's end.
  const std::string dat = testkit::ReadFile(std::string("bin/") + kSerie + ".dat");
  ASSERT_GT(dat.size(), kCabecalhoDados);
  EXPECT_EQ(dat.substr(0, 10), "V.0.82.36 ");
  EXPECT_EQ(LE32(dat, 10), kCabecalhoIndice) << "the start mark is the first entry";
  EXPECT_EQ(dat.substr(14, 6), "010053");
  EXPECT_EQ(dat.substr(20, 20), kSerie);
  EXPECT_EQ(dat.substr(40, 20), s.memory.serial());
  EXPECT_EQ(LE32(dat, 60), s.memory.IndexBottom());
  EXPECT_EQ(LE32(dat, 64), s.memory.FillMark());
  EXPECT_EQ(LE32(dat, 68), s.memory.IndexTop() + 1);
  EXPECT_EQ(dat[72], '\0');
  EXPECT_EQ(dat.substr(73, 16), "00000001" + Digits(static_cast<uint64_t>(s.lastCoo), 8));
  EXPECT_EQ(dat.substr(89, 39), std::string(39, ' '));
  const uint32_t first = s.memory.entries().front().address;
  std::string data;
  for (uint32_t b = 0; b * 1024 < s.memory.FillMark(); ++b) data += s.memory.DataBlock(b, 1024);
  EXPECT_TRUE(dat.substr(kCabecalhoDados) == data.substr(first, s.memory.FillMark() - first))
      << dat.size() - kCabecalhoDados << " data bytes for " << s.memory.FillMark() - first;

  // Back at the printer's own speed at the end.
  const auto changes = p.Commands(kVelocidade);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(p.speed(), s.config.speed);
  EXPECT_EQ(Textos(kMensagem).back(), "Fim da Leitura");

  char name[32];
  std::memset(name, '#', sizeof name);
  EXPECT_EQ(DLL_GetMFDFileName(name, sizeof kNome - 1), 51);
  EXPECT_EQ(name[0], '#');
  EXPECT_EQ(DLL_GetMFDFileName(name, sizeof kNome), 0);
  EXPECT_STREQ(name, kNome);
}

// The address of the document that took a COO (COOs go on from the first day's first one,
// past 999999 to 1); the fill mark for a COO the memory does not hold.
uint32_t AddressOfCoo(const testkit::NewGenSample& s, int coo) {
  int next = s.days.empty() ? 0 : s.days.front().firstCoo;
  for (const auto& e : s.memory.entries()) {
    if (e.kind != 2 && e.kind != 26 && e.kind != 41 && e.kind != 45 && e.kind != 48) continue;
    if (next == coo) return e.address;
    next = next % 999999 + 1;
  }
  return s.memory.FillMark();
}

TEST_F(Captura, CooRangeEndsRightBeforeTheNextDocument) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 3);
  const auto& day2 = s.days[1];
  struct Caso {
    int start, end;
    uint32_t first, firstEntry;
    std::string startText;
  };
  // From the memory's start (the start mark) and from the second day's state record.
  const uint32_t startMark = kCabecalhoIndice;
  const Caso casos[] = {{1, 3, s.memory.entries()[0].address, startMark, "00000001"},
                        {2, 3, s.memory.entries()[0].address, startMark, "00000002"},
                        {day2.firstCoo, day2.firstCoo + 1, day2.stateAddress, 0, Digits(day2.firstCoo, 8)}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
    Liga(s);
    ASSERT_EQ(Le(std::to_string(c.start), std::to_string(c.end)), 0) << Todas();
    const std::string dat = testkit::ReadFile(std::string("bin/") + kSerie + ".dat");
    EXPECT_EQ(dat.size() - kCabecalhoDados, AddressOfCoo(s, c.end + 1) - c.first);
    if (c.firstEntry != 0) {
      EXPECT_EQ(LE32(dat, 10), c.firstEntry);
    }
    EXPECT_EQ(dat.substr(73, 16), c.startText + Digits(static_cast<uint64_t>(c.end), 8));
  }
}

// The capture table: every kind of interval, at the memory's edges and round the wrap of the
// COO, each row once with the register answers closed at once by their check byte and once
// with a framing byte of the printer's before it, from a printer that answers at the line's
// speed. A row found in the memory records its COO limits and reads the stretch from the state
// record (or start mark) before it up to the next document after it (a date range: up to the
// next day's state record; a day not yet reduced: up to the memory's end).
TEST_F(Captura, CaptureTableUnderBothRegisterFramings) {
  const std::vector<testkit::NewGenSample> amostras = {
      testkit::BuildNewGenSample(3, 2),
      // A memory put in after CRZ 99: CRZ 100 to 102, COO 5001 to 5021.
      testkit::BuildNewGenSampleAfter(5000, 99, {4, 4, 4}),
      // The first day's reduction takes COO 999999: days of 999993-999999, 1-7 and 8-14.
      testkit::BuildNewGenSampleAfter(999992, 0, {4, 4, 4}),
      // Days of 999991-999997, 999998-5 and 6-10.
      testkit::BuildNewGenSampleAfter(999990, 0, {4, 4, 2}),
      // Near the wrap but short of it: 995101-995114.
      testkit::BuildNewGenSampleAfter(995100, 0, {4, 4}),
      // The first day crosses the wrap: 999999 and 1-6, then 7-13.
      testkit::BuildNewGenSampleAfter(999998, 0, {4, 4}),
      // Three days, then a fourth (13/12) not yet reduced.
      [] {
        testkit::NewGenSample s = testkit::BuildNewGenSample(3, 2);
        testkit::AddNewGenDay(s, 1, testkit::Payload::Encoded, false);
        return s;
      }(),
      // The second day and the open fourth begin with an X reading, which opens the fiscal day.
      [] {
        testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
        testkit::AddNewGenDay(s, 2, testkit::Payload::Encoded, true, true);
        testkit::AddNewGenDay(s, 2);
        testkit::AddNewGenDay(s, 1, testkit::Payload::Encoded, false, true);
        return s;
      }(),
  };
  const auto& tres = amostras[0];
  const auto& aberto = amostras[6];
  const auto& comX = amostras[7];
  struct Caso {
    size_t amostra;
    int options;  // besides 2 (no fiscal memory)
    const char* start;
    const char* end;
    int result;
    int firstCoo = 0, lastCoo = 0;  // the limits recorded
    int fromDay = -1;               // the day whose state record begins the stretch; -1 the start mark
    int toDay = -1;                 // the day whose state record ends it; -1 the next document
  };
  constexpr int kFimDaMemoria = -2;  // as toDay: the stretch runs to the memory's end
  const Caso casos[] = {
      // The first state record holds COO 0, which never ends the backward scan.
      {0, 0, "11122010", "11122010", 0, tres.days[1].firstCoo, tres.days[1].rzCoo, -1, 2},
      {0, 4, "2", "2", 0, tres.days[0].rzCoo + 1, tres.days[1].rzCoo},
      {0, 4, "2", "3", 0, tres.days[0].rzCoo + 1, tres.days[2].rzCoo},
      // From the memory's first reduction: its documents from the first one on.
      {0, 4, "1", "1", 0, 1, tres.days[0].rzCoo},
      {0, 4, "1", "3", 0, 1, tres.days[2].rzCoo},
      {0, 4, "9", "9", 4},
      {0, 0, "999990", "999999", 4},
      {0, 0, "20122010", "21122010", 4},
      // Reductions wholly before the memory's first one are not in it.
      {1, 4, "5", "6", 4},
      {1, 4, "99", "99", 4},
      {1, 4, "100", "100", 0, 5001, 5007},
      {1, 4, "101", "102", 0, 5008, 5021, 0},
      // A range that ends at the reduction of COO 999999 ends there.
      {2, 4, "1", "1", 0, 999993, 999999},
      {2, 4, "1", "2", 0, 999993, 7},
      // A start older than the memory's first document starts at that document.
      {3, 0, "999980", "999993", 0, 999991, 999993},
      {3, 0, "11", "999990", 4},
      {4, 0, "995000", "995105", 0, 995101, 995105},
      {4, 0, "995090", "995114", 0, 995101, 995114},
      {4, 0, "995200", "995300", 4},
      {5, 0, "10122010", "10122010", 0, 999999, 6, -1, 1},
      // A range that reaches the day not yet reduced runs to the memory's end; one that ends
      // before it ends at the last reduction, and one that begins after it holds nothing.
      {6, 0, "10122010", "13122010", 0, 1, aberto.lastCoo},
      {6, 0, "13122010", "31122010", 0, aberto.days[3].firstCoo, aberto.lastCoo, 2},
      {6, 0, "10122010", "12122010", 0, 1, aberto.days[2].rzCoo, -1, 3},
      {6, 0, "14122010", "14122010", 4},
      {6, 4, "4", "4", 0, aberto.days[3].firstCoo, 999999, 2, kFimDaMemoria},
      // A day's X reading that opens it is its first document, on every road; the day before
      // ends at its reduction.
      {7, 0, "11122010", "11122010", 0, comX.days[1].firstCoo, comX.days[1].rzCoo, -1, 2},
      {7, 0, "11122010", "12122010", 0, comX.days[1].firstCoo, comX.days[2].rzCoo, -1, 3},
      {7, 0, "10122010", "10122010", 0, 1, comX.days[0].rzCoo, -1, 1},
      {7, 0, "13122010", "13122010", 0, comX.days[3].firstCoo, comX.lastCoo, 2},
      {7, 4, "2", "2", 0, comX.days[1].firstCoo, comX.days[1].rzCoo},
      {7, 0, "6", "11", 0, comX.days[1].firstCoo, comX.days[1].rzCoo, 1},
  };
  for (const bool framed : {false, true}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(framed ? "framed " : "") + std::to_string(c.amostra) + ": " + c.start + " to " + c.end +
                   (c.options & 4 ? " CRZ" : ""));
      EsqueceMensagens();
      fs::remove_all("bin");
      testkit::NewGenSample s = amostras[c.amostra];
      s.config.framedRegisters = framed;
      // Framed, the printer answers at the line's speed, a block at a time.
      Liga(s, framed ? 1.0 : 0);
      DLL_ConfigParameters(c.options | 2 | (framed ? 8 : 0));
      const int result = Le(c.start, c.end);
      EXPECT_EQ(result, c.result) << Todas();
      if (result != c.result) continue;
      if (c.result == 4) {
        EXPECT_EQ(Textos(kErro), std::vector<std::string>{"MFD não contém os dados do intervalo solicitado!"});
        EXPECT_FALSE(fs::exists(std::string("bin/") + kSerie + ".dat")) << "no data read";
        continue;
      }
      EXPECT_TRUE(Recebeu(kMensagem, std::string("Número de Série do ECF: ") + kSerie +
                                         " \r\n\r\nNúmero de Série da MFD: " + s.memory.serial()))
          << Todas();
      const std::string dat = testkit::ReadFile(std::string("bin/") + kSerie + ".dat");
      ASSERT_GT(dat.size(), kCabecalhoDados);
      EXPECT_EQ(dat.substr(73, 16), Digits(static_cast<uint64_t>(c.firstCoo), 8) +
                                        Digits(static_cast<uint64_t>(c.lastCoo), 8));
      const uint32_t first = c.fromDay < 0 ? s.memory.entries().front().address
                                           : s.days[static_cast<size_t>(c.fromDay)].stateAddress;
      const uint32_t last = c.toDay == kFimDaMemoria ? s.memory.FillMark()
                            : c.toDay < 0          ? AddressOfCoo(s, c.lastCoo % 999999 + 1)
                                                   : s.days[static_cast<size_t>(c.toDay)].stateAddress;
      EXPECT_EQ(dat.size() - kCabecalhoDados, last - first);
    }
  }
}

TEST_F(Captura, SecondCaptureAsksOnlyForNewBlocks) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(8, 40);
  DLL_ConfigParameters(8);  // 1024-byte blocks: an index of several blocks
  Liga(s);
  ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();
  const uint32_t span1 = s.memory.IndexTop() + 1 - s.memory.IndexBottom();
  const uint32_t stored = (span1 + 1023) / 1024 - 1;  // the last stored block is read again
  ASSERT_GE(stored, 1u);
  const uint32_t resumeBlock = static_cast<uint32_t>(s.image.NextReductionOffset() / 1024);

  for (int d = 0; d < 4; ++d) testkit::AddNewGenDay(s, 40);
  auto& p = Liga(s);
  ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();

  // The index from the block after the ones kept.
  const auto index = p.Commands(kIndice1024);
  const uint32_t span2 = s.memory.IndexTop() + 1 - s.memory.IndexBottom();
  ASSERT_EQ(index.size(), (span2 + 1023) / 1024 - stored);
  EXPECT_EQ(index.front().substr(7, 6), Hex((s.memory.IndexTop() + 1) / 1024 - stored, 6));
  EXPECT_TRUE(testkit::ReadFile(std::string("bin/") + kSerie + ".idx") == IndiceEsperado(s.memory, 1024));

  // The fiscal memory: block 2 for the detection, nine probes, the new daily blocks from the
  // first one the stored image lacks, and the sixteen fixed blocks.
  const auto mf = p.Commands(kBlocoMF);
  ASSERT_GT(mf.size(), 1u + 9 + 16);
  std::vector<std::string> region(mf.begin() + 10, mf.end() - 16);
  ASSERT_FALSE(region.empty());
  EXPECT_EQ(region.front().substr(6, 4), Hex(resumeBlock, 4));
  EXPECT_LE(region.size(), 3u);
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(mf[mf.size() - 16 + i].substr(6, 4), Hex(static_cast<uint32_t>(i < 8 ? i : 1008 + i), 4));
  const auto& image = s.image.Bytes();
  EXPECT_TRUE(testkit::ReadFile(Membro('4')) == std::string(image.begin(), image.end()));
}

// A capture ended by a signal while its set takes its names (the test kit's preload stops it
// as a member is about to): SIGTERM or SIGHUP leave a whole set, the earlier one or (as the
// last name is on its way, or when the signal is taken only after the next name) the new
// one; SIGKILL leaves a new first member beside earlier ones, which the next capture puts
// back before anything else, even one refused for its interval. Each set checked byte for
// byte, nothing else left in the folder.
TEST_F(Captura, ACaptureEndedWhileItsSetTakesItsNamesLeavesAWholeSet) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(2, 3);
  if (const char* pasta = std::getenv("KESTRO_CAPTURA_PARADA")) {
    ASSERT_EQ(::chdir(pasta), 0);
    ASSERT_TRUE(platform::EndOnInterrupt(nullptr, 3));
    testkit::AddNewGenDay(s, 3);
    Liga(s);
    (void)Le("1", "999999");
    if (platform::Interrupted()) for (;;) ::pause();  // the last words end the process
    return;
  }
  const std::vector<std::string> velho = ConjuntoCompleto(s);
  fs::copy("bin", "bin.velho", fs::copy_options::recursive);
  testkit::AddNewGenDay(s, 3);
  const std::vector<std::string> novo = ConjuntoCompleto(s);
  ASSERT_NE(novo[0], velho[0]);
  const auto voltaAoVelho = [&] {
    fs::remove_all("bin");
    fs::copy("bin.velho", "bin", fs::copy_options::recursive);
    for (char n : {'1', '2', '3', '4'}) testkit::WriteFile(Membro(n), velho[static_cast<size_t>(n - '1')]);
  };
  enum Fica { kVelho, kNovo, kUmOuOutro };
  const struct {
    char parada;  // the member stopped at as it is about to take its name (.4 goes before .3)
    int sinal;
    Fica fica;
  } casos[] = {{'1', SIGTERM, kUmOuOutro}, {'2', SIGHUP, kUmOuOutro}, {'3', SIGTERM, kNovo}, {'2', SIGKILL, kVelho}};
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(".") + c.parada + " " + strsignal(c.sinal));
    voltaAoVelho();
    std::vector<std::string> ambiente = testkit::AmbientePreload();
    ambiente.push_back("KESTRO_CAPTURA_PARADA=" + fs::current_path().string());
    ambiente.push_back(std::string("KESTRO_INTERROMPE==") + kNome + "." + c.parada);
    const pid_t filho =
        testkit::StartProgram({self, "--gtest_filter=Captura.ACaptureEndedWhileItsSetTakesItsNames*"}, ambiente, "filho.out");
    ASSERT_GT(filho, 0);
    const int status = testkit::SignalWhenStopped(filho, c.sinal);
    if (c.sinal == SIGKILL) {
      ASSERT_TRUE(WIFSIGNALED(status)) << testkit::ReadFile("filho.out");
      EXPECT_TRUE(testkit::ReadFile(Membro('1')) == novo[0]);  // mixed until the next capture
      EXPECT_EQ(Le("9", "1"), 5) << Todas();
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << testkit::ReadFile("filho.out");
      EXPECT_EQ(WEXITSTATUS(status), 3) << testkit::ReadFile("filho.out");
    }
    const bool ficouNovo = testkit::ReadFile(Membro('1')) == novo[0];
    if (c.fica != kUmOuOutro) {
      EXPECT_EQ(ficouNovo, c.fica == kNovo);
    }
    MesmoConjunto(ficouNovo ? novo : velho);
  }
}

TEST_F(Captura, StoredIndexFilesOfAnotherTagOrTooLong) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::string idx = std::string("bin/") + kSerie + ".idx";
  fs::create_directories("bin");
  DLL_ConfigParameters(2);

  testkit::WriteFile(idx, "V.0.82.36       OUTRA MARCA     " + std::string(4096, '\x01'));
  Liga(s);
  ASSERT_EQ(Le("1", "5"), 0) << Todas();
  EXPECT_TRUE(testkit::ReadFile(idx) == IndiceEsperado(s.memory, 2048));

  // Another memory's index under the printer's name (its memory was replaced): read anew.
  testkit::WriteFile(idx, CabecalhoIndice("MFD05199999999999999") + std::string(3 * 2048, '\x01'));
  Liga(s);
  ASSERT_EQ(Le("1", "5"), 0) << Todas();
  EXPECT_TRUE(testkit::ReadFile(idx) == IndiceEsperado(s.memory, 2048));

  // More blocks than the memory holds.
  testkit::WriteFile(idx, CabecalhoIndice(s.memory.serial()) + std::string(3 * 2048, '\x01'));
  Liga(s);
  EXPECT_EQ(Le("1", "5"), 9);
  EXPECT_EQ(Textos(kErro).back(),
            std::string("Arquivo .\\bin\\") + kSerie + ".idx corrompido!\r\nApague-o para poder continuar.");
}

TEST_F(Captura, BadSixthAnswerOfAGroupRepeatsTheWholeGroupOnce) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 3);
  DLL_ConfigParameters(2);
  auto& p = Liga(s, 1.0);  // at wire speed: the rest of the group is still coming when the bad answer is seen
  p.BadCheckOn({kGrupoDados, 1}, 5);
  ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();
  const auto groups = p.Commands(kGrupoDados);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], groups[1]);
  const std::string dat = testkit::ReadFile(std::string("bin/") + kSerie + ".dat");
  EXPECT_EQ(dat.size() - kCabecalhoDados, s.memory.FillMark() - s.memory.entries()[0].address);
}

// A printer that no longer answers is tried once more for its speed, briefly, and the user is
// told that it stays at 115200.
TEST_F(Captura, SilentPrinterInEtapaIGives1AfterThreeTriesAndIsSaidToStayFast) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(1, 1);
  CurrentTimings().receiveMode0 = milliseconds(300);
  auto& p = Liga(s);
  p.SilenceFrom({kBlocoMF, 2});  // the first probe; the first block read is the detection's
  EXPECT_EQ(Le("1", "2"), 1);
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Erro de comunicação com a impressora!"});
  EXPECT_EQ(Textos(kMensagem).back(), "Velocidade da impressora não restaurada (115200 bps)");
  const auto mf = p.Commands(kBlocoMF);
  ASSERT_EQ(mf.size(), 4u);
  EXPECT_EQ(mf[1], mf[2]);
  EXPECT_EQ(mf[1], mf[3]);
  EXPECT_EQ(p.Commands(kVelocidade).size(), 1u) << "no speed code without its register";
}

TEST_F(Captura, AbortInEtapaIIReturns50AtOnceAndTheResumedIndexMatchesAnUnbrokenOne) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(30, 20);
  DLL_ConfigParameters(8 | 2);
  const uint32_t blocks = (s.memory.IndexTop() + 1 - s.memory.IndexBottom() + 1023) / 1024;
  ASSERT_GE(blocks, 4u);
  auto& p = Liga(s);
  p.StallOn({kIndice1024, 3});  // two blocks stored, the third half sent
  auto capture = std::async(std::launch::async, [&] { return Le("1", std::to_string(s.lastCoo)); });
  ASSERT_TRUE(p.WaitStalled(milliseconds(20000)));

  // A second capture meanwhile finds the port taken.
  EXPECT_EQ(Le("1", "2"), 7);
  EXPECT_EQ(Textos(kErro).back(), "Erro ao abrir porta serial!");

  const auto before = std::chrono::steady_clock::now();
  DLL_AbortReadMFDBin();
  ASSERT_EQ(capture.wait_for(milliseconds(2000)), std::future_status::ready);
  EXPECT_EQ(capture.get(), 50);
  EXPECT_LT(std::chrono::steady_clock::now() - before, CurrentTimings().receiveMode0 / 2)
      << "the answer's wait was cut short";
  std::this_thread::sleep_for(milliseconds(100));
  const auto all = Mensagens();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.back().kind, kMensagem);
  EXPECT_EQ(all.back().text, "Leitura abortada!");
  // The stalled printer answers nothing more: it is said to stay at 115200.
  EXPECT_EQ(all[all.size() - 2].text, "Velocidade da impressora não restaurada (115200 bps)");
  const std::string idx = std::string("bin/") + kSerie + ".idx";
  EXPECT_EQ(testkit::ReadFile(idx).size(), kCabecalhoIndice + 2 * 1024) << "the blocks read so far stay";

  Liga(s);
  ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();
  EXPECT_TRUE(testkit::ReadFile(idx) == IndiceEsperado(s.memory, 1024));
}

TEST_F(Captura, SerialsWithPathPartsNameFilesOfLettersAndDigitsOnly) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  s.config.ecfSerial = "../../x/QM05100009/..";
  s.memory.SetSerial("..\\..\\MFD/0001234/");
  s.config.mfdSerial = "../OUTRA/MFD/9999999";  // not the memory's: the work files take its serial
  DLL_ConfigParameters(2);
  Liga(s);
  fs::create_directories("work");
  fs::current_path("work");
  ASSERT_EQ(Le("1", "3"), 0) << Todas();
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(".."))
    if (e.is_regular_file()) files.push_back(e.path().lexically_relative("..").generic_string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"work/bin/MFDMFD0001234.dat", "work/bin/MFDMFD0001234.idx",
                                             "work/mfd/MFD_00001234.1", "work/mfd/MFD_00001234.2",
                                             "work/mfd/MFD_00001234.3"}));
}

struct CasoEstado {
  const char* caso;
  int options;
  int result;
  const char* name;
  const char* message;
};

TEST_F(Captura, EstadoMfdOneToFive) {
  const CasoEstado casos[] = {
      {"replaced", 2, 0, "MFD_00001234", "MFD pertence ao ECF mas foi substituída!\r\nNúmero de Série do ECF: QM051000000012345678 "},
      {"another", 2, 0, "MFD_00001234",
       "MFD não pertence ao ECF!\r\nNúmero de Série do ECF atual:    QM051000000012345678 \r\n"
       "Número de Série do ECF original: QM051000000087654321 "},
      {"another", 0, 15, "", "Não é possivel realizar leituras MF+MFD."},
      {"serial only", 2, 12, "", "MFD contém apenas o número de série\r\nAinda não foi cadastrada em nenhum ECF!\r\n\r\n"
                                "Numero de Serie do ECF atual: QM051000000012345678 "},
      {"not initialised", 2, 13, "", "MFD não-iniciada (sem número de série)!"},
      {"absent", 2, 14, "", "MFD ausente!"},
  };
  for (const CasoEstado& c : casos) {
    SCOPED_TRACE(std::string(c.caso) + " " + std::to_string(c.options));
    EsqueceMensagens();
    testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
    const std::string caso = c.caso;
    if (caso != "not initialised" && caso != "absent") s.config.mfdSerial = "MFD05199999999999999";
    if (caso == "replaced") s.memory.Register(s.config.ecfSerial, "QM3310T");
    if (caso == "another") {
      s.memory.Register("QM051000000087654321", "QM510  ");
      s.image = testkit::FiscalImage();
      s.image.SetHeader("KESTRO", "QM510", "ECF-IF", s.config.ecfSerial);
    }
    if (caso == "serial only") {
      s.memory = testkit::DetailTapeMemory();
      s.memory.SetSerial("MFD05100000000001234");
      s.image = testkit::FiscalImage();
    }
    if (caso == "not initialised") s.config.status = "01000000000000";
    if (caso == "absent") s.config.status = "10000000000000";
    Liga(s);
    DLL_ConfigParameters(c.options);
    EXPECT_EQ(Le("1", "3"), c.result) << Todas();
    const auto texts = Mensagens();
    EXPECT_TRUE(Recebeu(c.result == 15 ? kErro : kMensagem, c.message)) << Todas();
    if (c.result != 0) continue;
    EXPECT_TRUE(fs::exists(std::string("mfd/") + c.name + ".1"));
    const std::string dat = testkit::ReadFile("bin/MFDMFD05100000000001234.dat");
    ASSERT_GT(dat.size(), kCabecalhoDados);
    EXPECT_EQ(dat.substr(14, 6), caso == "replaced" ? "010054" : "010053");
    EXPECT_EQ(dat[72], caso == "replaced" ? '\1' : '\2');
    EXPECT_EQ(dat.substr(20, 20), caso == "replaced" ? kSerie : "QM051000000087654321");
    EXPECT_EQ(dat.substr(40, 20), "MFD05100000000001234");
  }
}

// One answer of the detection lost or spoilt on the line is asked again: the memory stays the
// printer's own, under the printer's name, and the index is the memory's.
TEST_F(Captura, OneLostOrSpoiltDetectionAnswerIsAskedAgain) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const struct {
    const char* nome;
    std::string prefix;
    bool drop;  // else a bad check byte
  } casos[] = {
      {"header lost", "\x1C\x52\xC9" "0020000000", true},
      {"header spoilt", "\x1C\x52\xC9" "0020000000", false},
      {"fiscal-memory block 2 lost", "\x1C\x52\xC9" "0010002", true},
      {"077 lost", "\x1C\x52\xC8" "077", true},
      {"078 lost", "\x1C\x52\xC8" "078", true},
      {"104 lost", "\x1C\x52\xC8" "104", true},
      {"105 lost", "\x1C\x52\xC8" "105", true},
      {"status lost", "\x1D\x06", true},
  };
  DLL_ConfigParameters(2);
  CurrentTimings().receiveMode0 = milliseconds(400);  // the wait for the answer that does not come
  CurrentTimings().receiveMode3 = milliseconds(400);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EsqueceMensagens();
    fs::remove_all("bin");
    fs::remove_all("mfd");
    auto& p = Liga(s);
    if (c.drop) p.DropAnswerOn({c.prefix, 1});
    else p.BadCheckOn({c.prefix, 1});
    ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();
    const auto log = p.Log();
    const auto first = std::find_if(log.begin(), log.end(), [&](const testkit::HeardCommand& h) {
      return h.heard && h.bytes.compare(0, c.prefix.size(), c.prefix) == 0;
    });
    ASSERT_TRUE(first != log.end() && first + 1 != log.end());
    EXPECT_EQ(first[1].bytes, first[0].bytes) << "asked again at once";
    EXPECT_TRUE(Recebeu(kMensagem, std::string("Número de Série do ECF: ") + kSerie + " \r\n\r\nNúmero de Série da MFD: " +
                                       s.memory.serial()))
        << Todas();
    char name[32] = {};
    ASSERT_EQ(DLL_GetMFDFileName(name, sizeof name), 0);
    EXPECT_STREQ(name, kNome);
    EXPECT_TRUE(fs::exists(Membro('1')));
    EXPECT_TRUE(testkit::ReadFile(std::string("bin/") + kSerie + ".idx") == IndiceEsperado(s.memory, 2048));
  }
}

// An answer that never comes after three tries ends the capture as a broken line: nothing is
// decided from blanks, no file is touched, and a printer silent from the status request on
// is given up after the three status tries.
TEST_F(Captura, DetectionAnswerThatNeverComesGives1) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  CurrentTimings().receiveMode0 = milliseconds(300);
  CurrentTimings().receiveMode3 = milliseconds(200);
  for (const std::string& prefix : {std::string("\x1D\x06"), std::string("\x1C\x52\xC8" "077"),
                                   std::string("\x1C\x52\xC9" "0020000000")}) {
    SCOPED_TRACE(testkit::Hex(prefix));
    EsqueceMensagens();
    auto& p = Liga(s);
    p.SilenceFrom({prefix, 1});
    EXPECT_EQ(Le("1", "3"), 1);
    EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Erro de comunicação com a impressora!"});
    for (const auto& m : Textos(kMensagem))
      for (const char* ownership : {"Série", "pertence", "ausente", "não-iniciada", "apenas"})
        EXPECT_EQ(m.find(ownership), std::string::npos) << m;
    // The three tries, then one brief try to put the printer back.
    int tries = 0;
    for (const auto& c : p.Log()) tries += c.heard && c.bytes.compare(0, prefix.size(), prefix) == 0;
    EXPECT_EQ(tries, 3);
    EXPECT_TRUE(Recebeu(kMensagem, "Velocidade da impressora não restaurada (115200 bps)"));
    EXPECT_FALSE(fs::exists("bin/" + std::string(kSerie) + ".idx"));
    EXPECT_FALSE(fs::exists(Membro('1')));
  }
}

// Index values no memory can have: not hexadecimal numbers, a top not above the bottom, a span
// above the largest index area, a fill mark above the bottom.
TEST_F(Captura, IndexValuesThatCannotBeTheMemorysAreRefusedBeforeAnyWorkFile) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  const std::vector<std::pair<const char*, const char*>> casos[] = {
      {{"104", "999999 Z"}},
      {{"106", "-0000001"}},
      {{"105", "0000g000"}},
      {{"106", "00FFFFFF"}},
      {{"104", "fffffffe"}, {"106", "00000000"}},
      {{"105", "00800000"}},
  };
  for (const auto& registers : casos) {
    SCOPED_TRACE(std::string(registers[0].first) + " " + registers[0].second);
    EsqueceMensagens();
    auto& p = Liga(s);
    for (const auto& [reg, value] : registers) p.SetRegister(reg, value);
    EXPECT_EQ(Le("1", "3"), 2);
    EXPECT_EQ(Textos(kErro), std::vector<std::string>{"MFD danificada!"});
    EXPECT_TRUE(p.Commands("\x1C\x52\xC9" "0291").empty()) << "no index block asked";
    EXPECT_FALSE(fs::exists("bin/" + std::string(kSerie) + ".idx"));
    EXPECT_FALSE(fs::exists("bin/" + std::string(kSerie) + ".mf"));
    EXPECT_EQ(p.speed(), s.config.speed) << "the printer is put back at its speed";
  }
}

// A capture that fails or is aborted leaves the earlier set byte for byte; the next complete
// one replaces it.
TEST_F(Captura, FailedOrAbortedCaptureLeavesTheEarlierSet) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::vector<std::string> earlier = ConjuntoCompleto(s);

  testkit::AddNewGenDay(s, 2);
  CurrentTimings().receiveMode0 = milliseconds(300);
  CurrentTimings().groupSilence = milliseconds(300);
  auto& p = Liga(s);
  p.SilenceFrom({kGrupoDados, 1});  // Etapa IV
  EXPECT_EQ(Le("1", "999999"), 1);
  auto& q = Liga(s);
  q.StallOn({kGrupoDados, 1});
  auto aborted = std::async(std::launch::async, [&] { return Le("1", "999999"); });
  ASSERT_TRUE(q.WaitStalled(milliseconds(20000)));
  DLL_AbortReadMFDBin();
  EXPECT_EQ(aborted.get(), 50);
  MesmoConjunto(earlier);

  // A complete capture without the fiscal memory replaces the streams and drops the older image.
  Liga(s);
  DLL_ConfigParameters(2);
  ASSERT_EQ(Le("1", "999999"), 0) << Todas();
  EXPECT_FALSE(testkit::ReadFile(Membro('1')) == earlier[0]);
  EXPECT_FALSE(fs::exists(Membro('4')));
}

std::atomic<long> gLimiteEtapaV{0};  // bytes a file may grow to from Etapa V on; 0: no limit

// A disk that fills up once the set is being written: no file may grow past the limit (a
// write past it fails with EFBIG, SIGXFSZ being ignored).
void RecebeEEnche(int kind, const char* text) {
  teste::Recebe(kind, text);
  if (gLimiteEtapaV == 0 || std::strcmp(text, "Etapa V - Gerando arquivos...") != 0) return;
  rlimit limite{};
  getrlimit(RLIMIT_FSIZE, &limite);
  limite.rlim_cur = static_cast<rlim_t>(gLimiteEtapaV.load());
  setrlimit(RLIMIT_FSIZE, &limite);
}

// A set that cannot be written whole (the disk fills up at one of its members, or one of them
// cannot be put in place) leaves the earlier set whole and nothing of the new one: the members
// are all written and synced before any is put in place, and the earlier ones are put back
// when one cannot be.
TEST_F(Captura, SetThatCannotBeWrittenWholeLeavesTheEarlierSet) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::vector<std::string> earlier = ConjuntoCompleto(s);
  testkit::AddNewGenDay(s, 2);
  rlimit antes{};
  getrlimit(RLIMIT_FSIZE, &antes);
  const auto tratador = std::signal(SIGXFSZ, SIG_IGN);
  DLL_SetCallbackFuncion(&RecebeEEnche);
  for (const long limite : {100L, static_cast<long>(earlier[0].size() + earlier[1].size() + 4096)}) {
    SCOPED_TRACE(limite);
    EsqueceMensagens();
    Liga(s);
    gLimiteEtapaV = limite;
    EXPECT_EQ(Le("1", "999999"), 0x8003) << Todas();
    setrlimit(RLIMIT_FSIZE, &antes);
    EXPECT_EQ(Textos(kErroArquivo).size(), 1u) << Todas();
    MesmoConjunto(earlier);
  }
  gLimiteEtapaV = 0;
  std::signal(SIGXFSZ, tratador);
  DLL_SetCallbackFuncion(&teste::Recebe);

  // The status member, put in place last, cannot be: a folder stands at its name.
  fs::remove(Membro('3'));
  fs::create_directories(Membro('3') + "/x");
  Liga(s);
  EsqueceMensagens();
  EXPECT_EQ(Le("1", "999999"), 0x8003) << Todas();
  const auto erros = Textos(kErroArquivo);
  ASSERT_EQ(erros.size(), 1u) << Todas();
  EXPECT_EQ(erros[0].rfind("Erro ao criar arquivo ", 0), 0u) << erros[0];
  EXPECT_TRUE(erros[0].ends_with(Membro('3') + ": Is a directory")) << erros[0];
  for (char n : {'1', '2', '4'})
    EXPECT_TRUE(testkit::ReadFile(Membro(n)) == earlier[static_cast<size_t>(n - '1')]) << n;
  EXPECT_TRUE(fs::is_directory(Membro('3')));
  size_t members = 0;
  for (const auto& e : fs::directory_iterator("mfd")) {
    ++members;
    EXPECT_EQ(e.path().filename().string().front(), 'Q') << e.path() << " left";
  }
  EXPECT_EQ(members, 4u);
}

// A stretch that runs backwards or leaves the data area is a damaged index: result 2 and
// nothing of it read.
TEST_F(Captura, StretchOutsideTheDataAreaIsADamagedIndex) {
  const struct {
    const char* nome;
    const char* fillMark;     // register 105, or null
    int endingAddress;        // a document entry after the sample's, or -1
  } casos[] = {
      {"fill mark 0", "00000000", -1},
      {"fill mark below the first address", "00000040", -1},
      {"ending entry at address 0", nullptr, 0},
      {"ending entry below the first address", nullptr, 50},
  };
  DLL_ConfigParameters(2);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EsqueceMensagens();
    fs::remove_all("bin");
    testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
    if (c.endingAddress >= 0) s.memory.AddEntry(26, static_cast<uint32_t>(c.endingAddress));
    auto& p = Liga(s);
    if (c.fillMark != nullptr) p.SetRegister("105", c.fillMark);
    EXPECT_EQ(Le("1", std::to_string(s.lastCoo)), 2);
    EXPECT_EQ(Textos(kErro), std::vector<std::string>{"MFD danificada!"}) << Todas();
    EXPECT_TRUE(p.Commands(kGrupoDados).empty()) << "nothing of the data area read";
    EXPECT_FALSE(fs::exists(std::string("bin/") + kSerie + ".dat"));
    EXPECT_FALSE(fs::exists(Membro('1')));
  }
}

// A date range whose last reduction is followed by an entry without a record of its own ends
// right before the next entry that has one.
TEST_F(Captura, DateRangeEndsBeforeTheNextEntryWithARecord) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  s.memory.AddEntry(30, 20);
  testkit::AddNewGenDay(s, 2);
  Liga(s);
  DLL_ConfigParameters(2);
  ASSERT_EQ(Le("10122010", "10122010"), 0xC000) << Todas();  // the entry lies inside the stretch
  const std::string dat = testkit::ReadFile(std::string("bin/") + kSerie + ".dat");
  EXPECT_EQ(dat.size() - kCabecalhoDados, s.days[1].stateAddress - s.memory.entries()[0].address);
}

// Serials with no letter or digit name their files by their bytes: two such printers in one
// folder keep their own work files and sets.
TEST_F(Captura, PrintersWhoseSerialsHoldNoLetterOrDigitKeepTheirOwnFiles) {
  const auto printer = [](char serialByte, int days, int coupons) {
    testkit::NewGenSample s = testkit::BuildNewGenSample(days, coupons);
    s.config.ecfSerial = std::string(20, serialByte);
    s.memory.SetSerial(std::string(20, static_cast<char>(serialByte + 0x10)));
    s.memory.Register(s.config.ecfSerial, "QM510  ");
    return s;
  };
  const testkit::NewGenSample a = printer('\x01', 2, 3), b = printer('\x02', 3, 1);
  const auto capture = [&](const testkit::NewGenSample& s, std::string& name) {
    Liga(s);
    EXPECT_EQ(Le("1", "999999"), 0) << Todas();
    char buffer[64] = {};
    EXPECT_EQ(DLL_GetMFDFileName(buffer, sizeof buffer), 0);
    name = buffer;
    return testkit::ReadFile("mfd/" + name + ".1") + testkit::ReadFile("mfd/" + name + ".2");
  };
  DLL_ConfigParameters(2);
  std::string nameA, nameB, alone;
  fs::create_directories("alone");
  fs::current_path("alone");
  const std::string bAlone = capture(b, alone);
  fs::current_path("..");

  const std::string setA = capture(a, nameA);
  const std::string setB = capture(b, nameB);
  EXPECT_EQ(nameA, "QM510_01010101");
  EXPECT_EQ(nameB, "QM510_02020202");
  EXPECT_TRUE(setB == bAlone) << "the second printer's set holds its own documents only";
  EXPECT_TRUE(testkit::ReadFile("mfd/" + nameA + ".1") + testkit::ReadFile("mfd/" + nameA + ".2") == setA);
  std::string hexA, hexB;
  for (int i = 0; i < 20; ++i) hexA += "01", hexB += "02";
  EXPECT_TRUE(fs::exists("bin/" + hexA + ".idx"));
  EXPECT_TRUE(fs::exists("bin/" + hexB + ".idx"));
}

// The codes of every speed change the printer received, heard or not, in order.
std::string CodigosDeVelocidade(const testkit::FakeNewGenPrinter& p) {
  std::string codes;
  for (const auto& h : p.Log())
    if (h.bytes.compare(0, 3, kVelocidade) == 0) codes += h.bytes[3];
  return codes;
}

// Around a failure the printer is put back at its own speed when it still answers (a lost
// switch-back is found and made again), confirmed at the speed its code sets; one that cannot
// be is said not to be, at 115200 when it is known to work there. Answers lost around the
// speed change cost no long waits, one lost model probe is no missing printer, and a register
// that holds no interface or speed code never makes a speed change.
TEST_F(Captura, PrinterIsPutBackAtItsSpeedOrTheUserIsTold) {
  const std::string registro("\x1C\x52\xC8");
  const std::string naoRestaurada = "Velocidade da impressora não restaurada";
  const std::string em115200 = naoRestaurada + " (115200 bps)";
  const struct {
    const char* nome;
    std::string prefix;  // empty: nothing is lost
    int occurrence;
    int count;  // answers dropped from the occurrence on; 0: silent from there on
    int result;
    std::string told;  // empty: put back
    size_t speedCommands;
    uint32_t own = 38400;
    uint32_t workAt = 0;  // the speed an earlier capture left it at; 0: its own
    std::vector<std::pair<std::string, std::string>> registers = {};
  } casos[] = {
      {"the memory header lost three times", "\x1C\x52\xC9" "0020000000", 1, 3, 1, "", 2},
      {"the index block lost twice", "\x1C\x52\xC9" "0291", 1, 2, 1, "", 2},
      {"an Etapa IV group lost twice", kGrupoDados, 1, 2, 1, "", 2},
      {"silent from Etapa IV on", kGrupoDados, 1, 0, 1, em115200, 1},
      {"the switch-back lost", kVelocidade, 2, 1, 0, "", 3},
      {"register 144 lost three times", registro + "144", 1, 3, 0, em115200, 1},
      {"the switch to 115200 lost", kVelocidade, 1, 1, 0, "", 1},
      {"the model probe lost at the printer's speed", registro + "082", 1, 1, 0, "", 2},
      // The code went out but its speed never answered: where the printer is, is not known.
      {"the confirmation lost twice", registro + "082", 2, 2, 0, naoRestaurada, 2},
      {"left at 115200 by an earlier capture", "", 0, 0, 0, "", 2, 38400, 115200},
      {"left at 115200, its own speed 9600", "", 0, 0, 0, "", 2, 9600, 115200},
      {"register 144 neither 0 nor 1", "", 0, 0, 0, em115200, 1, 38400, 0, {{"144", "7"}}},
      {"register 116 no speed code", "", 0, 0, 0, em115200, 1, 38400, 0, {{"116", "7"}}},
      {"register 116 a byte of no speed", "", 0, 0, 0, em115200, 1, 38400, 0, {{"116", "\xFF"}}},
  };
  DLL_ConfigParameters(2);
  CurrentTimings().receiveMode0 = milliseconds(300);
  CurrentTimings().groupSilence = milliseconds(300);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EsqueceMensagens();
    fs::remove_all("bin");
    testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
    s.config.speed = c.own;
    auto& p = Liga(s);
    if (c.workAt != 0) p.WorkAt(c.workAt);
    for (const auto& [reg, value] : c.registers) p.SetRegister(reg, value);
    if (c.prefix.empty()) {
    } else if (c.count > 0) {
      p.DropAnswerOn({c.prefix, c.occurrence}, c.count);
    } else {
      p.SilenceFrom({c.prefix, c.occurrence});
    }
    EXPECT_EQ(Le("1", std::to_string(s.lastCoo)), c.result) << Todas();
    std::vector<std::string> told;
    for (const auto& m : Textos(kMensagem))
      if (m.rfind(naoRestaurada, 0) == 0) told.push_back(m);
    if (c.told.empty()) {
      EXPECT_EQ(p.speed(), c.own);
      EXPECT_TRUE(told.empty()) << Todas();
    } else {
      EXPECT_EQ(told, std::vector<std::string>{c.told}) << Todas();
    }
    EXPECT_EQ(p.Commands(kVelocidade).size(), c.speedCommands);
    // Only the switch to 115200 and the printer's own code are ever sent.
    const std::string codes = CodigosDeVelocidade(p);
    EXPECT_EQ(codes.find_first_not_of(std::string("8") + testkit::FakeNewGenPrinter::CodeOfSpeed(c.own)),
              std::string::npos)
        << testkit::Hex(codes);
    if (c.result == 0) {
      EXPECT_TRUE(Textos(kErro).empty()) << Todas();
    }
    // A switch the printer did not take is found by one register at 115200.
    int fast107 = 0;
    for (const auto& h : p.Log()) fast107 += h.lineSpeed == 115200 && h.bytes.compare(0, 6, registro + "107") == 0;
    EXPECT_LE(fast107, 1);
  }
}

// A register answer that ends before its value's last character has lost the value: it is asked
// again, never taken as a shorter value, and known at once for what it is (its check closes it).
TEST_F(Captura, RegisterAnswerShorterThanItsValueIsALostAnswer) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  auto& p = Liga(s);
  p.SetRegister("104", "7FFFFF");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Le("1", "3"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, CurrentTimings().receiveMode0)
      << "three tries, none waited out to the answer's deadline";
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Erro de comunicação com a impressora!"});
  EXPECT_EQ(p.Commands("\x1C\x52\xC8" "104").size(), 3u);
  EXPECT_FALSE(fs::exists("bin/" + std::string(kSerie) + ".idx"));
  EXPECT_EQ(p.speed(), s.config.speed);
}

std::atomic<const char*> gAbortaEm{nullptr};
std::atomic<std::chrono::steady_clock::rep> gAbortadaEm{0};

// Aborts from the callback's own thread on the message `gAbortaEm`.
void RecebeEAborta(int kind, const char* text) {
  teste::Recebe(kind, text);
  const char* at = gAbortaEm.load();
  if (at == nullptr || std::strcmp(text, at) != 0) return;
  gAbortaEm = nullptr;
  gAbortadaEm = std::chrono::steady_clock::now().time_since_epoch().count();
  DLL_AbortReadMFDBin();
}

// A caller may abort from inside its callback (the thread the capture runs on): the capture
// ends with 50 at once, sends nothing after "Leitura abortada!", leaves the printer at its own
// speed and the earlier set as it was.
TEST_F(Captura, AbortFromInsideTheCallbackEndsTheCaptureAtOnce) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::vector<std::string> earlier = ConjuntoCompleto(s);
  testkit::AddNewGenDay(s, 2);
  DLL_SetCallbackFuncion(&RecebeEAborta);
  for (const char* etapa : {"Etapa IV - Lendo os dados da MFD...", "Etapa V - Gerando arquivos..."}) {
    SCOPED_TRACE(etapa);
    EsqueceMensagens();
    auto& p = Liga(s);
    gAbortaEm = etapa;
    auto capture = std::async(std::launch::async, [&] { return Le("1", "999999"); });
    // Bounded by the protocol's own waits; a capture that waits for itself never returns.
    if (capture.wait_for(10 * CurrentTimings().receiveMode0) != std::future_status::ready) {
      ADD_FAILURE() << "the capture did not return";
      std::_Exit(1);
    }
    EXPECT_EQ(capture.get(), 50);
    const std::chrono::steady_clock::time_point aborted{std::chrono::steady_clock::duration{gAbortadaEm.load()}};
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, milliseconds(1000));
    const auto all = Mensagens();
    const auto at = std::find_if(all.begin(), all.end(), [&](const teste::Mensagem& m) { return m.text == etapa; });
    ASSERT_NE(at, all.end());
    ASSERT_EQ(all.end() - at, 2) << Todas();
    EXPECT_EQ(at[1].kind, kMensagem);
    EXPECT_EQ(at[1].text, "Leitura abortada!");
    EXPECT_EQ(p.speed(), s.config.speed);
    MesmoConjunto(earlier);
  }
}

// An abort while an answer is on the line (the printer answers at the line's speed), at a
// block read of each stage: 50, and the rest of the answer is let come before the printer is
// put back at its own speed; no speed code but the ones the printer gave is ever sent.
TEST_F(Captura, AbortWhileAnAnswerIsOnTheLinePutsThePrinterBack) {
  const struct {
    const char* etapa;
    std::string prefix;
    int occurrence;
    int options;
    int model;
    char interface144;  // 0: the model's usual one
    uint32_t own;
  } casos[] = {
      {"Etapa I: a fiscal-memory block", "\x1C\x52\xC9" "028", 2, 0, 1, 0, 38400},
      {"Etapa II: an index block", "\x1C\x52\xC9" "0291", 1, 2, 6, '1', 9600},
      {"Etapa III: a record", "\x1C\x52\xC9" "0020", 2, 2, 1, '0', 57600},
      {"Etapa IV: a group", kGrupoDados, 1, 2, 9, 0, 38400},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.etapa);
    EsqueceMensagens();
    fs::remove_all("bin");
    testkit::NewGenSample s = testkit::BuildNewGenSample(3, 2);
    s.config.model = c.model;
    s.config.interface144 = c.interface144;
    s.config.speed = c.own;
    auto& p = Liga(s, 1.0);
    p.SignalAnswering({c.prefix, c.occurrence});
    DLL_ConfigParameters(c.options);
    auto capture = std::async(std::launch::async, [&] { return Le("1", std::to_string(s.lastCoo)); });
    ASSERT_TRUE(p.WaitAnswering(milliseconds(30000))) << Todas();
    DLL_AbortReadMFDBin();
    EXPECT_EQ(capture.get(), 50);
    EXPECT_EQ(Textos(kMensagem).back(), "Leitura abortada!") << Todas();
    for (const auto& m : Textos(kMensagem)) EXPECT_EQ(m.find("não restaurada"), std::string::npos) << m;
    EXPECT_EQ(p.speed(), c.own);
    EXPECT_EQ(CodigosDeVelocidade(p), std::string("8") + testkit::FakeNewGenPrinter::CodeOfSpeed(c.own));
  }
}

// Once Etapa V has written the set the capture is done: an abort while the printer is put back
// (or from the callback at the capture's last message) no longer stops it, and the call returns
// the set's result with the new set in place.
TEST_F(Captura, AbortAfterTheSetIsWrittenReturnsTheSetsResult) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::vector<std::string> earlier = ConjuntoCompleto(s);
  testkit::AddNewGenDay(s, 2);
  for (const bool fromCallback : {false, true}) {
    SCOPED_TRACE(fromCallback ? "from the callback at its last message" : "while it is put back");
    EsqueceMensagens();
    auto& p = Liga(s, fromCallback ? 0 : 1.0);
    DLL_ConfigParameters(2);
    if (fromCallback) {
      DLL_SetCallbackFuncion(&RecebeEAborta);
      gAbortaEm = "Fim da Leitura";
    } else {
      p.SignalAnswering({"\x1C\x52\xC8" "144", 1});  // the switch-back's first question
    }
    auto capture = std::async(std::launch::async, [&] { return Le("1", "999999"); });
    if (!fromCallback) {
      ASSERT_TRUE(p.WaitAnswering(milliseconds(30000))) << Todas();
      DLL_AbortReadMFDBin();
    }
    EXPECT_EQ(capture.get(), 0) << Todas();
    EXPECT_EQ(Textos(kMensagem).back(), "Fim da Leitura") << Todas();
    EXPECT_FALSE(Recebeu(kMensagem, "Leitura abortada!"));
    EXPECT_EQ(p.speed(), s.config.speed);
    EXPECT_EQ(testkit::ReadFile(Membro('3')), std::string(52, '\0'));
    EXPECT_FALSE(testkit::ReadFile(Membro('1')) == earlier[0]) << "the new set";
    EXPECT_FALSE(fs::exists(Membro('4'))) << "the set without the fiscal memory";
    DLL_SetCallbackFuncion(&teste::Recebe);
  }
}

std::atomic<int> gLancaEm{0};  // 1: a standard exception at Etapa II; 2: anything else at Etapa IV

// A caller's callback that throws: a fault inside the capture.
void RecebeELanca(int kind, const char* text) {
  teste::Recebe(kind, text);
  if (gLancaEm == 1 && std::strcmp(text, "Etapa II - Lendo índices da MFD...") == 0) {
    gLancaEm = 0;
    throw std::runtime_error("falha");
  }
  if (gLancaEm == 2 && std::strcmp(text, "Etapa IV - Lendo os dados da MFD...") == 0) {
    gLancaEm = 0;
    throw 7;
  }
}

// A fault inside the capture (here thrown out of the caller's callback) ends it with 1 and says
// so, and the printer is put back at its own speed all the same.
TEST_F(Captura, FaultInsideTheCaptureGives1AndPutsThePrinterBack) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  DLL_SetCallbackFuncion(&RecebeELanca);
  DLL_ConfigParameters(2);
  for (const auto& [at, erro] : {std::pair{1, "Erro na leitura: falha"}, std::pair{2, "Erro na leitura!"}}) {
    SCOPED_TRACE(erro);
    EsqueceMensagens();
    auto& p = Liga(s);
    gLancaEm = at;
    EXPECT_EQ(Le("1", "999999"), 1);
    EXPECT_EQ(Textos(kErro), std::vector<std::string>{erro});
    EXPECT_EQ(p.speed(), s.config.speed);
    EXPECT_EQ(p.Commands(kVelocidade).size(), 2u);
  }
}

// An answer that comes again late (the reader has asked its next question by then) is not
// the answer to that question: register, status, block and group reads each take only their
// own, and the set is the one an unbroken capture makes.
TEST_F(Captura, LateRepeatedAnswerIsNeverTakenForTheNextOne) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::vector<std::string> unbroken = ConjuntoCompleto(s);
  const struct {
    const char* nome;
    std::string prefix;
    int occurrence;
  } casos[] = {
      {"register 078 (the status follows)", "\x1C\x52\xC8" "078", 1},
      {"register 077", "\x1C\x52\xC8" "077", 1},
      {"a fiscal-memory block", "\x1C\x52\xC9" "028", 3},
      {"an index group", "\x1C\x52\xC9" "0291", 1},
      {"a record block", "\x1C\x52\xC9" "0020", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EsqueceMensagens();
    fs::remove_all("bin");
    auto& p = Liga(s);
    p.RepeatAnswerOn({c.prefix, c.occurrence}, milliseconds(30));
    ASSERT_EQ(Le("1", "999999"), 0) << Todas();
    MesmoConjunto(unbroken);
    EXPECT_EQ(p.speed(), s.config.speed);
  }
}

// A printer that trickles its block answers (never silent long enough for the group silence)
// is given up at the group's bound, each answer's long deadline: the capture ends with 1, and
// the printer is put back at its own speed.
TEST_F(Captura, BlockAnswerThatTricklesEndsAtTheGroupsBound) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  CurrentTimings().receiveMode0 = milliseconds(300);
  auto& p = Liga(s);
  p.SetPacing(100);  // a hundredth of the line's speed: 64 bytes every half second at 115200
  DLL_ConfigParameters(2);
  auto capture = std::async(std::launch::async, [&] { return Le("1", "999999"); });
  if (capture.wait_for(milliseconds(120000)) != std::future_status::ready) {
    ADD_FAILURE() << "the capture did not return";
    std::_Exit(1);
  }
  EXPECT_EQ(capture.get(), 1) << Todas();
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Erro de comunicação com a impressora!"});
  EXPECT_EQ(p.speed(), s.config.speed);
}

// A caller's callback that calls the library again at every message (the name, the options, a
// second capture, which is refused), throws at progress lines of the block reads, or aborts.
std::atomic<int> gReentra{0};  // 1: calls back in; 2: and throws at every message from the first progress line
std::atomic<int> gSegunda{-1};

void RecebeEReentra(int kind, const char* text) {
  teste::Recebe(kind, text);
  char name[300];
  DLL_GetMFDFileName(name, sizeof name);
  DLL_ConfigParameters(2);
  if (std::strncmp(text, "Etapa II", 8) == 0) gSegunda = DLL_ReadMFDBin(teste::kPorta, "1", "2");
  if (gReentra == 2 && kind == kProgresso) gReentra = 3;
  if (gReentra == 3) throw std::runtime_error("tecla");
}

// The callback may call the library again from inside a capture, and whatever it throws, at a
// block read whose answer is on the line, stays in the library: the capture ends with 1, says
// so once, and the printer is put back at its own speed with no code but its own.
TEST_F(Captura, CallbackThatCallsBackInOrThrowsEndsTheCaptureSoundly) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  DLL_SetCallbackFuncion(&RecebeEReentra);
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode == 1 ? "calls back in" : "throws");
    EsqueceMensagens();
    fs::remove_all("bin");
    auto& p = Liga(s, 1.0);
    gReentra = mode;
    gSegunda = -1;
    DLL_ConfigParameters(2);
    auto capture = std::async(std::launch::async, [&] { return Le("1", "999999"); });
    if (capture.wait_for(20 * CurrentTimings().receiveMode0) != std::future_status::ready) {
      ADD_FAILURE() << "the capture did not return";
      std::_Exit(1);
    }
    EXPECT_EQ(capture.get(), mode == 1 ? 0 : 1) << Todas();
    EXPECT_EQ(gSegunda, 7) << "one capture at a time";
    if (mode == 2) {
      EXPECT_EQ(Textos(kErro), (std::vector<std::string>{"Erro ao abrir porta serial!", "Erro na leitura: tecla"}));
    }
    EXPECT_EQ(p.speed(), s.config.speed);
    EXPECT_EQ(CodigosDeVelocidade(p), std::string("8") + testkit::FakeNewGenPrinter::CodeOfSpeed(s.config.speed));
  }
  gReentra = 0;
}

// A serial register of blanks or NULs names nothing: such printers are refused before any work
// file or set is touched, whichever memory they hold, and so is a memory of another printer
// whose serial is blank. A serial that only begins with a blank is named by its characters.
TEST_F(Captura, SerialsThatHoldNoCharacterAreRefused) {
  const struct {
    const char* nome;
    std::string ecfSerial;
    std::string memorySerial;  // empty: the sample's
    int result;
    const char* erro;
  } casos[] = {
      {"blanks", std::string(21, ' '), "", 6, "Número de série do ECF em branco!"},
      {"blanks, another memory", std::string(21, ' '), "MFD05100000000009999", 6, "Número de série do ECF em branco!"},
      {"NULs", std::string(21, '\0'), "", 6, "Número de série do ECF em branco!"},
      {"another printer's memory without serial", "QM051000000012345678", std::string(20, ' '), 13,
       "Número de série da MFD em branco!"},
      {"a leading blank", " QM051000000012345678", "", 0, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EsqueceMensagens();
    fs::remove_all("bin");
    fs::remove_all("mfd");
    DLL_ConfigParameters(0);  // with the fiscal memory: its image is named by the ECF serial
    testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
    s.config.ecfSerial = c.ecfSerial;
    if (!c.memorySerial.empty()) {
      s.memory.SetSerial(c.memorySerial);
      s.config.mfdSerial = c.memorySerial;
    }
    s.memory.Register(c.result == 13 ? "QM051000000087654321" : c.ecfSerial, "QM510  ");
    if (c.result == 13) {
      DLL_ConfigParameters(2);
      s.config.mfdSerial = "MFD05199999999999999";
    }
    auto& p = Liga(s);
    EXPECT_EQ(Le("1", "999999"), c.result) << Todas();
    EXPECT_EQ(p.speed(), s.config.speed);
    if (c.result != 0) {
      EXPECT_EQ(Textos(kErro), std::vector<std::string>{c.erro});
      EXPECT_TRUE(fs::is_empty("bin"));
      EXPECT_TRUE(fs::is_empty("mfd"));
      continue;
    }
    EXPECT_TRUE(fs::exists(Membro('4')));
    EXPECT_TRUE(fs::exists(std::string("bin/") + kSerie + ".idx"));
  }
}

// Links planted at the work files' names are removed, never followed: the files they point to
// stay as they were (a stored index that is a link, or has another name, is read anew). A work
// folder others may write in is made private; an installation they may write in is refused.
TEST_F(Captura, LinksAtTheWorkFilesLeaveTheFilesTheyPointToAsTheyWere) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  const std::string serie = kSerie;
  // A stored index of this memory, one block read so far: resuming it would write into it.
  const std::string indice = CabecalhoIndice(s.memory.serial()) + std::string(2048, '\x01');
  const std::vector<std::pair<std::string, std::string>> alvos = {
      {serie + ".mf", std::string(kTamanhoImagem, '\x44')}, {serie + ".mf.novo", "ORIGINAL image"},
      {serie + ".idx", indice}, {serie + ".dat", "ORIGINAL data"}};
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard links" : "symbolic links");
    fs::remove_all("bin");
    fs::remove_all("fora");
    fs::create_directories("bin");
    fs::create_directories("fora");
    for (const auto& [name, content] : alvos) {
      testkit::WriteFile("fora/" + name, content);
      if (hard) fs::create_hard_link("fora/" + name, "bin/" + name);
      else fs::create_symlink(fs::absolute("fora/" + name), "bin/" + name);
    }
    Liga(s);
    ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();
    for (const auto& [name, content] : alvos) EXPECT_TRUE(testkit::ReadFile("fora/" + name) == content) << name;
    EXPECT_TRUE(testkit::ReadFile("bin/" + serie + ".idx") == IndiceEsperado(s.memory, 2048));
    const auto& image = s.image.Bytes();
    EXPECT_TRUE(testkit::ReadFile("bin/" + serie + ".mf") == std::string(image.begin(), image.end()));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("bin")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{serie + ".dat", serie + ".idx", serie + ".mf", serie + ".mf.novo"}))
        << "no temporary file left (the link where an older version wrote its image stays)";
    EXPECT_FALSE(fs::is_symlink("bin/" + serie + ".dat"));
  }

  // A work folder of the user's own that others may write in: made private, the link gone.
  fs::remove_all("bin");
  fs::create_directories("bin");
  fs::permissions("bin", fs::perms::all);
  fs::create_symlink(fs::absolute("fora/" + serie + ".idx"), "bin/" + serie + ".idx");
  Liga(s);
  ASSERT_EQ(Le("1", std::to_string(s.lastCoo)), 0) << Todas();
  EXPECT_EQ(fs::status("bin").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(testkit::ReadFile("fora/" + serie + ".idx") == indice);

  // An installation folder others may write in, sticky or not, is refused, and it is the
  // folder named, with how to close it, not the work folder.
  const auto own = fs::status(".").permissions();
  const std::string installation = fs::canonical(".").string();
  for (const fs::perms open : {fs::perms::all, fs::perms::all | fs::perms::sticky_bit}) {
    EsqueceMensagens();
    fs::permissions(".", open);
    Liga(s);
    const int result = Le("1", std::to_string(s.lastCoo));
    fs::permissions(".", own);
    EXPECT_EQ(result, 3);
    const auto errors = Textos(kErro);
    ASSERT_EQ(errors.size(), 1u) << Todas();
    EXPECT_EQ(errors[0].rfind("A pasta de instalação " + installation + " pode ser alterada por outros usuários (", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("restrinja-a: chmod go-w " + installation), std::string::npos) << errors[0];
  }

  // A work folder of another user is theirs to fill with links: refused whatever its mode.
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  EsqueceMensagens();
  fs::permissions("bin", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chown("bin", testkit::kOtherUser, testkit::kOtherUser), 0);
  Liga(s);
  EXPECT_EQ(Le("1", std::to_string(s.lastCoo)), 3);
  const std::string bin = installation + "/bin";
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"A pasta de trabalho " + bin +
                                                    " pode ser alterada por outros usuários (dono 12345, modo 0755); "
                                                    "restrinja-a: chown root " + bin + "; chmod go-w " + bin})
      << Todas();
}

}  // namespace
}  // namespace tornel
