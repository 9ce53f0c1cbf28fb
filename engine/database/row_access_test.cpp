// Generic row access on a copy of the detail-tape template.
#include "engine/database/row_access.h"

#include "engine/database/banco_dados.h"

#include <gtest/gtest.h>

#include "engine/erro.h"
#include "engine/variaveis.h"
#include "platform/paths.h"

namespace {

using namespace MBancoMFD;

class RowAccess : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "MFD.mdb"));
    AbreBancoDados("mfd.MDB");
    Estado().TruncaValores = 0;
    // One TotalizadoresFiscais row, so the first-row writes below have a row to move.
    db().Execute("INSERT INTO TotalizadoresFiscais (DescontoIcms) VALUES ('10,00')");
  }
  void TearDown() override { FechaBancoDados(); }
  static dao::Database& db() { return Estado().BancoDados; }
  // A fresh recordset on each call, so the check never depends on Tabela or Tabela2.
  static std::string Primeiro(const std::string& tabela, const std::string& coluna) {
    return db().OpenRecordset("Select * From " + tabela).Text(coluna);
  }
};

TEST_F(RowAccess, SomaCampoAndSubtraiCampoMoveOneColumnSilently) {
  // 10,00 + 2,5 = 12,50, written back with two decimals.
  SomaCampo("TotalizadoresFiscais", "DescontoIcms", "2,5");
  EXPECT_EQ(Primeiro("TotalizadoresFiscais", "DescontoIcms"), "12,50");
  SubtraiCampo("TotalizadoresFiscais", "DescontoIcms", "12,50");
  EXPECT_EQ(Primeiro("TotalizadoresFiscais", "DescontoIcms"), "0,00");
  SubtraiCampo("TotalizadoresFiscais", "DescontoIcms", "2,50");  // an over-cancellation keeps its sign
  EXPECT_EQ(Primeiro("TotalizadoresFiscais", "DescontoIcms"), "-2,50");
  SomaCampo("TotalizadoresFiscais", "DescontoIcms", "5");
  EXPECT_EQ(Primeiro("TotalizadoresFiscais", "DescontoIcms"), "2,50");
  // A column or table that is not there, or a value that is no number: nothing changes.
  SomaCampo("TotalizadoresFiscais", "NaoExiste", "1");
  SomaCampo("NaoExiste", "DescontoIcms", "1");
  SomaCampo("TotalizadoresFiscais", "DescontoIcms", "abc");
  SomaCampo("AcumuladoresNaoFiscal", "TotalNaoFiscal", "1");  // empty table
  // This name fails NomeSeguro at the space; the error is swallowed like the others.
  SomaCampo("TotalizadoresFiscais; DELETE FROM COO", "DescontoIcms", "1");
  EXPECT_EQ(Primeiro("TotalizadoresFiscais", "DescontoIcms"), "2,50");
  EXPECT_TRUE(db().OpenRecordset("Select * From AcumuladoresNaoFiscal").Eof());
  // Tabela stays open meanwhile.
  Estado().Tabela = db().OpenRecordset("Select * From Totalizadores");
  // SomaCampo opens Tabela2, so Tabela still stands on its first row, F1.
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "1");
  EXPECT_EQ(Estado().Tabela.Text("Totalizador"), "F1");
}

TEST_F(RowAccess, LeCampoFindsByKeyWithBoundValues) {
  db().Execute("UPDATE Totalizadores SET ValorAcumulado = '7,00' WHERE Totalizador = 'I2'");
  EXPECT_EQ(LeCampoTexto("Totalizadores", "Totalizador", "I2", "ValorAcumulado"), "7,00");
  // The key compares without regard to case: "i2" finds I2.
  EXPECT_EQ(LeCampoTexto("Totalizadores", "Totalizador", "i2", "ValorAcumulado"), "7,00");
  EXPECT_EQ(LeCampoTexto("Totalizadores", "Totalizador", "X9", "ValorAcumulado"), "0");
  // The quotes reach the query as a bound value and match no row.
  EXPECT_EQ(LeCampoTexto("Totalizadores", "Totalizador", "\" OR \"1\"=\"1", "ValorAcumulado"), "0");
  EXPECT_EQ(LeCampoNumero("Totalizadores", "Id", "4", "Totalizador"), "I2");
  EXPECT_EQ(LeCampoNumero("TotalizadoresFiscais", "Id", "1", "DescontoIcms"), "10,00");
  // The key is read as a number first, so this throws ErroEngine before any query.
  EXPECT_THROW(LeCampoNumero("Totalizadores", "Id", "1 OR 1=1", "Totalizador"), ErroEngine);
  // A key name with spaces fails NomeSeguro, and here the error is not swallowed.
  EXPECT_THROW(LeCampoTexto("Totalizadores", "Totalizador = 'F1' OR Totalizador", "x", "Id"), ErroEngine);
  db().Execute("UPDATE Totalizadores SET ValorAcumulado = NULL WHERE Totalizador = 'F1'");
  // A matching row whose column is null throws rather than giving "0".
  EXPECT_THROW(LeCampoTexto("Totalizadores", "Totalizador", "F1", "ValorAcumulado"), dao::Error);
}

