// The history records as the history window lists them, the deletion of a run's files, and
// the only files a result row may hand to the desktop.
#include "main/historico.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "main/resultado_decodificacao.h"
#include "testing/files.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

void Arquivo(const std::string& caminho) {
  fs::create_directories(fs::path(caminho).parent_path());
  testkit::WriteFile(caminho, "x");
}

TEST(HistoricoTest, RecordsByModelAndSerialFolder) {
  Arquivo("Saida/QM510/12345678/Dec_12345678_101225093008.bin");
  Arquivo("Saida/QM510/12345678/Dec_12345678_101225093007.bin");
  Arquivo("Saida/QM510/12345678/dec_12345678_101224000000.BIN");
  Arquivo("Saida/QM510/12345678/LOG_12345678_101225093007.txt");
  Arquivo("Saida/QM510/00000001/Decodificado.txt");
  fs::create_directories("Saida/QM510/00000001/Dec_pasta.bin");  // a folder is no record
  Arquivo("Saida/OUTRO/1/Dec_1_101225093007.bin");  // no accepted model
  Arquivo("Saida/BRIV_1/00000002/Dec_00000002_110101120000.bin");
  const auto modelos = ListaHistorico();
  ASSERT_EQ(modelos.size(), 2u);
  EXPECT_EQ(modelos[0].nome, "BRIV_1");
  ASSERT_EQ(modelos[1].nome, "QM510");
  ASSERT_EQ(modelos[1].series.size(), 2u);
  EXPECT_EQ(modelos[1].series[0].nome, "00000001");
  EXPECT_TRUE(modelos[1].series[0].registros.empty());
  const auto& registros = modelos[1].series[1].registros;
  ASSERT_EQ(registros.size(), 3u);
  // By name, case ignored.
  EXPECT_EQ(registros[0].texto, "24/12/10 00:00:00");
  EXPECT_EQ(registros[1].texto, "25/12/10 09:30:07");
  EXPECT_EQ(registros[1].caminho, ".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin");
  EXPECT_EQ(registros[2].texto, "25/12/10 09:30:08");
  EXPECT_EQ(PastaDoRegistro(registros[1].caminho), ".\\Saida\\QM510\\12345678\\");
  EXPECT_EQ(PerguntaExclusaoRun("QM510", "12345678", registros[1].texto),
            "A decodificação de:\r\n\r\nQM510-12345678\r\n25/12/10 09:30:07\r\n\r\nserá excluída.\r\nDeseja continuar?");
}

TEST(HistoricoTest, DeletingARunTakesEveryFileOfItsStamp) {
  const std::string pasta = "Saida/QM510/12345678/";
  for (const char* nome : {"Dec_12345678_101225093007.bin", "LOG_12345678_101225093007.txt",
                           "MFD_000_12345678_101225093007.txt", "BDZ_12345678_101225093007.mdb",
                           "Dec_12345678_101225093008.bin", "LOG_12345678_101225093008.txt",
                           "QZ1_12345678_101225093007_x"})
    Arquivo(pasta + nome);
  ExcluiRun(".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin");
  std::vector<std::string> restantes;
  for (const auto& e : fs::directory_iterator(pasta)) restantes.push_back(e.path().filename().string());
  std::sort(restantes.begin(), restantes.end());
  EXPECT_EQ(restantes, std::vector<std::string>({"Dec_12345678_101225093008.bin", "LOG_12345678_101225093008.txt",
                                                 "QZ1_12345678_101225093007_x"}));
}

