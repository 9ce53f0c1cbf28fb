// The PT8800 data files through their exports, on real files in the test's working folder:
// record layouts byte for byte, the header's count, listing, look-up, change, deletion and
// erasing, and the folders the settings name.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/pt8800/pt8800_fixture.h"
#include "platform/whole_file.h"
#include "testing/files.h"
#include "testing/preload.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

// Hand-checked lines: header name text, counts, filler, and the records of the layouts.
std::string CabecalhoProdutos(const char* count) {
  return std::string("Header v1.46 PRODUTOS    ;") + count + ";00001;" + count +
         ";bjcpcxfcgfjgkgltmcmtpcptscttunvd" + std::string(14, ' ') + "\r\n";
}
const std::string kArroz =
    "ARROZ                    ;7891234567890;2;3;00123450;-00010;kg;F ;000;00000;00000;00000000\r\n";

int CadastraArroz() {
  return Kestro_PT8800_CadastrarProdutos("ARROZ", "7891234567890", "2", "3", "1.234,50", "D",
                                         "10", "KG", "ff", "", "", "");
}

int Cadastra(const char* descricao, const char* codigo) {
  return Kestro_PT8800_CadastrarProdutos(descricao, codigo, "1", "1", "100", "A", "5", "un",
                                         "18", "1", "2", "3");
}

// Twelve product outputs, each one byte past its width to show nothing more is written.
struct SaidasProduto {
  std::array<std::array<char, 27>, 12> campo{};
  std::string operator[](int i) const { return campo[static_cast<std::size_t>(i)].data(); }
  int Lista() {
    for (auto& c : campo) c.fill('\0');
    return Kestro_PT8800_ListaProdutos(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7), p(8),
                                       p(9), p(10), p(11));
  }
  int Consulta(const char* chave) {
    for (auto& c : campo) c.fill('\0');
    return Kestro_PT8800_ConsultarProdutos(chave, p(0), p(2), p(3), p(4), p(5), p(6), p(7),
                                           p(8), p(9), p(10), p(11));
  }
  char* p(int i) { return campo[static_cast<std::size_t>(i)].data(); }
};

class Pt8800FilesTest : public Pt8800Fixture {};

TEST_F(Pt8800FilesTest, RegistrationWritesTheRecordAndTheRealCount) {
  ASSERT_EQ(CadastraArroz(), 1);
  EXPECT_EQ(ReadFile("Produtos.plu"), CabecalhoProdutos("00001") + kArroz);
  EXPECT_EQ(ReadFile("Produtos.plu").size(), 184u);
  ASSERT_EQ(Cadastra("FEIJAO", "789"), 1);
  const std::string file = ReadFile("Produtos.plu");
  ASSERT_EQ(file.size(), 276u);
  EXPECT_EQ(file.substr(0, 92), CabecalhoProdutos("00002"));
  EXPECT_EQ(file.substr(92, 92), kArroz);
  EXPECT_EQ(file.substr(184),
            "FEIJAO                   ;789          ;1;1;00000100;+00005;un;18;000;00001;00002;"
            "00000003\r\n");
}

TEST_F(Pt8800FilesTest, UserAndAgreementLayouts) {
  ASSERT_EQ(Kestro_PT8800_CadastrarUsuarios("JOSE DA SILVA", "12345678901", "C01", "U0001", "7",
                                            nullptr),
            1);
  EXPECT_EQ(ReadFile("Usuarios.plu"),
            "Header v1.40 USUARIOS    ;00001;00001;00001;bjcpcxfcgfjgkglt\r\n"
            "JOSE DA SILVA            ;12345678901;C01 ;U0001;00007;00000\r\n");
  ASSERT_EQ(Kestro_PT8800_CadastrarConvenios("CONVENIO ALFA", "12345678000199", "110042490114",
                                             "RUA DAS FLORES 10", "C01", "30", "4"),
            1);
  EXPECT_EQ(ReadFile("Convenios.plu"),
            "Header v1.40 CONVENIOS   ;00001;00001;00001;" + std::string(82, ' ') + "\r\n" +
                "CONVENIO ALFA" + std::string(27, ' ') + ";12345678000199;00110042490114;" +
                "RUA DAS FLORES 10" + std::string(23, ' ') + ";C01 ;0030;0004\r\n");

  std::array<std::array<char, 41>, 7> out{};
  ASSERT_EQ(Kestro_PT8800_ConsultarConvenios("C01", out[0].data(), out[1].data(), out[2].data(),
                                             out[3].data(), out[4].data(), out[5].data(),
                                             out[6].data()),
            1);
  EXPECT_EQ(std::string(out[1].data()), "12345678000199");
  EXPECT_EQ(std::string(out[4].data()), "C01 ");
  EXPECT_EQ(std::string(out[6].data()), "0004");
  std::array<std::array<char, 26>, 6> u{};
  ASSERT_EQ(Kestro_PT8800_ConsultarUsuarios("U0001", u[0].data(), u[1].data(), u[2].data(),
                                            u[3].data(), u[4].data(), u[5].data()),
            1);
  EXPECT_EQ(std::string(u[0].data()), "JOSE DA SILVA            ");
  EXPECT_EQ(std::string(u[4].data()), "00007");
}

