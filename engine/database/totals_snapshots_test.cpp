// Totals snapshots on a copy of the real template.
#include "engine/database/totals_snapshots.h"

#include "engine/database/banco_teste.h"
#include "engine/database/pagamentos.h"
#include "engine/database/rate_totals.h"

namespace {

using namespace banco_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

// Tests totals snapshots against the real template. SetUp fills every table the snapshots keep,
// with 23 payment means. Movimenta then changes all of them through SQL and appends a TROCO row,
// as a document would. Each test saves, moves values through SQL or in memory, restores, and reads
// the tables back through SQL. A restore therefore counts only once the held totals have gone back
// to their tables.
class Snapshots : public Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    // Tipo gives each rate's group. IndiceMaiorRateio "2" reaches position 2 (T) and "3" reaches
    // position 3 (S), counted from 0.
    Db().Execute("INSERT INTO Aliquotas (Tipo, Aliquota, BaseCalculo, Imposto) VALUES ('T', '1800', '10,00', '0'), "
                 "('S', '0500', '20,00', '0'), ('T', '1200', '0,00', '0'), ('S', '0200', '0,00', '0')");
    Db().Execute("INSERT INTO TotalizadorNaoFiscal (Sigla, Con, ValorAcumulado) VALUES ('Sangria', '1', '5,00')");
    Db().Execute("INSERT INTO AcumuladoresNaoFiscal (AcreNaoFiscal, CancNaoFiscal, DescNaoFiscal) VALUES "
                 "('0,00', '0,00', '0,00')");
    Db().Execute("INSERT INTO TotalizadoresFiscais (TotalizadorGeral, VendaBrutaDiaria, TotalICMS, AcrescimoICMS, "
                 "AcrescimoISS) VALUES ('100,00', '50,00', '10,00', '1,00', '2,00')");
    // More payment means than the old fixed snapshot held.
    for (int i = 1; i <= 23; ++i)
      Db().Execute("INSERT INTO FormasPagamento (Descricao, Valor_Acumulado) VALUES (?, '1,00')",
                   {"F" + std::to_string(i)});
  }
  static void Movimenta() {
    Db().Execute("UPDATE Aliquotas SET BaseCalculo = '99,00'");
    Db().Execute("UPDATE Totalizadores SET ValorAcumulado = '4,00'");
    Db().Execute("UPDATE TotalizadorNaoFiscal SET Con = '2', ValorAcumulado = '9,00'");
    Db().Execute("UPDATE AcumuladoresNaoFiscal SET CancNaoFiscal = '3,00'");
    // Restoring snapshot 2 takes back 1,60 - 1,00 = 0,60 of AcrescimoICMS and 2,40 - 2,00 = 0,40
    // of AcrescimoISS. TotalizadorGeral and VendaBrutaDiaria stay at 130,00 and 80,00.
    Db().Execute("UPDATE TotalizadoresFiscais SET TotalizadorGeral = '130,00', VendaBrutaDiaria = '80,00', "
                 "TotalICMS = '40,00', AcrescimoICMS = '1,60', AcrescimoISS = '2,40'");
    Db().Execute("UPDATE FormasPagamento SET Valor_Acumulado = '7,00'");
    // This 24th row lies beyond the 23 rows saved, so no restore touches it.
    Db().Execute("INSERT INTO FormasPagamento (Descricao, Valor_Acumulado) VALUES ('TROCO', '2,00')");
  }
};

TEST_F(Snapshots, ARestoreUndoesADocumentButItsCountersAndGrandTotal) {
  SalvaTotais1();
  Movimenta();
  RestauraTotais1();
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"10,00", "20,00", "0,00", "0,00"}));
  EXPECT_EQ(Coluna("Select * From Totalizadores", "ValorAcumulado")[0], "0,00");
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal", {"Con", "ValorAcumulado"}), (Tabela{{"2", "5,00"}}));
  EXPECT_EQ(Coluna("Select * From AcumuladoresNaoFiscal", "CancNaoFiscal"), (Linha{"0,00"}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalizadorGeral", "VendaBrutaDiaria", "TotalICMS"}),
            (Tabela{{"130,00", "80,00", "10,00"}}));
  const auto pagamentos = Linhas("Select * From FormasPagamento", {"Descricao", "Valor_Acumulado"});
  ASSERT_EQ(pagamentos.size(), 24u);
  EXPECT_EQ(pagamentos[22], (Linha{"F23", "1,00"}));
  EXPECT_EQ(pagamentos[23], (Linha{"TROCO", "2,00"}));  // gained after the save: left as it is
}

TEST_F(Snapshots, TheSurchargeRestoreFindsTheLargestShareGroupAndWhatItTookBack) {
  struct Caso {
    const char* indice;
    const char* grupo;
  };
  // "18" matches no rate position and falls in 16 to 21, so it becomes T. "25" is above 21 and
  // becomes S. "T" is already a group and stays.
  for (const Caso& c : {Caso{"3", "S"}, Caso{"2", "T"}, Caso{"18", "T"}, Caso{"25", "S"}, Caso{"T", "T"}}) {
    SalvaTotais2();
    Movimenta();
    Estado().IndiceMaiorRateio = c.indice;
    RestauraTotais2();
    EXPECT_EQ(Estado().IndiceMaiorRateio, c.grupo) << c.indice;
    EXPECT_EQ(Estado().AcrescimoICMSEstornado, "0,60") << c.indice;
    EXPECT_EQ(Estado().AcrescimoISSEstornado, "0,40") << c.indice;
    // Without this, the next pass would save 24 rows, including the TROCO that Movimenta adds
    // again.
    Db().Execute("DELETE FROM FormasPagamento WHERE Descricao = 'TROCO'");
  }
}

// A save after amounts moved in memory holds the moved values of rows it copied before,
// next to the values that did not move.
TEST_F(Snapshots, ASaveHoldsWhatMovedInMemorySinceTheLastSave) {
  SalvaTotais1();
  MoveFormaPagamento("2", "1,00", true);
  SomaBaseCalculo("", "5,00", "1");
  // Copies only values changed since the first save: F2 at 2,00, the first rate's base at 15,00
  // and TotalICMS at 15,00.
  SalvaTotais1();
  MoveFormaPagamento("2", "4,00", true);
  MoveFormaPagamento("1", "4,00", true);
  SomaBaseCalculo("", "5,00", "1");
  SomaBaseCalculo("", "5,00", "2");
  RestauraTotais1();
  const auto pagamentos = Coluna("Select * From FormasPagamento", "Valor_Acumulado");
  EXPECT_EQ(Linha(pagamentos.begin(), pagamentos.begin() + 3), (Linha{"1,00", "2,00", "1,00"}));
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"15,00", "20,00", "0,00", "0,00"}));
  EXPECT_EQ(Coluna("Select * From TotalizadoresFiscais", "TotalICMS"), (Linha{"15,00"}));
}

}  // namespace
