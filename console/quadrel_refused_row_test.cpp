// Quadrel end to end on a database that refuses a row: the real program and libraries in an
// installation folder of the test's own, the capture set from the test kit, SQLite made to
// fail one command by the test kit's preloaded library.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/dao.h"
#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/preload.h"

namespace {

namespace fs = std::filesystem;

class QuadrelLinhaRecusada : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("inst/mfd");
    testkit::Install("inst", {"Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so",
                              "Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
    testkit::WriteFile("inst/mfd/QM510_12345678.1", sa.um);
    testkit::WriteFile("inst/mfd/QM510_12345678.2", sa.dois);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    for (const auto& d : sa.documentos)
      if (d.tipo == 2) ultimaReducao = d.coo;
  }

  // Quadrel on the set, the recusa (text:n:code) given to SQLite; its exit code, its output in saida.
  int Roda(const std::string& recusa) {
    fs::remove_all("inst/Saida");
    const std::string comando = "KESTRO_SQLITE_RECUSA='" + recusa + "' " + testkit::PreloadNoComando() +
                                "inst/Quadrel QM510_12345678 -nfsp -ad0 </dev/null 2>&1";
    FILE* p = popen(comando.c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    saida.clear();
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) saida.append(buffer, n);
    const int estado = pclose(p);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  static std::vector<fs::path> Arquivos(const std::string& prefixo) {
    std::vector<fs::path> achados;
    const fs::path pasta = "inst/Saida/QM510/12345678";
    if (!fs::is_directory(pasta)) return achados;
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().filename().string().rfind(prefixo, 0) == 0) achados.push_back(e.path());
    return achados;
  }

  // The documents' lines of the record files, a day file's with its name before them.
  static std::set<std::string> Linhas() {
    std::set<std::string> linhas;
    for (const auto& prefixo : {"CTP_", "QZ"})
      for (const fs::path& f : Arquivos(prefixo)) {
        const std::string nome = f.filename().string();
        const std::string texto = testkit::ReadFile(f.string());
        for (size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
          const std::string l = texto.substr(inicio, fim - inicio);
          if (l.rfind("E01", 0) == 0 || l.rfind("E02", 0) == 0 || l.rfind("E11", 0) == 0 || l.rfind("EAD", 0) == 0)
            continue;
          linhas.insert(nome.rfind("QZ", 0) == 0 ? nome + "|" + l : l);
        }
      }
    return linhas;
  }

  // The rows the run stored in its COO table.
  static int LinhasCOO() {
    const auto bancos = Arquivos("MFD_");
    for (const fs::path& b : bancos) {
      if (b.extension() != ".mdb") continue;
      dao::Database banco;
      banco.Open(b.string());
      int n = 0;
      for (auto rs = banco.OpenRecordset("Select Id From COO"); !rs.Eof(); rs.MoveNext()) ++n;
      return n;
    }
    return 0;
  }

  std::string saida;
  int ultimaReducao = 0;
};

// The last document's row refused for its values (a constraint): that document alone is
// withdrawn, named by its COO, and the run goes on to every record file (exit 2). A database
// that cannot store the row (an I/O error, a full disk) ends the run with its cause (exit 3),
// leaving no record file.
TEST_F(QuadrelLinhaRecusada, ARefusedRowCostsItsDocumentAndAFailingDatabaseEndsTheRun) {
  ASSERT_EQ(Roda(""), 0) << saida;
  const std::set<std::string> referencia = Linhas();
  const int coos = LinhasCOO();
  ASSERT_GT(coos, 1);
  ASSERT_NE(ultimaReducao, 0);
  char coo[8];
  std::snprintf(coo, sizeof coo, "%06d", ultimaReducao);
  // The COO rows go in one per document, in order: the last is the day-2 reduction's.
  const std::string linhaDaReducao = "INSERT INTO COO (:" + std::to_string(coos) + ":";

  struct Caso {
    const char* nome;
    int codigo;
    int rc;
    const char* causa;  // in the message
  };
  const std::vector<Caso> casos = {
      {"a constraint", SQLITE_CONSTRAINT_UNIQUE, 2, "constraint failed"},
      {"a type", SQLITE_MISMATCH, 2, "datatype mismatch"},
      {"an I/O error", SQLITE_IOERR_WRITE, 3, "disk I/O error"},
      {"a full disk", SQLITE_FULL, 3, "database or disk is full"},
      {"a read-only file", SQLITE_READONLY, 3, "attempt to write a readonly database"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Roda(linhaDaReducao + std::to_string(c.codigo)), c.rc) << saida;
    EXPECT_NE(saida.find(c.causa), std::string::npos) << saida;
    const std::set<std::string> linhas = Linhas();
    if (c.rc == 3) {
      EXPECT_EQ(saida.find("documento retirado"), std::string::npos) << saida;
      EXPECT_TRUE(linhas.empty()) << *linhas.begin();
      continue;
    }
    EXPECT_NE(saida.find(std::string("ATENCAO: Banco MFD ") + std::to_string(ultimaReducao) + ": " + c.causa),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find("documento retirado; reducao Z: sem arquivo do dia"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("os seguintes nao foram lidos"), std::string::npos) << saida;
    // Every line is the sound run's; of the joined file only the reduction's lines and its
    // day's totals are missing, and the day's own file is not written.
    size_t doDia = 0;
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run lacks: " << l;
    for (const std::string& l : referencia) {
      if (linhas.count(l) != 0 || l.find('|') != std::string::npos) continue;
      const std::string tipo = l.substr(0, 3);
      if (tipo == "E17" || tipo == "E18") {
        ++doDia;
        continue;
      }
      EXPECT_NE(l.find(coo), std::string::npos) << "a line of another document lost: " << l;
    }
    EXPECT_GT(doDia, 0u) << "the day's totals written without its reduction";
    EXPECT_EQ(Arquivos("QZ").size(), 1u) << "the first day's file alone";
  }
}

}  // namespace
