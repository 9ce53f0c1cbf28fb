// Items taken from a fake hand-over and split into fields.
#include "engine/database/item_reception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace {

using namespace MBancoMFD;

struct Item {
  int32_t codigo;
  std::string texto;
};
std::deque<Item> fila;
int chamadas = 0;

// The decoder side: hands the next item, or 0 when it has ended with none waiting.
int32_t Disponibiliza(int32_t* codigo, char* texto) {
  ++chamadas;
  if (fila.empty()) {
    *codigo = 0;
    texto[0] = '\0';
    return 0;
  }
  std::memset(texto, 0, 4);
  *codigo = fila.front().codigo;
  std::memcpy(texto, fila.front().texto.c_str(), fila.front().texto.size() + 1);
  fila.pop_front();
  return 1;
}

class ItemTest : public testing::Test {
 protected:
  void SetUp() override {
    salvo = KestroDec();
    KestroDec().Disponibiliza = Disponibiliza;
    fila.clear();
    chamadas = 0;
    Estado().Linha = std::string(kTamanhoLinha, ' ');
  }
  void TearDown() override { KestroDec() = salvo; }
  void Proximo() { AguardaRegistro(Estado().CodigoAtual, Estado().Linha); }
  ChamadasKestroDec salvo;
};

TEST_F(ItemTest, SplitsTheFieldsOfTheCurrentItemOnly) {
  fila = {{26, "LONGO1\xFFLONGO2\xFFLONGO3\xFF"}, {0x10000 + 2, "A\xFF" "B\xFF"}, {3, "\xFF\xFFX\xFF"}};
  Proximo();
  SeparaCampos(3);
  EXPECT_EQ(Estado().Campos[2], "LONGO3");
  Proximo();
  EXPECT_EQ(Estado().CodigoAtual, 2);  // the low 16 bits of the code
  EXPECT_EQ(Estado().Linha.size(), kTamanhoLinha);
  SeparaCampos(1);
  EXPECT_EQ(Estado().Campos[0], "A");
  EXPECT_EQ(Estado().Campos[1], "LONGO2");  // left as it was
  SeparaCampos(2);
  EXPECT_EQ(Estado().Campos[1], "B");
  // The earlier, longer item's separators still lie behind this item's NUL; a third
  // field is not there and is never taken from them.
  EXPECT_THROW(SeparaCampos(3), ErroEngine);
  Proximo();
  SeparaCampos(3);
  EXPECT_EQ(Estado().Campos[0], "");
  EXPECT_EQ(Estado().Campos[1], "");
  EXPECT_EQ(Estado().Campos[2], "X");
  SeparaCampos(0);
  SeparaCampos(-1);
}

TEST_F(ItemTest, MoreThanTwentyOneFieldsIsASubscriptError) {
  std::string texto;
  for (int i = 0; i < 25; ++i) texto += std::to_string(i) + "\xFF";
  fila = {{1, texto}};
  Proximo();
  try {
    SeparaCampos(22);
    FAIL();
  } catch (const ErroEngine& e) {
    EXPECT_EQ(e.numero(), kErroIndice);
  }
  EXPECT_EQ(Estado().Campos[20], "20");
}

TEST_F(ItemTest, ADecoderThatHasEndedGivesTheErrorItemAtOnce) {
  fila = {{998, "x\xFF"}};
  Proximo();
  EXPECT_EQ(Estado().CodigoAtual, 998);
  Proximo();  // nothing more will come: no loop, no wait
  EXPECT_EQ(chamadas, 2);
  EXPECT_EQ(Estado().CodigoAtual, kCodigoErroDecoder);
  EXPECT_EQ(std::string(Estado().Linha.c_str()), "\r\nDecodificador encerrado sem o registro final\xFF");
  Estado().DecodificacaoAbortada = -1;
  Proximo();
  EXPECT_EQ(std::string(Estado().Linha.c_str()), "\r\nDecodificacao abortada pelo usuario\xFF");
  Estado().DecodificacaoAbortada = 0;
  KestroDec().Disponibiliza = nullptr;  // KestroDec without the export
  EXPECT_THROW(Proximo(), ErroEngine);
}

TEST_F(ItemTest, AShortLineStillHoldsTheLongestItem) {
  fila = {{5, std::string(1000, 'x')}};
  std::string curta = "ab";
  int16_t codigo = 0;
  AguardaRegistro(codigo, curta);
  EXPECT_EQ(codigo, 5);
  EXPECT_EQ(curta.size(), kTamanhoLinha);
  EXPECT_EQ(std::string(curta.c_str()).size(), 1000u);
}

TEST(ExtraiDataHora, CutTheDateTimeField) {
  EXPECT_EQ(ExtraiData("05/11/2009 14:30:00"), "05/11/2009");
  EXPECT_EQ(ExtraiHora("05/11/2009 14:30:00"), "14:30:00");
  EXPECT_EQ(ExtraiHora("05/11/2009"), "");
  EXPECT_EQ(ExtraiData("05/11"), "05/11");
}

}  // namespace
