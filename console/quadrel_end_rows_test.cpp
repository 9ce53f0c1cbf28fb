// Quadrel end to end on a database that refuses one of the rows written at the decode's end
// (the reading's interval, the day's totals written back), when no document is in hand: the
// real program and libraries, the test kit's capture set, SQLite made to fail that command by
// the test kit's preloaded library.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/dao.h"
#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/preload.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;
using testkit::LinhasDosDocumentos;

class QuadrelLinhaDoFim : public testkit::QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
    testkit::WriteFile("inst/mfd/QM510_12345678.1", sa.um);
    testkit::WriteFile("inst/mfd/QM510_12345678.2", sa.dois);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  }

  // Quadrel on the set, the n-th run of the command beginning with `texto` failed with
  // `codigo` (n 0: none); its exit code, its output in saida.
  int Roda(const std::string& texto, long n, int codigo) {
    fs::remove_all("inst/Saida");
    fs::remove(Conta());
    const std::string comando = "KESTRO_SQLITE_RECUSA='" + texto + ":" + std::to_string(n) + ":" +
                                std::to_string(codigo) + "' KESTRO_SQLITE_CONTA=" + Conta() + " " + testkit::PreloadNoComando() +
                                "inst/Quadrel QM510_12345678 -nfsp -ad0 </dev/null 2>&1";
    return RodaComando(comando);
  }
  // How many times the sound run gave the command beginning with `texto`: its last is the
  // decode's end's.
  long Vezes(const std::string& texto) {
    EXPECT_EQ(Roda(texto, 0, 0), 0) << saida;
    return fs::exists(Conta()) ? std::stol(testkit::ReadFile(Conta())) : 0;
  }
  // The program works in its own folder: the count's file is named whole.
  static std::string Conta() { return (fs::current_path() / "conta").string(); }

  // The E01 line of the joined file.
  static std::string E01() {
    for (const fs::path& p : Arquivos("CTP_")) {
      const std::string texto = testkit::ReadFile(p.string());
      return texto.substr(0, texto.find("\r\n"));
    }
    return {};
  }

  // A column of the run's database's only row of a table.
  static dao::Value Valor(const std::string& tabela, const std::string& coluna) {
    for (const fs::path& b : Arquivos("MFD_")) {
      if (b.extension() != ".mdb") continue;
      dao::Database banco;
      banco.Open(b.string());
      auto rs = banco.OpenRecordset("Select " + coluna + " From " + tabela);
      return rs.Eof() ? dao::Value() : rs.Get(coluna);
    }
    return {};
  }
};

// A row of the decode's end refused for its values belongs to no document: it costs itself
// alone (the interval is taken from the stored documents; a total is left empty, never an
// earlier day's), named in a warning, and every document and day file is written as the sound
// run writes it (exit 2). A database that cannot store it ends the run (exit 3) with no record
// file.
TEST_F(QuadrelLinhaDoFim, ARefusedRowOfTheEndCostsItselfAloneAndAFailingDatabaseEndsTheRun) {
  ASSERT_EQ(Roda("", 0, 0), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const std::string e01 = E01();
  ASSERT_FALSE(referencia.empty());
  ASSERT_EQ(e01.rfind("E01", 0), 0u) << e01;
  ASSERT_FALSE(Valor("TotalizadoresFiscais", "TotalizadorGeral").IsNull());

  struct Caso {
    const char* nome;
    const char* comando;  // its text's start; its last run is refused
    int codigo;
    int rc;
    const char* aviso;  // in the output
  };
  const std::vector<Caso> casos = {
      {"the interval, a constraint", "UPDATE DadosECF SET \"CRZIni\"", SQLITE_CONSTRAINT_CHECK, 2,
       "ATENCAO: Banco MFD: intervalo da leitura (CRZ 000005 a 000006) recusado: constraint failed"},
      {"the fiscal totals, a type", "UPDATE TotalizadoresFiscais SET TotalizadorGeral", SQLITE_MISMATCH, 2,
       "ATENCAO: Banco MFD: totais do fim da leitura, linha 1 de TotalizadoresFiscais recusada: datatype mismatch; "
       "seus valores ficam em branco"},
      {"a payment means, a constraint", "UPDATE FormasPagamento SET", SQLITE_CONSTRAINT_NOTNULL, 2,
       "de FormasPagamento recusada: constraint failed; seus valores ficam em branco"},
      {"the interval, a full disk", "UPDATE DadosECF SET \"CRZIni\"", SQLITE_FULL, 3, "database or disk is full"},
      {"a payment means, an I/O error", "UPDATE FormasPagamento SET", SQLITE_IOERR_WRITE, 3, "disk I/O error"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const long vezes = Vezes(c.comando);
    ASSERT_GT(vezes, 0);
    EXPECT_EQ(Roda(c.comando, vezes, c.codigo), c.rc) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("documento retirado"), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    if (c.rc == 3) {
      EXPECT_TRUE(linhas.empty()) << *linhas.begin();
      EXPECT_TRUE(Arquivos("CTP_").empty());
      continue;
    }
    EXPECT_EQ(linhas, referencia);
    EXPECT_EQ(E01(), e01);
  }
  // The refused total is empty in the database the user gets, not the value it held before.
  const long vezes = Vezes("UPDATE TotalizadoresFiscais SET TotalizadorGeral");
  ASSERT_EQ(Roda("UPDATE TotalizadoresFiscais SET TotalizadorGeral", vezes, SQLITE_CONSTRAINT_CHECK), 2) << saida;
  EXPECT_TRUE(Valor("TotalizadoresFiscais", "TotalizadorGeral").IsNull());
}

}  // namespace
