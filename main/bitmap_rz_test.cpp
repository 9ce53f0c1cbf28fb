/*
 * Checks how fields are cut from a record of 0xFF-ended fields and how model codes map to names,
 * including that an unknown code leaves the model as it was.
 */
#include "main/bitmap_rz.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::ordalix {
namespace {

TEST(BitmapRzTest, FieldsAndModels) {
  // The literal is split so that the escape \xFF does not swallow the letters after it; the third
  // field is the empty one between the two end bytes.
  const std::string registro = "A\xFF" "BB\xFF\xFF" "DDDD";
  EXPECT_EQ(CampoRegistro(registro, 1, 30), "A");
  EXPECT_EQ(CampoRegistro(registro, 2, 1), "B");
  EXPECT_EQ(CampoRegistro(registro, 3, 30), "");
  EXPECT_EQ(CampoRegistro(registro, 4, 30), "DDDD");  // the last field needs no end byte
  EXPECT_EQ(CampoRegistro(registro, 5, 30), "");

  std::string modelo = "anterior";
  EXPECT_TRUE(NomeModelo("10058", modelo));
  EXPECT_EQ(modelo, "QM510_USB");
  EXPECT_TRUE(NomeModelo("10062", modelo));
  EXPECT_EQ(modelo, "BRIV_3");
  EXPECT_FALSE(NomeModelo("10099", modelo));
  EXPECT_EQ(modelo, "BRIV_3");
}

}  // namespace
}  // namespace kestro::ordalix
