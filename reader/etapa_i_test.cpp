// Etapa I: the search for the end of the daily records, the resumed image and the image kept
// when a read fails, with the block reads behind a seam of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "reader/leitura_fixture.h"
#include "reader/work_files.h"
#include "testing/files.h"

namespace tornel {
namespace {

// A fiscal memory whose blocks come from a vector; every read is logged.
class ImageBlocks : public BlockSource {
 public:
  explicit ImageBlocks(std::vector<uint8_t> image) : image_(std::move(image)) {}
  int ReadMFBlock(uint32_t block, uint8_t* out, size_t size) override {
    reads.push_back({block, size});
    if (failAt >= 0 && static_cast<int>(reads.size()) == failAt) return 1;
    std::memcpy(out, image_.data() + block * size, size);
    return 0;
  }
  int ReadMFDBlocks(uint32_t, uint8_t*, char, size_t, bool) override { return 1; }
  std::vector<std::pair<uint32_t, size_t>> reads;
  int failAt = -1;

 private:
  std::vector<uint8_t> image_;
};

// An image whose daily records fill 1024-byte blocks 8 to `last` (first bytes not 0xFF).
std::vector<uint8_t> DailyUpTo(uint32_t last) {
  std::vector<uint8_t> image(kTamanhoImagem, 0xFF);
  for (uint32_t b = 8; b <= last && b < 1016; ++b) std::memset(image.data() + b * 1024, 0x11, 1024);
  for (uint32_t b = 0; b < 8; ++b) std::memset(image.data() + b * 1024, 0x22, 1024);
  for (uint32_t b = 1016; b < 1024; ++b) std::memset(image.data() + b * 1024, 0x33, 1024);
  return image;
}

class EtapaI : public teste::LeituraTeste {};

TEST_F(EtapaI, SearchCoversTheWholeRegionForEveryLastDailyBlock) {
  const Session s = Sessao();
  for (uint32_t last = 7; last <= 1015; ++last) {
    ImageBlocks blocks(DailyUpTo(last));
    const int64_t found = LastDailyBlock(s, blocks);
    ASSERT_GE(found, std::max<int64_t>(last, 8)) << "last daily block " << last;
    ASSERT_LE(found, static_cast<int64_t>(last) + 1) << "last daily block " << last;
    ASSERT_EQ(blocks.reads.size(), 9u);
    ASSERT_EQ(blocks.reads.front().first, 512u);
  }
}

TEST_F(EtapaI, StoredImageIsResumedFromItsFirstEmptyStep) {
  // Stored: daily records up to 0x3200 (and a 0xFF at the 512-byte step there); printer: up to block 20.
  std::vector<uint8_t> stored(kTamanhoImagem, 0xFF);
  std::memset(stored.data() + 8192, 0x11, 0x3200 - 8192);
  std::filesystem::create_directories("bin");
  testkit::WriteFile("bin/S.mf", std::string(stored.begin(), stored.end()));
  const std::vector<uint8_t> printer = DailyUpTo(20);
  ImageBlocks blocks(printer);

  ASSERT_EQ(EtapaI_ReadMF(Sessao(), blocks, ".\\bin\\S.mf", 2048), 0) << Todas();
  // Nine probes, then 2048-byte blocks from 0x3200 / 2048 = 6 to block 20's (or 21's) half,
  // then the sixteen fixed 1024-byte blocks.
  std::vector<std::pair<uint32_t, size_t>> region(blocks.reads.begin() + 9, blocks.reads.end() - 16);
  ASSERT_FALSE(region.empty());
  EXPECT_EQ(region.front(), (std::pair<uint32_t, size_t>{6, 2048}));
  EXPECT_EQ(region.back().first, 10u);
  for (size_t i = 0; i < 16; ++i) {
    const auto& r = blocks.reads[blocks.reads.size() - 16 + i];
    EXPECT_EQ(r.second, 1024u);
    EXPECT_EQ(r.first, i < 8 ? i : 1008 + i);
  }
  EXPECT_TRUE(testkit::ReadFile("bin/S.mf") == std::string(printer.begin(), printer.end()));
  EXPECT_EQ(Textos(kProgresso).back(), "Lendo bloco 0021 de 0021");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("bin"), std::filesystem::directory_iterator()), 1)
      << "no temporary file left";
}

TEST_F(EtapaI, FailedReadKeepsTheStoredImage) {
  const std::string stored(kTamanhoImagem, '\x44');
  std::filesystem::create_directories("bin");
  testkit::WriteFile("bin/S.mf", stored);
  ImageBlocks blocks(DailyUpTo(12));
  blocks.failAt = 12;  // a fixed block: the stored image reaches the end of the region
  EXPECT_EQ(EtapaI_ReadMF(Sessao(), blocks, ".\\bin\\S.mf", 1024), 1);
  EXPECT_TRUE(testkit::ReadFile("bin/S.mf") == stored);
  EXPECT_EQ(std::filesystem::directory_iterator("bin")->path().filename(), "S.mf") << "no half-written file left";
}

TEST_F(EtapaI, ImageThatCannotBeMadeGives11) {
  // No folder where the new image must go.
  ImageBlocks blocks(DailyUpTo(10));
  EXPECT_EQ(EtapaI_ReadMF(Sessao(), blocks, ".\\bin\\S.mf", 1024), 11);
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"Erro ao criar arquivo .mf!"});
  EXPECT_TRUE(blocks.reads.empty());
}

}  // namespace
}  // namespace tornel
