#include "main/assinatura.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestro
