// The QM4406 record writers against a fake QM4406 printer: the fields where the system's own
// import cuts them, the reduction walks, the owner's name and address, failures that leave
// no file, and the empty and do-nothing writers.
#include "images/qm4406_registros.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "images/qm4406_fixture.h"
#include "testing/exported_symbols.h"

namespace kestro::qm4406 {
namespace {

namespace fs = std::filesystem;
using testkit::Qm4406Memory;
using testkit::Qm4406Rate;
using testkit::Qm4406Reduction;

// Splits on CR LF only; a trailing piece without CR LF gets "<sem CR LF>" appended, so an
// unterminated last line can never match an expected field or width. For example, "A\r\nB" gives
// {"A", "B<sem CR LF>"}, and "" gives no lines.
std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> linhas;
  for (size_t p = 0; p < texto.size();) {
    const size_t fim = texto.find("\r\n", p);
    if (fim == std::string::npos) {
      linhas.push_back(texto.substr(p) + "<sem CR LF>");
      break;
    }
    linhas.push_back(texto.substr(p, fim - p));
    p = fim + 2;
  }
  return linhas;
}

// A missing file yields no lines instead of failing, so callers compare an empty list; the callers
// that need a line go through at(0), which throws.
std::vector<std::string> LinhasArquivo(const std::string& caminho) {
  return fs::exists(caminho) ? Linhas(testkit::ReadFile(caminho)) : std::vector<std::string>{};
}

// Characters `tamanho` from `inicio` (counted from 1), as the import cuts a field.
std::string Corte(const std::string& linha, size_t inicio, size_t tamanho) {
  // If inicio is past the line, the result is empty. If inicio is 0, inicio - 1 wraps and also
  // gives empty. substr stops at the line's end, so a short line returns a short field that fails
  // the comparison. For example, Corte("ABCDEF", 3, 2) is "CD".
  return inicio - 1 < linha.size() ? linha.substr(inicio - 1, tamanho) : std::string();
}

// Each reduction gets the same date and time and a COO of 100 + crz, so reductions with different
// CRZs never share a COO. The single default rate {18, 0, 100} shows up in E13 as code "T1800".
Qm4406Reduction Reducao(int crz, int cro, std::vector<Qm4406Rate> aliquotas = {{18, 0, 100}}) {
  Qm4406Reduction r;
  r.date = "150323";
  r.time = "221500";
  r.crz = crz;
  r.cro = cro;
  r.coo = 100 + static_cast<uint32_t>(crz);
  r.gross = 100;
  r.rates = std::move(aliquotas);
  return r;
}

using Qm4406RegistrosTest = Qm4406Fixture;

// The golden files hold what a transfer writes (Qm4406TransferenciaTest); here every field
// is cut where the import of the record files reads it.
TEST(Qm4406GoldenTest, TheImportFindsEachFieldAtItsPosition) {
  // linha is the 0-based line of the file; inicio is the 1-based column the import starts at;
  // tamanho is the field width, spaces included.
  const struct {
    const char* arquivo;
    size_t linha, inicio, tamanho;
    std::string esperado;
  } casos[] = {
      {"E1.txt", 0, 4, 20, "QM440600000000012345"},
      {"E1.txt", 0, 52, 20, "QM-4406             "},
      {"E1.txt", 0, 72, 10, "010203    "},
      {"E1.txt", 0, 82, 8, "20230315"},
      {"E1.txt", 0, 96, 3, "001"},
      {"E1.txt", 0, 99, 14, "98765432000110"},
      {"E1.txt", 0, 115, 3, "MF "},
      {"E2.txt", 0, 59, 14, "987654321098  "},
      {"E2.txt", 0, 113, 42, "RUA DAS FLORES, 123 CENTRO - CAMPINAS - SP"},
      {"E2.txt", 0, 247, 6, "000002"},
      {"E2.txt", 0, 253, 18, "000000000000547530"},
      {"E2.txt", 0, 271, 2, "02"},
      {"E3.txt", 0, 45, 2, "00"},
      {"E3.txt", 0, 89, 18, std::string(18, '0')},
      {"E5.txt", 1, 59, 8, "20240102"},
      {"E5.txt", 1, 73, 1, "A"},
      {"E5.txt", 1, 82, 1, "J"},
      {"E6.txt", 0, 45, 14, "12345678000195"},
      {"E6.txt", 0, 73, 4, "R$  "},
      {"E7.txt", 1, 45, 10, "010203    "},
      {"E7.txt", 1, 55, 8, "20230315"},
      {"E9.txt", 0, 45, 6, "000001"},
      {"E9.txt", 1, 45, 6, "000002"},
      {"E9.txt", 1, 51, 8, "20240102"},
      {"E9.txt", 1, 65, 1, "N"},
      {"E11.txt", 0, 45, 6, "000003"},  // CRZ
      {"E11.txt", 0, 51, 6, "000002"},  // CRO
      {"E11.txt", 0, 57, 6, "000981"},  // COO
      {"E11.txt", 0, 87, 6, "000003"},  // GRG
      {"E11.txt", 0, 105, 18, "000000000000547530"},
      {"E12.txt", 0, 45, 2, "01"},
      {"E12.txt", 2, 47, 6, "000003"},
      {"E12.txt", 2, 53, 6, "000981"},
      {"E12.txt", 2, 59, 6, "000002"},
      {"E12.txt", 2, 65, 8, "20240102"},
      {"E12.txt", 2, 87, 14, "00000000098765"},
      {"E12.txt", 2, 101, 1, "N"},
      {"E13.txt", 0, 45, 2, "01"},
      {"E13.txt", 0, 47, 6, "000001"},
      {"E13.txt", 0, 53, 5, "T1800"},
      {"E13.txt", 0, 58, 13, "0000000100000"},
      {"E13.txt", 2, 53, 5, "S0500"},
      {"E13.txt", 9, 53, 5, "OPNF "},
      {"E13.txt", 9, 58, 13, "0000000005000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.arquivo) + " line " + std::to_string(c.linha) + " at " +
                 std::to_string(c.inicio));
    const std::vector<std::string> linhas = Linhas(Golden(c.arquivo));
    // This stops the case before indexing a line the golden file lacks.
    ASSERT_LT(c.linha, linhas.size());
    EXPECT_EQ(Corte(linhas[c.linha], c.inicio, c.tamanho), c.esperado);
  }
  // Each line ends where the import's last field ends.
  const std::pair<const char*, size_t> larguras[] = {
      {"E1.txt", 117}, {"E2.txt", 272}, {"E3.txt", 106}, {"E5.txt", 82},  {"E6.txt", 76},
      {"E7.txt", 62},  {"E9.txt", 65},  {"E11.txt", 122}, {"E12.txt", 101}, {"E13.txt", 70}};
  // Each width is the last field's start plus its size minus one. For E1 that is 115 + 3 - 1 =
  // 117, and for E2 it is 271 + 2 - 1 = 272.
  for (const auto& [arquivo, largura] : larguras)
    for (const std::string& linha : Linhas(Golden(arquivo)))
      EXPECT_EQ(linha.size(), largura) << arquivo << ": " << linha;
}

// Each case swaps only the reductions in the sample memory, runs E09, E12 and E13, then reads the
// CROs at E9 column 45, the CRZs at E12 column 47, and the rate codes of E13.
TEST_F(Qm4406RegistrosTest, ReductionWalks) {
  const struct {
    const char* caso;
    std::vector<Qm4406Reduction> reducoes;
    std::vector<std::string> cros;      // E09, in order
    std::vector<std::string> crzs;      // E12, in order
    std::vector<std::string> codigos;   // E13 rate codes of every group
    // The cases' counts follow the rule that each E13 group has one line per named rate plus 17
    // more. One rate gives 18 lines, two reductions give 2 * 18, and three named rates give 3 +
    // 17.
    size_t linhasE13;
  } casos[] = {
      {"CRO 0000 writes no E12 line", {Reducao(1, 0), Reducao(2, 1)},
       {"000000", "000001"}, {"000002"}, {"T1800", "T1800"}, 2 * 18},
      {"repeated CROs write one E09 line", {Reducao(1, 1), Reducao(2, 1), Reducao(3, 1)},
       {"000001"}, {"000001", "000002", "000003"}, {"T1800", "T1800", "T1800"}, 3 * 18},
      {"the pair (0, 18) is booked once", {Reducao(1, 1, {{0, 18, 5}})},
       {"000001"}, {"000001"}, {"T0018"}, 18},
      {"S codes from b0 -16 down, empty slots and b0 100 name nothing",
       {Reducao(1, 1, {{-16, 0, 1}, {-17, 50, 2}, {-1, -1, 3}, {100, 0, 4}, {7, 0, 5}})},
       {"000001"}, {"000001"}, {"T0700", "S0000", "S0150"}, 3 + 17},
      {"no rates: no E13 group", {Reducao(1, 1, {}), Reducao(2, 1)},
       {"000001"}, {"000001", "000002"}, {"T1800"}, 18},
      {"a repeated CRZ writes once", {Reducao(1, 1), Reducao(1, 1)},
       {"000001"}, {"000001"}, {"T1800"}, 18},
      {"rate bytes 0x0D (18,13 % and 13 %) are read whole", {Reducao(1, 1, {{18, 13, 5}, {13, 0, 6}})},
       {"000001"}, {"000001"}, {"T1813", "T1300"}, 2 + 17},
  };
  Qm4406Memory memoria = testkit::SampleQm4406Memory();
  testkit::FakePrinter& impressora = Impressora(memoria);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    memoria.reductions = c.reducoes;
    // The lambda copies memoria, so it has to be set again after each change of reductions.
    // Without that, the printer would still answer from the previous case.
    impressora.SetResponder([memoria](const std::string& comando) { return memoria.Answer(comando); });
    ASSERT_EQ(Kestro_QM4406_Registro_E09("MF"), 1);
    ASSERT_EQ(Kestro_QM4406_Registro_E12("MF"), 1);
    ASSERT_EQ(Kestro_QM4406_Registro_E13("MF"), 1);
    std::vector<std::string> cros, crzs, codigos;
    for (const std::string& l : LinhasArquivo("E9.txt")) cros.push_back(Corte(l, 45, 6));
    for (const std::string& l : LinhasArquivo("E12.txt")) crzs.push_back(Corte(l, 47, 6));
    const std::vector<std::string> e13 = LinhasArquivo("E13.txt");
    // Only lines whose columns 54 to 57 are all digits count as rate codes, such as "T1800". A
    // line like "OPNF " is left out.
    for (const std::string& l : e13)
      if (Corte(l, 54, 4).find_first_not_of("0123456789") == std::string::npos)
        codigos.push_back(Corte(l, 53, 5));
    EXPECT_EQ(cros, c.cros);
    EXPECT_EQ(crzs, c.crzs);
    EXPECT_EQ(codigos, c.codigos);
    EXPECT_EQ(e13.size(), c.linhasE13);
  }
}

// A writer that cannot finish reports it and puts nothing in place: last run's file stays
// as it was, and no part of the new one is left behind.
TEST_F(Qm4406RegistrosTest, FailuresKeepTheEarlierFile) {
  // 51 copies of one user run past the user area, so E02's walk finds no end of the list.
  Qm4406Memory semFimUsuarios = testkit::SampleQm4406Memory();
  semFimUsuarios.users.assign(51, semFimUsuarios.users[0]);  // past the user area
  Qm4406Memory versoes = testkit::SampleQm4406Memory();
  // 16 copies of one version fill the block and leave no empty mark for E07 to stop at.
  versoes.versions.assign(16, versoes.versions[0]);  // no empty mark in the block
  const Qm4406Memory amostra = testkit::SampleQm4406Memory();

  // prepara is a captureless lambda or nullptr. Some cases break the answer to a query; others set
  // ContagemUsuarios or UltimoBloco so that the walk or lookup fails.
  const struct {
    const char* caso;
    Qm4406Memory memoria;
    void (*prepara)(testkit::FakePrinter&);
    int (*escritor)(const char*);
    const char* arquivo;
  } casos[] = {
      {"a silent printer", amostra,
       [](testkit::FakePrinter& p) { p.SetCommandsSilent(true); }, Kestro_QM4406_Registro_E01, "E1.txt"},
      {"an error answer", amostra,
       [](testkit::FakePrinter& p) { p.SetAnswer("\x1B\xEB", ":E15\r"); }, Kestro_QM4406_Registro_E01,
       "E1.txt"},
      {"an answer short of its fields", amostra,
       [](testkit::FakePrinter& p) { p.SetAnswer("\x1B\xE9", ":0000KESTRO\r"); },
       Kestro_QM4406_Registro_E01, "E1.txt"},
      {"a block answered 20 bytes short", amostra, BlocoCurto,
       Kestro_QM4406_Registro_E13, "E13.txt"},
      {"a block answered with another block's answer (one sent twice)", amostra,
       [](testkit::FakePrinter& p) {
         // Block 0x0021 is answered with block 0x0020's answer, so the reply is real data but for
         // the wrong block.
         p.SetAnswer("\x1B\xC5" "0021", testkit::SampleQm4406Memory().Answer("\x1B\xC5" "0020"));
       },
       Kestro_QM4406_Registro_E13, "E13.txt"},
      {"a block answer naming no block", amostra,
       [](testkit::FakePrinter& p) {
         std::string a = testkit::SampleQm4406Memory().Answer("\x1B\xC5" "0021");
         // Characters 1 to 4 of the answer become "00g1", which names no block.
         a.replace(1, 4, "00g1");
         p.SetAnswer("\x1B\xC5" "0021", a);
       },
       Kestro_QM4406_Registro_E12, "E12.txt"},
      {"the memory's last block without the empty mark", amostra,
       [](testkit::FakePrinter&) { UltimoBloco() = 0x21; }, Kestro_QM4406_Registro_E12, "E12.txt"},
      {"a user list without its end", semFimUsuarios, nullptr, Kestro_QM4406_Registro_E02, "E2.txt"},
      {"a version list without its end", versoes, nullptr, Kestro_QM4406_Registro_E07, "E7.txt"},
      {"a user record past the list", amostra,
       [](testkit::FakePrinter&) { ContagemUsuarios() = 3; }, Kestro_QM4406_Registro_E04, "E4.txt"},
  };
  Connected(testkit::FakeModel::QM4406, "QM190");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // A printer of its own for each case, on COM1 while the case runs.
    Kestro_Comunic_FecharSerial();
    // Each case gets a new printer attached as COM1 after the serial port is closed. This keeps
    // answers set by one case's prepara from reaching the next case.
    testkit::FakePrinter impressora(testkit::FakeModel::QM4406);
    impressora.AttachAs(1);
    ASSERT_EQ(Kestro_Comunic_AbrirSerial(1), 1);
    impressora.SetResponder([m = c.memoria](const std::string& comando) { return m.Answer(comando); });
    if (c.prepara != nullptr) c.prepara(impressora);
    testkit::WriteFile(c.arquivo, "E99 de ontem\r\n");
    EXPECT_EQ(c.escritor("MF"), 0);
    // Together with the .tmp scan below, this checks that a failed writer neither touched the
    // earlier file nor left a partial new one.
    EXPECT_EQ(testkit::ReadFile(c.arquivo), "E99 de ontem\r\n");
    for (const auto& e : fs::directory_iterator("."))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    // This undoes the lowered limit of the end-mark case, so later cases walk the whole memory
    // again.
    UltimoBloco() = 0x0FFF;
    Kestro_Comunic_FecharSerial();
  }
}

TEST_F(Qm4406RegistrosTest, UserCounts) {
  Qm4406Memory memoria = testkit::SampleQm4406Memory();
  // With no users, E02 counts "00", and E04 to E06 still return 1 and leave empty files.
  memoria.users.clear();
  testkit::FakePrinter& impressora = Impressora(memoria);
  ASSERT_EQ(Kestro_QM4406_Registro_E02("MF"), 1);
  EXPECT_EQ(Corte(LinhasArquivo("E2.txt").at(0), 271, 2), "00");
  for (auto escritor : {Kestro_QM4406_Registro_E04, Kestro_QM4406_Registro_E05,
                        Kestro_QM4406_Registro_E06})
    EXPECT_EQ(escritor("MF"), 1);
  for (const char* arquivo : {"E4.txt", "E5.txt", "E6.txt"}) {
    ASSERT_TRUE(Existe(arquivo)) << arquivo;
    EXPECT_EQ(testkit::ReadFile(arquivo), "") << arquivo;
  }

  // One user: E02 holds it, and E04 neither writes nor deletes its file.
  memoria.users = testkit::SampleQm4406Memory().users;
  memoria.users.resize(1);
  impressora.SetResponder([memoria](const std::string& comando) { return memoria.Answer(comando); });
  ASSERT_EQ(Kestro_QM4406_Registro_E02("MF"), 1);
  EXPECT_EQ(Corte(LinhasArquivo("E2.txt").at(0), 271, 2), "01");
  testkit::WriteFile("E4.txt", "E04 de ontem\r\n");
  // Counts the non-status commands before E04 runs. An unchanged count afterwards shows that E04
  // sent no queries for a single user.
  const size_t comandos = impressora.NonStatusCommands().size();
  EXPECT_EQ(Kestro_QM4406_Registro_E04("MF"), 1);
  EXPECT_EQ(testkit::ReadFile("E4.txt"), "E04 de ontem\r\n");
  EXPECT_EQ(impressora.NonStatusCommands().size(), comandos);

  // Three users run past block 0x0003 and six into 0x0005: the list goes on across blocks.
  for (size_t n : {3u, 6u}) {
    // Users are numbered 1 to n, so each field says which user it came from.
    SCOPED_TRACE(std::to_string(n) + " users");
    memoria.users.clear();
    for (size_t i = 1; i <= n; ++i)
      memoria.users.push_back({"0" + std::to_string(i) + "0224", "08300" + std::to_string(i),
                               "11.222.333/0001-0" + std::to_string(i), "IE " + std::to_string(i)});
    impressora.SetResponder([memoria](const std::string& comando) { return memoria.Answer(comando); });
    ASSERT_EQ(Kestro_QM4406_Registro_E02("MF"), 1);
    EXPECT_EQ(Corte(LinhasArquivo("E2.txt").at(0), 271, 2), "0" + std::to_string(n));
    ASSERT_EQ(Kestro_QM4406_Registro_E04("MF"), 1);
    const std::vector<std::string> e04 = LinhasArquivo("E4.txt");
    ASSERT_EQ(e04.size(), n);
    const std::string k = std::to_string(n);
    // This checks the last user from column 45 on. For n = 3, "030224" becomes "20240203" after
    // the leading "03", "083003" stays as it is, "11.222.333/0001-03" keeps only its digits, and
    // "IE 3" loses its space and is padded with 11 spaces, followed by 24 zeros.
    EXPECT_EQ(e04.back().substr(44), "0" + k + "2024020" + k + "08300" + k + "1122233300010" + k +
                                         "IE" + k + std::string(11, ' ') + std::string(24, '0'));
  }
}

// Each case answers the \x1B\xE8 query differently. The name must land in columns 73 to 112 and
// the address in 113 to 232, both padded with spaces, on a 272-character line.
TEST_F(Qm4406RegistrosTest, OwnerNameAndAddress) {
  const std::string nome32 = "NOME DE TRINTA E DOIS CARACTERES";
  const struct {
    const char* caso;
    std::string resposta;
    std::string nome, endereco;
  } casos[] = {
      {"name padded, address lines", ":00000000" + std::string("ACME LTDA") + std::string(23, ' ') +
                                         "\nRUA A, 1\nBAIRRO B\xFF\r",
       "ACME LTDA", "RUA A, 1 BAIRRO B"},
      {"a short name ends at its LF", ":00000000ACME\nRUA A\xFF\r", "ACME", "RUA A"},
      {"no LF: the address follows the name", ":00000000" + nome32 + "RUA SEM LINHA\xFF\r", nome32,
       "RUA SEM LINHA"},
      {"no address", ":00000000ACME\xFF\r", "ACME", ""},
      {"an address cut at 120", ":00000000ACME\n" + std::string(130, 'X') + "\xFF\r", "ACME",
       std::string(120, 'X')},
  };
  testkit::FakePrinter& impressora = Impressora(testkit::SampleQm4406Memory());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    impressora.SetAnswer("\x1B\xE8", c.resposta);
    ASSERT_EQ(Kestro_QM4406_Registro_E02("MF"), 1);
    const std::string linha = LinhasArquivo("E2.txt").at(0);
    // The name ends at its LF, or after 32 characters when there is no LF, as in the nome32 case.
    EXPECT_EQ(Corte(linha, 73, 40), (c.nome + std::string(40, ' ')).substr(0, 40));
    // Address lines are joined with one space, and anything past 120 characters is dropped.
    EXPECT_EQ(Corte(linha, 113, 120), (c.endereco + std::string(120, ' ')).substr(0, 120));
    EXPECT_EQ(linha.size(), 272u);
  }
  // Without its end mark the text was cut: no record, the earlier file kept.
  const std::string anterior = testkit::ReadFile("E2.txt");
  // No \xFF before the final CR, so the text counts as cut.
  impressora.SetAnswer("\x1B\xE8", ":00000000ACME\nR\r");
  EXPECT_EQ(Kestro_QM4406_Registro_E02("MF"), 0);
  EXPECT_EQ(testkit::ReadFile("E2.txt"), anterior);
}

