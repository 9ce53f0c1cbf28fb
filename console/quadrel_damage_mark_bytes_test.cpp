// Quadrel end to end on the sample shape (no printer-data record in a day, so only the day's
// reduction states counters): a byte removed from a sync mark or inserted in it, among its 0x16
// or its offset. The mark is still found by its neighbours: its 0x16 where the record before it
// ended, its bytes the stream-2 position with one byte gone or made, the next record's type
// right after. Nothing of a document was lost, so every document is written as in the sound run,
// under a warning naming the mark's bytes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelMarcaUmByteFora : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelMarcaUmByteFora, AByteRemovedFromOrInsertedInAMarkCostsNoDocument) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = testkit::LinhasPorArquivo();
  ASSERT_EQ(som.size(), 4u);  // the record files and three day files

  // The first mark (after the header) before a record of each kind: a coupon, a withdrawal,
  // a report, a reduction, a day's opening stamp (its type's first character ':').
  std::map<std::string, size_t> marcas;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7)) {
    const std::string tipo = um.substr(i + 7, 3);
    if (i > 200) marcas.emplace(tipo, i);
  }
  for (const char* tipo : {"026", "041", "045", "002", ":58"}) ASSERT_EQ(marcas.count(tipo), 1u) << tipo;

  struct Caso {
    std::string tipo;
    int byte;       // in the mark: 0 to 2 its 0x16, 3 to 6 the offset's bytes (low to high)
    int inserido;   // the byte inserted before that one; -1: that one removed
  };
  std::vector<Caso> casos;
  for (const char* tipo : {"026", "041", "045", "002", ":58"}) {
    for (int byte : {0, 3, 4, 5, 6}) casos.push_back({tipo, byte, -1});
    casos.push_back({tipo, 1, 'A'});
    casos.push_back({tipo, 4, 0x7F});
    casos.push_back({tipo, 6, 0x16});
  }
  for (const Caso& c : casos) {
    const size_t marca = marcas.at(c.tipo);
    SCOPED_TRACE("mark before " + c.tipo + " at " + std::to_string(marca) + ", byte " + std::to_string(c.byte) +
                 (c.inserido < 0 ? " removed" : " with one inserted before it"));
    std::string danificado = um;
    if (c.inserido < 0) danificado.erase(marca + static_cast<size_t>(c.byte), 1);
    else danificado.insert(marca + static_cast<size_t>(c.byte), 1, static_cast<char>(c.inserido));
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("QM510_12345678.1, bytes " + std::to_string(marca) + " a"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
    const auto linhas = testkit::LinhasPorArquivo();
    EXPECT_EQ(linhas.size(), som.size());
    for (const auto& [arquivo, deste] : som) {
      ASSERT_EQ(linhas.count(arquivo), 1u) << arquivo;
      EXPECT_EQ(linhas.at(arquivo), deste) << arquivo;
    }
  }
}

}  // namespace
