// Tornel end to end: the laid-out library loaded by name captures the fake printer's memories
// into the installation folder, and the real Quadrel decodes the set to the printer's
// documents; unloading the library in the middle of a capture aborts it first, and a process
// ended from inside the callback ends.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "reader/leitura_fixture.h"
#include "testing/chave_rsa.h"
#include "testing/files.h"
#include "testing/instalacao.h"

namespace tornel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using SetCallback = CallbackLeitura (*)(CallbackLeitura);
using Config = unsigned char (*)(int);
using Read = int (*)(const char*, const char*, const char*);
using Name = int (*)(char*, unsigned int);

class TornelE2E : public teste::LeituraTeste {
 protected:
  void SetUp() override {
    teste::LeituraTeste::SetUp();
    testkit::Install(".", {"Tornel.so", "Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so", "Template_MFD.mdb",
                           "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    ASSERT_TRUE(tornel_.Open("Tornel.so")) << platform::LastLibraryError();
    tornel_.Function<SetCallback>("DLL_SetCallbackFuncion")(&teste::Recebe);
  }
  // Unloaded after each test: the next one loads its own copy by the same relative name.
  void TearDown() override {
    tornel_.Release();
    teste::LeituraTeste::TearDown();
  }

  int Quadrel(const std::string& args, std::string& out) {
    FILE* p = popen(("./Quadrel " + args + " </dev/null 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The COOs of the documents Quadrel decodes from the set, in the listing's order.
  std::vector<int> DecodedCoos(const std::string& set, std::string& out) {
    fs::remove_all("Saida");
    if (Quadrel(set, out) != 0) return {};
    std::string listing;
    for (const auto& e : fs::directory_iterator("Saida/QM510/12345678"))
      if (e.path().filename().string().rfind("MFD_001_", 0) == 0) listing += testkit::ReadFile(e.path().string());
    std::vector<int> listed;
    for (size_t at = listing.find("COO:"); at != std::string::npos; at = listing.find("COO:", at + 4))
      listed.push_back(std::stoi(listing.substr(at + 4, 6)));
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());  // a Z report names its COO twice
    return listed;
  }

  platform::DynamicLibrary tornel_;
};

TEST_F(TornelE2E, QuadrelDecodesTheCapturedSetToThePrintersDocuments) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 4);
  Liga(s);
  const auto read = tornel_.Function<Read>("DLL_ReadMFDBin");
  ASSERT_EQ(read(teste::kPorta, "1", std::to_string(s.lastCoo).c_str()), 0) << Todas();
  char name[64] = {};
  ASSERT_EQ(tornel_.Function<Name>("DLL_GetMFDFileName")(name, sizeof name), 0);
  ASSERT_STREQ(name, "QM510_12345678");

  const testkit::ChaveRsa key(1024);
  key.Grava("rsa_priv.txt");
  std::string out;
  ASSERT_EQ(Quadrel(name, out), 0) << out;
  std::string listing;
  for (const auto& e : fs::directory_iterator("Saida/QM510/12345678"))
    if (e.path().filename().string().rfind("MFD_001_", 0) == 0) listing += testkit::ReadFile(e.path().string());
  ASSERT_FALSE(listing.empty()) << out;
  // Every document of both days, each under its own COO, with the coupons' items.
  for (int coo = 1; coo <= s.lastCoo; ++coo)
    EXPECT_NE(listing.find("COO:" + Digits(static_cast<uint64_t>(coo), 6)), std::string::npos) << coo;
  EXPECT_EQ(listing.find("COO:" + Digits(static_cast<uint64_t>(s.lastCoo) + 1, 6)), std::string::npos);
  for (const auto& item : testkit::NewGenItemNames()) EXPECT_NE(listing.find(item), std::string::npos) << item;
  EXPECT_NE(listing.find("CAIXA CONFERIDO SEM DIFERENCAS"), std::string::npos);
  EXPECT_NE(listing.find("R_E_D_U_"), std::string::npos) << "the Z reductions";
}

// A memory whose COO went past 999999 to 1: days of COO 999991 to 999997, 999998 to 5 and 6
// to 10. Every request finds its documents, each decoded under its own COO.
TEST_F(TornelE2E, CooThatWrappedIsFollowedRoundTheWrap) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(0, 0);
  s.lastCoo = 999990;
  for (int coupons : {4, 4, 2}) testkit::AddNewGenDay(s, coupons);
  ASSERT_EQ(s.lastCoo, 10);
  const std::vector<int> day1 = {999991, 999992, 999993, 999994, 999995, 999996, 999997};
  const std::vector<int> day2 = {999998, 999999, 1, 2, 3, 4, 5};
  const std::vector<int> day3 = {6, 7, 8, 9, 10};
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const struct {
    int options;
    const char* start;
    const char* end;
    std::vector<int> coos;
  } casos[] = {
      {2, "1", "999999", join({day1, day2, day3})},
      {2, "999991", "999999", {999991, 999992, 999993, 999994, 999995, 999996, 999997, 999998, 999999}},
      {2, "1", "10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {2 | 4, "2", "3", join({day2, day3})},
  };
  const testkit::ChaveRsa key(1024);
  key.Grava("rsa_priv.txt");
  const auto read = tornel_.Function<Read>("DLL_ReadMFDBin");
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.end + (c.options & 4 ? " CRZ" : " COO"));
    Liga(s);
    tornel_.Function<Config>("DLL_ConfigParameters")(c.options);
    ASSERT_EQ(read(teste::kPorta, c.start, c.end), 0) << Todas();
    std::string out;
    EXPECT_EQ(DecodedCoos("QM510_12345678", out), c.coos) << out;
  }
}

