// QM190 and QM270R: record files and listings of builder-made images, against golden
// files checked by hand, and the printer, repeat, damage and failure cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "images/antigos_fixture.h"
#include "images/conversores_antigos.h"
#include "testing/imagem_antiga.h"
#include "testing/ouro_listagem.h"

namespace kestro {
namespace {

using testkit::OldDateTime;
using testkit::Qm190Image;
using testkit::Qm190Reduction;

// The same first line goes into the image's user record and into the fake printer's cliche reply,
// so the image and the connected printer name the same owner.
const std::string kLinha1 = "CNPJ 12.345.678/0001-90 IE 123.456.789.110";

// One owner, no registration record, a restart, two reductions and two version updates.
Qm190Image ImagemUmUsuario() {
  Qm190Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser(kLinha1, "LOJA EXEMPLO");
  img.AddEvent(0xA0, {1, 2, 2005, 8, 0, 0}, 0, 1);
  Qm190Reduction r;
  r.when = {2, 2, 2005, 18, 30, 15, true};
  r.crz = 1;
  r.cro = 1;
  r.gross = 123456;
  r.f = 10000;
  r.discount = 500;
  // Each rate is whole percent, hundredths, a flag that the listing prints as S rather than T, and
  // an amount in cents; 100000 plus 13456 plus f's 10000 make the gross of 123456.
  r.rates = {{17, 0, false, 100000}, {5, 0, true, 13456}};
  img.AddReduction(r);
  img.AddEvent(0xE0, {3, 2, 2005, 9, 15, 0}, 1, 1, "0103");
  img.AddEmpty();
  // A reduction with only its time and counters set; its gross, f and rates are left unset.
  Qm190Reduction zero;
  zero.when = {3, 2, 2005, 19, 0, 0};
  zero.crz = 2;
  zero.cro = 1;
  img.AddReduction(zero);
  img.AddEvent(0xE0, {4, 2, 2005, 10, 45, 30}, 2, 1, "0104");
  return img;
}

class Qm190Test : public AntigosTest {
 protected:
  // Saves the image as MF.bin and creates rec first, since the converter writes its record files
  // into that folder; the result is 0 on success and 1 on failure, as the failure test checks.
  static int Converte(const Qm190Image& img, int curto = 0) {
    img.Save("MF.bin");
    std::filesystem::create_directories("rec");
    return MontaRegistros_QM190("MF.bin", "MF.txt", "rec", 0, curto);
  }
  void ImpressoraConectada(const std::string& serie) {
    consultas_.serie = "0000000" + serie;
    // The reply carries 042, which E01 shows as the ECF number, then cliche lines: the first
    // repeats kLinha1, the second becomes E02's 40-character name and the next two are joined with
    // one space into the text after it.
    consultas_.cliche = ":0042" + kLinha1 + "\nLOJA EXEMPLO LTDA\nRUA DAS FLORES, 100\nCENTRO\n\xFF\r";
    // Thirty-nine nines, then the 18-digit grand total that E11 repeats as 000000000001234567,
    // then two closing characters.
    consultas_.grandeTotal = ":\x1B\xEF" + std::string(39, '9') + "000000000001234567" + "99";
    // Three header characters and 60 dots; each counter is written at a fixed offset, and the
    // first printer case reads them back in E11 as 000002 (CRZ), 000003 (CRO), 000321 and 000654.
    std::string c = ":\x1B\xF4" + std::string(60, '.');
    c.replace(9, 6, "000321");   // 57-62
    c.replace(15, 6, "000654");  // GNF
    c.replace(37, 4, "0003");    // CRO
    c.replace(41, 4, "0002");    // CRZ
    consultas_.contadores = c;
  }
};

TEST_F(Qm190Test, OneOwnerWithoutRegistrationGivesTheGoldenFiles) {
  ASSERT_EQ(Converte(ImagemUmUsuario()), 0);
  ConfereRegistros("qm190_um_usuario.txt", testkit::ReadFile("rec/MF.txt"));
  // With no registration in the image, the E04 file holds nothing.
  EXPECT_EQ(testkit::ReadFile("rec/E4.txt"), "");
  // This entry point returns 1 on success and writes the listing for Leitura.bin to Leitura.txt,
  // which is read next.
  ASSERT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM190("Leitura.bin", "MF.bin"), 1);
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "qm190_um_usuario_listagem.txt", testkit::ReadFile("Leitura.txt"));
}

