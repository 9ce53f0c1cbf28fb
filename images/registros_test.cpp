// Record files E1.txt to E13.txt from sample images, against golden files checked by hand.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "images/enlace_impressora.h"
#include "images/hora_arquivo.h"
#include "images/limites_mfd.h"
#include "images/lmf.h"
#include "images/registros_imagem.h"
#include "testing/files.h"
#include "testing/sample_images.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Every file that the image run writes and the tests compare. E3.txt is left out because the image
// run does not write it, as the first test checks.
const char* const kArquivos[] = {"E1.txt", "E2.txt",  "E4.txt",  "E5.txt",  "E6.txt",  "E7.txt",
                                 "E8.txt", "E9.txt", "E10.txt", "E11.txt", "E12.txt", "E13.txt"};

// Reads a golden file from the test-data folder fixed at build time, under one subfolder per
// sample, such as tres_usuarios.
std::string Golden(const std::string& pasta, const std::string& nome) {
  return testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/" + pasta + "/" + nome);
}

// Splits on CR LF and drops the separators, so the widths checked below exclude them. For example,
// ab CR LF cd CR LF gives "ab" and "cd", with inicio ending at 8, the size. Any bytes after the
// last CR LF fail the check, and empty text gives no lines.
std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  for (size_t fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  EXPECT_EQ(inicio, texto.size()) << "text after the last CR LF";
  return linhas;
}

class RegistrosTest : public ::testing::Test {
 protected:
  // Fixes the time that every written file reports, so E11's date and time come out as 20080210
  // and 120000. It also creates the Temp folder that the writers fill.
  void SetUp() override {
    // 10/02/2008 15:00:00 UTC, 12:00:00 in Brasília.
    DefineFonteHoraArquivo([](const std::string&) { return std::optional<std::time_t>(1202655600); });
    fs::create_directories("Temp");
  }
  // Restores the default time source and drops the printer link, since the fake printers live only
  // as long as their test body.
  void TearDown() override {
    DefineFonteHoraArquivo({});
    DefineEnlaceImpressora(nullptr);
  }

  // The image goes to MF.bin in the working folder, where Executa and the tests' own readers look
  // for it.
  static void Salva(const testkit::FiscalImage& image) { image.Save("MF.bin"); }

  // One record run as the export makes it: a new reader, prepared, the writers.
  static int Executa(bool variante, const CampoIntervalo& primeiro,
                     const CampoIntervalo& segundo = CampoIntervalo{}) {
    // A fresh reader for each run, so nothing from an earlier run carries over. A failed
    // preparation returns -1, which the callers' ASSERT_EQ against 1 reports.
    Lmf leitor;
    if (!leitor.PreparaAtoCotepe(".\\MF.bin")) return -1;
    // The folder is given in the form the callers pass it. variante selects the second form, whose
    // E1 and E13 lines are shorter.
    ContextoRegistros contexto{".\\temp\\", variante};
    return GravaRegistrosImagem(leitor, contexto, primeiro, segundo);
  }

  static std::string Saida(const std::string& nome) { return testkit::ReadFile("Temp/" + nome); }
};

// Kind 3 alone, with no bounds, selects every reduction.
const CampoIntervalo kTudo = CampoIntervalo::Texto("3");

// A range field as the front ends write it: kind, bounds at 2 and 11, separators.
CampoIntervalo Campo(char tipo, const std::string& inferior, const std::string& superior) {
  // Twenty NUL-filled bytes: the kind at 0, bars at 1, 10 and 19, and the bounds from 2 and 11, so
  // each bound has eight bytes. For example, Campo('1', "1", "1") asks for CRZ 1 to 1.
  std::string c(20, '\0');
  c[0] = tipo;
  c[1] = c[10] = c[19] = '|';
  c.replace(2, inferior.size(), inferior);
  c.replace(11, superior.size(), superior);
  return CampoIntervalo::Texto(c);
}

