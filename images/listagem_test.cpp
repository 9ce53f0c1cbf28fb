// The text listing of an image: a golden listing checked by hand, and its refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ctime>
#include <string>

#include "images/exportacoes_mf.h"
#include "images/hora_arquivo.h"
#include "testing/files.h"
#include "testing/scoped_env.h"
#include "testing/sample_images.h"

namespace kestro {
namespace {

// SetUp pins the time zone to UTC and the clock to one fixed instant, so the dates and times in a
// listing compare byte for byte.
class ListagemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    DefineFonteHoraAtual([] { return std::time_t(1202655600); });  // 10/02/2008 15:00:00
  }
  // An empty function gives the conversion its usual clock source back.
  void TearDown() override { DefineFonteHoraAtual({}); }

  // Saves the image as MF.bin and converts it into Listagem.txt with the given kind. The tests
  // treat a return of 1 as success.
  static int Lista(const testkit::FiscalImage& image, int tipo = 1) {
    image.Save("MF.bin");
    return Kestro_LeituraConversaoMemoriaFiscal("Listagem.txt", "MF.bin", tipo);
  }
  // The search starts again one character past each match, so overlapping matches are counted too.
  static size_t Conta(const std::string& texto, const std::string& parte) {
    size_t n = 0;
    for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
    return n;
  }
};

// The listing is compared whole against a stored file in the test data folder.
TEST_F(ListagemTest, TheSampleImageGivesTheGoldenListing) {
  ASSERT_EQ(Lista(testkit::SampleImageThreeUsers()), 1);
  EXPECT_EQ(testkit::ReadFile("Listagem.txt"),
            testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/listagem_tres_usuarios.txt"));
}

// Covers three refusals whose messages are captured from stdout: a file of 0xFFFFF bytes refused
// for its size, a missing input read with kind 10, and an output inside a missing folder. After
// that come refusals that print nothing checked here: kind 3, an empty output name, a null input,
// and a 300-character name, which alone returns -2.
TEST_F(ListagemTest, RefusesBadImagesAndArguments) {
  testkit::WriteFile("Curta.bin", std::string(0xFFFFF, '\xFF'));
  // The messages reach a UTF-8 terminal as UTF-8, not as Windows-1252 bytes.
  std::optional<testkit::ScopedEnv> utf8(std::in_place, "LC_ALL", "C.UTF-8");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal("Listagem.txt", "Curta.bin", 1), 0);
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal("Listagem.txt", "Nenhuma.bin", 10), 0);
  testkit::FiscalImage().Save("MF.bin");
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal("Nenhuma/Listagem.txt", "MF.bin", 1), 0);
  const std::string mensagens = testing::internal::GetCapturedStdout();
  // The locale is restored as soon as the messages are captured, before they are compared.
  utf8.reset();
  EXPECT_EQ(mensagens,
            "Arquivo Curta.bin de tamanho inv\xC3\xA1lido\n"
            "Erro ao abrir arquivo Nenhuma.bin\n"
            "Erro ao criar arquivo Nenhuma/Listagem.txt\n");
  // A refused conversion must not leave a partial listing behind.
  EXPECT_FALSE(std::filesystem::exists("Listagem.txt"));
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal("Listagem.txt", "MF.bin", 3), 0);
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal("", "MF.bin", 1), 0);
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal("Listagem.txt", nullptr, 1), 0);
  EXPECT_EQ(Kestro_LeituraConversaoMemoriaFiscal(std::string(300, 'x').c_str(), "MF.bin", 1), -2);
  EXPECT_FALSE(std::filesystem::exists("Listagem.txt"));
}

TEST_F(ListagemTest, AnImageWithoutRestartsOrReductions) {
  ASSERT_EQ(Lista(testkit::FiscalImage()), 1);
  const std::string l = testkit::ReadFile("Listagem.txt");
  // With no restarts, the restart table's heading is followed directly by the detail-print
  // section.
  EXPECT_NE(l.find("CRO        DATA     HORA       CRO        DATA     HORA\r\n\r\n"
                   "---------------- IMPRESS\xC3O FITA DETALHE"),
            std::string::npos);
  // No events: the whole room between the reduction area and the top is left.
  EXPECT_NE(l.find("N\xFAmero de Redu\xE7\xF5" "es Restantes: 2031\r\n"), std::string::npos);
  // Kind 11 reads the same image with the reduction layout named 305, which leaves a different
  // number of reductions free.
  ASSERT_EQ(Lista(testkit::FiscalImage(testkit::kReduction305), 11), 1);
  EXPECT_NE(testkit::ReadFile("Listagem.txt").find("Restantes: 3353\r\n"), std::string::npos);
}

// The image has one GT encoding and a single reduction with a gross sale of 123456. The expected
// line carries the encoded total followed by the clock's fixed time.
TEST_F(ListagemTest, TheGrandTotalIsPrintedWithTheLastEncoding) {
  testkit::FiscalImage image;
  image.AddGtEncoding("ABCDEFGHIJ", {});
  testkit::ImageReduction r;
  r.grossSale = 123456;
  image.AddReduction(r);
  ASSERT_EQ(Lista(image), 1);
  EXPECT_NE(testkit::ReadFile("Listagem.txt").find("AAAAAAAAAAAABCDEFG                  10/02/2008 15:00:00\r\n"),
            std::string::npos);
}

// Four reductions of 16 rates each give the codes 1 to 64, dated 7 to 10 January with CRZ 1 to 4.
TEST_F(ListagemTest, RatesBeyondSixtyArePrintedButNotTotalled) {
  testkit::FiscalImage image;
  // Listed newest first: the codes 1 to 48, then 49 to 64 of the oldest reduction.
  for (int bloco = 3; bloco >= 0; --bloco) {
    testkit::ImageReduction r;
    r.when = {static_cast<int>(10 - bloco), 1, 2008};
    r.crz = 4 - bloco;
    for (int k = 0; k < 16; ++k) r.rates[k] = testkit::ImageRate{16 * bloco + k + 1, 0, false, 100};
    image.AddReduction(r);
  }
  ASSERT_EQ(Lista(image), 1);
  const std::string l = testkit::ReadFile("Listagem.txt");
  EXPECT_EQ(Conta(l, "T60,00% ="), 3u);  // the reduction, the month and the period
  EXPECT_EQ(Conta(l, "T61,00% ="), 1u);  // the reduction alone
  // The four leading blanks pin the column where rate 17 appears.
  EXPECT_EQ(Conta(l, "    T17,00% ="), 1u);
}

}  // namespace
}  // namespace kestro
