// The fiscal-memory exports: the record run by model type, the limits, the printer
// sources, the writers called alone, and the Lmf720 reader behind model types 11 to 15.
#include "images/exportacoes_mf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "images/enlace_impressora.h"
#include "images/hora_arquivo.h"
#include "mfd/arquivo_geral.h"
#include "testing/files.h"
#include "testing/sample_images.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Builds a 20-byte interval field: the type byte, '|' at offsets 1, 10 and 19, the lower bound
// from offset 2, the upper bound from 11, and zero bytes elsewhere. For example, Campo('2',
// "1000", "2000") puts "1000" at 2 to 5 and "2000" at 11 to 14.
std::string Campo(char tipo, const std::string& inferior, const std::string& superior) {
  std::string c(20, '\0');
  c[0] = tipo;
  c[1] = c[10] = c[19] = '|';
  c.replace(2, inferior.size(), inferior);
  c.replace(11, superior.size(), superior);
  return c;
}

// Expected record files for the three-user sample image, kept under the test data folder.
std::string Golden(const std::string& nome) {
  return testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/tres_usuarios/" + nome);
}

class ExportacoesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every file time reads as the same fixed value, so stamped dates are stable; TearDown
    // restores the file system source and the transport link.
    DefineFonteHoraArquivo([](const std::string&) { return std::optional<std::time_t>(1202655600); });
    fs::create_directories("temp");
    fs::create_directories("Saida");
  }
  void TearDown() override {
    DefineFonteHoraArquivo({});
    DefineEnlaceImpressora(nullptr);
  }
  // tudo_ is type '3' with empty bounds, while vazio_ is 20 zero bytes standing for an absent
  // field.
  const std::string tudo_ = Campo('3', "", "");
  const std::string vazio_ = std::string(20, '\0');
};

TEST_F(ExportacoesTest, TheRecordRunWritesTheFilesOfTheImage) {
  testkit::SampleImageThreeUsers().Save("temp/MF.bin");
  // Backslash paths as callers pass them; the image origin "MF" with model type 1, which uses the
  // base reader.
  ASSERT_EQ(Kestro_QM510_MontaAtoCotep(".\\temp\\MF.bin", ".\\temp\\", "MF", 0, tudo_.data(),
                                       vazio_.data(), 1),
            1);
  for (const char* nome : {"E1.txt", "E2.txt", "E4.txt", "E9.txt", "E11.txt", "E12.txt", "E13.txt"})
    EXPECT_EQ(testkit::ReadFile(std::string("temp/") + nome), Golden(nome)) << nome;
  // The run does not call E03, so E3.txt is never created.
  EXPECT_FALSE(fs::exists("temp/E3.txt"));
  char limites[20];
  EXPECT_EQ(Kestro_GetLimMfd(limites, 1), 0);
  // A '3' field goes in, but the limits come back with type '2' and an upper bound.
  EXPECT_EQ(limites[0], '2');
  EXPECT_EQ(std::string(limites + 11), "400");  // everything: up to the last COO
}

TEST_F(ExportacoesTest, UnknownModelTypesAndBadArguments) {
  testkit::SampleImageForSelection().Save("MF.bin");
  const std::string mes = Campo('2', "1000", "2000");
  // A month-type field with a null second field on model type 2.
  ASSERT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", "Saida/", "MF", 0, mes.data(), nullptr, 2), 1);
  char antes[20];
  ASSERT_EQ(Kestro_GetLimMfd(antes, 2), 0);
  // Byte 1 comes back as a zero byte, not '|', and a zero follows the four-digit lower bound.
  EXPECT_EQ(std::string(antes, 7), std::string("2\0" "1000\0", 7));
  EXPECT_EQ(std::string(antes + 11), "2000");

  fs::remove_all("temp");
  fs::create_directories("temp");
  // Model type 3 has no reader, so the run returns 0 and the folder stays empty.
  EXPECT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", "temp/", "MF", 0, tudo_.data(), nullptr, 3), 0);
  EXPECT_TRUE(fs::is_empty("temp"));
  char depois[20] = {};
  EXPECT_EQ(Kestro_GetLimMfd(depois, 3), 0);  // the last limits all the same
  EXPECT_EQ(std::string(depois, 20), std::string(antes, 20));

  // An image that cannot be read gives 0 and creates no file.
  EXPECT_EQ(Kestro_QM510_MontaAtoCotep("Missing.bin", "temp/", "MF", 0, tudo_.data(), nullptr, 1), 0);
  EXPECT_TRUE(fs::is_empty("temp"));
  const std::string longa(93, 'x');
  // 93 characters plus "E13.txt" is 100, one past the record-path limit of 99, so -2.
  EXPECT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", longa.c_str(), "MF", 0, tudo_.data(), nullptr, 1), -2);
  EXPECT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", "temp/", nullptr, 0, tudo_.data(), nullptr, 1), -2);
  EXPECT_EQ(Kestro_GetLimMfd(nullptr, 1), -2);
  // A four-character origin is longer than the three allowed.
  EXPECT_EQ(Kestro_QM510_Registro_E09("MFDX"), -2);
}