TEST_F(RegistrosTest, ThreeUsersGiveTheGoldenFilesInBothForms) {
  Salva(testkit::SampleImageThreeUsers());
  ASSERT_EQ(Executa(false, kTudo), 1);
  for (const char* nome : kArquivos) EXPECT_EQ(Saida(nome), Golden("tres_usuarios", nome)) << nome;
  EXPECT_FALSE(fs::exists("Temp/E3.txt"));

  // In the second form only E1.txt and E13.txt change; the other ten still match the first form's
  // golden files.
  ASSERT_EQ(Executa(true, kTudo), 1);
  for (const char* nome : kArquivos) {
    const std::string pasta = (std::string(nome) == "E1.txt" || std::string(nome) == "E13.txt")
                                  ? "tres_usuarios_variante"
                                  : "tres_usuarios";
    EXPECT_EQ(Saida(nome), Golden(pasta, nome)) << nome;
  }
}

TEST_F(RegistrosTest, LineLengthsFollowTheLayouts) {
  Salva(testkit::SampleImageThreeUsers());
  ASSERT_EQ(Executa(false, kTudo), 1);
  const struct {
    const char* nome;
    size_t largura;
    size_t linhas;
  } kCasos[] = {{"E1.txt", 166, 1}, {"E2.txt", 272, 1},  {"E4.txt", 112, 2},  {"E5.txt", 82, 3},
                {"E6.txt", 76, 3},  {"E7.txt", 62, 2},   {"E8.txt", 78, 2},   {"E9.txt", 65, 3},
                {"E10.txt", 84, 2}, {"E11.txt", 136, 1}, {"E12.txt", 101, 4}, {"E13.txt", 72, 82}};
  for (const auto& c : kCasos) {
    const auto linhas = Linhas(Saida(c.nome));
    EXPECT_EQ(linhas.size(), c.linhas) << c.nome;
    for (const auto& l : linhas) EXPECT_EQ(l.size(), c.largura) << c.nome;
  }
  ASSERT_EQ(Executa(true, kTudo), 1);
  // The second form shortens E1 by 21 bytes and each E13 line by 2.
  EXPECT_EQ(Linhas(Saida("E1.txt")).at(0).size(), 145u);
  for (const auto& l : Linhas(Saida("E13.txt"))) EXPECT_EQ(l.size(), 70u);
}

TEST_F(RegistrosTest, AReductionWithThreeRatesGivesTwentyTwoE13Lines) {
  Salva(testkit::SampleImageThreeUsers());
  // CRZ 1 alone gives its 22 E13 lines, one per code, in the fixed order checked below.
  ASSERT_EQ(Executa(false, Campo('1', "1", "1")), 1);
  const auto linhas = Linhas(Saida("E13.txt"));
  ASSERT_EQ(linhas.size(), 22u);
  std::vector<std::string> codigos;
  for (const auto& l : linhas) {
    EXPECT_EQ(l.substr(44, 8), "01000001");  // user 1, CRZ 1
    // The code takes 7 columns from 52, and the 13-digit value takes the rest of the 72, columns
    // 59 to 71.
    codigos.push_back(l.substr(52, 7));
  }
  const std::vector<std::string> esperados = {
      "01T1700", "02T1200", "05S1700", "F1     ", "F2     ", "I1     ", "I2     ", "N1     ",
      "N2     ", "FS1    ", "FS2    ", "IS1    ", "IS2    ", "NS1    ", "NS2    ", "DT     ",
      "DS     ", "AT     ", "AS     ", "Can-T  ", "Can-S  ", "OPNF   "};
  EXPECT_EQ(codigos, esperados);
  // The third line, code 05S1700, carries the value 10000.
  EXPECT_EQ(linhas[2].substr(59), "0000000010000");
  EXPECT_EQ(linhas[19].substr(59), "0000000001000");  // Can-T
  EXPECT_EQ(linhas[21].substr(59), "0000000098765");  // 13 of the 14 OPNF digits, from the second

  ASSERT_EQ(Executa(true, Campo('1', "1", "1")), 1);
  const auto curtas = Linhas(Saida("E13.txt"));
  ASSERT_EQ(curtas.size(), 22u);
  // In the second form the code takes 5 columns from 52, so 05S1700 shows as S1700 and DT loses
  // two spaces. The value still takes 13 digits, ending at column 69.
  EXPECT_EQ(curtas[2].substr(52), "S17000000000010000");
  EXPECT_EQ(curtas[15].substr(52), "DT   0000000000300");
}