TEST_F(RowAccess, PosicionaRegistroStandsOnTheNthRowInNaturalOrder) {
  struct Caso {
    const char* posicao;
    int16_t resultado;
    const char* totalizador;
  };
  // Totalizadores holds twelve rows in the template: F1 first, I1 third and NS2 last.
  for (const Caso& c : {Caso{"0", 1, "F1"}, Caso{"1", 1, "F1"}, Caso{"3", 3, "I1"}, Caso{"12", 12, "NS2"}}) {
    EXPECT_EQ(PosicionaRegistro("Select * From Totalizadores", c.posicao), c.resultado) << c.posicao;
    EXPECT_EQ(Estado().Tabela.Text("Totalizador"), c.totalizador);
  }
  EXPECT_EQ(PosicionaRegistro("Select * From Totalizadores", "13"), 13);  // past the end: no current row
  EXPECT_TRUE(Estado().Tabela.Eof());
  EXPECT_THROW(Estado().Tabela.Text("Totalizador"), dao::Error);
  // Moving on from Eof throws.
  EXPECT_THROW(PosicionaRegistro("Select * From Totalizadores", "14"), dao::Error);
  EXPECT_THROW(PosicionaRegistro("Select * From COO", "1"), dao::Error);  // no rows
  // Both fail in LeInteiro16: "x" is no number, and 40000 is past 32767.
  EXPECT_THROW(PosicionaRegistro("Select * From Totalizadores", "x"), ErroEngine);
  EXPECT_THROW(PosicionaRegistro("Select * From Totalizadores", "40000"), ErroEngine);
  // The parameter is bound, and the only FS2 row has Id 8.
  EXPECT_EQ(PosicionaRegistro("Select * From Totalizadores where Totalizador = ?", "1", {dao::Value("FS2")}), 1);
  EXPECT_EQ(Estado().Tabela.Text("Id"), "8");
}

TEST_F(RowAccess, GravaCampoWritesTheFirstRowByNamesOfAnyCase) {
  GravaCampo("DadosEcf", "Moeda", "R$");  // no row yet: nothing written
  EXPECT_TRUE(db().OpenRecordset("Select * From DadosECF").Eof());
  db().Execute("INSERT INTO DadosECF (Moeda) VALUES ('US')");
  // Table and column names match whatever their case.
  GravaCampo("DadosEcf", "moeda", "R$");
  EXPECT_EQ(Primeiro("DadosECF", "Moeda"), "R$");
  // Unlike SomaCampo, GravaCampo lets an unknown column throw.
  EXPECT_THROW(GravaCampo("DadosEcf", "NaoExiste", "1"), dao::Error);
}

TEST_F(RowAccess, TheRunsRowsAreCommittedWhenItClosesTheDatabase) {
  GravaCampo("TotalizadoresFiscais", "TotalICMS", "5,00");
  // The run's writes sit in an open transaction until FechaBancoDados.
  EXPECT_TRUE(db().InTransaction());
  Estado().Tabela = db().OpenRecordset("Select * From COO");
  FechaBancoDados();
  // Closing the database also closes Tabela.
  EXPECT_FALSE(Estado().Tabela.IsOpen());
  FechaBancoDados();  // twice: nothing
  dao::Database outra;
  outra.Open("MFD.mdb");
  // A second connection sees the write, so the close committed it.
  EXPECT_EQ(outra.OpenRecordset("Select * From TotalizadoresFiscais").Text("TotalICMS"), "5,00");
  EXPECT_THROW(AbreBancoDados("naoexiste\\mfd.mdb"), dao::Error);
}

}  // namespace

namespace {

// Whole numbers read as the old runtime reads them: blanks around, a sign, half to even,
// the 16-bit range; a text that is no number is a type mismatch.
TEST(LeInteiro16, ReadsAsTheOldRuntime) {
  struct Caso {
    const char* texto;
    int16_t valor;
    int32_t erro;  // 0: none
  };
  // "999999999" passes the nine-digit fast path and then overflows. "32767,4" rounds down to
  // 32767. "1 2" leaves the fast path at the blank, and the decimal reading refuses it.
  for (const Caso& c : {Caso{"12", 12, 0}, Caso{"  0012 ", 12, 0}, Caso{"-5", -5, 0}, Caso{"+7", 7, 0},
                        Caso{"-0", 0, 0}, Caso{"32767", 32767, 0}, Caso{"-32768", -32768, 0},
                        Caso{"32768", 0, kErroOverflow}, Caso{"-32769", 0, kErroOverflow},
                        Caso{"999999999", 0, kErroOverflow}, Caso{"2,5", 2, 0}, Caso{"3.5", 4, 0},
                        Caso{"32767,4", 32767, 0}, Caso{"32767,5", 0, kErroOverflow}, Caso{"", 0, kErroTipo},
                        Caso{"  ", 0, kErroTipo}, Caso{"1 2", 0, kErroTipo}, Caso{"T", 0, kErroTipo},
                        Caso{"-", 0, kErroTipo}}) {
    SCOPED_TRACE(c.texto);
    // A case that returns a value must expect no error. A case that throws skips the value check
    // and compares only the error number.
    try {
      EXPECT_EQ(c.valor, LeInteiro16(c.texto));
      EXPECT_EQ(0, c.erro);
    } catch (const ErroEngine& e) {
      EXPECT_EQ(c.erro, e.numero());
    }
  }
}

}  // namespace
