// The FI, DOS, XML, TEF and FITEF names KestroDec exports, against the lists written from the
// Parts: no name missing, none extra. The FI names that only answer "not supported" are in
// the second list, beside the XML and TEF families.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "testing/exported_symbols.h"

namespace {

std::set<std::string> Lista(const char* arquivo) {
  std::ifstream lista(std::string(KESTRO_TESTDATA_DIR "/") + arquivo);
  EXPECT_TRUE(lista.good()) << arquivo;
  std::set<std::string> nomes;
  for (std::string linha; std::getline(lista, linha);)
    if (!linha.empty() && linha[0] != '#') nomes.insert(linha);
  return nomes;
}

std::set<std::string> Exportados(std::initializer_list<const char*> prefixos) {
  std::set<std::string> nomes;
  for (const std::string& nome : testkit::ExportedSymbols(KESTRO_LIB_DIR "/KestroDec.so"))
    for (const char* prefixo : prefixos)
      if (nome.starts_with(prefixo)) nomes.insert(nome);
  return nomes;
}

TEST(ExportacoesFI, TheLibraryExportsExactlyTheListedNames) {
  const std::set<std::string> esperados = Lista("exportacoes_fi.txt");
  ASSERT_GT(esperados.size(), 150u);
  const std::set<std::string> naoSuportados = Lista("exportacoes_tef_xml.txt");
  std::set<std::string> exportados;
  for (const std::string& nome : Exportados({"Kestro_FI_", "Kestro_DOS_"}))
    if (!naoSuportados.contains(nome)) exportados.insert(nome);
  EXPECT_EQ(exportados, esperados);
}

TEST(ExportacoesFI, XmlTefAndUnsupportedNamesAreExactlyTheListed) {
  const std::set<std::string> esperados = Lista("exportacoes_tef_xml.txt");
  ASSERT_EQ(esperados.size(), 34u);
  const std::set<std::string> fi = Lista("exportacoes_fi.txt");
  for (const std::string& nome : esperados) EXPECT_FALSE(fi.contains(nome)) << nome;
  std::set<std::string> exportados;
  for (const std::string& nome :
       Exportados({"Kestro_XML_", "Kestro_TEF_", "Kestro_FITEF_", "Kestro_FI_"}))
    if (!fi.contains(nome)) exportados.insert(nome);
  EXPECT_EQ(exportados, esperados);
}

}  // namespace