TEST_F(ExportacoesTest, AFailedWriterIsTheRunsResult) {
  testkit::SampleImageThreeUsers().Save("MF.bin");
  // E5.txt cannot be created where a folder of that name stands.
  fs::create_directories("temp/E5.txt/x");
  // E05 fails with -52; that becomes the run's result, while E06 to E13 are still written.
  EXPECT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", "temp/", "MF", 0, tudo_.data(), nullptr, 1), -52);
  EXPECT_EQ(testkit::ReadFile("temp/E13.txt"), Golden("E13.txt"));  // the others still written
}

TEST_F(ExportacoesTest, WritersCalledAloneHaveNoReaderAndTouchNothing) {
  fs::remove_all("temp");
  fs::create_directories("temp");
  // No run is active, so no reader is published: each writer returns 1 and creates nothing,
  // whatever its origin.
  EXPECT_EQ(Kestro_QM510_Registro_E04("MF"), 1);
  EXPECT_EQ(Kestro_QM510_Registro_E12("MF", tudo_.data(), nullptr), 1);
  EXPECT_EQ(Kestro_QM510_Registro_E13("RZ"), 1);
  EXPECT_TRUE(fs::is_empty("temp"));
}

// A printer answering the register reads of E01 and E02 (five bytes before the data).
class ImpressoraRegistros : public EnlaceImpressora {
 public:
  bool Inicia() override { return false; }  // no completion of the image
  void Termina() override {}
  // porta lets a test switch PreparaPorta between 1, 0 and -1.
  int PreparaPorta() override { return porta; }
  std::optional<std::string> LeRegistrador(int registrador, int tamanho) override {
    std::string dados;
    switch (registrador) {
      case 90: dados = "12.345.678/0001-95  "; break;
      case 78: dados = "QM051000000000012345"; break;
      case 80: dados = "KESTRO              "; break;
      case 81: dados = "QM 510 FI           "; break;
      case 83: dados = "010100"; break;
      case 85: dados = "15022008143005"; break;
      case 107: dados = "007"; break;
      case 91: dados = "123.456.789.110     "; break;
      case 139: dados = "32"; break;
      case 87: dados = "MERCADO %n LTDA"; break;
      case 89: dados = "RUA A, 1"; break;
      case 93: dados = "20012008100000003"; break;
      case 1: dados = "12345678"; break;
      case 94: dados = "3"; break;
      default: return std::nullopt;
    }
    // ":RC8 " fills the five bytes that precede the data, and the answer is padded with zero bytes
    // to 5 + tamanho.
    std::string r = ":RC8 " + dados;
    r.resize(5 + static_cast<size_t>(tamanho), '\0');
    return r;
  }
  std::optional<std::string> EnviaComando(const std::string& comando, int) override {
    // Only the command 0x1B 0xEC is answered; every other command fails.
    if (comando != "\x1B\xEC") return std::nullopt;
    return std::string(":\x06" "FAB12345" "0102" "009");
  }
  int porta = 1;
};