// A fake printer answering register queries; the answer buffer carries five bytes
// before each register's data.
class ImpressoraFalsa : public EnlaceImpressora {
 public:
  explicit ImpressoraFalsa(std::string fabricacao) : fabricacao_(std::move(fabricacao)) {}
  bool Inicia() override {
    ++inicios;
    return true;
  }
  std::optional<std::string> LeRegistrador(int registrador, int tamanho) override {
    std::string dados;
    switch (registrador) {
      case 78: dados = fabricacao_; break;
      case 107: dados = "042"; break;
      case 87: dados = Campo("MERCADO %s DO %n POVO LTDA", 41); break;
      case 89: dados = Campo("RUA DAS FLORES, 100 - SAO PAULO", 70); break;
      case 1: dados = "000000000012345678"; break;
      case 20: dados = "0050012"; break;
      // None of the XXXXXX groups here, nor the XXXX of register 22, appears among the E11 values
      // that the matching-printer test lists in their written order.
      case 21:
        dados = "004321" "XXXXXX" "000011" "XXXXXX" "000022" "XXXXXX" "000033" "000044"
                "XXXXXX" "000055" "000066";
        break;
      case 22: dados = "XXXX" "000077"; break;
      // Registers other than those listed give no answer.
      default: return std::nullopt;
    }
    // Five bytes, ":RC8" and a space, come before the data, as the answer buffer carries them.
    std::string r = ":RC8" + std::string(1, ' ') + dados;
    // Pads with '0' up to the size asked for. A size below 5 plus the data length cuts the data
    // short.
    r.resize(static_cast<size_t>(tamanho), '0');
    return r;
  }
  void Termina() override { ++terminos; }
  // Counted so the tests can check that the link is opened and closed once per run.
  int inicios = 0, terminos = 0;

 private:
  static std::string Campo(std::string texto, size_t largura) {
    texto.resize(largura, ' ');
    return texto;
  }
  std::string fabricacao_;
};

TEST_F(RegistrosTest, AMatchingPrinterCompletesE01E02AndE11) {
  Salva(testkit::SampleImageThreeUsers());
  // This fabrication number matches the three-user sample's, so the printer's registers fill parts
  // of E01, E02 and E11.
  ImpressoraFalsa impressora("QM051000000000012345");
  DefineEnlaceImpressora(&impressora);
  ASSERT_EQ(Executa(false, kTudo), 1);
  EXPECT_EQ(impressora.inicios, 1);
  EXPECT_EQ(impressora.terminos, 1);
  // Register 107's three digits land at E1 column 95.
  EXPECT_EQ(Saida("E1.txt").substr(95, 3), "042");
  const std::string e02 = Saida("E2.txt");
  EXPECT_EQ(e02.substr(72, 40), "MERCADO %s DO %n POVO LTDA              ");
  EXPECT_EQ(e02.substr(112, 120), "RUA DAS FLORES, 100 - SAO PAULO" + std::string(89, ' '));
  const std::string e11 = Saida("E11.txt");
  EXPECT_EQ(e11.substr(44, 92),
            "000012" "000005" "004321" "000011" "000022" "000033" "000066" "000044" "000077"
            "000055" "000000000012345678" "20080210" "120000");
  // The rest of the files are those of the image alone.
  for (const char* nome : {"E4.txt", "E9.txt", "E12.txt", "E13.txt"})
    EXPECT_EQ(Saida(nome), Golden("tres_usuarios", nome)) << nome;
}

TEST_F(RegistrosTest, APrinterWithAnotherFabricationNumberIsNotUsed) {
  Salva(testkit::SampleImageThreeUsers());
  // With a different fabrication number the printer is still closed, but every file is the image's
  // alone.
  ImpressoraFalsa impressora("QM051000000000099999");
  DefineEnlaceImpressora(&impressora);
  ASSERT_EQ(Executa(false, kTudo), 1);
  EXPECT_EQ(impressora.terminos, 1);
  for (const char* nome : kArquivos) EXPECT_EQ(Saida(nome), Golden("tres_usuarios", nome)) << nome;
}

