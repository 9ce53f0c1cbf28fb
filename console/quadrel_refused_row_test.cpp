// Quadrel end to end on a database that refuses a row: the real program and libraries in an
// installation folder of the test's own, the capture set from the test kit, SQLite made to
// fail one command by the test kit's preloaded library.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "platform/dao.h"
#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/quadrel_e2e.h"
#include "testing/preload.h"

namespace {

namespace fs = std::filesystem;
using testkit::LinhasDosDocumentos;

class QuadrelLinhaRecusada : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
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
    return RodaComando(comando);
  }

  // The COO and document type of each row the run stored in its COO table, in the order
  // they went in.
  static std::vector<std::pair<std::string, std::string>> LinhasCOO() {
    std::vector<std::pair<std::string, std::string>> linhas;
    for (const fs::path& b : Arquivos("MFD_")) {
      if (b.extension() != ".mdb") continue;
      dao::Database banco;
      banco.Open(b.string());
      for (auto rs = banco.OpenRecordset("Select COO, TipoDocumento From COO ORDER BY Id"); !rs.Eof(); rs.MoveNext())
        linhas.emplace_back(rs.Text("COO"), rs.Text("TipoDocumento"));
    }
    return linhas;
  }

  int ultimaReducao = 0;
};

// The last document's row refused for its values (a constraint): that document alone is
// withdrawn, named by its COO, and the run goes on to every record file (exit 2). A database
// that cannot store the row (an I/O error, a full disk) ends the run with its cause (exit 3),
// leaving no record file.
TEST_F(QuadrelLinhaRecusada, ARefusedRowCostsItsDocumentAndAFailingDatabaseEndsTheRun) {
  ASSERT_EQ(Roda(""), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const auto coos = LinhasCOO();
  ASSERT_GT(coos.size(), 2u);
  ASSERT_NE(ultimaReducao, 0);
  // The COO rows go in one per document, in order: the last is the day-2 reduction's; the
  // second coupon's is one of the first day's.
  size_t cupom = 0;
  for (size_t i = 0, vistos = 0; i < coos.size() && cupom == 0; ++i)
    if (coos[i].second == "26" && ++vistos == 2) cupom = i + 1;
  ASSERT_NE(cupom, 0u);
  char reducao[8];
  std::snprintf(reducao, sizeof reducao, "%06d", ultimaReducao);
  ASSERT_EQ(coos.back().first, reducao);

  struct Caso {
    const char* nome;
    size_t linha;  // the COO row refused, from 1
    int codigo;
    int rc;
    const char* causa;  // in the message
  };
  const std::vector<Caso> casos = {
      {"a constraint on the reduction's row", coos.size(), SQLITE_CONSTRAINT_UNIQUE, 2, "constraint failed"},
      {"a type on the reduction's row", coos.size(), SQLITE_MISMATCH, 2, "datatype mismatch"},
      {"a constraint on a coupon's row amid the first day", cupom, SQLITE_CONSTRAINT_NOTNULL, 2, "constraint failed"},
      {"an I/O error", coos.size(), SQLITE_IOERR_WRITE, 3, "disk I/O error"},
      {"a full disk", cupom, SQLITE_FULL, 3, "database or disk is full"},
      {"a read-only file", coos.size(), SQLITE_READONLY, 3, "attempt to write a readonly database"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string coo = coos[c.linha - 1].first;
    const bool eReducao = c.linha == coos.size();
    EXPECT_EQ(Roda("INSERT INTO COO (:" + std::to_string(c.linha) + ":" + std::to_string(c.codigo)), c.rc) << saida;
    EXPECT_NE(saida.find(c.causa), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    if (c.rc == 3) {
      EXPECT_EQ(saida.find("documento retirado"), std::string::npos) << saida;
      EXPECT_TRUE(linhas.empty()) << *linhas.begin();
      continue;
    }
    EXPECT_NE(saida.find("ATENCAO: Banco MFD " + std::to_string(std::stoi(coo)) + ": " + c.causa), std::string::npos)
        << saida;
    EXPECT_NE(saida.find(eReducao ? "documento retirado; reducao Z: sem arquivo do dia" : "documento retirado"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("os seguintes nao foram lidos"), std::string::npos) << saida;
    // Every line is the sound run's; of the joined file only the document's lines and its
    // day's totals are missing. A reduction's day has no file of its own.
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
    EXPECT_GT(doDia, 0u) << "the day's totals written without the document";
    EXPECT_EQ(Arquivos("QZ").size(), eReducao ? 1u : 2u);
  }
}

}  // namespace
