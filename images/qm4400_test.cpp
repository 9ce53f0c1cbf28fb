// QM4400: record files and listing of builder-made images against golden files checked
// by hand; the printer on a pseudo-terminal; repeats, damage and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "images/antigos_fixture.h"
#include "images/conversores_antigos.h"
#include "testing/imagem_antiga.h"

namespace kestro {
namespace {

using testkit::OldDateTime;
using testkit::Qm4400Image;
using testkit::Qm4400Reduction;

// Owner texts for the two user records; the second also appears in the printer's E8 answer.
const std::string kDono1 = "CNPJ 11.111.111/0001-11 IE 111.111.111.111";
const std::string kDono2 = "CNPJ 12.345.678/0001-90 IE 123.456.789.110";

// Two owners; a reduction with rates (17,0) in slot 1 and (117,50) in slot 3, one with a
// zero gross sale, a restart for each registration.
Qm4400Image ImagemDoisUsuarios() {
  Qm4400Image img;
  // The serial ends in a letter, so E01 takes the blank-and-letter path.
  img.AddSerial("1234567A");
  img.AddVersion("0102", {1, 2, 2005, 8, 0, 0});
  img.AddUser({1, 2, 2005, 8, 0, 0}, 1, kDono1, "LOJA UM");
  img.AddUser({1, 3, 2005, 9, 0, 0}, 3, kDono2, "LOJA DOIS");
  img.AddRestart({1, 2, 2005, 8, 0, 0}, 0, 1);
  Qm4400Reduction r;
  r.when = {2, 2, 2005, 18, 30, 15, true};
  r.crz = 1;
  r.cro = 1;
  r.gross = 123456;
  r.dt = 500;
  r.f = 10000;
  r.rates[0] = testkit::Qm4400Rate{17, 0, 100000};
  r.rates[1] = testkit::Qm4400Rate{7, 0, 0};
  r.rates[2] = testkit::Qm4400Rate{117, 50, 23456};
  img.AddReduction(r);
  // An empty slot between reductions, which every walk passes over.
  img.AddEmptySlot();
  Qm4400Reduction zero;
  zero.when = {3, 2, 2005, 19, 0, 0};
  zero.crz = 2;
  zero.cro = 1;
  // This reduction gets its E12 line but, having no gross sale, no E13 group.
  zero.zeroGross = true;
  img.AddReduction(zero);
  img.AddRestart({1, 3, 2005, 9, 0, 0}, 2, 3);
  Qm4400Reduction t;
  t.when = {2, 3, 2005, 20, 0, 0};
  t.crz = 3;
  t.cro = 3;
  t.gross = 10000;
  t.i = 10000;
  img.AddReduction(t);
  return img;
}

class Qm4400Test : public AntigosTest {
 protected:
  // The image is saved as MF.bin and converted into rec with tdm off; curto selects the short E13
  // and E1 lines.
  static int Converte(const Qm4400Image& img, int curto = 0) {
    img.Save("MF.bin");
    std::filesystem::create_directories("rec");
    return MontaRegistros_QM4400("MF.bin", "MF.txt", "rec", 0, curto);
  }
};

TEST_F(Qm4400Test, TwoOwnersGiveTheGoldenFiles) {
  ASSERT_EQ(Converte(ImagemDoisUsuarios()), 0);
  ConfereRegistros("qm4400_dois_usuarios.txt", testkit::ReadFile("rec/MF.txt"));
  // The listing call returns 1 on success, unlike the converters, which return 0.
  ASSERT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM4400("Leitura", "MF.bin"), 1);
  ConfereRegistros("qm4400_dois_usuarios_listagem.txt", testkit::ReadFile("Leitura.txt"));
}

TEST_F(Qm4400Test, ShortFormCodesAndTheStaleE4) {
  ASSERT_EQ(Converte(ImagemDoisUsuarios(), 1), 0);
  const std::vector<std::string> e13 = Linhas("rec/E13.txt");
  // In the short form, E13 lines are 70 wide instead of 72.
  for (const std::string& l : e13) EXPECT_EQ(l.size(), 70u) << l;
  EXPECT_EQ(e13[3].substr(44), "01000001S1750" "0000000023456");
  EXPECT_EQ(Linhas("rec/E1.txt")[0].size(), 145u);
  ASSERT_TRUE(std::filesystem::exists("rec/E4.txt"));
  // One owner: no E4.txt is written, and the earlier run's is not joined.
  Qm4400Image um;
  um.AddSerial("12345678");
  um.AddUser({1, 2, 2005}, 1, kDono1, "");
  ASSERT_EQ(Converte(um), 0);
  EXPECT_FALSE(std::filesystem::exists("rec/E4.txt"));
  EXPECT_EQ(testkit::ReadFile("rec/MF.txt").find("E04"), std::string::npos);
  EXPECT_EQ(Linhas("rec/E2.txt")[0].substr(270), "01");
}

TEST_F(Qm4400Test, FullMemoryWarnsInTheListing) {
  Qm4400Image img;
  img.AddSerial("12345678");
  // The 4541 events the walks allow, less these 4500 restart events, give the 0041 remaining that
  // the listing must show, together with its warning.
  for (int i = 0; i < 4500; ++i) img.AddRestart({1, 2, 2005}, 0, i + 1);
  img.Save("MF.bin");
  ASSERT_EQ(ConvertBin2Txt_QM4400("MF.bin", "L.txt"), 0);
  const std::string l = testkit::ReadFile("L.txt");
  EXPECT_NE(l.find("N\xFAmero de Redu\xE7\xF5" "es Restantes = 0041\r\n"
                   "------------------------------------------------\r\n"
                   "            MEM\xD3RIA EM  ESGOTAMENTO\r\n"),
            std::string::npos);
}

// The printer on a pseudo-terminal completes E01, E02 and E11 only when it is the one
// that wrote the image.
TEST_F(Qm4400Test, ThePrinterThatWroteTheImageCompletesTheRecords) {
  DefineConsultasAntigas(nullptr);
  testkit::FakePrinter& impressora = Connected(testkit::FakeModel::QM4400, "QM4400");
  // The answer's "0042" becomes the three digits "042" at E01 position 96.
  impressora.SetAnswer("\x1B\xE8", ":0042" + kDono2 + "\nLOJA DOIS LTDA\nAV. CENTRAL, 5\n\xFF\r");
  std::string eb = ":" + std::string(39, '0') + "000000000007654321" + "\r";
  impressora.SetAnswer("\x1B\xEB", eb);
  std::string ed = ":" + std::string(70, '.') + "\r";
  // These land in E11 taken from 54, 48, 12 and 18 past the ':', which gives the expected
  // "000444000333000111000222".
  ed.replace(12, 6, "000111");
  ed.replace(18, 6, "000222");
  ed.replace(48, 6, "000333");
  ed.replace(54, 6, "000444");
  impressora.SetAnswer("\x1B\xED", ed);
  struct Caso {
    const char* nome;
    std::string e9;  // bytes 16-22 carry the serial digits
    bool completa;
  };
  // Only the first answer carries the image's serial digits 1234567, so only it completes the
  // records.
  const Caso casos[] = {
      {"the image's printer", ":" + std::string(15, '0') + "1234567" + "00\r", true},
      {"another printer", ":" + std::string(15, '0') + "7654321" + "00\r", false},
  };
  for (const Caso& c : casos) {
    impressora.SetAnswer("\x1B\xE9", c.e9);
    ASSERT_EQ(Converte(ImagemDoisUsuarios()), 0) << c.nome;
    EXPECT_EQ(Linhas("rec/E1.txt")[0].substr(95, 3), c.completa ? "042" : "000") << c.nome;
    EXPECT_EQ(Linhas("rec/E2.txt")[0].substr(72, 14), c.completa ? "LOJA DOIS LTDA" : std::string(14, ' ')) << c.nome;
    EXPECT_EQ(Linhas("rec/E11.txt")[0].substr(44, 78),
              c.completa ? "000444000333000111000222" + std::string(36, '0') + "000000000007654321"
                         : std::string(78, '0'))
        << c.nome;
  }
  // A silent printer gives no answers, so the fields stay zero.
  impressora.SetSilent(true);
  ASSERT_EQ(Converte(ImagemDoisUsuarios()), 0);
  EXPECT_EQ(Linhas("rec/E1.txt")[0].substr(95, 3), "000");
}

TEST_F(Qm4400Test, RepeatsDamageAndFailures) {
  ASSERT_EQ(Converte(ImagemDoisUsuarios()), 0);
  ASSERT_EQ(ConvertBin2Txt_QM4400("MF.bin", "L1.txt"), 0);
  const std::string primeira = testkit::ReadFile("rec/MF.txt");
  ASSERT_EQ(Converte(ImagemDoisUsuarios()), 0);
  ASSERT_EQ(ConvertBin2Txt_QM4400("MF.bin", "L2.txt"), 0);
  // A second run over the same image must give byte-identical output.
  EXPECT_EQ(testkit::ReadFile("rec/MF.txt"), primeira);
  EXPECT_EQ(testkit::ReadFile("L1.txt"), testkit::ReadFile("L2.txt"));

  // Events to the end of the image without an end mark: the walks stop at 4541.
  testkit::WriteFile("Cheia.bin", AreaFiscalCheia(ImagemDoisUsuarios().bytes()));
  EXPECT_EQ(MontaRegistros_QM4400("Cheia.bin", "MF.txt", "rec", 0, 0), 0);
  EXPECT_EQ(Linhas("rec/E12.txt").size(), 4541u);
  EXPECT_EQ(ConvertBin2Txt_QM4400("Cheia.bin", "L3.txt"), 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(MontaRegistros_QM4400("Nenhuma.bin", "MF.txt", "rec", 0, 0), 1);
  // A file named "ro" takes the folder's path, so no record file can be made inside it.
  testkit::WriteFile("ro", "x");
  EXPECT_EQ(MontaRegistros_QM4400("MF.bin", "MF.txt", "ro", 0, 0), 1);
  EXPECT_EQ(ConvertBin2Txt_QM4400("MF.bin", "nenhuma/L.txt"), 1);
  // The listing call reports failure as 0 and prints the error.
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM4400("L", "Nenhuma.bin"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Erro ao abrir arquivo Nenhuma.bin\n"), std::string::npos);
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM4400("L", nullptr), 0);
}

}  // namespace
}  // namespace kestro
