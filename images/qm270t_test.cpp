// QM270T: the interleaved output and the listing of a builder-made image with two service
// providers against golden files checked by hand; the 1625-record bound; failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "images/antigos_fixture.h"
#include "images/conversores_antigos.h"
#include "testing/imagem_antiga.h"

namespace kestro {
namespace {

using testkit::Qm270tBlock;
using testkit::Qm270tImage;
using testkit::Qm270tReduction;

const char kPasta[] = "Arquivos de Trabalho/AtoCotep/";

Qm270tImage ImagemDoisPrestadores() {
  Qm270tImage img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser({"CNPJ 12.345.678/0001-90 IE 123.456.789.110", "LOJA DONA"},
              {{"CNPJ 22.222.222/0001-22 IE 222.222.222.222", "PRESTADOR UM"},
               {"CNPJ 33.333.333/0001-33 IE 333.333.333.333", "PRESTADOR DOIS"}});
  img.AddEvent(0xB0, {1, 2, 2005, 8, 0, 0}, 0, 1);
  img.AddEvent(0xB1, {1, 2, 2005, 8, 10, 0}, 0, 1);
  img.AddEvent(0xB1, {1, 2, 2005, 8, 20, 0}, 0, 1);
  Qm270tReduction r;
  r.when = {2, 2, 2005, 18, 0, 0};
  r.crz = 1;
  r.cro = 1;
  r.gross = 30000;
  Qm270tBlock dono;
  dono.f = 10000;
  dono.rates[0] = testkit::OldRate{17, 0, false, 10000};
  Qm270tBlock um;
  um.i = 5000;
  um.rates[1] = testkit::OldRate{5, 0, true, 5000};
  Qm270tBlock dois;  // no sales
  r.blocks = {dono, um, dois};
  img.AddReduction(r);
  return img;
}

class Qm270tTest : public AntigosTest {};

TEST_F(Qm270tTest, TwoProvidersGiveTheGoldenFiles) {
  ImagemDoisPrestadores().Save("MF.bin");
  ASSERT_EQ(MontaRegistros_QM270T("MF.bin", "Ato.txt"), 1);
  ConfereRegistros("qm270t_dois_prestadores.txt", testkit::ReadFile("Ato.txt"));
  // The output holds the record files' lines, E12 and E13 interleaved.
  std::string juntos;
  for (int k = 1; k <= 16; ++k)
    if (k != 12 && k != 13) juntos += testkit::ReadFile(kPasta + std::string("E") + std::to_string(k) + ".txt");
  std::string saida = testkit::ReadFile("Ato.txt");
  for (const std::string& l : Linhas(kPasta + std::string("E12.txt"))) saida.erase(saida.find(l + "\r\n"), l.size() + 2);
  for (const std::string& l : Linhas(kPasta + std::string("E13.txt"))) saida.erase(saida.find(l + "\r\n"), l.size() + 2);
  EXPECT_EQ(saida, juntos);
  const std::vector<std::string> e03 = Linhas(kPasta + std::string("E3.txt"));
  ASSERT_EQ(e03.size(), 2u);
  EXPECT_EQ(e03[0].substr(44, 16), "0120050201081000");
  EXPECT_EQ(e03[1].substr(44, 16), "0220050201082000");
  ASSERT_EQ(ConvertBin2Txt_QM270T("MF.bin", "Leitura.txt"), 1);
  ConfereRegistros("qm270t_dois_prestadores_listagem.txt", testkit::ReadFile("Leitura.txt"));
}

TEST_F(Qm270tTest, BoundedWalksAndFailures) {
  // Records to the end of the image without an end mark: the walks stop at the 1625 that
  // fit.
  testkit::WriteFile("Sem.bin", AreaFiscalCheia(ImagemDoisPrestadores().bytes()));
  ASSERT_EQ(MontaRegistros_QM270T("Sem.bin", "Ato.txt"), 1);
  EXPECT_EQ(Linhas(kPasta + std::string("E12.txt")).size(), 1625u * 10);
  EXPECT_EQ(ConvertBin2Txt_QM270T("Sem.bin", "L.txt"), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(MontaRegistros_QM270T("Nenhuma.bin", "Ato.txt"), 0);
  EXPECT_EQ(MontaRegistros_QM270T("Sem.bin", "nenhuma/Ato.txt"), 0);
  EXPECT_EQ(ConvertBin2Txt_QM270T("Nenhuma.bin", "L.txt"), 0);
  testing::internal::GetCapturedStdout();
  // A work folder that cannot be made (a file in its place).
  std::filesystem::remove_all("Arquivos de Trabalho");
  testkit::WriteFile("Arquivos de Trabalho", "x");
  EXPECT_EQ(MontaRegistros_QM270T("Sem.bin", "Ato.txt"), 0);
}

}  // namespace
}  // namespace kestro
