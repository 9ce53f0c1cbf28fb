#include "main/assinatura.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"

namespace kestro {
namespace {

// A signature line that does not fit leaves the file as it was: whole, unsigned.
TEST(AssinaturaTest, ALineCutShortIsTakenBackOut) {
  const std::string registros(100, 'E');
  testkit::WriteFile("CTP.txt", registros);
  const std::string assinatura(256, 'A');
  EXPECT_EQ(testkit::WithFileSizeLimit(200, [&] { return AnexaLinhaEAD("CTP.txt", assinatura.data()) ? 1 : 0; }), 0);
  EXPECT_EQ(testkit::ReadFile("CTP.txt"), registros);
  ASSERT_TRUE(AnexaLinhaEAD("CTP.txt", assinatura.data()));
  EXPECT_EQ(testkit::ReadFile("CTP.txt"), registros + "EAD" + assinatura + "\r\n");
}

// The line goes to the file signed only: a link at its name, symbolic or hard, is refused and
// the file it leads to keeps its bytes; a missing file is not made.
TEST(AssinaturaTest, TheLineIsNeverAddedThroughALink) {
  const std::string assinatura(256, 'A');
  testkit::WriteFile("fora.txt", "keep me");
  std::filesystem::create_symlink(std::filesystem::absolute("fora.txt"), "CTP.txt");
  std::filesystem::create_hard_link("fora.txt", "EMF.txt");
  for (const char* nome : {"CTP.txt", "EMF.txt", "TDM.txt"}) EXPECT_FALSE(AnexaLinhaEAD(nome, assinatura.data())) << nome;
  EXPECT_EQ(testkit::ReadFile("fora.txt"), "keep me");
  EXPECT_FALSE(std::filesystem::exists("TDM.txt"));
}

}  // namespace
}  // namespace kestro
