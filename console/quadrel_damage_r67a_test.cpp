// Quadrel end to end on the test kit's sample (no printer-data record in a day): a coupon
// misread for a byte lost or added inside it costs its own day's documents after it, never
// the next days' coupons. The coupon stepped the COO and the CCF as read; its bytes took texts
// and are longer than any document that steps the COO alone, and the day's reduction states
// the COO and the GNF the count reached: the CCF is known again from there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/instalacao.h"

namespace {

namespace fs = std::filesystem;

class QuadrelDanoNoCupom : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("inst/mfd");
    testkit::Install("inst", {"Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so",
                              "Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " inst/mfd QM510_12345678 3 5";
    ASSERT_EQ(std::system(comando.c_str()), 0);
  }

  int Roda(const std::string& um, const std::string& dois) {
    testkit::WriteFile("inst/mfd/QM510_12345678.1", um);
    testkit::WriteFile("inst/mfd/QM510_12345678.2", dois);
    fs::remove_all("inst/Saida");
    FILE* p = popen("inst/Quadrel QM510_12345678 -nfsp -ad0 </dev/null 2>&1", "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    saida.clear();
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) saida.append(buffer, n);
    const int estado = pclose(p);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  // The record lines of the joined file ("CTP") and of each day file, the run's own header
  // and signature lines left out.
  static std::map<std::string, std::vector<std::string>> Linhas() {
    std::map<std::string, std::vector<std::string>> arquivos;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      const std::string nome = e.path().filename().string();
      const bool dia = nome.rfind("QZ", 0) == 0;
      if (!dia && nome.rfind("CTP_", 0) != 0) continue;
      auto& linhas = arquivos[dia ? nome : "CTP"];
      const std::string texto = testkit::ReadFile(e.path().string());
      for (size_t i = 0, f; (f = texto.find("\r\n", i)) != std::string::npos; i = f + 2) {
        const std::string l = texto.substr(i, f - i);
        if (l.rfind("E01", 0) != 0 && l.rfind("E02", 0) != 0 && l.rfind("E11", 0) != 0 && l.rfind("EAD", 0) != 0)
          linhas.push_back(l);
      }
    }
    return arquivos;
  }

  std::string saida;
};

// The marks of the records of stream 1 with their types.
std::vector<std::pair<size_t, std::string>> Registros(const std::string& um) {
  std::vector<std::pair<size_t, std::string>> r;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7))
    r.push_back({i, um.substr(i + 7, 3)});
  return r;
}

TEST_F(QuadrelDanoNoCupom, ACouponMisreadCostsNoLaterDay) {
  const std::string um = testkit::ReadFile("inst/mfd/QM510_12345678.1");
  const std::string dois = testkit::ReadFile("inst/mfd/QM510_12345678.2");
  ASSERT_EQ(Roda(um, dois), 0) << saida;
  const auto som = Linhas();
  ASSERT_EQ(som.size(), 4u) << "the joined file and three day files";
  std::set<std::string> todas;
  for (const auto& [nome, linhas] : som)
    for (const std::string& l : linhas) todas.insert(nome + "|" + l);
  // Each day: a time stamp, a supply, five coupons, a withdrawal, a report, the reduction.
  std::vector<size_t> cupons;
  for (const auto& [marca, tipo] : Registros(um))
    if (tipo == "026") cupons.push_back(marca);
  ASSERT_EQ(cupons.size(), 15u);
  struct Caso {
    const char* nome;
    std::string um;
    size_t cupom;                     // the misread coupon's mark
    std::set<std::string> inteiros;   // day files as the sound run's
    std::set<std::string> ausentes;   // day files not written
  };
  const auto sem = [&um](size_t i) { return std::string(um).erase(i, 1); };
  const auto com = [&um](size_t i) { return std::string(um).insert(i, 1, '7'); };
  const std::vector<Caso> casos = {
      {"a byte lost in the first day's second coupon", sem(cupons[1] + 155), cupons[1],
       {"QZ145678.BCA", "QZ145678.CCA"}, {"QZ145678.ACA"}},
      {"a digit added in the first day's second coupon", com(cupons[1] + 110), cupons[1],
       {"QZ145678.BCA", "QZ145678.CCA"}, {"QZ145678.ACA"}},
      {"a byte lost in the second day's second coupon", sem(cupons[6] + 155), cupons[6],
       {"QZ145678.ACA", "QZ145678.CCA"}, {"QZ145678.BCA"}},
      {"a byte lost in the second day's last coupon", sem(cupons[9] + 100), cupons[9],
       {"QZ145678.ACA", "QZ145678.CCA"}, {"QZ145678.BCA"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Roda(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 "
                         "entre os bytes " +
                         std::to_string(c.cupom + 7) + " e "),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find("contagem conferida na reducao Z"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("CCF nao conferido"), std::string::npos) << saida;
    const auto linhas = Linhas();
    for (const auto& [nome, deste] : linhas)
      for (const std::string& l : deste) EXPECT_EQ(todas.count(nome + "|" + l), 1u) << "a line of no sound run: " << l;
    for (const std::string& dia : c.inteiros) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), som.at(dia)) << dia;
    }
    for (const std::string& dia : c.ausentes) EXPECT_EQ(linhas.count(dia), 0u) << dia;
  }
}

}  // namespace