// The source code decides which grand total E02 writes: "MT" gives gtMT, and "MF" gives the
// sample's other total.
TEST_F(Qm4406RegistrosTest, SourceCodeAndGrandTotal) {
  Qm4406Memory memoria = testkit::SampleQm4406Memory();
  memoria.gtMT = "912345678901234599";
  Impressora(memoria);
  // A null code and a 4-character code are both rejected with -2 before anything is written, as
  // the next check shows.
  EXPECT_EQ(Kestro_QM4406_Registro_E01(nullptr), -2);
  EXPECT_EQ(Kestro_QM4406_Registro_E01("MFDX"), -2);
  EXPECT_FALSE(Existe("E1.txt"));
  ASSERT_EQ(Kestro_QM4406_Registro_E01("RZ"), 1);
  EXPECT_EQ(Corte(LinhasArquivo("E1.txt").at(0), 115, 3), "RZ ");
  ASSERT_EQ(Kestro_QM4406_Registro_E02("MT"), 1);
  EXPECT_EQ(Corte(LinhasArquivo("E2.txt").at(0), 253, 18), "912345678901234599");
  ASSERT_EQ(Kestro_QM4406_Registro_E02("MF"), 1);
  EXPECT_EQ(Corte(LinhasArquivo("E2.txt").at(0), 253, 18), "000000000000547530");
}