TEST_F(Pt8800FilesTest, ProductFieldRules) {
  const struct {
    const char* preco;
    const char* sinal;
    const char* valor;
    const char* unidade;
    const char* aliquota;
    const char* campos;  // offsets 44 to 64: price, sign and value, unit, tax
  } cases[] = {
      {"12,5", "a", "1,5", "Lt", "II", "00001250;+00150;lt;I "},  // amounts with two decimals
      {"1234", "D", "12345", "PC", "Nn", "00001234;-12345;pc;N "},  // digits alone: the field's
      {"0", "", "10", "K", "7", "00000000;      ;k ;07"},  // no sign: its value is not read
      {"", "", "x", "", "18", "00000000;      ;  ;18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preco);
    fs::remove("Produtos.plu");
    ASSERT_EQ(Kestro_PT8800_CadastrarProdutos("X", "1", "", "", c.preco, c.sinal, c.valor,
                                              c.unidade, c.aliquota, "", "", ""),
              1);
    EXPECT_EQ(ReadFile("Produtos.plu").substr(92 + 44, 21), c.campos);
  }
  // A number the field does not hold is refused, never cut or stripped to another one; the
  // file keeps its records.
  ASSERT_EQ(CadastraArroz(), 1);
  const std::string antes = ReadFile("Produtos.plu");
  const struct {
    const char* preco;
    const char* sinal;
    const char* valor;
    const char* aliquota;
    const char* campo12;
  } recusados[] = {
      {"-1,00", "A", "5", "18", "3"},       {"1e3", "A", "5", "18", "3"},
      {"1.234.567,00", "A", "5", "18", "3"}, {"1,555", "A", "5", "18", "3"},
      {"1,00", "acrescimo", "5", "18", "3"}, {"1,00", "X", "5", "18", "3"},
      {"1,00", "D", "123456", "18", "3"},   {"1,00", "D", "-5", "18", "3"},
      {"1,00", "A", "5", "1800", "3"},      {"1,00", "A", "5", "T1", "3"},
      {"1,00", "A", "5", "18", "1,5"},      {"1,00", "A", "5", "18", "123456789"},
  };
  for (const auto& c : recusados) {
    SCOPED_TRACE(std::string(c.preco) + " " + c.sinal + " " + c.valor + " " + c.aliquota + " " +
                 c.campo12);
    EXPECT_EQ(Kestro_PT8800_CadastrarProdutos("X", "9", "", "", c.preco, c.sinal, c.valor, "un",
                                              c.aliquota, "", "", c.campo12),
              -2);
    EXPECT_EQ(Kestro_PT8800_AlterarProdutos("7891234567890", "X", "9", "", "", c.preco, c.sinal,
                                            c.valor, "un", c.aliquota, "", "", c.campo12),
              -2);
  }
  for (const char* cpf : {"123.456.789-09", "123456789012", " 1"})
    EXPECT_EQ(Kestro_PT8800_CadastrarUsuarios("ANA", cpf, "C1", "U1", "1", "2"), -2) << cpf;
  EXPECT_EQ(Kestro_PT8800_CadastrarUsuarios("ANA", "1", "C1", "U1", "1", "123456"), -2);
  EXPECT_EQ(Kestro_PT8800_CadastrarConvenios("CONV", "12.345.678/0001-99", "2", "RUA A", "C1", "1",
                                             "2"),
            -2);
  EXPECT_EQ(Kestro_PT8800_CadastrarConvenios("CONV", "1", "2", "RUA A", "C1", "1", "12345"), -2);
  EXPECT_EQ(ReadFile("Produtos.plu"), antes);
  EXPECT_FALSE(fs::exists("Usuarios.plu"));
  EXPECT_FALSE(fs::exists("Convenios.plu"));
}

// A control byte or the field separator in a text kept as it stands would break the
// fixed-width lines (the file would then list more records than it holds): refused, and
// the file keeps its records. A number holding such a byte is no number: refused too.
TEST_F(Pt8800FilesTest, TextFieldsRefuseControlBytesAndTheSeparator) {
  ASSERT_EQ(CadastraArroz(), 1);
  const std::string antes = ReadFile("Produtos.plu");
  for (const char* descricao : {"FEIJAO\r\nPRETO", "FEIJAO;PRETO", "FEIJAO\tPRETO"}) {
    SCOPED_TRACE(descricao);
    EXPECT_EQ(Kestro_PT8800_CadastrarProdutos(descricao, "789", "1", "1", "100", "A", "5", "un",
                                              "18", "1", "2", "3"),
              -2);
    EXPECT_EQ(Kestro_PT8800_AlterarProdutos("7891234567890", descricao, "7891234567890", "1", "1",
                                            "100", "A", "5", "un", "18", "1", "2", "3"),
              -2);
  }
  EXPECT_EQ(Kestro_PT8800_CadastrarUsuarios("ANA", "123", "C1", "U\n1", "1", "2"), -2);
  EXPECT_EQ(Kestro_PT8800_CadastrarConvenios("CONV", "1", "2", "RUA A;10", "C1", "1", "2"), -2);
  EXPECT_EQ(ReadFile("Produtos.plu"), antes);
  EXPECT_FALSE(fs::exists("Usuarios.plu"));
  EXPECT_FALSE(fs::exists("Convenios.plu"));
  EXPECT_EQ(Kestro_PT8800_CadastrarProdutos("FEIJAO", "789", "1", "1", "1\r\n00", "A", "5", "un",
                                            "18", "1", "2", "3"),
            -2);
  EXPECT_EQ(ReadFile("Produtos.plu"), antes);
  // Accented Windows-1252 letters are text like any other.
  ASSERT_EQ(Kestro_PT8800_CadastrarProdutos("FEIJÃO", "789", "1", "1", "100", "A", "5", "un",
                                            "18", "1", "2", "3"),
            1);
  SaidasProduto s;
  EXPECT_EQ(s.Lista(), 1);
  EXPECT_EQ(s.Lista(), 1);
  EXPECT_EQ(s[0], "FEIJÃO                   ");
  EXPECT_EQ(s[4], "00000100");
  EXPECT_EQ(s.Lista(), -53);
}

TEST_F(Pt8800FilesTest, ListingRunsOverTheRecordsAndStartsAgain) {
  ASSERT_EQ(CadastraArroz(), 1);
  ASSERT_EQ(Cadastra("FEIJAO", "789"), 1);
  SaidasProduto s;
  EXPECT_EQ(s.Lista(), 1);
  EXPECT_EQ(s[0], "ARROZ                    ");
  EXPECT_EQ(s[1], "7891234567890");
  EXPECT_EQ(s[4], "00123450");
  EXPECT_EQ(s[5], "-");
  EXPECT_EQ(s[6], "00010");
  EXPECT_EQ(s[7], "kg");
  EXPECT_EQ(s[8], "F ");
  EXPECT_EQ(s[11], "00000000");
  EXPECT_EQ(s.Lista(), 1);
  EXPECT_EQ(s[1], "789          ");
  EXPECT_EQ(s.Lista(), -53);
  EXPECT_EQ(s.Lista(), 1);
  EXPECT_EQ(s[0], "ARROZ                    ");
}

TEST_F(Pt8800FilesTest, SoldProductsAreListedWithTheirThreeFields) {
  const std::string vendido =
      kArroz.substr(0, 90) + ";0000000012;0000012345;20070305   \r\n";
  ASSERT_EQ(vendido.size(), 126u);
  WriteFile("ProdutosVendidos.plu",
            "Header PRODUTOS VENDIDOS ;00001;00001;00001;" + std::string(80, ' ') + "\r\n" + vendido);
  std::array<std::array<char, 27>, 15> out{};
  auto p = [&](int i) { return out[static_cast<std::size_t>(i)].data(); };
  ASSERT_EQ(Kestro_PT8800_ListaProdutosVendidos(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7),
                                                p(8), p(9), p(10), p(11), p(12), p(13), p(14)),
            1);
  EXPECT_EQ(std::string(p(1)), "7891234567890");
  EXPECT_EQ(std::string(p(12)), "0000000012");
  EXPECT_EQ(std::string(p(14)), "20070305  ");
  out = {};
  ASSERT_EQ(Kestro_PT8800_ConsultarProdutosVendidos("7891234567890", p(0), p(2), p(3), p(4),
                                                    p(5), p(6), p(7), p(8), p(9), p(10), p(11),
                                                    p(12), p(13), p(14)),
            1);
  EXPECT_EQ(std::string(p(8)), "F ");
  EXPECT_EQ(std::string(p(13)), "0000012345");
}

