// The FI and DOS names KestroDec exports, against the list written from the Parts: no name
// missing, none extra.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "testing/exported_symbols.h"

namespace {

TEST(ExportacoesFI, TheLibraryExportsExactlyTheListedNames) {
  std::ifstream lista(KESTRO_TESTDATA_DIR "/exportacoes_fi.txt");
  ASSERT_TRUE(lista.good());
  std::set<std::string> esperados;
  for (std::string linha; std::getline(lista, linha);)
    if (!linha.empty() && linha[0] != '#') esperados.insert(linha);
  ASSERT_GT(esperados.size(), 150u);
  std::set<std::string> exportados;
  for (const std::string& nome : testkit::ExportedSymbols(KESTRO_DIST_DIR "/KestroDec.so"))
    if (nome.starts_with("Kestro_FI_") || nome.starts_with("Kestro_DOS_")) exportados.insert(nome);
  EXPECT_EQ(exportados, esperados);
}

}  // namespace
