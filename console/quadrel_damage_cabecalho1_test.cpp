// Quadrel end to end: a byte of the first stream's header (its fixed block of digits before
// the first mark) that is no digit. The block stands in step with its mark, so only that field
// is in doubt: fields no document takes cost nothing, a counter is settled by the first
// reductions that state it (as after a slip of the block), the model by the capture's name.
// Every document is written as the sound capture's, with the warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::LinhasEmOrdem;

class QuadrelCabecalhoNaoNumerico : public testkit::QuadrelE2EBase {};

TEST_F(QuadrelCabecalhoNaoNumerico, ANonDigitInTheHeaderCostsNoDocument) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 3);
  ASSERT_EQ(um.compare(0, 3, "\x16\x16\x16"), 0);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto som = LinhasEmOrdem();
  ASSERT_EQ(som.size(), 3u) << "the joined file and two day files";
  // The block after the version mark (7 bytes): model (5), flags (7), ECF number (3), COO (6),
  // GNF (6), GRG, CCF, CFD (6 each), CRO, CRZ (4 each), ...
  constexpr size_t kBloco = 7;
  struct Caso {
    size_t byte;
    const char* campo;
    const char* aviso;  // after "(cabecalho): "
  };
  // A counter the first reductions state is put right by them.
  constexpr const char* kConferido = "campos conferidos";
  const Caso casos[] = {
      {kBloco + 5, "indicadores", "em duvida indicadores"},
      {kBloco + 5 + 6, "indicadores", "em duvida indicadores"},
      {kBloco + 12 + 2, "numero do ECF", "em duvida numero do ECF"},
      {kBloco + 15 + 3, "COO", kConferido},  // its '1'
      {kBloco + 15 + 5, "COO", kConferido},
      {kBloco + 21 + 5, "GNF", kConferido},
      {kBloco + 49 + 3, "CRZ", kConferido},  // its '4'
      // A code in doubt: the model the capture's name and the serial state, whose code the
      // header reads at every other digit.
      {kBloco, "codigo de modelo", "codigo de modelo pelo nome da captura e pelo numero de serie"},
      {kBloco + 164 + 2, "data do software basico", "em duvida data do software basico"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.campo + std::string(" byte ") + std::to_string(c.byte));
    std::string danificado = um;
    ASSERT_TRUE(danificado[c.byte] >= '0' && danificado[c.byte] <= '9');
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ 0x10);  // '0' -> ' ', '1' -> '!'
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: dado nao numerico em QM510_12345678.1, byte " + std::to_string(c.byte) +
                         " (cabecalho): " + c.aviso),
              std::string::npos)
        << saida;
    const auto linhas = LinhasEmOrdem();
    ASSERT_EQ(linhas.size(), som.size()) << saida;
    for (const auto& [arquivo, deste] : som) {
      const auto l = linhas.find(arquivo);
      ASSERT_NE(l, linhas.end()) << arquivo;
      ASSERT_EQ(l->second.size(), deste.size()) << arquivo;
      for (size_t i = 0; i < deste.size(); ++i) {
        std::string linha = l->second[i];
        constexpr size_t kModelo = 24, kLargura = 20;
        if (c.byte == kBloco && linha.size() > kModelo + kLargura && linha.compare(kModelo, kLargura, std::string(kLargura, ' ')) == 0)
          linha.replace(kModelo, kLargura, "QM510" + std::string(kLargura - 5, ' '));
        ASSERT_EQ(linha, deste[i]) << arquivo << ", line " << i;
      }
    }
  }
}

}  // namespace
