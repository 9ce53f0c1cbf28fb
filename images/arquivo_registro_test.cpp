// Record files of the fiscal-memory writers: lines gathered in blocks still reach the file
// whole, in order and padded, whichever way the file is left.
#include "images/arquivo_registro.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/files.h"

namespace {

using kestro::ArquivoRegistro;
using testkit::ReadFile;

TEST(ArquivoRegistroBlocos, ManyLinesArriveWholeAndPadded) {
  std::string esperado;
  {
    ArquivoRegistro arquivo;
    ASSERT_TRUE(arquivo.Abre("E13.txt"));
    // Several write blocks of short lines, with the odd ones around them.
    for (int i = 0; i < 4000; ++i) {
      const std::string linha = "E13" + std::to_string(100000 + i) + "\r\n";
      ASSERT_TRUE(arquivo.Grava(linha, 74));
      esperado += linha + std::string(74 - linha.size(), '\0');
      if (i % 1000 == 0) {
        ASSERT_TRUE(arquivo.Grava(std::string("AB\0CD", 5), 5));  // text ends at its NUL
        esperado += std::string("AB\0\0\0", 5);
        ASSERT_TRUE(arquivo.Grava(std::string(3000, 'x'), 3000));  // room for a terminator
        esperado += std::string(2999, 'x') + '\0';
        ASSERT_TRUE(arquivo.Grava("longa demais", 3));
        esperado += "lon";
      }
    }
    EXPECT_FALSE(arquivo.Grava("x", 3001));
    ASSERT_TRUE(arquivo.Fecha());
    EXPECT_FALSE(arquivo.Fecha());
    EXPECT_FALSE(arquivo.Grava("x", 1));
  }
  EXPECT_EQ(esperado, ReadFile("E13.txt"));
}

TEST(ArquivoRegistroBlocos, LinesReachTheFileWithoutAClose) {
  {
    ArquivoRegistro arquivo;
    ASSERT_TRUE(arquivo.Abre("E1.txt"));
    ASSERT_TRUE(arquivo.Grava("primeiro\r\n", 10));
    ASSERT_TRUE(arquivo.Abre("E2.txt"));  // the first file gets its line before it closes
    ASSERT_TRUE(arquivo.Grava("segundo\r\n", 9));
  }  // and the second when the writer goes
  EXPECT_EQ("primeiro\r\n", ReadFile("E1.txt"));
  EXPECT_EQ("segundo\r\n", ReadFile("E2.txt"));
}

}  // namespace