// E14 to E16 hold what only the detail tape has: created empty, never made up.
TEST_F(Qm4406RegistrosTest, DetailTapeRecordsAreEmptyAndTheStubDoesNothing) {
  // The files are filled first so that the writers must truncate them, not just create them.
  for (const char* arquivo : {"E14.txt", "E15.txt", "E16.txt"})
    testkit::WriteFile(arquivo, "E14QM4406...12345678901234567890\r\n");
  EXPECT_EQ(Kestro_QM4406_Registro_E14(), 1);
  EXPECT_EQ(Kestro_QM4406_Registro_E15(), 1);
  EXPECT_EQ(Kestro_QM4406_Registro_E16(), 1);
  for (const char* arquivo : {"E14.txt", "E15.txt", "E16.txt"})
    EXPECT_EQ(testkit::ReadFile(arquivo), "") << arquivo;

  // All five names resolve to the same address, so they are one function.
  for (auto f : {Kestro_QM4406_Registro_E10, Kestro_XML_On, Kestro_XML_Off, Kestro_XML_XPath})
    EXPECT_EQ(reinterpret_cast<void*>(f), reinterpret_cast<void*>(Kestro_QM4406_Registro_E08));
  EXPECT_EQ(Kestro_QM4406_Registro_E08("E8"), 1);
  // A null text is accepted too.
  EXPECT_EQ(Kestro_QM4406_Registro_E08(nullptr), 1);
  EXPECT_FALSE(Existe("E8.txt"));
  EXPECT_FALSE(Existe("E10.txt"));
}