TEST_F(Qm190Test, ShortFormAndQm270r) {
  ASSERT_EQ(Converte(ImagemUmUsuario(), 0x101), 0);  // only the low byte counts
  const std::vector<std::string> e01 = Linhas("rec/E1.txt");
  ASSERT_EQ(e01.size(), 1u);
  // The short E01 line is 145 characters, against 166 for the QM270R one checked below.
  EXPECT_EQ(e01[0].size(), 145u);
  // The tail reads 000001 and 000002, the two reductions' CRZ values, then 20050202 and 20050203,
  // their dates.
  EXPECT_EQ(e01[0].substr(117), "0000010000022005020220050203");
  for (const std::string& l : Linhas("rec/E13.txt")) EXPECT_EQ(l.size(), 70u) << l;
  // The third E13 line holds the first reduction's T17,00 rate: code T1700 and its 100000 as 13
  // digits.
  EXPECT_EQ(Linhas("rec/E13.txt")[2].substr(44), "00000001T1700" "0000000100000");
  ImagemUmUsuario().Save("MF.bin");
  ASSERT_EQ(MontaRegistros_QM270R("MF.bin", "MF.txt", "rec", 1, 0), 0);
  const std::string e01r = Linhas("rec/E1.txt")[0];
  EXPECT_EQ(e01r.size(), 166u);
  // The QM270R run names its model in E01, padded with blanks to 20 characters.
  EXPECT_EQ(e01r.substr(51, 20), "QM270R              ");
  EXPECT_EQ(e01r.substr(112, 3), "TDM");
}

TEST_F(Qm190Test, OnlyThePrinterThatWroteTheImageCompletesTheRecords) {
  struct Caso {
    const char* nome;
    std::string serie;
    std::string ecf, nome40, e11;
  };
  const std::string e11Padrao(92, '0');
  const Caso casos[] = {
      {"the image's printer", "12345678", "042", "LOJA EXEMPLO LTDA",
       "000002000003000321000654" + std::string(36, '0') + "000000000001234567" + "20080210090000"},
      {"another printer", "87654321", "000", "", ""},
  };
  for (const Caso& c : casos) {
    ImpressoraConectada(c.serie);
    ASSERT_EQ(Converte(ImagemUmUsuario()), 0) << c.nome;
    // The image's printer gives 042 here; the other printer and the silent one leave 000.
    EXPECT_EQ(Linhas("rec/E1.txt")[0].substr(95, 3), c.ecf) << c.nome;
    const std::string e02 = Linhas("rec/E2.txt")[0];
    std::string nome = c.nome40;
    nome.resize(40, ' ');
    // The name is padded to 40 characters, so the other printer's case expects 40 blanks.
    EXPECT_EQ(e02.substr(72, 40), nome) << c.nome;
    if (!c.nome40.empty()) {
      EXPECT_EQ(e02.substr(112, 27), "RUA DAS FLORES, 100 CENTRO ") << c.nome;
    }
    const std::string e11 = Linhas("rec/E11.txt")[0];
    // For the other printer E11 holds 78 zeros where the counters (24 digits), 36 zeros and the
    // 18-digit grand total stand for the image's printer; the trailing 20080210090000 comes from
    // the creation-time source that the last check replaces.
    EXPECT_EQ(e11.substr(44), c.e11.empty() ? std::string(78, '0') + "20080210090000" : c.e11) << c.nome;
  }
  // A silent printer: no serial, nothing else is asked.
  consultas_ = ConsultasFalsas{};
  ASSERT_EQ(Converte(ImagemUmUsuario()), 0);
  EXPECT_EQ(consultas_.chamadas, 1);
  EXPECT_EQ(Linhas("rec/E1.txt")[0].substr(95, 3), "000");
  // Without a creation time the E11 date and time stay zeros.
  DefineFonteHoraCriacao([](const std::string&) { return std::optional<std::time_t>(); });
  ASSERT_EQ(Converte(ImagemUmUsuario()), 0);
  EXPECT_EQ(Linhas("rec/E11.txt")[0].substr(122), std::string(14, '0'));
}

