/*
 * Checks the period text in both year forms, then DataDia. It then runs the single-file copy three
 * times: without Ato.txt, with a copy too short to read, and in full. The full run checks that the
 * signer's appended line reaches the named file and that the first list entry takes the E01 date.
 */
#include "main/nf_estadual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <fstream>
#include <string>

#include "testing/files.h"

namespace kestro {
namespace {

TEST(NfEstadualTest, PeriodOfASingleFile) {
  const struct {
    const char* primeira;
    const char* ultima;
    const char* quatro;  // the window program's form
    const char* dois;    // the console's form
  } casos[] = {
      {"20101215", "20101226", "15-26/12/2010", "15-26/12/10"},
      {"20101228", "20110102", "Inválida", "Invalida"},
      {"20101215", "20111220", "Inválida", "Invalida"},  // one month, two years
      {"00000000", "20101226", "Inválida", "Invalida"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TextoPeriodo(c.primeira, c.ultima, 4, "Inválida"), c.quatro) << c.primeira;
    EXPECT_EQ(TextoPeriodo(c.primeira, c.ultima, 2, "Invalida"), c.dois) << c.primeira;
  }
  EXPECT_EQ(DataDia("20101225"), "25/12/2010");
}

TEST(NfEstadualTest, SingleFileTakesTheFirstDateOfItsRecordsAndIsSignedBeforeItTakesItsName) {
  std::vector<EntradaRZ> lista = {EntradaDeGetRZ("00009900000000000009"), EntradaDeGetRZ("00010020101224000010")};
  std::string mensagem, status;
  int causa = 0;
  // Signing appends a line where the copy was written, before the copy takes its name.
  const Assinador assina = [](const std::string& arquivo) {
    std::ofstream(arquivo, std::ios::binary | std::ios::app) << "EAD\r\n";
    return std::string("Assinado");
  };
  // This earlier content lets the test show that a failed run leaves the destination untouched.
  testkit::WriteFile("copia.txt", "run anterior");
  // No temp folder exists yet, so the copy fails with ENOENT.
  EXPECT_FALSE(GeraArquivoNFUnico(".\\copia.txt", lista, mensagem, assina, status, causa));
  EXPECT_EQ(mensagem, "Erro ao copiar Ato.txt para copia.txt");
  EXPECT_EQ(causa, ENOENT);
  std::filesystem::create_directories("temp");
  // 149 bytes is one short of the 150 that must be read.
  testkit::WriteFile("temp/Ato.txt", std::string(149, 'E'));
  EXPECT_FALSE(GeraArquivoNFUnico(".\\copia.txt", lista, mensagem, assina, status, causa));
  EXPECT_EQ(mensagem, "Erro ao ler (2)");
  EXPECT_EQ(causa, 0);
  EXPECT_EQ(testkit::ReadFile("copia.txt"), "run anterior");
  std::string ato(200, ' ');
  // The date sits at offset 127, where the function takes the first entry's date from.
  ato.replace(127, 8, "20101201");
  testkit::WriteFile("temp/Ato.txt", ato);
  ASSERT_TRUE(GeraArquivoNFUnico(".\\copia.txt", lista, mensagem, assina, status, causa));
  EXPECT_EQ(testkit::ReadFile("copia.txt"), ato + "EAD\r\n");
  EXPECT_EQ(status, "Assinado");
  EXPECT_EQ(lista.front().dataMovimento, "20101201");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 2)
      << "the copy and the work folder, nothing else";
}

}  // namespace
}  // namespace kestro
