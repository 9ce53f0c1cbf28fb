// Quadrel end to end: one bad byte in the fiscal-memory image's registration date of its user
// (the moment E02 carries for the current user, E04 for the earlier ones). Where the tape has a
// registration record of that user, its moment puts the image's right; where it has none, a
// date that is no date is none (zeros). Either way the run warns naming the image's byte, and
// every other line is the sound run's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;

// The image's first user: its registration moment in BCD (day, month, year, time) at 4096.
constexpr size_t kDiaDoCadastro = 4096;
// E02's registration date and time, 14 characters at 232.
constexpr size_t kMomentoE02 = 232;

class QuadrelDataDoCadastro : public testkit::QuadrelE2EBase {
 protected:
  // The E02 line of the joined file and of each day file.
  static std::vector<std::string> LinhasE02() {
    std::vector<std::string> linhas;
    for (const char* prefixo : {"CTP_", "QZ"})
      for (const fs::path& p : Arquivos(prefixo)) {
        const std::string t = testkit::ReadFile(p.string());
        const size_t i = t.find("\r\nE02");
        if (i != std::string::npos) linhas.push_back(t.substr(i + 2, t.find("\r\n", i + 2) - i - 2));
      }
    return linhas;
  }
};

// The marked tape's registration record of user 01 (type 065), registered at 01/01/2010
// 08:00:00 (seconds since 2000), appended after the last record with its twenty texts.
std::pair<std::string, std::string> ComCadastro(const std::string& um, const std::string& dois) {
  std::string marca = "\x16\x16\x16";
  for (int i = 0; i < 4; ++i) marca += static_cast<char>((dois.size() >> (8 * i)) & 0xFF);
  const std::string registro =
      marca + "065" + "0315648000" + "01" + "0315648000" + "0001" + std::string(6 + 19 + 49, '0');
  return {um + registro, dois + "KESTRO\xFF" + std::string(19, '\xFF')};
}

TEST_F(QuadrelDataDoCadastro, TheUsersRegistrationDateIsTheTapesOrNoneWithAWarning) {
  const auto [um, dois] = Amostra("QM510_12345678", 2, 2);
  const std::string quatro = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(quatro.size(), 0x100000u);
  ASSERT_EQ(quatro.substr(kDiaDoCadastro, 3), std::string("\x01\x01\x10", 3));
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto sadias = testkit::LinhasEmOrdem();
  const std::vector<std::string> e02 = LinhasE02();
  ASSERT_EQ(e02.size(), 3u);  // the joined file and two day files
  ASSERT_EQ(e02[0].substr(kMomentoE02, 14), "20100101080000");
  const auto [umCadastro, doisCadastro] = ComCadastro(um, dois);
  ASSERT_EQ(RodaMembros(umCadastro, doisCadastro), 0) << saida;
  ASSERT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
  ASSERT_EQ(testkit::LinhasEmOrdem(), sadias);

  const std::string doCadastro = "em QM510_12345678.4, byte " + std::to_string(kDiaDoCadastro);
  struct Caso {
    const char* nome;
    bool cadastroNaFita;
    unsigned char dia;   // the image's day byte as misread
    std::string aviso;
    const char* momento;  // E02's as written
  };
  const Caso casos[] = {
      {"day 00, the tape silent", false, 0x00,
       "data do cadastro do usuario 1 '00/01/10' " + doCadastro + ": data que nao existe", "00000000000000"},
      // A valid day only the tape shows misread.
      {"day 03, the tape's registration says 01", true, 0x03,
       "data do cadastro do usuario 1 '03/01/10' " + doCadastro + ", onde QM510_12345678.1, byte " +
           std::to_string(um.size() + 22) + ", traz 01/01/10: mantido o da MFD",
       "20100101080000"},
      {"day 00, the tape's registration says 01", true, 0x00,
       "data do cadastro do usuario 1 '00/01/10' " + doCadastro + ", onde QM510_12345678.1", "20100101080000"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificada = quatro;
    danificada[kDiaDoCadastro] = static_cast<char>(c.dia);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", danificada);
    EXPECT_EQ(c.cadastroNaFita ? RodaMembros(umCadastro, doisCadastro) : RodaMembros(um, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
    const std::vector<std::string> linhas = LinhasE02();
    EXPECT_EQ(linhas.size(), 3u);
    for (const std::string& l : linhas) {
      EXPECT_EQ(l.substr(kMomentoE02, 14), c.momento);
      EXPECT_EQ(l.substr(0, kMomentoE02), e02[0].substr(0, kMomentoE02));
    }
  }
}

}  // namespace