TEST_F(Qm190Test, RegistrationsGiveE04AndUserNumbers) {
  Qm190Image img;
  img.AddSerial("1234567A");
  img.AddVersion("0102");
  img.AddUser("CNPJ 11.111.111/0001-11 IE 111.111.111.111", "PRIMEIRO");
  img.AddUser(kLinha1, "SEGUNDO");
  Qm190Reduction r;
  r.when = {1, 3, 2005};
  r.crz = 1;
  r.gross = 1000;
  img.AddReduction(r);  // before any registration: user 00
  img.AddEvent(0xB0, {2, 3, 2005, 10, 0, 0}, 1, 4);
  r.crz = 2;
  r.cro = 4;
  r.gross = 2000;
  img.AddReduction(r);
  img.AddEvent(0xB0, {3, 3, 2005, 11, 0, 0}, 2, 6);
  r.crz = 3;
  r.cro = 6;
  r.gross = 4000;
  img.AddReduction(r);
  ASSERT_EQ(Converte(img), 0);
  const std::string e01 = Linhas("rec/E1.txt")[0];
  // The serial's letter moves to the end of a 21-character field, with 13 blanks between it and
  // the seven digits.
  EXPECT_EQ(e01.substr(3, 21), "1234567" + std::string(13, ' ') + "A");
  const std::string e02 = Linhas("rec/E2.txt")[0];
  // E02 ends with the last registration's date and time, the last reduction's gross of 4000, and
  // user number 02.
  EXPECT_EQ(e02.substr(232), "20050303110000000007000000000000004000" "02");
  const std::vector<std::string> e04 = Linhas("rec/E4.txt");
  ASSERT_EQ(e04.size(), 1u);
  // A single E04 line for the first registration: user 01, its date and time, the first user's
  // CNPJ and IE digits, and 2000, the gross of the reduction that follows it.
  EXPECT_EQ(e04[0].substr(44), "0120050302100000" "11111111000111" "111111111111  " "000005" "000000000000002000");
  const std::vector<std::string> e12 = Linhas("rec/E12.txt");
  ASSERT_EQ(e12.size(), 3u);
  // Reductions get the user number in force when they were made: 00 before any registration, 02
  // after the second.
  EXPECT_EQ(e12[0].substr(44, 2), "00");
  EXPECT_EQ(e12[2].substr(44, 2), "02");
}

TEST_F(Qm190Test, RepeatsGiveTheSameFilesAndAFullFiscalAreaIsBounded) {
  ImpressoraConectada("12345678");
  ASSERT_EQ(Converte(ImagemUmUsuario()), 0);
  ASSERT_EQ(ConvertBin2Txt_QM190("MF.bin", "L1.txt"), 1);
  const std::string primeira = testkit::ReadFile("rec/MF.txt");
  ASSERT_EQ(Converte(ImagemUmUsuario()), 0);
  ASSERT_EQ(ConvertBin2Txt_QM190("MF.bin", "L2.txt"), 1);
  // A second conversion of the same image gives identical record and listing files.
  EXPECT_EQ(testkit::ReadFile("rec/MF.txt"), primeira);
  EXPECT_EQ(testkit::ReadFile("L1.txt"), testkit::ReadFile("L2.txt"));

  // A fiscal area full to the end of the image, without an end mark: the walks stop at
  // the 5001 records that fit.
  testkit::WriteFile("Cheia.bin", AreaFiscalCheia(ImagemUmUsuario().bytes()));
  EXPECT_EQ(MontaRegistros_QM190("Cheia.bin", "MF.txt", "rec", 0, 0), 0);
  EXPECT_EQ(Linhas("rec/E12.txt").size(), 5001u);
  EXPECT_EQ(ConvertBin2Txt_QM190("Cheia.bin", "L3.txt"), 1);
}