TEST_F(RegistrosTest, ASecondRunWithTheSameReaderGivesTheSameFiles) {
  Salva(testkit::SampleImageThreeUsers());
  Lmf leitor;
  ASSERT_TRUE(leitor.PreparaAtoCotepe("MF.bin"));
  ContextoRegistros contexto{"Temp/", false};
  for (int run = 0; run < 2; ++run) {
    // The same reader runs twice and gives the same files both times, so each run starts the
    // reader's lists from the top.
    ASSERT_EQ(GravaRegistrosImagem(leitor, contexto, kTudo, {}), 1);
    for (const char* nome : kArquivos)
      EXPECT_EQ(Saida(nome), Golden("tres_usuarios", nome)) << "run " << run << " " << nome;
  }
}

TEST_F(RegistrosTest, AFolderThatCannotBeCreatedGivesMinus52) {
  Salva(testkit::SampleImageThreeUsers());
  Lmf leitor;
  ASSERT_TRUE(leitor.PreparaAtoCotepe("MF.bin"));
  // Missing/ is never created, so both writers fail to open their file.
  ContextoRegistros contexto{"Missing/", false};
  EXPECT_EQ(GravaRegistroE12(leitor, contexto, kTudo, {}), kErroAbrirArquivo);
  EXPECT_EQ(GravaRegistroE09(leitor, contexto), kErroAbrirArquivo);
  // The lists were run to their end all the same: a later writer starts from the top.
  contexto.pasta = "Temp/";
  EXPECT_EQ(GravaRegistroE09(leitor, contexto), 1);
  EXPECT_EQ(Saida("E9.txt"), Golden("tres_usuarios", "E9.txt"));
}

TEST_F(RegistrosTest, AFailedWriteIsReportedAndTheNextRunStartsFromTheTop) {
  Salva(testkit::SampleImageThreeUsers());
  Lmf leitor;
  ASSERT_TRUE(leitor.PreparaAtoCotepe("MF.bin"));
  ContextoRegistros contexto{"Temp/", false};
  // Ignoring SIGXFSZ turns a write past the size limit into a failed write instead of the end of
  // the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  rlimit pequeno = antes;
  pequeno.rlim_cur = 150;  // room for one E12 line of 103 bytes, not two
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &pequeno), 0);
  const int e12 = GravaRegistroE12(leitor, contexto, kTudo, {});
  // E13 fails too: each line takes 74 bytes with CR LF, so two lines fit in 150 bytes and the
  // third does not.
  const int e13 = GravaRegistroE13(leitor, contexto);
  // The limit comes back before any check, because a failing ASSERT returns and would leave the
  // rest of the process under it.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &antes), 0);
  EXPECT_EQ(e12, kErroGravarArquivo);
  EXPECT_EQ(e13, kErroGravarArquivo);

  // A whole run after the failures still gives the golden files.
  ASSERT_EQ(GravaRegistrosImagem(leitor, contexto, kTudo, {}), 1);
  for (const char* nome : kArquivos) EXPECT_EQ(Saida(nome), Golden("tres_usuarios", nome)) << nome;
}

TEST_F(RegistrosTest, AnImageWithoutReductionsGivesNoE12OrE13Line) {
  // A header alone, with no user and no reduction.
  testkit::FiscalImage image;
  image.SetHeader("KESTRO", "QM510 FI", "ECF-IF ", "QM051000000000000001A");
  Salva(image);
  ASSERT_EQ(Executa(false, kTudo), 1);
  EXPECT_EQ(Saida("E12.txt"), "");
  EXPECT_EQ(Saida("E13.txt"), "");
  EXPECT_EQ(Saida("E4.txt"), "");
  const std::string e01 = Saida("E1.txt");
  EXPECT_EQ(e01.substr(3, 21), "QM051000000000000001A");  // letter of an additional memory
  EXPECT_EQ(e01.substr(98, 14), std::string(14, '0'));      // no user
  EXPECT_EQ(e01.substr(112, 39), "MF 000001000000" "00000000" "00000000" "01.00.00");
  const std::string e11 = Saida("E11.txt");
  // With no printer and no reduction, the 78 columns of E11 from 44 are all zeros.
  EXPECT_EQ(e11.substr(44, 78), std::string(78, '0'));
}

}  // namespace
}  // namespace kestro