// A look-up fills its key to the field; a change compares the stored field as it stands.
TEST_F(Pt8800FilesTest, LookUpFillsTheKeyChangeDoesNot) {
  ASSERT_EQ(CadastraArroz(), 1);
  ASSERT_EQ(Cadastra("FEIJAO", "789"), 1);
  SaidasProduto s;
  ASSERT_EQ(s.Consulta("789"), 1);
  EXPECT_EQ(s[0], "FEIJAO                   ");
  EXPECT_EQ(s[8], "18");  // the tax in two characters
  EXPECT_EQ(s.Consulta("7891234567890999"), 1);  // cut to the field's 13
  EXPECT_EQ(s[0], "ARROZ                    ");
  EXPECT_EQ(s.Consulta("000"), -53);

  const std::string before = ReadFile("Produtos.plu");
  EXPECT_EQ(Kestro_PT8800_AlterarProdutos("789", "OUTRO", "789", "", "", "", "", "", "", "", "",
                                          "", ""),
            -53);
  EXPECT_EQ(ReadFile("Produtos.plu"), before);
  EXPECT_EQ(Kestro_PT8800_AlterarProdutos("789          ", "OUTRO", "789", "", "", "", "", "",
                                          "", "", "", "", ""),
            1);
  ASSERT_EQ(s.Consulta("789"), 1);
  EXPECT_EQ(s[0], "OUTRO                    ");
  EXPECT_EQ(ReadFile("Produtos.plu").size(), before.size());
  EXPECT_EQ(Kestro_PT8800_AlterarProdutos(nullptr, "", "", "", "", "", "", "", "", "", "", "", ""),
            0);
}