TEST_F(Qm190Test, FailuresGiveTheOtherValue) {
  ImagemUmUsuario().Save("MF.bin");
  // Error messages go to standard output, captured here so their text can be checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(MontaRegistros_QM190("Nenhuma.bin", "MF.txt", "rec", 0, 0), 1);
  EXPECT_EQ(MontaRegistros_QM270R("MF.bin", "nenhuma/MF.txt", "rec", 0, 0), 1);
  EXPECT_EQ(MontaRegistros_QM270R("MF.bin", "MF.txt", "nao/existe", 0, 0), 1);
  // The listing converters report failure as 0, the record builders as 1.
  EXPECT_EQ(ConvertBin2Txt_QM190("Nenhuma.bin", "L.txt"), 0);
  EXPECT_EQ(ConvertBin2Txt_QM270R("MF.bin", "nenhuma/L.txt"), 0);
  const std::string mensagens = testing::internal::GetCapturedStdout();
  EXPECT_NE(mensagens.find("Erro ao abrir arquivo Nenhuma.bin\n"), std::string::npos);
  EXPECT_NE(mensagens.find("Erro ao criar arquivo nenhuma/MF.txt\n"), std::string::npos);
  // An empty image name is refused, as is a 250-character listing name below.
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM190("L.bin", ""), 0);
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal_QM270R(std::string(250, 'L').c_str(), "MF.bin"), 0);
  // A folder that takes no files (a file stands in its place, which even root cannot
  // write into): the record files cannot be created.
  testkit::WriteFile("ro", "x");
  EXPECT_EQ(MontaRegistros_QM190("MF.bin", "MF.txt", "ro", 0, 0), 1);
  // A join that cannot write its target (a folder of that name in the record folder).
  std::filesystem::create_directories("rec/MF.txt");
  testkit::WriteFile("rec/MF.txt/ocupado", "x");
  EXPECT_EQ(MontaRegistros_QM190("MF.bin", "MF.txt", "rec", 0, 0), 1);
}

TEST_F(Qm190Test, ListingPairsRatesAndLabelsTraining) {
  Qm190Image img;
  img.AddSerial("12345678");
  img.AddVersion("0102");
  img.AddUser(kLinha1, "");
  Qm190Reduction r;
  r.when = {1, 3, 2005, 9, 0, 0};
  r.crz = 1;
  r.gross = 10000;
  // Four rates in one reduction: the listing prints two per line in the order given, S for the
  // flagged ones.
  r.rates = {{5, 0, true, 100}, {17, 0, false, 200}, {2, 50, true, 300}, {3, 0, true, 400}};
  img.AddReduction(r);
  img.AddEvent(0xB0, {2, 3, 2005, 10, 0, 0}, 1, 1);
  r.crz = 2;
  r.cro = 1;
  r.rates = {{7, 0, false, 100}, {12, 0, false, 100}, {17, 0, false, 100}, {25, 0, false, 100}};
  img.AddReduction(r);
  img.Save("MF.bin");
  ASSERT_EQ(ConvertBin2Txt_QM190("MF.bin", "L.txt"), 1);
  const std::string l = testkit::ReadFile("L.txt");
  EXPECT_NE(l.find("S05,00 =           1,00  T17,00 =           2,00\r\n"
                   "S02,50 =           3,00  S03,00 =           4,00\r\n"),
            std::string::npos);
  EXPECT_NE(l.find("T07,00 =           1,00  T12,00 =           1,00\r\n"
                   "T17,00 =           1,00  T25,00 =           1,00\r\n"),
            std::string::npos);
  const std::string brancos(13, ' ');
  // Only the first reduction, made before the registration event, is labelled TREINAMENTO; each
  // gross of 10000 prints as 100,00 and the closing TOTAL PERIODO shows 200,00, the two grosses
  // together.
  EXPECT_NE(l.find("          TOTAL " + brancos + "100,00  TREINAMENTO\r\n\r\n02/03/05"), std::string::npos);
  EXPECT_NE(l.find("          TOTAL " + brancos + "100,00\r\n\r\n===="), std::string::npos);
  EXPECT_NE(l.find("  TOTAL PERIODO " + brancos + "200,00\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestro
