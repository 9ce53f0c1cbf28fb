// The FIR names KestroDec exports, against the family's list of exports (no name missing,
// none extra), and the export each forwarding FIR export hands its call to.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testing/exported_symbols.h"

namespace {

std::set<std::string> Exportados() {
  return testkit::ExportedSymbols(KESTRO_LIB_DIR "/KestroDec.so");
}

TEST(ExportacoesFIR, TheLibraryExportsExactlyTheListedNames) {
  std::ifstream lista(KESTRO_TESTDATA_DIR "/exportacoes_fir.txt");
  ASSERT_TRUE(lista.good());
  std::set<std::string> esperados;
  for (std::string linha; std::getline(lista, linha);)
    if (!linha.empty() && linha[0] != '#') esperados.insert(linha);
  ASSERT_GT(esperados.size(), 130u);
  std::set<std::string> exportados;
  for (const std::string& nome : Exportados())
    if (nome.starts_with("Kestro_FIR_")) exportados.insert(nome);
  EXPECT_EQ(exportados, esperados);
}

// The forwarding rows as pairs of names.
#define KX_ENCAMINHA(nome, destino, ...) {#nome, #destino},
const std::vector<std::pair<std::string, std::string>> kEncaminhadas = {
#include "commands/fir/fir_encaminha.inc"
};
#undef KX_ENCAMINHA

TEST(ExportacoesFIR, EachForwardingExportHandsItsCallToAnExport) {
  ASSERT_EQ(kEncaminhadas.size(), 74u);
  const std::set<std::string> exportados = Exportados();
  for (const auto& [nome, destino] : kEncaminhadas) {
    EXPECT_TRUE(exportados.count(nome)) << nome;
    EXPECT_TRUE(exportados.count(destino)) << nome << " -> " << destino;
    EXPECT_NE(nome, destino);
  }
}

}  // namespace