TEST_F(Pt8800FilesTest, DeletionMovesTheRestUpAndCounts) {
  for (const char* codigo : {"1", "2", "3"}) ASSERT_EQ(Cadastra("ITEM", codigo), 1);
  const std::string before = ReadFile("Produtos.plu");
  EXPECT_EQ(Kestro_PT8800_EliminarProdutos("1            "), 1);
  EXPECT_EQ(ReadFile("Produtos.plu"),
            CabecalhoProdutos("00002") + before.substr(2 * 92, 92) + before.substr(3 * 92, 92));
  EXPECT_EQ(Kestro_PT8800_EliminarProdutos("3"), -53);  // not in the stored width
  EXPECT_EQ(Kestro_PT8800_EliminarProdutos(nullptr), 0);
  EXPECT_EQ(Kestro_PT8800_EliminarProdutos("3            "), 1);
  EXPECT_EQ(Kestro_PT8800_EliminarProdutos("2            "), 1);
  EXPECT_EQ(ReadFile("Produtos.plu"), CabecalhoProdutos("00000"));
}

// The names in the working folder but the final ones: a temporary file left behind.
std::vector<std::string> Others(std::initializer_list<std::string> finals) {
  std::vector<std::string> others;
  for (const auto& e : fs::directory_iterator("."))
    if (std::find(finals.begin(), finals.end(), e.path().filename().string()) == finals.end())
      others.push_back(e.path().filename().string());
  return others;
}