TEST_F(ExportacoesTest, ThePrinterSourcesWriteOnlyE1AndE2) {
  // A file left by an earlier run, which a printer-sourced run must not overwrite.
  testkit::WriteFile("temp/E4.txt", "earlier run\r\n");
  ImpressoraRegistros impressora;
  DefineEnlaceImpressora(&impressora);
  // A null image with origin "MFD" and variant 1 writes only E1.txt and E2.txt; the image writers
  // return 1 untouched.
  ASSERT_EQ(Kestro_QM510_MontaAtoCotep(nullptr, ".\\temp\\", "MFD", 1, tudo_.data(), nullptr, 1), 1);
  EXPECT_EQ(testkit::ReadFile("temp/E1.txt"),
            "E01" "QM051000000000012345" " " "ECF-IF " "KESTRO              "
            "QM510 FI            " "010100    " "15022008" "143005" "007" "12345678000195"
            "32" "MFD" "\r\n");
  const std::string e02 = testkit::ReadFile("temp/E2.txt");
  ASSERT_EQ(e02.size(), 274u);
  // After the serial and model, register 90's CNPJ and register 91's digits follow, the latter
  // padded with spaces to 14.
  EXPECT_EQ(e02.substr(0, 72), "E02QM051000000000012345 QM510 FI            12345678000195123456789110  ");
  EXPECT_EQ(e02.substr(72, 40), "MERCADO %n LTDA" + std::string(25, ' '));
  // Register 93 splits into 8+6+3 digits with the last part widened to 6; register 1 becomes 18
  // digits and register 94's "3" becomes "03".
  EXPECT_EQ(e02.substr(232, 42), "20012008" "100000" "000003" "000000000012345678" "03" "\r\n");
  EXPECT_EQ(testkit::ReadFile("temp/E4.txt"), "earlier run\r\n");
  EXPECT_FALSE(fs::exists("temp/E13.txt"));

  // E03 from what E01 kept.
  EXPECT_EQ(Kestro_QM510_Registro_E03("MF"), 1);
  // Serial and model are the ones E01 kept, followed by fixed zero and blank fields.
  EXPECT_EQ(testkit::ReadFile("temp/E3.txt"),
            "E03QM051000000000012345 QM510 FI            00" + std::string(14, ' ') +
                std::string(14, '0') + std::string(14, ' ') + std::string(18, '0') + "\r\n");

  impressora.porta = 0;
  // When no port is found, a printer-sourced E01 returns 0.
  EXPECT_EQ(Kestro_QM510_Registro_E01("RZ"), 0);
}

TEST_F(ExportacoesTest, E01OfTheDetailTapeMemoryReadsTheLastRunsImage) {
  ImpressoraRegistros impressora;
  DefineEnlaceImpressora(&impressora);
  EXPECT_EQ(Kestro_QM510_Registro_E01_MFD("MFD"), -52);  // no image yet: nothing written
  EXPECT_FALSE(fs::exists("E1.txt"));

  testkit::SampleImageThreeUsers().Save("MF.bin");
  ASSERT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", "temp/", "MF", 0, tudo_.data(), nullptr, 9), 1);
  // Model type 9 uses the base reader. FAB12345, 0102 and 009 come from the answer to 0x1B 0xEC,
  // while the CNPJ and owner text come from the image of that run.
  ASSERT_EQ(Kestro_QM510_Registro_E01_MFD("MFD"), 1);
  EXPECT_EQ(testkit::ReadFile("temp/E1.txt"),
            "E01" "FAB12345            " "0" "ECF-IF " "KESTRO %s%n         "
            "QM510 FI            " "0102      " "150208  " "143005" "009" "33444555000103"
            "32" "MFD" "\r\n");
  impressora.porta = -1;
  // A port that cannot be used gives -1.
  EXPECT_EQ(Kestro_QM510_Registro_E01_MFD("MFD"), -1);
}

TEST_F(ExportacoesTest, ModelTypes11To15ReadRecordsOf305Bytes) {
  // Model type 11 uses Lmf720, whose reduction records are 305 bytes long.
  testkit::FiscalImage image(testkit::kReduction305);
  image.SetHeader("KESTRO", "QM720", "ECF-IF ", "QM072000000000000001 ");
  testkit::ImageUser u;
  u.cnpj = "11.222.333/0001-81";
  u.registered = {1, 1, 2008};
  image.AddUser(u);
  testkit::ImageReduction r;
  r.when = {5, 1, 2008, 22};
  r.movement = {4, 1, 2008};
  r.crz = 1;
  r.coo = 10;
  r.nonFiscal = 12345678901234;
  r.issqnDiscounts = true;  // bit 7 of byte 303
  image.AddReduction(r);
  r.crz = 2;
  r.when.day = r.movement.day = 6;
  r.issqnDiscounts = false;
  image.AddReduction(r);
  image.MutableBytes()[8192 + 305 + 303] = 0x01;  // bit 0 alone means nothing here
  image.Save("MF.bin");

  ASSERT_EQ(Kestro_QM510_MontaAtoCotep("MF.bin", "temp/", "MF", 0, tudo_.data(), nullptr, 11), 1);
  const std::string e12 = testkit::ReadFile("temp/E12.txt");
  // One 103-byte line per reduction: 101 characters and CRLF.
  ASSERT_EQ(e12.size(), 2 * 103u);
  // The movement date, reduction date and time, then "S" for the ISSQN-discount bit set on the
  // first reduction.
  EXPECT_EQ(e12.substr(64, 37), "20080104" "20080105" "220000" "00000000000000" "S");
  // The second reduction shows "N" even though bit 0 of that byte is set.
  EXPECT_EQ(e12.substr(103 + 100, 1), "N");
  const std::string e13 = testkit::ReadFile("temp/E13.txt");
  // Nineteen E13 lines of 74 bytes (72 plus CRLF) for each reduction.
  ASSERT_EQ(e13.size(), 2 * 19 * 74u);
  EXPECT_EQ(e13.substr(18 * 74 + 52, 20), "OPNF   1234567890123");  // the first 13 of 14 digits
  EXPECT_EQ(testkit::ReadFile("temp/E1.txt").substr(121, 6), "000002");  // 166-character form
}

