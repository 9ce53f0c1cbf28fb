/*
 * Unit tests for the quadrel console: command-line parsing into Opcoes, the model and state
 * tables, the output text builders, the damage report read from a status block, and the Quadrel
 * object's file and folder steps. The folder tests work beneath the current folder, creating mfd
 * and temp there, writing inputs with the test kit and then calling one Quadrel method at a time.
 * Each of those tests builds its own Quadrel over a console that writes to stdout.
 */
#include "console/quadrel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "testing/files.h"

namespace kestro::quadrel {
namespace {

namespace fs = std::filesystem;

// Each case pairs an argument list with the code LeLinhaComando must return; the checks after the
// loop read the settings that one accepted line leaves in Opcoes.
TEST(QuadrelCommandLine, ExitCodesAndSettings) {
  struct Caso {
    std::vector<std::string> args;
    int resultado;
  } casos[] = {
      {{}, kHelp},
      {{"a", "b", "c", "d", "e", "f", "g"}, kHelp},
      {{"/?"}, kHelp},
      {{"qm510_12345678", "-MSG3"}, kHelp},
      {{"qm510_12345678", "-MSG"}, kHelp},
      {{"qm510_12345678", "avulsos"}, kHelp},
      {{"avulsos", "-dos"}, kOk},
      {{"qm510_12345678", "-mf0", "-ad0", "-nfsp"}, kOk},
      {{"ABCDEFGH", "-DOS"}, kOk},
      {{"qm510_../../x"}, kHelp},
      {{"qm510_12345678", "-nfzz"}, kHelp},
      {{"qm510_12345678", "-NF"}, kHelp},
      {{"ABCDEFGH", "-DOS", "-NFXX"}, kHelp},
      {{"qm510_12345678", "-nfac"}, kOk},  // in the table, with no programme
  };
  for (const auto& c : casos) {
    Opcoes o;
    EXPECT_EQ(LeLinhaComando(c.args, o), c.resultado) << testing::PrintToString(c.args);
  }
  Opcoes o;
  ASSERT_EQ(LeLinhaComando({"qm510_12345678", "-mf0", "-ad0", "-nfsp", "-msg1"}, o), kOk);
  EXPECT_EQ(o.nomeBase, "qm510_12345678");
  EXPECT_FALSE(o.textoMF);
  EXPECT_TRUE(o.textoMFD);
  EXPECT_FALSE(o.assinar);
  ASSERT_NE(o.uf, nullptr);
  EXPECT_STREQ(o.uf->programa, "Nota Fiscal Paulista");
  EXPECT_EQ(o.modoMensagem, 1);
  // A refused state option leaves uf null and keeps the option, as typed, in ufRecusada.
  Opcoes semUf;
  ASSERT_EQ(LeLinhaComando({"qm510_1", "-NFXX"}, semUf), kHelp);
  EXPECT_EQ(semUf.uf, nullptr);
  EXPECT_EQ(semUf.ufRecusada, "-NFXX");
}

// Model names map to a type number whatever their case, an unknown name giving 0; FindUf is
// checked through its tipo field, and IsBinaryName through two names.
TEST(QuadrelTables, ModelTypesAndStates) {
  EXPECT_EQ(ModelTypeFromName("QM510"), 1);
  EXPECT_EQ(ModelTypeFromName("QM510_USB"), 1);
  EXPECT_EQ(ModelTypeFromName("QM720_H"), 11);
  EXPECT_EQ(ModelTypeFromName("BRIV_3"), 15);
  EXPECT_EQ(ModelTypeFromName("qm510"), 1);  // as the set's name is found: without regard to case
  EXPECT_EQ(ModelTypeFromName("qm720_h"), 11);
  EXPECT_EQ(ModelTypeFromName("XYZ"), 0);
  EXPECT_EQ(FindUf("df")->tipo, 2);
  EXPECT_EQ(FindUf("RJ")->tipo, 3);
  EXPECT_EQ(FindUf("AC")->tipo, 0);
  EXPECT_TRUE(IsBinaryName("qm3310t_1"));
  EXPECT_FALSE(IsBinaryName("QM999_1"));
}

// The tabs between the name and the last field shrink as the name grows: 14 characters are
// followed by four tabs, 25 by two, 30 by one.
TEST(QuadrelOutput, FileRowTabsByNameLength) {
  EXPECT_EQ(LinhaArquivo("X", std::string(14, 'a'), "S"), "\t * X\t" + std::string(14, 'a') + "\t\t\t\tS\r\n");
  EXPECT_EQ(LinhaArquivo("X", std::string(25, 'a'), "S"), "\t * X\t" + std::string(25, 'a') + "\t\tS\r\n");
  EXPECT_EQ(LinhaArquivo("X", std::string(30, 'a'), "S"), "\t * X\t" + std::string(30, 'a') + "\tS\r\n");
}

TEST(QuadrelOutput, UsageText) {
  EXPECT_EQ(TextoUso("Quadrel"), testkit::ReadFile(KESTRO_TESTDATA_DIR "/usage.txt"));
}

// Packs each word low byte first into four chars, so 0x8500 becomes the bytes 00 85 00 00, then
// pads with zero bytes to 52, the length RelatorioDanos needs.
std::string Status(std::initializer_list<uint32_t> palavras) {
  std::string s;
  for (uint32_t w : palavras)
    for (int i = 0; i < 4; ++i) s += static_cast<char>((w >> (8 * i)) & 0xFF);
  s.resize(52, '\0');
  return s;
}

// The first word chooses the report: 0x8500 gives the damaged text with the later words as counts,
// 0x8400 the data-loss text; 0x8200, 0x0500 and a block one byte short give an empty string.
TEST(QuadrelOutput, DamageReport) {
  const std::string danificada = RelatorioDanos(Status({0x8500, 0, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_NE(danificada.find("ATENCAO!!! MFD DANIFICADA."), std::string::npos);
  EXPECT_EQ(danificada.find("ATENCAO!!! MFD COM PERDA DE DADOS!"), std::string::npos);
  EXPECT_NE(danificada.find("\r\nNumero de eventos perdidos: 7\r\n   RZ: 1\r\n   CF: 2\r\n   CF CAN: 4\r\n"
                            "   CNF: 3\r\n   CNF CAN: 5\r\n"),
            std::string::npos);
  EXPECT_NE(danificada.find("   Sem COO: 10 (Eventos que nao emitem DOC)\r\n"), std::string::npos);
  EXPECT_EQ(RelatorioDanos(Status({0x8200})), "");
  EXPECT_EQ(RelatorioDanos(Status({0x0500})), "");
  EXPECT_EQ(RelatorioDanos(Status({0x8500}).substr(0, 51)), "");
  const std::string perda = RelatorioDanos(Status({0x8400, 0, 1}));
  EXPECT_EQ(perda.rfind("ATENCAO!!! MFD COM PERDA DE DADOS!\r\nCONSULTE UMA AUTORIZADA PALVO KESTRO\r\n"
                        "PARA SUBSTITUICAO DA MFD\r\nNumero",
                        0),
            0u);
}

// Every test gets mfd and temp folders under the working folder, where the Quadrel reads captures
// and does its work.
class QuadrelFolders : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("mfd");
    fs::create_directories("temp");
  }
  platform::Console console{stdout};
  Quadrel q{console};
};

// The kind follows which members of a name exist: ".1" alone gives kMF, adding ".2" kMFD, adding
// ".4" kTDM; a ".MF" file alone also gives kMF and a ".5" gives kRZ.
TEST_F(QuadrelFolders, InputKinds) {
  EXPECT_EQ(q.FindInputFiles("QM510_1"), kNenhum);
  testkit::WriteFile("mfd/QM510_1.1", "x");
  EXPECT_EQ(q.FindInputFiles("QM510_1"), kMF);
  testkit::WriteFile("mfd/QM510_1.2", "x");
  EXPECT_EQ(q.FindInputFiles("QM510_1"), kMFD);
  testkit::WriteFile("mfd/QM510_1.4", "x");
  EXPECT_EQ(q.FindInputFiles("QM510_1"), kTDM);
  testkit::WriteFile("mfd/QM510_2.MF", "x");
  EXPECT_EQ(q.FindInputFiles("QM510_2"), kMF);
  testkit::WriteFile("mfd/QM510_3.5", "x");
  EXPECT_EQ(q.FindInputFiles("QM510_3"), kRZ);
}

// ConvertDosFiles returns 1 with no ".0", 2 for a 21-byte ".0", 4 for a name holding a path or
// nothing before its zero byte, and 0 once the members are copied to temp/DOS under the named
// capture; no ".3" exists, so none is made.
TEST_F(QuadrelFolders, DosConversion) {
  EXPECT_EQ(q.ConvertDosFiles("ABCDEFGH"), 1);
  testkit::WriteFile("mfd/ABCDEFGH.0", std::string(21, 'A'));
  EXPECT_EQ(q.ConvertDosFiles("ABCDEFGH"), 2);
  testkit::WriteFile("mfd/ABCDEFGH.0", "../../QM510_1");
  EXPECT_EQ(q.ConvertDosFiles("ABCDEFGH"), 4);
  testkit::WriteFile("mfd/ABCDEFGH.0", std::string("\0QM510_1", 8));
  EXPECT_EQ(q.ConvertDosFiles("ABCDEFGH"), 4);  // nothing before the zero byte
  testkit::WriteFile("mfd/ABCDEFGH.0", std::string("QM510_12345678\0\0\0\0\0\0", 20));
  testkit::WriteFile("mfd/ABCDEFGH.1", "um");
  testkit::WriteFile("mfd/ABCDEFGH.2", "dois");
  EXPECT_EQ(q.ConvertDosFiles("ABCDEFGH"), 0);
  EXPECT_EQ(testkit::ReadFile("temp/DOS/QM510_12345678.2"), "dois");
  EXPECT_FALSE(fs::exists("temp/DOS/QM510_12345678.3"));
  EXPECT_EQ(q.pastaCaptura(), ".\\temp\\DOS\\");
}

// ReadDataDate fails without a ".1"; a ".1" opening with three 0x16 bytes holds its two dates at
// byte 204, one without them at byte 197, and de receives the first date at 2 and the second at
// 11, a zero byte between them.
TEST_F(QuadrelFolders, FromFieldDatesByLayout) {
  Opcoes o;
  o.nomeBase = "QM510_1";
  q.set_opcoes(o);
  std::array<char, 20> de{};
  EXPECT_FALSE(q.ReadDataDate(de));
  std::string marcado(256, '\0');
  marcado.replace(0, 3, "\x16\x16\x16");
  marcado.replace(204, 16, "2010122420101226");
  testkit::WriteFile("mfd/QM510_1.1", marcado);
  ASSERT_TRUE(q.ReadDataDate(de));
  EXPECT_EQ(std::string(de.data() + 2, 8), "20101224");
  EXPECT_EQ(std::string(de.data() + 11, 8), "20101226");
  EXPECT_EQ(de[10], '\0');
  std::string antigo(256, '\0');
  antigo.replace(197, 16, "2009010120090131");
  testkit::WriteFile("mfd/QM510_1.1", antigo);
  ASSERT_TRUE(q.ReadDataDate(de));
  EXPECT_EQ(std::string(de.data() + 2, 8), "20090101");
}

// The name is upper-cased, so both spellings share one folder; OutputPath adds to prefix and
// serial twelve more characters, then ".txt", four.
TEST_F(QuadrelFolders, OutputFolderAndNames) {
  ASSERT_TRUE(q.CreateOutputFolder("qm510_1234abcd"));
  EXPECT_TRUE(fs::is_directory("Saida/QM510/1234ABCD"));  // one folder however it was typed
  ASSERT_TRUE(q.CreateOutputFolder("QM510_12345678"));
  EXPECT_TRUE(fs::is_directory("Saida/QM510/12345678"));
  const std::string caminho = q.OutputPath("EMF_", "txt");
  EXPECT_EQ(caminho.rfind(".\\Saida\\QM510\\12345678\\EMF_12345678_", 0), 0u);
  EXPECT_EQ(caminho.size(), std::string(".\\Saida\\QM510\\12345678\\EMF_12345678_").size() + 12 + 4);
}

// DetalheSemDados reads temp/MFD.txt, or, with it gone, the split files beside the MFD_000 index;
// an empty file or the index alone counts as no data.
TEST_F(QuadrelFolders, EmptyDetailTapeIsSeenWithAndWithoutTheSplit) {
  testkit::WriteFile("temp/MFD.txt", "");
  EXPECT_TRUE(q.DetalheSemDados());
  testkit::WriteFile("temp/MFD.txt", "COO:000001\r\n");
  EXPECT_FALSE(q.DetalheSemDados());
  fs::remove("temp/MFD.txt");
  fs::create_directories("temp/MFDsplit");
  testkit::WriteFile("temp/MFDsplit/MFD_000.txt", "Arquivo   COO Ini - COO Fim\r\n");
  EXPECT_TRUE(q.DetalheSemDados()) << "only the index";
  testkit::WriteFile("temp/MFDsplit/MFD_001.txt", "");
  EXPECT_TRUE(q.DetalheSemDados());
  testkit::WriteFile("temp/MFDsplit/MFD_001.txt", "COO:000001\r\n");
  EXPECT_FALSE(q.DetalheSemDados());
}

// With no key, SignFile returns 1, SignStatusText shows it as "Erro 1", and the file keeps its
// bytes.
TEST_F(QuadrelFolders, SigningWithoutKeyLeavesFileUnchanged) {
  testkit::WriteFile("arquivo.txt", "E01\r\n");
  EXPECT_EQ(q.SignFile("arquivo.txt"), 1);
  EXPECT_EQ(q.SignStatusText("arquivo.txt"), "Erro 1");
  EXPECT_EQ(testkit::ReadFile("arquivo.txt"), "E01\r\n");
}

// Executa returns kErro when the engine library does not load, and the log names the library.
TEST_F(QuadrelFolders, MissingEngineLibraryEndsWithError) {
  // The test's working folder holds no libraries.
  EXPECT_EQ(q.Executa("Quadrel", {"qm510_12345678"}), kErro);
  EXPECT_NE(q.textoLog().find("Erro ao carregar 'KestroD.so' (1)"), std::string::npos);
}

}  // namespace
}  // namespace kestro::quadrel
