// The image reader: BCD dates, tables, sums, the event walk and its iterators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/bcd.h"
#include "images/lmf.h"
#include "images/registros_imagem.h"
#include "testing/files.h"
#include "testing/sample_images.h"

namespace kestro {
namespace {

// DataBcd reads day, month and year bytes. Years from 0x90 up map to 19xx and lower years to 20xx,
// so 0x89 gives 2089.
TEST(BcdTest, DatesTakeTheCenturyFrom0x90) {
  const struct {
    std::vector<uint8_t> bytes;
    std::string data;
  } kDatas[] = {{{0x31, 0x12, 0x89}, "20891231"}, {{0x01, 0x01, 0x90}, "19900101"},
                {{0x15, 0x06, 0x99}, "19990615"}, {{0x05, 0x01, 0x08}, "20080105"}};
  for (const auto& c : kDatas) EXPECT_EQ(DataBcd(c.bytes.data()), c.data);

  // DataHoraBcd writes a flag, then ddmmyy, then hhmmss. Only bit 7 of the hour byte sets the
  // flag, while bits 6 and 7 are both cleared from the hour. So 0x81 gives "1" and "01", and 0x53
  // gives "0" and "13". An all-0xFF input gives "0010100000000".
  const uint8_t verao[6] = {0x02, 0x02, 0x08, 0x81, 0x30, 0x00};  // summer time, 01:30
  EXPECT_EQ(DataHoraBcd(verao), "1020208013000");
  const uint8_t bit6[6] = {0x02, 0x02, 0x08, 0x53, 0x00, 0x00};   // bit 6 is not the hour
  EXPECT_EQ(DataHoraBcd(bit6), "0020208130000");
  const uint8_t vazio[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DataHoraBcd(vazio), "0010100000000");
  EXPECT_EQ(HoraBcd(verao + 3), "013000");
  const uint8_t movimento[4] = {0x05, 0x01, 0x20, 0x08};
  EXPECT_EQ(DataMovimento(movimento), "20080105");
  const uint8_t nibbleF[2] = {0x1F, 0xFF};
  // A non-decimal nibble becomes '?', one character per nibble.
  EXPECT_EQ(DigitosBcd(nibbleF, 2), "1???");
}

class LmfTest : public ::testing::Test {
 protected:
  // Each case saves the built image to a file and prepares the reader from that file.
  void Prepara(const testkit::FiscalImage& image) {
    image.Save("MF.bin");
    ASSERT_TRUE(leitor.PreparaAtoCotepe("MF.bin"));
  }
  Lmf leitor;
};

TEST_F(LmfTest, ReadsTheTablesOfTheSampleImage) {
  Prepara(testkit::SampleImageThreeUsers());
  EXPECT_EQ(leitor.Marca(), "KESTRO %s%n         ");
  EXPECT_EQ(leitor.TipoEcf(), "ECF-IF ");
  EXPECT_EQ(leitor.NumeroFabricacao(), "QM051000000000012345 ");
  // The count of users and the last user are both the zero-based index of the last user: 2 for
  // three users.
  EXPECT_EQ(leitor.ContagemUsuarios(), 2);
  EXPECT_EQ(leitor.UltimoUsuario(), 2);
  std::string versao;
  EXPECT_EQ(leitor.UltimaVersaoSB(versao), 1);
  EXPECT_EQ(versao, "01.01.00");
  EXPECT_EQ(leitor.Moedas()[0].numero1, 1);
  EXPECT_EQ(leitor.Moedas()[0].numero2, 2);
  EXPECT_EQ(leitor.Usuarios()[0].numeroInterno, 7);
  EXPECT_EQ(std::string(leitor.Usuarios()[1].grandeTotal.data(), 18), std::string(18, '?'));
  EXPECT_EQ(leitor.Decimais().quantidade, '3');  // the last decimal-places event
  EXPECT_EQ(leitor.Decimais().valorUnitario, '2');
  EXPECT_EQ(leitor.CodificacoesGT()[1].numero, 2);
  EXPECT_EQ(leitor.Dispositivos()[1].usuario, 3);
  EXPECT_FALSE(leitor.ImpressoraConfere());
}

TEST_F(LmfTest, UserCountIsTheLastIndexRead) {
  testkit::FiscalImage cheia;
  for (int i = 0; i < 48; ++i) {
    testkit::ImageUser u;
    u.registered.day = 1 + i % 28;
    u.cnpj = "11.222.333/0001-81";
    cheia.AddUser(u);
  }
  Prepara(cheia);
  // Forty-eight users give 47. An empty image gives -1.
  EXPECT_EQ(leitor.ContagemUsuarios(), 47);
  EXPECT_EQ(leitor.UltimoUsuario(), 47);

  Lmf vazio;
  testkit::FiscalImage().Save("Vazia.bin");
  ASSERT_TRUE(vazio.PreparaAtoCotepe("Vazia.bin"));
  EXPECT_EQ(vazio.ContagemUsuarios(), -1);
  EXPECT_EQ(vazio.UltimoUsuario(), -1);
}

TEST_F(LmfTest, GrossSalesRestartAtANewUserAndVoidSlotsStillCount) {
  Prepara(testkit::SampleImageThreeUsers());
  // Only reductions after the last user marker are summed. A void slot still counts as a
  // reduction, so two reductions plus one void slot give "000003".
  EXPECT_EQ(leitor.SomaVendaBruta(), 350000u);  // the two reductions after the last marker
  EXPECT_EQ(leitor.ContagemReducoes(), "000004");
  EXPECT_EQ(leitor.DataPrimeiraReducao(), "20080105");
  EXPECT_EQ(leitor.DataUltimaReducao(), "20080202");

  testkit::FiscalImage image;
  testkit::ImageReduction r;
  r.grossSale = 100;
  image.AddReduction(r);
  image.AddVoidSlot();
  r.grossSale = 250;
  image.AddReduction(r);
  Lmf outro;
  image.Save("Outra.bin");
  ASSERT_TRUE(outro.PreparaAtoCotepe("Outra.bin"));
  EXPECT_EQ(outro.SomaVendaBruta(), 350u);
  EXPECT_EQ(outro.ContagemReducoes(), "000003");

  Lmf vazio;
  testkit::FiscalImage().Save("Vazia.bin");
  ASSERT_TRUE(vazio.PreparaAtoCotepe("Vazia.bin"));
  EXPECT_EQ(vazio.SomaVendaBruta(), 0u);
  EXPECT_EQ(vazio.ContagemReducoes(), "000000");
  EXPECT_EQ(vazio.DataPrimeiraReducao(), "00000000");
}

TEST_F(LmfTest, UserNumberOfAReductionCountsTheUsersRegisteredBeforeIt) {
  Prepara(testkit::SampleImageThreeUsers());
  const struct {
    int64_t offset;
    std::string tres, dois;
  } kCasos[] = {{8192, "001", "01"}, {8192 + 2 * 512, "002", "02"}, {8192 + 4 * 512, "003", "03"}};
  for (const auto& c : kCasos) {
    uint8_t r[512];
    leitor.LeImagem(c.offset, r, sizeof r);
    EXPECT_EQ(leitor.ContaRegistrosAte(r, 3), c.tres);
    EXPECT_EQ(leitor.ContaRegistrosAte(r, 2), c.dois);
  }
}

TEST_F(LmfTest, TheEventWalkVisitsEachEventOnceOldestFirst) {
  Prepara(testkit::SampleImageThreeUsers());
  int64_t posicao = imagem_mf::kTopoEventos;
  std::array<uint8_t, 64> evento{};
  std::vector<int> tipos;
  std::vector<int64_t> passos;
  // The walk goes backwards from kTopoEventos, stepping 16 or 32 bytes depending on the event
  // type. The seven steps add up to 144.
  for (int64_t antes = posicao; leitor.LeEventoAnterior(posicao, evento); antes = posicao) {
    tipos.push_back(evento[0]);
    passos.push_back(antes - posicao);
  }
  EXPECT_EQ(tipos, (std::vector<int>{4, 3, 1, 3, 4, 3, 1}));
  EXPECT_EQ(passos, (std::vector<int64_t>{16, 16, 32, 16, 16, 16, 32}));
  EXPECT_EQ(posicao, imagem_mf::kTopoEventos - 144);  // left at the end of the area
}

TEST_F(LmfTest, AnIteratorThatReachesItsLimitStartsAgainFromTheTop) {
  testkit::FiscalImage image;
  image.SetHeader("KESTRO", "QM510 FI", "ECF-IF ", "QM051000000000000002 ");
  image.AddRestart({10, 1, 2008, 9, 0, 0}, 1, 2, true);
  // The restart is followed by kMaxEventosPulados decimal-places events. Both passes must still
  // find it, because the iterator starts again from the top after reaching its limit.
  for (int i = 0; i < imagem_mf::kMaxEventosPulados; ++i) image.AddDecimals({}, 2, 2);
  Prepara(image);
  ContextoRegistros contexto{"./", false};
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_EQ(GravaRegistroE09(leitor, contexto), 1);
    const std::string e9 = testkit::ReadFile("E9.txt");
    // The file is two bytes longer than the 65-character E09 line.
    ASSERT_EQ(e9.size(), 67u) << "pass " << vez;
    EXPECT_EQ(e9.substr(44, 21), "00000220080110090000S");
  }
}

TEST_F(LmfTest, AnImageOfAnotherSizeOrMissingIsRefused) {
  // An image must have exactly kSize bytes. One byte short, one byte over, or a missing file is
  // refused.
  std::string bytes(testkit::FiscalImage::kSize - 1, '\xFF');
  testkit::WriteFile("Curta.bin", bytes);
  EXPECT_FALSE(leitor.PreparaAtoCotepe("Curta.bin"));
  testkit::WriteFile("Longa.bin", bytes + "\xFF\xFF");
  EXPECT_FALSE(leitor.PreparaAtoCotepe("Longa.bin"));
  EXPECT_FALSE(leitor.PreparaAtoCotepe("Nenhuma.bin"));
  testkit::FiscalImage().Save("CERTA.BIN");
  EXPECT_TRUE(leitor.PreparaAtoCotepe(".\\certa.bin"));  // names match without regard to case
}

}  // namespace
}  // namespace kestro
