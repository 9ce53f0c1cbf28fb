// Whole captures through the exports against the fake printer of the newer generation: the
// capture set and the work files, resumed captures, line faults, aborts and odd serials.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "reader/leitura_fixture.h"
#include "reader/work_files.h"
#include "testing/files.h"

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
  std::string idx = CabecalhoIndice();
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
  EXPECT_EQ(LE32(dat, 10), 32u) << "the start mark is the first entry";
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

}  // namespace
}  // namespace tornel