// Through a folder that is a link, or that another user may change, the history neither lists
// nor deletes: the owner's files a link leads to stay, and the folder's own records are not
// shown.
TEST(HistoricoTest, NoListingOrDeletionThroughALinkOrAFolderOthersMayChange) {
  Arquivo("dono/Dec_12345678_101225093007.bin");
  Arquivo("dono/LOG_12345678_101225093007.txt");
  fs::create_directories("Saida/QM510");
  fs::create_directory_symlink(fs::absolute("dono"), "Saida/QM510/12345678");
  EXPECT_TRUE(ListaHistorico().at(0).series.empty());
  ExcluiRun(".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin");
  EXPECT_EQ(std::distance(fs::directory_iterator("dono"), fs::directory_iterator{}), 2);

  fs::remove("Saida/QM510/12345678");
  Arquivo("Saida/QM510/12345678/Dec_12345678_101225093007.bin");
  for (const char* pasta : {"Saida", "Saida/QM510", "Saida/QM510/12345678"}) {
    SCOPED_TRACE(pasta);
    fs::permissions(pasta, fs::perms::all | fs::perms::sticky_bit);
    EXPECT_TRUE(ListaHistorico().empty() || ListaHistorico()[0].series.empty() ||
                ListaHistorico()[0].series[0].registros.empty());
    ExcluiRun(".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin");
    EXPECT_TRUE(fs::exists("Saida/QM510/12345678/Dec_12345678_101225093007.bin"));
    fs::permissions(pasta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ASSERT_EQ(ListaHistorico().at(0).series.at(0).registros.size(), 1u);
  ExcluiRun(".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin");
  EXPECT_FALSE(fs::exists("Saida/QM510/12345678/Dec_12345678_101225093007.bin"));
}

// The record's own grids name files the stamp does not (the TDM file, the state-programme
// files): they go too, from the record's folder only; a per-day file that a later run wrote
// again since the record was made stays, as does anything outside the folder.
TEST(HistoricoTest, DeletingARunTakesWhatItsRecordLists) {
  const std::string pasta = "Saida/QM510/12345678/";
  for (const char* nome : {"TDM345678_20101225_093007.TXT", "MFD345678_20101225_093007.TXT", "QZ145678.PCA",
                           "QZ145678.QCA", "QM510_12345678.1"})
    Arquivo(pasta + nome);
  Arquivo("Saida/QM510/fora.txt");
  ResultadoRun r;
  r.gerados = {{"TDM Fisco", "TDM345678_20101225_093007.TXT", "Assinado"},
               {"BINÁRIO MFD", "QM510_12345678.1", "Não Aplicável"},
               {"Intruso", "../fora.txt", "Não Aplicável"}};
  r.notas = {{"25/12/2010", "QZ145678.PCA", "Assinado"}, {"26/12/2010", "QZ145678.QCA", "Assinado"},
             {"27/12/2010", "Erro ao criar", ""}, {"15-26/12/2010", "MFD345678_20101225_093007.TXT", "Assinado"}};
  const std::string registro = pasta + "Dec_12345678_101225093007.bin";
  ASSERT_TRUE(GravaResultado(r, registro));
  // A later run of the 26th wrote its day again.
  fs::last_write_time(pasta + "QZ145678.QCA", fs::last_write_time(registro) + std::chrono::seconds(5));
  ExcluiRun(".\\Saida\\QM510\\12345678\\Dec_12345678_101225093007.bin");
  std::vector<std::string> restantes;
  for (const auto& e : fs::directory_iterator(pasta)) restantes.push_back(e.path().filename().string());
  std::sort(restantes.begin(), restantes.end());
  EXPECT_EQ(restantes, std::vector<std::string>({"QM510_12345678.1", "QZ145678.QCA"}));
  EXPECT_TRUE(fs::exists("Saida/QM510/fora.txt"));
}

TEST(HistoricoTest, AResultOpensOnlyAFileOfItsFolder) {
  Arquivo("Saida/QM510/1/LOG_1.txt");
  Arquivo("Saida/QM510/segredo.txt");
  fs::create_directories("Saida/QM510/1/pasta");
  const std::string pasta = ".\\Saida\\QM510\\1\\";
  EXPECT_EQ(ArquivoDaPasta(pasta, "LOG_1.txt"), "./Saida/QM510/1/LOG_1.txt");
  for (const char* nome : {"../segredo.txt", "..\\segredo.txt", "..", ".", "", "pasta", "pasta/../LOG_1.txt",
                           "/etc/passwd", "nenhum.txt", "LOG_1.txt\n"})
    EXPECT_FALSE(ArquivoDaPasta(pasta, nome)) << nome;
}

}  // namespace
}  // namespace kestro::ordalix