// The folder comes from the QM4406 "Path" value; with none stored, files go to the current folder.
TEST_F(Qm4406RegistrosTest, RecordFolder) {
  // No folder stored: the current one.
  EXPECT_EQ(Kestro_QM4406_Registro_E03("MF"), 1);
  EXPECT_TRUE(Existe("E3.txt"));
  // The longest folder that leaves room for "E11.txt", and one character more.
  const std::string longa(91, 'p');
  fs::create_directories(longa);
  ASSERT_TRUE(platform::Registry::Write("QM4406", "Path", longa + "\\"));
  EXPECT_EQ(Kestro_QM4406_Registro_E03("MF"), 1);
  EXPECT_TRUE(Existe(longa + "/E3.txt"));
  fs::create_directories(longa + "p");
  // 93 characters fail with -52 for both the E03 writer and the E14 writer, and nothing is
  // created.
  ASSERT_TRUE(platform::Registry::Write("QM4406", "Path", longa + "p\\"));
  EXPECT_EQ(Kestro_QM4406_Registro_E03("MF"), -52);
  EXPECT_EQ(Kestro_QM4406_Registro_E14(), -52);
  EXPECT_FALSE(Existe(longa + "p/E3.txt"));
  // A folder that does not exist, with the log on.
  ASSERT_TRUE(platform::Registry::Write("QM4406", "Path", "falta\\"));
  Kestro_Registry_AlteraRegistry("Log", "1");
  EXPECT_EQ(Kestro_QM4406_Registro_E03("MF"), -52);
  const std::string log = testkit::ReadFile("KestroDec.log");
  // The open failure must be logged as an invalid-handle line first, with the open error found
  // only after it.
  const size_t invalido = log.find("INVALID HANDLE  - ABRIR ARQUIVO");
  EXPECT_NE(invalido, std::string::npos);
  EXPECT_NE(log.find("ERRO: ABRIR ARQUIVO", invalido), std::string::npos);
}

// The names containing QM4406, plus the XML and PT8800 ones, must match the set exactly. A missing
// export and an extra export both fail.
TEST(Qm4406ExportsTest, TheWritersTransfersAndSettingsAreExported) {
  const std::set<std::string> esperados = {
      "Kestro_QM4406_Registro_E01", "Kestro_QM4406_Registro_E02", "Kestro_QM4406_Registro_E03",
      "Kestro_QM4406_Registro_E04", "Kestro_QM4406_Registro_E05", "Kestro_QM4406_Registro_E06",
      "Kestro_QM4406_Registro_E07", "Kestro_QM4406_Registro_E08", "Kestro_QM4406_Registro_E09",
      "Kestro_QM4406_Registro_E10", "Kestro_QM4406_Registro_E11", "Kestro_QM4406_Registro_E12",
      "Kestro_QM4406_Registro_E13", "Kestro_QM4406_Registro_E14", "Kestro_QM4406_Registro_E15",
      "Kestro_QM4406_Registro_E16", "Kestro_QM4406_ArquivoMemoriaFiscal",
      "Kestro_QM4406_ArquivoMemoriaFitaDetalhe", "Kestro_QM4406_RecuperacaoReducaoZ",
      "Kestro_QM4406_IniciaTransferencia", "Kestro_QM4406_setEstadoTrasferencia",
      "Kestro_QM4406_getEstadoTrasferencia", "Kestro_QM4406_Cria_Registry_Chave",
      "Kestro_QM4406_LeituraSoftwareBasico", "Kestro_PT8800_Cria_Registry_Chave",
      "Kestro_Registry_QM4406_Path", "Kestro_Registry_QM4406_NomeArquivo", "Kestro_XML_On",
      "Kestro_XML_Off", "Kestro_XML_XPath",
  };
  std::set<std::string> exportados;
  for (const std::string& nome : testkit::ExportedSymbols(KESTRO_LIB_DIR "/KestroDec.so"))
    if (nome.find("QM4406") != std::string::npos || nome == "Kestro_XML_On" ||
        nome == "Kestro_XML_Off" || nome == "Kestro_XML_XPath" ||
        nome == "Kestro_PT8800_Cria_Registry_Chave")
      exportados.insert(nome);
  EXPECT_EQ(exportados, esperados);
}

}  // namespace
}  // namespace kestro::qm4406