// Ranges at the edges of a memory, captured from a printer that closes its register answers
// with a framing byte, decode to exactly their documents: a CRZ range ending at the reduction
// of COO 999999, starts older than the memory's first document (round the wrap and short of
// it), the first day of a memory that crosses the wrap, a memory put in after CRZ 99, and
// dates that reach a day not yet reduced.
TEST_F(TornelE2E, RangesAtTheMemorysEdgesDecodeToExactlyTheirDocuments) {
  const auto from = [](int first, int last) {
    std::vector<int> coos;
    for (int coo = first;; coo = coo % 999999 + 1) {
      coos.push_back(coo);
      if (coo == last) return coos;
    }
  };
  // Three days and a fourth not yet reduced.
  testkit::NewGenSample aberto = testkit::BuildNewGenSample(3, 2);
  testkit::AddNewGenDay(aberto, 2, testkit::Payload::Encoded, false);
  // A second day that begins with the X reading that opens it.
  testkit::NewGenSample comX = testkit::BuildNewGenSample(1, 2);
  testkit::AddNewGenDay(comX, 2, testkit::Payload::Encoded, true, true);
  testkit::AddNewGenDay(comX, 2);
  const struct {
    testkit::NewGenSample sample;
    int options;
    const char* start;
    const char* end;
    int result;
    std::vector<int> coos;
  } casos[] = {
      {testkit::BuildNewGenSampleAfter(999992, 0, {4, 4, 4}), 2 | 4, "1", "1", 0, from(999993, 999999)},
      {testkit::BuildNewGenSampleAfter(999990, 0, {4, 4, 2}), 2, "999980", "999993", 0, from(999991, 999993)},
      {testkit::BuildNewGenSampleAfter(995100, 0, {4, 4}), 2, "995000", "995105", 0, from(995101, 995105)},
      {testkit::BuildNewGenSampleAfter(999998, 0, {4, 4}), 2, "10122010", "10122010", 0, from(999999, 6)},
      {testkit::BuildNewGenSampleAfter(5000, 99, {4, 4, 4}), 2 | 4, "100", "100", 0, from(5001, 5007)},
      {testkit::BuildNewGenSampleAfter(5000, 99, {4, 4, 4}), 2 | 4, "5", "6", 4, {}},
      {aberto, 2, "10122010", "13122010", 0, from(1, aberto.lastCoo)},
      {comX, 2, "11122010", "11122010", 0, from(comX.days[1].firstCoo, comX.days[1].rzCoo)},
  };
  const testkit::ChaveRsa key(1024);
  key.Grava("rsa_priv.txt");
  const auto read = tornel_.Function<Read>("DLL_ReadMFDBin");
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.start) + " to " + c.end + (c.options & 4 ? " CRZ" : ""));
    fs::remove_all("mfd");
    testkit::NewGenSample s = c.sample;
    s.config.framedRegisters = true;
    Liga(s);
    tornel_.Function<Config>("DLL_ConfigParameters")(c.options);
    ASSERT_EQ(read(teste::kPorta, c.start, c.end), c.result) << Todas();
    if (c.result != 0) {
      EXPECT_TRUE(fs::is_empty("mfd"));
      continue;
    }
    std::string out;
    EXPECT_EQ(DecodedCoos("QM510_12345678", out), c.coos) << out;
  }
}

