// Record files of the fiscal-memory writers: lines gathered in blocks still reach the file
// whole, in order and padded, and only a closed file takes its name.
#include "images/arquivo_registro.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Only a closed file takes its name: one left open (a writer that stopped on an error, or
// went on to another file) leaves the earlier file of its name as it was, or none.
TEST(ArquivoRegistroBlocos, OnlyAClosedFileTakesItsName) {
  testkit::WriteFile("E1.txt", "anterior\r\n");
  {
    ArquivoRegistro arquivo;
    ASSERT_TRUE(arquivo.Abre("E1.txt"));
    ASSERT_TRUE(arquivo.Grava("primeiro\r\n", 10));
    EXPECT_EQ("anterior\r\n", ReadFile("E1.txt"));
    ASSERT_TRUE(arquivo.Abre("E2.txt"));  // the first file was not closed: dropped
    ASSERT_TRUE(arquivo.Grava("segundo\r\n", 9));
  }  // nor the second
  EXPECT_EQ("anterior\r\n", ReadFile("E1.txt"));
  EXPECT_FALSE(std::filesystem::exists("E2.txt"));
  EXPECT_TRUE(testkit::HiddenTemporaries(".").empty());
}

}  // namespace
