// The image fuzz target's seeds are whole images: each reader lists its seed and writes its
// record files, so the fuzzer starts from the depths of the readers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "images/imagem_fuzz.h"
#include "testing/capture_seeds.h"
#include "testing/files.h"

namespace {

TEST(SementesFuzz, ImageSeedsAreReadWholeByEveryReader) {
  std::set<int> leitores;
  for (const auto& [nome, entrada] : testkit::ImageSeeds()) {
    SCOPED_TRACE(nome);
    EXPECT_TRUE(imagem_fuzz::LeImagem(reinterpret_cast<const uint8_t*>(entrada.data()), entrada.size()));
    leitores.insert(static_cast<uint8_t>(entrada[0]) % testkit::fuzz::kReaders);
    const bool novo = static_cast<uint8_t>(entrada[0]) % testkit::fuzz::kReaders <= testkit::fuzz::kBriv1;
    EXPECT_NE(testkit::ReadFile(novo ? "w/EMF.txt" : "w/Leitura.txt").find("\n"), std::string::npos);
  }
  EXPECT_EQ(leitores.size(), static_cast<size_t>(testkit::fuzz::kReaders));
}

}  // namespace
