// QM830: record files and listing of a builder-made image against golden files checked by
// hand; the discount area, rate codes in hexadecimal, the E12 flag and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "images/antigos_fixture.h"
#include "images/conversores_antigos.h"
#include "testing/imagem_antiga.h"

namespace kestro {
namespace {

using testkit::Qm830Group;
using testkit::Qm830Image;
using testkit::Qm830Reduction;

Qm830Image ImagemUmCadastro() {
  Qm830Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser("CNPJ 12345678000190 IE 123456789110", "LOJA OITO");
  Qm830Reduction antes;
  antes.when = {1, 2, 2005, 9, 0, 0};
  antes.crz = 1;
  antes.gross = 700;
  img.AddReduction(antes);
  img.AddEvent(0xB0, {2, 2, 2005, 10, 0, 0}, 1, 1);
  Qm830Reduction r;
  r.when = {3, 2, 2005, 18, 30, 0};
  r.crz = 2;
  r.cro = 1;
  r.gross = 123456;
  Qm830Group g1;
  g1.label1 = 'A';
  g1.label2 = 'B';
  g1.rate1 = std::array<uint8_t, 2>{0x17, 0x50};
  g1.f = 1000;
  g1.total1 = 5000;
  g1.discount = 200;
  Qm830Group g2;  // nothing at all: not listed
  Qm830Group g3;
  g3.label1 = 'C';
  g3.label2 = 'D';
  g3.unwritten = true;
  r.groups = {g1, g2, g3};
  img.AddReduction(r);
  img.AddEvent(0xE0, {4, 2, 2005, 8, 0, 0}, 2, 1, "0103");
  return img;
}

class Qm830Test : public AntigosTest {
 protected:
  static int Converte(const Qm830Image& img) {
    img.Save("MF.bin");
    std::filesystem::create_directories("rec");
    return MontaRegistros_QM830("MF.bin", "MF.txt", "rec", 0, 0);
  }
};

TEST_F(Qm830Test, GoldenFilesWithTheDiscountArea) {
  ASSERT_EQ(Converte(ImagemUmCadastro()), 0);
  ConfereRegistros("qm830_um_cadastro.txt", testkit::ReadFile("rec/MF.txt"));
  const std::string e13 = testkit::ReadFile("rec/E13.txt");
  EXPECT_NE(e13.find("DT     0000000000200\r\n"), std::string::npos);
  EXPECT_NE(e13.find("01T1750"), std::string::npos);
  ASSERT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM830("Leitura.bin", "MF.bin"), 1);
  ConfereRegistros("qm830_um_cadastro_listagem.txt", testkit::ReadFile("Leitura.txt"));
  // A second run over the same image gives the same listing.
  ASSERT_EQ(ConvertBin2Txt_QM830("MF.bin", "L2.txt"), 1);
  EXPECT_EQ(testkit::ReadFile("L2.txt"), testkit::ReadFile("Leitura.txt"));
}

TEST_F(Qm830Test, NoReductionAndFailures) {
  Qm830Image img;
  img.AddSerial("12345678");
  ASSERT_EQ(Converte(img), 0);
  const std::string e12 = Linhas("rec/E12.txt").at(0);
  EXPECT_EQ(e12.substr(44), std::string(56, '0') + "S");
  EXPECT_EQ(Linhas("rec/E1.txt").at(0).substr(117, 12), std::string(12, ' '));
  EXPECT_EQ(Linhas("rec/E2.txt").at(0).substr(232), std::string(38, '0') + "00");

  // Records to the end of the image without an end mark: the walks stop at 6500.
  testkit::WriteFile("Cheia.bin", AreaFiscalCheia(img.bytes()));
  EXPECT_EQ(MontaRegistros_QM830("Cheia.bin", "MF.txt", "rec", 0, 0), 0);
  EXPECT_EQ(Linhas("rec/E12.txt").size(), 6500u);
  EXPECT_EQ(ConvertBin2Txt_QM830("Cheia.bin", "L.txt"), 1);

  testing::internal::CaptureStdout();
  EXPECT_EQ(MontaRegistros_QM830("Nenhuma.bin", "MF.txt", "rec", 0, 0), 1);
  EXPECT_EQ(ConvertBin2Txt_QM830("Nenhuma.bin", "L.txt"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Erro ao abrir arquvo Nenhuma.bin\nErro ao abrir arquivo Nenhuma.bin\n");
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM830("L", ""), 0);
}

}  // namespace
}  // namespace kestro