std::atomic<const char*> gSaiEm{nullptr};

// At the very end of a process that exits (its statics go in reverse order of their making,
// and this one was made before the library was loaded): the fake printer's speed then.
std::atomic<testkit::FakeNewGenPrinter*> gImpressoraNoFim{nullptr};
struct VelocidadeNoFim {
  ~VelocidadeNoFim() {
    if (const auto* p = gImpressoraNoFim.load(); p != nullptr) std::fprintf(stderr, "velocidade %u\n", p->speed());
  }
} gVelocidadeNoFim;
constexpr unsigned kFimDoProcesso = 5;  // seconds an ended process may take to be gone

// Ends the process from inside the callback at the first message that begins with `gSaiEm`.
void RecebeESai(int, const char* text) {
  const char* at = gSaiEm.load();
  if (at == nullptr || std::strncmp(text, at, std::strlen(at)) != 0) return;
  std::fprintf(stderr, "exit(7) at %s\n", at);
  alarm(kFimDoProcesso);  // a process still there then is killed, and the test sees it
  std::exit(7);
}

// A caller that ends its process from inside the callback (a console program quitting on a key
// it polls there) ends it at once, whatever the capture was doing: the library's teardown runs
// on the capture's thread while the call still waits, and nothing of it waits on that call.
// The printer is put back at its own speed first.
TEST_F(TornelE2E, ExitFromInsideTheCallbackEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs its own fake printer
  const testkit::NewGenSample s = testkit::BuildNewGenSample(2, 2);
  for (const char* at : {"Impressora detectada", "Etapa II", "Etapa IV"}) {
    SCOPED_TRACE(at);
    EXPECT_EXIT(
        {
          alarm(60);  // the child's whole run
          gImpressoraNoFim = &Liga(s);
          gSaiEm = at;
          tornel_.Function<SetCallback>("DLL_SetCallbackFuncion")(&RecebeESai);
          tornel_.Function<Read>("DLL_ReadMFDBin")(teste::kPorta, "1", "999999");
          std::_Exit(3);  // the capture returned: the exit never came
        },
        testing::ExitedWithCode(7),
        std::string("exit\\(7\\) at ") + at + "(.|\n)*velocidade " + std::to_string(s.config.speed));
  }
}

TEST_F(TornelE2E, UnloadingTheLibraryAbortsARunningCaptureFirst) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  auto& p = Liga(s);
  p.StallOn({"\x1C\x52\xC9" "0291", 1});  // the index block
  tornel_.Function<Config>("DLL_ConfigParameters")(2);
  const auto read = tornel_.Function<Read>("DLL_ReadMFDBin");
  auto capture = std::async(std::launch::async, [&] { return read(teste::kPorta, "1", "5"); });
  ASSERT_TRUE(p.WaitStalled(milliseconds(20000))) << Todas();

  const auto before = std::chrono::steady_clock::now();
  tornel_.Release();
  EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(2000));
  ASSERT_EQ(capture.wait_for(milliseconds(0)), std::future_status::ready) << "the call returned before the unload ended";
  EXPECT_EQ(capture.get(), 50);
  EXPECT_EQ(dlopen("./Tornel.so", RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is gone";
  const auto all = Mensagens();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().text, "Leitura abortada!");
}

}  // namespace
}  // namespace tornel