// A registration, a change or a deletion whose new file cannot be written whole (a full
// disk) fails as a file it cannot work on and leaves the earlier file byte for byte.
TEST_F(Pt8800FilesTest, AnEditCutShortLeavesTheEarlierFile) {
  for (const char* codigo : {"1", "2", "3"}) ASSERT_EQ(Cadastra("ITEM", codigo), 1);
  const std::string before = ReadFile("Produtos.plu");
  ASSERT_EQ(before.size(), 4u * 92u);
  ASSERT_EQ(Others({"Produtos.plu"}), std::vector<std::string>{});
  const struct {
    const char* caso;
    std::function<int()> edit;
  } cases[] = {
      {"register", [] { return Cadastra("FEIJAO", "789"); }},
      {"change",
       [] {
         return Kestro_PT8800_AlterarProdutos("2            ", "OUTRO", "2", "", "", "", "", "",
                                              "", "", "", "", "");
       }},
      {"delete", [] { return Kestro_PT8800_EliminarProdutos("1            "); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    // Below every new file's size: the deletion's is the smallest, 3 lines.
    EXPECT_EQ(WithFileSizeLimit(200, c.edit), -52);
    EXPECT_EQ(ReadFile("Produtos.plu"), before);
    EXPECT_EQ(Others({"Produtos.plu"}), std::vector<std::string>{});
  }
}

TEST_F(Pt8800FilesTest, MissingFilesAndLongNames) {
  SaidasProduto s;
  EXPECT_EQ(s.Lista(), -52);
  EXPECT_EQ(s.Consulta("1"), -52);
  EXPECT_EQ(Kestro_PT8800_ZerarProdutos(), 0);
  // A change or a deletion makes the file, empty, and finds nothing in it.
  EXPECT_EQ(Kestro_PT8800_EliminarUsuarios("U0001"), -53);
  EXPECT_EQ(ReadFile("Usuarios.plu"), "");

  ASSERT_EQ(Kestro_Registry_PT8800_PathProdutos((std::string(".\\") + std::string(86, 'p') + "\\").c_str()), 1);
  EXPECT_EQ(CadastraArroz(), -52);  // 89 and "Produtos.plu": 101 characters
  EXPECT_EQ(s.Lista(), -52);
  EXPECT_EQ(Kestro_PT8800_ZerarProdutos(), -52);
}

// The data files are used only in a folder no one but the user and root may change: in one
// open to others' writes, sticky or not, another user could have placed the records the
// point of sale trusts. Nothing is read there, and nothing made.
TEST_F(Pt8800FilesTest, NoDataFileInAFolderOthersMayChange) {
  fs::create_directory("partilhada");
  ASSERT_EQ(Kestro_Registry_PT8800_PathProdutos(".\\partilhada\\"), 1);
  ASSERT_EQ(Cadastra("FEIJAO", "789"), 1);
  const std::string guardado = ReadFile("partilhada/Produtos.plu");
  SaidasProduto s;
  for (const fs::perms modo : {fs::perms::all | fs::perms::sticky_bit, fs::perms::all}) {
    fs::permissions("partilhada", modo);
    EXPECT_EQ(CadastraArroz(), -52);
    EXPECT_EQ(s.Lista(), -52);
    EXPECT_EQ(s.Consulta("789"), -52);
    EXPECT_EQ(ReadFile("partilhada/Produtos.plu"), guardado);
  }
  fs::permissions("partilhada", fs::perms::owner_all);
  EXPECT_EQ(s.Consulta("789"), 1);
}

// A link at a data file's name: a change is made into a file of its own that takes the
// name, and the file the link leads to keeps its bytes; a link that leads nowhere is no file
// to create, and nothing is made where it points.
TEST_F(Pt8800FilesTest, NoEditWritesThroughALink) {
  WriteFile("fora.txt", "keep me");
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    fs::remove("Produtos.plu");
    if (hard) fs::create_hard_link("fora.txt", "Produtos.plu");
    else fs::create_symlink(fs::absolute("fora.txt"), "Produtos.plu");
    ASSERT_EQ(CadastraArroz(), 1);
    EXPECT_EQ(ReadFile("fora.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink("Produtos.plu"));
    EXPECT_EQ(ReadFile("Produtos.plu"), CabecalhoProdutos("00001") + kArroz);
  }
  fs::create_symlink(fs::absolute("criado.txt"), "Usuarios.plu");
  EXPECT_EQ(Kestro_PT8800_EliminarUsuarios("U0001"), -52);
  EXPECT_EQ(Kestro_PT8800_AlterarUsuarios("U0001", "MARIA", "1", "", "U0001", "", ""), -52);
  EXPECT_FALSE(fs::exists("criado.txt"));
}

// Folders are stored upper-cased and found as on Windows, whatever case they have on disk.
TEST_F(Pt8800FilesTest, FoldersFromTheSettings) {
  fs::create_directories("dados/relat");
  ASSERT_EQ(Kestro_Registry_PT8800_PathProdutos(".\\dados\\"), 1);
  ASSERT_EQ(CadastraArroz(), 1);
  EXPECT_EQ(ReadFile("dados/Produtos.plu"), CabecalhoProdutos("00001") + kArroz);

  ASSERT_EQ(Kestro_Registry_PT8800_PathRelatorios(".\\Dados\\Relat\\"), 1);
  ASSERT_EQ(Kestro_Registry_PT8800_R60D("dia.txt"), 1);
  WriteFile("dados/relat/dia.txt", "x");
  EXPECT_EQ(Kestro_PT8800_ZerarR60D(), 1);
  EXPECT_FALSE(fs::exists("dados/relat/dia.txt"));
  EXPECT_EQ(Kestro_PT8800_ZerarR60D(), 0);
}

// A change killed while it writes (the test kit's preload kills a child at the file's
// hidden name, on a file system without unnamed files) leaves its hidden file beside the
// data file; the next change in that folder removes it and nothing else: not a user's file
// of a like name, not the hidden file of a writer still at work.
TEST_F(Pt8800FilesTest, TheNextChangeSweepsWhatAKilledOneLeft) {
  if (const char* pasta = std::getenv("KESTRO_PT8800_PASTA")) {
    // The killed child's own test folders are left to the parent to remove.
    WriteFile(std::string(pasta) + "/raiz.txt", fs::current_path().parent_path().parent_path().string());
    ASSERT_EQ(::chdir(pasta), 0);
    Cadastra("FEIJAO", "789");
    ADD_FAILURE() << "not killed";
    return;
  }
  ASSERT_EQ(CadastraArroz(), 1);
  const std::string antes = ReadFile("Produtos.plu");
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string comando = "KESTRO_PT8800_PASTA=" + fs::current_path().string() + " " +
                              testkit::PreloadNoComando() + "KESTRO_SO_NOMEADOS=1 KESTRO_INTERROMPE=Produtos.plu:KILL " +
                              self +
                              " --gtest_filter=Pt8800FilesTest.TheNextChangeSweepsWhatAKilledOneLeft >filho.out 2>&1";
  const int estado = std::system(comando.c_str());
  if (const std::string raiz = ReadFile("raiz.txt"); raiz.rfind("/tmp/kestro-test-", 0) == 0) fs::remove_all(raiz);
  // Killed: by the signal, or as the shell that ran it tells it.
  ASSERT_TRUE((WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) || (WIFEXITED(estado) && WEXITSTATUS(estado) == 128 + SIGKILL))
      << estado << ReadFile("filho.out");
  const std::vector<std::string> deixados = HiddenTemporaries(".");
  ASSERT_EQ(deixados.size(), 1u);
  EXPECT_EQ(fs::path(deixados[0]).filename().string().rfind(".Produtos.plu.", 0), 0u) << deixados[0];
  EXPECT_EQ(ReadFile("Produtos.plu"), antes);

  // A user's file of a like name, and the hidden file of a writer that still runs.
  WriteFile(".Produtos.plu.backup.2019.1.tmp", "do usuario");
  int canal[2];
  ASSERT_EQ(::pipe(canal), 0);
  const pid_t vivo = ::fork();
  ASSERT_GE(vivo, 0);
  if (vivo == 0) {
    const std::string nome = platform::TemporaryPathBeside("Produtos.plu");
    WriteFile(nome, "em curso");
    (void)!::write(canal[1], nome.data(), nome.size());
    ::close(canal[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(canal[1]);
  char lido[512];
  const ssize_t n = ::read(canal[0], lido, sizeof lido);
  ::close(canal[0]);
  ASSERT_GT(n, 0);
  const std::string emCurso(lido, static_cast<size_t>(n));

  ASSERT_EQ(Cadastra("FEIJAO", "789"), 1);
  EXPECT_EQ(ReadFile("Produtos.plu").size(), 276u);
  EXPECT_FALSE(fs::exists(deixados[0]));
  EXPECT_EQ(ReadFile(".Produtos.plu.backup.2019.1.tmp"), "do usuario");
  EXPECT_EQ(ReadFile(emCurso), "em curso");
  ::kill(vivo, SIGKILL);
  ::waitpid(vivo, nullptr, 0);
}

}  // namespace
}  // namespace testkit
