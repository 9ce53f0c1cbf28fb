// The stored capture sets as the list shows them: which files make rows, sizes, dates, sort
// keys and orders, and the deletion of a set's parts.
#include "main/capturas.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/files.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;

// 25/12/2010 12:30:07 UTC.
constexpr std::time_t kQuando = 1293280207;

void Parte(const std::string& nome, size_t tamanho, std::time_t quando = kQuando) {
  fs::create_directories("mfd");
  testkit::WriteFile("mfd/" + nome, std::string(tamanho, 'x'));
  const utimbuf t{quando, quando};
  utime(("mfd/" + nome).c_str(), &t);
}

TEST(CapturasTest, SizesAsTheListShowsThem) {
  const struct {
    uint64_t bytes;
    const char* texto;
  } casos[] = {
      {0, "     0 bytes"},          {1023, "  1023 bytes"},        {1024, "     1,00 KB"},
      {1536, "     1,50 KB"},        {1048575, "  1024,00 KB"},     {1048576, "     1,00 MB"},
      {1073741824, "     1,00 GB"}, {5368709120 + 536870912, "     5,50 GB"},
  };
  for (const auto& c : casos) EXPECT_EQ(TamanhoArquivo(c.bytes), c.texto) << c.bytes;
}

TEST(CapturasTest, SortValuesAndKeys) {
  EXPECT_EQ(ValorCelula(3, "     1,50 KB"), "B000000150");
  EXPECT_EQ(ValorCelula(3, "   512 bytes"), "A000051200");
  EXPECT_EQ(ValorCelula(3, "  1024,99 MB"), "C000102499");
  EXPECT_EQ(ValorCelula(2, "25/12/10 09:30:07"), "101225093007");
  EXPECT_EQ(ValorCelula(1, ""), "0");
  EXPECT_EQ(ValorCelula(1, "TDM"), "3");
  EXPECT_EQ(ValorCelula(1, "RZ"), "RZ");  // not a kind the key knows: as it stands
  const LinhaCaptura linha{"QM510_12345678", "MFD", "25/12/10 09:30:07", "     1,50 KB"};
  const std::string chave = ChaveOrdem(3, linha, 7);
  // Size (15), name (260), date (20), kind (1), then the row number.
  ASSERT_EQ(chave.size(), 15u + 260 + 20 + 1 + 4);
  EXPECT_EQ(chave.substr(0, 15), "B000000150     ");
  EXPECT_EQ(chave.substr(15, 14), "QM510_12345678");
  EXPECT_EQ(chave.substr(275, 12), "101225093007");
  EXPECT_EQ(chave.substr(295), "20007");
}

TEST(CapturasTest, WhichFilesMakeRows) {
  Parte("QM510_00000001.1", 1000);
  Parte("QM510_00000001.2", 500);
  Parte("QM510_00000001.4", 36);
  Parte("QM510_00000001.5", 1800, kQuando + 60);
  Parte("QM510_00000002.3", 52);      // a status member alone
  Parte("QM510_00000003.mf", 1024);   // the extension in lower case
  Parte("QM510_00000004.1", 100);     // ".1" and ".4" without ".2": the fiscal memory
  Parte("QM510_00000004.4", 100);
  Parte("OUTRO_00000005.1", 100);     // no accepted model
  Parte("QM510_00000006.2", 100);
  Parte("BRIV_1_00000007.MF", 1048576);
  Parte("QM720_L_00000008.1", 10);
  Parte("QM720_L_00000008.2", 10);
  // Two sets whose names differ only in case are two sets on this file system.
  Parte("QM510_abc.4", 10);
  Parte("QM510_ABC.4", 20);
  const std::vector<LinhaCaptura> esperado = {
      {"BRIV_1_00000007", "MF", "25/12/10 09:30:07", "     1,00 MB"},
      {"QM510_00000001", "TDM", "25/12/10 09:30:07", "     1,50 KB"},
      {"QM510_00000001", "RZ", "25/12/10 09:31:07", "     1,76 KB"},
      {"QM510_00000004", "MF", "25/12/10 09:30:07", "   100 bytes"},
      {"QM510_ABC", "MF", "25/12/10 09:30:07", "    20 bytes"},
      {"QM510_abc", "MF", "25/12/10 09:30:07", "    10 bytes"},
      {"QM720_L_00000008", "MFD", "25/12/10 09:30:07", "    20 bytes"},
  };
  EXPECT_EQ(ListaCapturas(".\\mfd\\", false), esperado);
  // The recovery mode lists the detail tape alone.
  EXPECT_EQ(ListaCapturas(".\\mfd\\", true), std::vector<LinhaCaptura>({esperado[6]}));
}