// Control bytes in the image's texts (a CNPJ cut short by zero bytes, a line end inside a
// device serial, a zero byte in a version) never break a line: the joined record file
// keeps every record at its own length, and the listing carries no control byte.
TEST_F(ExportacoesTest, ControlBytesInImageTextsKeepEveryLineWhole) {
  testkit::FiscalImage image = testkit::SampleImageThreeUsers();
  // A CNPJ followed by zero bytes; the E10 line below expects spaces in their place.
  image.AddDetailTapePrintout({6, 2, 2008, 9}, 3, 401, 450, std::string("12345678\0\0\0\0\0\0", 14));
  image.AddDevice(std::string("MFD00000000\r\n0000003", 20), 3, {7, 2, 2008});
  image.AddSoftwareVersion(std::string("01\0" "200", 6), {8, 2, 2008});
  image.Save("temp/MF.bin");
  ASSERT_EQ(Kestro_QM510_MontaAtoCotep(".\\temp\\MF.bin", ".\\temp\\", "MF", 0, tudo_.data(),
                                       vazio_.data(), 1),
            1);
  // Joins the folder's record files into MF.txt, which is then checked line by line.
  ASSERT_EQ(Kestro_MFD_MontaArquivoGeral(".\\temp\\", "MF.txt"), 1);

  const std::map<std::string, size_t> larguras = {
      {"E01", 166}, {"E02", 272}, {"E04", 112}, {"E05", 82}, {"E06", 76},  {"E07", 62},
      {"E08", 78},  {"E09", 65},  {"E10", 84},  {"E11", 136}, {"E12", 101}, {"E13", 72}};
  std::map<std::string, std::vector<std::string>> porTipo;
  const std::string mf = testkit::ReadFile("temp/MF.txt");
  size_t inicio = 0;
  // Splits at each CRLF. Every line must start with a known record type and be exactly that type's
  // length.
  for (size_t fim; (fim = mf.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
    const std::string linha = mf.substr(inicio, fim - inicio);
    ASSERT_TRUE(larguras.count(linha.substr(0, 3))) << linha;
    EXPECT_EQ(linha.size(), larguras.at(linha.substr(0, 3))) << linha;
    porTipo[linha.substr(0, 3)].push_back(linha);
  }
  // Checks that the file ends with a CRLF and leaves no text after it.
  EXPECT_EQ(inicio, mf.size()) << "text after the last line end";
  ASSERT_EQ(porTipo["E10"].size(), 3u);
  EXPECT_EQ(porTipo["E10"][2].substr(70), "12345678      ");
  ASSERT_EQ(porTipo["E08"].size(), 3u);
  // The line end inside the device serial becomes two spaces, so the 20-character field keeps its
  // width.
  EXPECT_EQ(porTipo["E08"][2].substr(58), "MFD00000000  0000003");
  ASSERT_EQ(porTipo["E07"].size(), 3u);
  EXPECT_EQ(porTipo["E07"][2].substr(44, 10), "01.  .    ");
  EXPECT_EQ(porTipo["E01"].at(0).substr(71, 10), "01.  .    ");

  // The listing of the same image with model type 1 may contain only printable bytes, CR and LF.
  ASSERT_EQ(Kestro_LeituraConversaoMemoriaFiscal("temp/Listagem.txt", "temp/MF.bin", 1), 1);
  const std::string listagem = testkit::ReadFile("temp/Listagem.txt");
  for (char c : listagem)
    ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n') << static_cast<int>(c);
  // The cut-short CNPJ prints with spaces where the zero bytes stood.
  EXPECT_NE(listagem.find("12.345.678/    -  \r\n"), std::string::npos);
  EXPECT_NE(listagem.find("MFD: MFD00000000  0000003\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestro
