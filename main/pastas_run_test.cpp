/*
 * Tests the run's folders and names: splitting capture-set names and the model tables, the output
 * folder PastaSaida makes with its stamp and file names, and the refusal of output folders and
 * templates that others may change. They also cover making and cleaning the work folders and the
 * kinds LocalizaBinario gives stored capture sets. Paths are relative, so "temp", "Saida" and
 * "mfd" are made beneath the current folder. The part-file test expects no "temp" folder when it
 * begins.
 */
#include "main/pastas_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/work_folder.h"
#include "testing/files.h"
#include "testing/other_user.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// tm_isdst = -1 lets mktime decide whether daylight saving applies, so the result reads back as
// the wall-clock time given: 2010-12-25 09:30:07 becomes stamp 101225093007.
std::time_t Hora(int ano, int mes, int dia, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = ano - 1900;
  tm.tm_mon = mes - 1;
  tm.tm_mday = dia;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Each name splits at its last "_", so "QM720_L_87654321" gives model "QM720_L" and serial
// "87654321". The TDM name takes the serial's last six characters (654321) and "_20" + yyMMdd
// (101225) + "_" + hhmmss.
TEST(PastasRunTest, NamesOfACaptureSet) {
  const struct {
    const char* conjunto;
    const char* modelo;
    const char* serie;
    int tipo;
    const char* pasta;
    const char* tdm;
  } casos[] = {
      {"QM720_L_87654321", "QM720_L", "87654321", 10, "./Saida/QM720_L/87654321/",
       ".\\Saida\\QM720_L\\87654321\\TDM654321_20101225_093007.TXT"},
      // A detail-tape memory that is not the printer's own.
      {"MFD_01234567", "MFD", "01234567", 1, "./Saida/MFD/01234567/",
       ".\\Saida\\MFD\\01234567\\TDM234567_20101225_093007.TXT"},
      {"QM510_USB_11112222", "QM510_USB", "11112222", 1, "./Saida/QM510_USB/11112222/",
       ".\\Saida\\QM510_USB\\11112222\\TDM112222_20101225_093007.TXT"},
  };
  for (const auto& c : casos) {
    const auto partes = SeparaConjunto(c.conjunto);
    ASSERT_TRUE(partes.has_value()) << c.conjunto;
    EXPECT_EQ(partes->modelo, c.modelo);
    EXPECT_EQ(partes->serie, c.serie);
    EXPECT_EQ(TipoModelo(partes->modelo), c.tipo) << c.conjunto;
    PastaSaida saida;
    ASSERT_TRUE(saida.Cria(*partes, Hora(2010, 12, 25, 9, 30, 7)));
    EXPECT_TRUE(fs::is_directory(c.pasta)) << c.pasta;
    EXPECT_EQ(saida.base(), std::string(c.serie) + "_101225093007");
    EXPECT_EQ(saida.Nome("EMF_", "txt"), saida.pasta() + "EMF_" + c.serie + "_101225093007.txt");
    EXPECT_EQ(saida.NomeComCauda("TDM"), c.tdm);
    EXPECT_EQ(saida.DataRun(), "25/12/10 09:30:07");
  }
  // Only a table name that is a prefix of the model is needed, so "QM3310T" finds a type; "OUTRO"
  // matches none and gives 0.
  EXPECT_EQ(TipoModelo("BRIV_3"), 15);
  EXPECT_EQ(TipoModelo("QM3310T"), 2);
  EXPECT_EQ(TipoModelo("OUTRO"), 0);
  EXPECT_STREQ(PrefixoModelo(3), "QM720_L");
  // Indices past 8 lie outside the prefix table and give null.
  EXPECT_EQ(PrefixoModelo(9), nullptr);
}

TEST(PastasRunTest, OnlySafeNamesBecomeFolders) {
  // Each name breaks one rule: a path separator or dot, an unknown prefix, an empty model or
  // serial, or no "_" at all.
  for (const char* nome : {"../x", "QM510_../x", "QM510_1/2", "QM510_12\\34", "OUTRO_12345678", "QM510_", "_123",
                           "QM510", "QM510_12.34", "QM5.0_1234", ""})
    EXPECT_FALSE(SeparaConjunto(nome).has_value()) << nome;
}

// Two runs of one printer in one second: the later takes the next free second, so neither
// overwrites the other's files.
TEST(PastasRunTest, ARunInTheSameSecondTakesTheNextFreeOne) {
  const NomeConjunto qm{"QM510", "12345678"};
  const std::time_t t = Hora(2011, 1, 2, 3, 4, 5);
  PastaSaida primeira, segunda, terceira;
  ASSERT_TRUE(primeira.Cria(qm, t));
  // A LOG file carrying the first stamp, 110102030405, marks that second as taken, so the second
  // run moves on to ...06.
  testkit::WriteFile("Saida/QM510/12345678/LOG_12345678_110102030405.txt", "log");
  ASSERT_TRUE(segunda.Cria(qm, t));
  EXPECT_EQ(segunda.carimbo(), "110102030406");
  // The TDM name carries the stamp in its own form.
  testkit::WriteFile("Saida/QM510/12345678/TDM345678_20110102_030406.TXT", "tdm");
  ASSERT_TRUE(terceira.Cria(qm, t));
  EXPECT_EQ(terceira.carimbo(), "110102030407");
}

// The output folders are the run's or the user's: made closed to others' writes, and one that
// others may write in (where they could put a link in place of the next one) is refused and
// named, with what closes it.
TEST(PastasRunTest, AnOutputFolderOthersMayChangeIsRefused) {
  const NomeConjunto qm{"QM510", "12345678"};
  const std::time_t t = Hora(2011, 1, 2, 3, 4, 5);
  // With the umask cleared, the 0755 checked below comes from Cria itself rather than from the
  // process mask; the mask is restored at once.
  const mode_t umask = ::umask(0);
  PastaSaida saida;
  ASSERT_TRUE(saida.Cria(qm, t));
  ::umask(umask);
  for (const char* p : {"Saida", "Saida/QM510", "Saida/QM510/12345678"})
    EXPECT_EQ(fs::status(p).permissions(), fs::perms(0755)) << p;
  EXPECT_TRUE(saida.pastaAberta().empty());
  for (const char* p : {"Saida", "Saida/QM510", "Saida/QM510/12345678"}) {
    // Both 0777 and 0777 with the sticky bit are refused for each of the three levels, each time
    // with EACCES and the folder named.
    for (const auto& [modo, texto] : {std::pair{fs::perms::all, "0777"}, {fs::perms::all | fs::perms::sticky_bit, "1777"}}) {
      SCOPED_TRACE(std::string(p) + " " + texto);
      fs::permissions(p, modo);
      errno = 0;
      EXPECT_FALSE(saida.Cria(qm, t));
      EXPECT_EQ(errno, EACCES);
      // pastaAberta is in the run's own path form, so it is resolved before being compared with
      // the relative path.
      EXPECT_EQ(platform::ResolvePath(saida.pastaAberta()), "./" + std::string(p) + "/");
      EXPECT_EQ(saida.pastaFalha(), saida.pastaAberta());
      const std::string absoluta = fs::canonical(p).string();
      const std::string recusa = PastaAbertaAOutros("Pasta de saida", saida.pastaAberta(), false);
      EXPECT_EQ(recusa.rfind("Pasta de saida " + absoluta + " pode ser alterada por outros usuarios (dono ", 0), 0u)
          << recusa;
      EXPECT_NE(recusa.find(std::string(", modo ") + texto + "); restrinja-a: chmod go-w " + absoluta),
                std::string::npos)
          << recusa;
      // The folder is closed again so that the next pass finds only the one folder it opens.
      fs::permissions(p, fs::perms(0755));
    }
  }
  ASSERT_TRUE(saida.Cria(qm, t));
  // Any other failure names the folder where it came.
  fs::remove_all("Saida/QM510");
  // A plain file standing where the model folder belongs makes Cria fail with ENOTDIR; the folder
  // is named in pastaFalha while pastaAberta stays empty.
  testkit::WriteFile("Saida/QM510", "a file");
  errno = 0;
  EXPECT_FALSE(saida.Cria(qm, t));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_TRUE(saida.pastaAberta().empty());
  EXPECT_EQ(platform::ResolvePath(saida.pastaFalha()), "./Saida/QM510/");
}

// The templates become the run's databases, whose rows end in signed files: one that someone
// but the user and root may change (open to all, or another user's) refuses the run, named
// with how to close it.
TEST(PastasRunTest, ATemplateOthersMayChangeRefusesTheRun) {
  testkit::WriteFile("Template_Z.mdb", "db");
  // A template at the default mode passes; made 0777 it is refused; at owner-only 0600 it passes
  // again, here with the window program's texts.
  ASSERT_FALSE(PreparaPastaTrabalho(false));
  fs::permissions("Template_Z.mdb", fs::perms::all);
  const std::string modelo = fs::absolute("Template_Z.mdb").lexically_normal().string();
  auto recusa = PreparaPastaTrabalho(false);
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->texto.rfind("Base modelo " + modelo + " pode ser alterada por outros usuarios (dono ", 0), 0u)
      << recusa->texto;
  EXPECT_NE(recusa->texto.find(", modo 0777); restrinja-a: chmod go-w " + modelo), std::string::npos)
      << recusa->texto;
  fs::permissions("Template_Z.mdb", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(PreparaPastaTrabalho(true));
  // Giving the template to another user needs root, so the test stops here without it.
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "a file of another user needs root to make";
  ASSERT_EQ(::chown("Template_Z.mdb", testkit::kOtherUser, testkit::kOtherUser), 0);
  recusa = PreparaPastaTrabalho(true);
  ASSERT_TRUE(recusa);
  // The expected text assumes the other user's id is 12345; the way to close a template another
  // user owns is a chown to root.
  EXPECT_NE(recusa->texto.find("(dono 12345, modo 0600); restrinja-a: chown root " + modelo), std::string::npos)
      << recusa->texto;
}

TEST(PastasRunTest, PartFilesAndRecordFiles) {
  EXPECT_EQ(TipoParteMFD("MFD_000.txt"), "MFD Indice");
  EXPECT_EQ(TipoParteMFD("MFD_012.txt"), "MFD parte 012");
  EXPECT_FALSE(TipoParteMFD("MFD_X.txt"));

  // Only beneath the work folder the run prepared.
  EXPECT_FALSE(CriaPastasTrabalho());
  EXPECT_FALSE(fs::exists("temp"));
  ASSERT_EQ(platform::PrepareWorkFolder(CaminhoTemp("")), 0);
  ASSERT_TRUE(CriaPastasTrabalho());
  fs::create_directories("temp/reparo_Ab12Cd");
  for (const char* f : {"temp/MFDsplit/MFD_001.txt", "temp/MFDsplit/MFD_000.txt", "temp/MFDsplit/outro.bin",
                        "temp/E1.txt", "temp/E21.txt", "temp/rz.bin", "temp/Ato.txt", "temp/qm510/mfd/MFD.mdb",
                        "temp/reparo_Ab12Cd/MFD1.BIN"})
    testkit::WriteFile(f, f);
  // Only the "MFD_" part files are listed (outro.bin is left out), sorted so that 000 comes before
  // 001 even though 001 was written first.
  EXPECT_EQ(PartesMFD(), (std::vector<std::string>{"MFD_000.txt", "MFD_001.txt"}));
  // The E files of "temp" are moved into "temp/efiles", keeping their contents.
  RecolheArquivosE(CaminhoTemp(""));
  EXPECT_FALSE(fs::exists("temp/E1.txt"));
  EXPECT_EQ(testkit::ReadFile("temp/efiles/E21.txt"), "temp/E21.txt");
  // Cleaning removes the joined record file, the model folders, the part files, leftover repair
  // folders and the moved E files, but keeps "rz.bin".
  LimpaTrabalho();
  EXPECT_FALSE(fs::exists("temp/Ato.txt"));
  EXPECT_FALSE(fs::exists("temp/qm510"));
  EXPECT_FALSE(fs::exists("temp/MFDsplit"));
  EXPECT_FALSE(fs::exists("temp/reparo_Ab12Cd"));  // a killed run's repair trials
  EXPECT_FALSE(fs::exists("temp/efiles/E21.txt"));
  EXPECT_TRUE(fs::exists("temp/rz.bin"));  // the last scan stays
}

// Each part holds one byte, so the size counts the parts of the first row: ".1" with ".2" gives 2.
// A ".5" beside other parts adds a second row of kind 4. A set with only ".3" has no row, so
// TipoConjunto gives 0.
TEST(PastasRunTest, StoredSetKinds) {
  fs::create_directories("mfd");
  const struct {
    const char* nome;
    std::vector<const char*> partes;
    std::vector<int> tipos;
    uint64_t tamanho;
  } casos[] = {
      {"QM510_00000001", {".1"}, {1}, 1},
      {"QM510_00000002", {".1", ".2"}, {2}, 2},
      {"QM510_00000003", {".1", ".2", ".4", ".5"}, {3, 4}, 3},
      {"QM510_00000004", {".1", ".4"}, {1}, 1},
      {"QM510_00000005", {".MF"}, {1}, 1},
      {"QM510_00000006", {".5"}, {4}, 1},
      {"QM510_00000007", {".3"}, {}, 0},
  };
  for (const auto& c : casos) {
    for (const char* p : c.partes) testkit::WriteFile(std::string("mfd/") + c.nome + p, "x");
    const auto linhas = LocalizaBinario(".\\mfd\\", c.nome);
    ASSERT_EQ(linhas.size(), c.tipos.size()) << c.nome;
    for (size_t i = 0; i < linhas.size(); ++i) EXPECT_EQ(linhas[i].tipo, c.tipos[i]) << c.nome;
    if (!linhas.empty()) {
      EXPECT_EQ(linhas.front().tamanho, c.tamanho) << c.nome;
    }
    EXPECT_EQ(TipoConjunto(".\\mfd\\", c.nome), c.tipos.empty() ? 0 : c.tipos.front());
  }
}

}  // namespace
}  // namespace kestro