TEST(CapturasTest, SortingTwiceReversesAndAThirdTimeRestores) {
  const std::vector<LinhaCaptura> linhas = {
      {"qm510_b", "MFD", "01/01/11 00:00:00", "     2,00 KB"},
      {"QM510_A", "RZ", "02/01/11 00:00:00", "   900 bytes"},
      {"QM510_C", "MF", "31/12/10 23:59:59", "     1,00 MB"},
  };
  const auto nomes = [](const std::vector<LinhaCaptura>& ls) {
    std::string n;
    for (const auto& l : ls) n += l[0] + " ";
    return n;
  };
  OrdemCapturas ordem;
  EXPECT_EQ(nomes(ordem.Ordena(linhas)), "QM510_A qm510_b QM510_C ");  // by name, case ignored
  ordem.Clica(0);
  EXPECT_TRUE(ordem.descendente);
  EXPECT_EQ(nomes(ordem.Ordena(linhas)), "QM510_C qm510_b QM510_A ");
  ordem.Clica(0);
  EXPECT_EQ(nomes(ordem.Ordena(linhas)), "QM510_A qm510_b QM510_C ");
  ordem.Clica(3);  // another column: ascending; bytes before KB before MB
  EXPECT_FALSE(ordem.descendente);
  EXPECT_EQ(nomes(ordem.Ordena(linhas)), "QM510_A qm510_b QM510_C ");
  ordem.Clica(2);
  EXPECT_EQ(nomes(ordem.Ordena(linhas)), "QM510_C qm510_b QM510_A ");
  ordem.Clica(1);  // kinds by index; "RZ" after the digits
  EXPECT_EQ(nomes(ordem.Ordena(linhas)), "QM510_C qm510_b QM510_A ");
}

TEST(CapturasTest, DeletingASetTakesItsPartsOrNothing) {
  for (const char* e : {"1", "2", "3", "4", "5"}) Parte(std::string("QM510_00000001.") + e, 10);
  std::string mensagem;
  ASSERT_TRUE(ExcluiCaptura(".\\mfd\\", "QM510_00000001", "TDM", mensagem));
  for (const char* e : {"1", "2", "3", "4"}) EXPECT_FALSE(fs::exists(std::string("mfd/QM510_00000001.") + e)) << e;
  EXPECT_TRUE(fs::exists("mfd/QM510_00000001.5"));  // the Z report is a set of its own
  ASSERT_TRUE(ExcluiCaptura(".\\mfd\\", "QM510_00000001", "RZ", mensagem));
  EXPECT_FALSE(fs::exists("mfd/QM510_00000001.5"));

  // A missing status member may be missing; a missing stream stops the deletion.
  Parte("QM510_00000002.1", 10);
  Parte("QM510_00000002.2", 10);
  ASSERT_TRUE(ExcluiCaptura(".\\mfd\\", "QM510_00000002", "MFD", mensagem));
  Parte("QM510_00000003.1", 10);
  Parte("QM510_00000003.3", 10);
  EXPECT_FALSE(ExcluiCaptura(".\\mfd\\", "QM510_00000003", "MFD", mensagem));
  EXPECT_EQ(mensagem, std::string(70, ' ') +
                          "\r\nO arquivo\r\n\r\nNOME: QM510_00000003\r\n  TIPO: MFD\r\n\r\nnão pode ser excluído.\r\n");
  EXPECT_TRUE(fs::exists("mfd/QM510_00000003.1"));

  // A part another program holds stays, and so do the others.
  Parte("QM510_00000003.2", 10);
  const int fd = ::open("mfd/QM510_00000003.2", O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(ExcluiCaptura(".\\mfd\\", "QM510_00000003", "MFD", mensagem));
  ::close(fd);
  EXPECT_NE(mensagem.find("está em uso e não pode ser excluído."), std::string::npos) << mensagem;
  EXPECT_TRUE(fs::exists("mfd/QM510_00000003.1"));
  EXPECT_TRUE(fs::exists("mfd/QM510_00000003.3"));
  // A link or a FIFO at a part's name is no part: nothing goes, and nothing waits.
  Parte("fora.1", 10);
  fs::create_symlink(fs::absolute("mfd/fora.1"), "mfd/QM510_00000004.1");
  Parte("QM510_00000004.2", 10);
  EXPECT_FALSE(ExcluiCaptura(".\\mfd\\", "QM510_00000004", "MFD", mensagem));
  ASSERT_EQ(::mkfifo("mfd/QM510_00000005.1", 0644), 0);
  Parte("QM510_00000005.2", 10);
  EXPECT_FALSE(ExcluiCaptura(".\\mfd\\", "QM510_00000005", "MFD", mensagem));
  for (const char* p : {"mfd/fora.1", "mfd/QM510_00000004.2", "mfd/QM510_00000005.2"}) EXPECT_TRUE(fs::exists(p)) << p;
  // Nor from a folder others may change: its sets are not listed either.
  fs::permissions("mfd", fs::perms::all | fs::perms::sticky_bit);
  EXPECT_FALSE(ExcluiCaptura(".\\mfd\\", "QM510_00000003", "MFD", mensagem));
  EXPECT_NE(mensagem.find("não pode ser excluído: a pasta " + fs::absolute("mfd").lexically_normal().string() +
                          " pode ser alterada por outros usuários"),
            std::string::npos)
      << mensagem;
  EXPECT_TRUE(ListaCapturas(".\\mfd\\", false).empty());
  EXPECT_TRUE(fs::exists("mfd/QM510_00000003.1"));
  fs::permissions("mfd", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  EXPECT_FALSE(ListaCapturas(".\\mfd\\", false).empty());
  EXPECT_EQ(PerguntaExclusaoCaptura("QM510_00000003", "MFD"),
            std::string(70, ' ') +
                "\r\nO arquivo\r\n\r\nNOME: QM510_00000003\r\n  TIPO: MFD\r\n\r\nserá excluído.\r\nDeseja continuar?");
}

}  // namespace
}  // namespace kestro::ordalix
