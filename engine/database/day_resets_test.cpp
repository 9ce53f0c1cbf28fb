// Day and reduction resets on a copy of the real template.
#include "engine/database/day_resets.h"

#include "engine/database/banco_teste.h"

namespace {

using namespace banco_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

// Each test starts on a fresh copy of the template with TotalizadorNaoFiscal emptied (see Banco).
class Resets : public Banco {};

// Four totalizers go in: the first two are kept with Con and ValorAcumulado both "0", even though
// the first was stored with "10,00"; the other two are deleted.
TEST_F(Resets, TheDayResetKeepsTheCashTotalizersAndEmptiesTheLists) {
  Db().Execute(
      "INSERT INTO TotalizadorNaoFiscal (Sigla, Con, ValorAcumulado) VALUES ('Sangria', '2', '10,00'), "
      "('Suprimento', '1', '5,00'), ('Agua', '3', '7,00'), ('Luz', '4', '8,00')");
  Insere("Aliquotas", "Aliquota", {"1800", "0500"});
  Insere("FormasPagamento", "Descricao", {"Dinheiro"});
  Insere("RelatorioGerencial", "Titulo", {"Gerencial X"});
  // Gives every Totalizadores row a nonzero value, so the reset has something to clear.
  Db().Execute("UPDATE Totalizadores SET ValorAcumulado = '3,00'");
  ZeraTotaisDia();
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal", {"Sigla", "Con", "ValorAcumulado"}),
            (Tabela{{"Sangria", "0", "0"}, {"Suprimento", "0", "0"}}));
  EXPECT_TRUE(Linhas("Select * From Aliquotas", {"Id"}).empty());
  EXPECT_TRUE(Linhas("Select * From FormasPagamento", {"Descricao"}).empty());
  EXPECT_TRUE(Linhas("Select * From RelatorioGerencial", {"Titulo"}).empty());
  for (const auto& v : Coluna("Select * From Totalizadores", "ValorAcumulado")) EXPECT_EQ(v, "0,00");
  // The template holds no row in the two one-row total tables: the reset gives them one.
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalizadorGeral", "AcrescimoISS", "VendaLiquida"}),
            (Tabela{{"0", "0", "0"}}));
  EXPECT_EQ(Linhas("Select * From AcumuladoresNaoFiscal", {"CancNaoFiscal", "TotalNaoFiscal"}), (Tabela{{"0", "0"}}));
}

// With one row, the loop that keeps two ends at Eof, and the delete loop starts at the end with
// nothing to delete.
TEST_F(Resets, ASingleNonFiscalTotalizerDoesNotEndTheDayReset) {
  Db().Execute("INSERT INTO TotalizadorNaoFiscal (Sigla, Con) VALUES ('Sangria', '5')");
  ZeraTotaisDia();
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal", {"Sigla", "Con"}), (Tabela{{"Sangria", "0"}}));
}

// The reduction reset zeroes the rows held in memory; these checks read the tables, so they rely
// on those rows being written back before any read.
TEST_F(Resets, TheReductionResetZeroesEveryTotalAndKeepsEveryRow) {
  // Tipo and Aliquota survive; only BaseCalculo and Imposto become "0".
  Db().Execute("INSERT INTO Aliquotas (Tipo, Aliquota, BaseCalculo, Imposto) VALUES ('T', '1800', '10,00', '1,80')");
  Db().Execute("INSERT INTO RelatorioGerencial (Titulo, CER) VALUES ('Gerencial X', '7')");
  Db().Execute("INSERT INTO TotalizadoresFiscais (TotalICMS) VALUES ('5,00')");
  ZeraAcumuladores();
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"Tipo", "Aliquota", "BaseCalculo", "Imposto"}),
            (Tabela{{"T", "1800", "0", "0"}}));
  EXPECT_EQ(Linhas("Select * From RelatorioGerencial", {"Titulo", "CER"}), (Tabela{{"Gerencial X", "0"}}));
  EXPECT_EQ(Coluna("Select * From TotalizadoresFiscais", "TotalICMS"), (Linha{"0"}));
}

TEST_F(Resets, TheCopiesTakeEveryRowInTableOrder) {
  GravaE18("0042");  // an empty source adds nothing
  EXPECT_TRUE(Linhas("Select * From E18", {"Id"}).empty());
  // Twenty-two rows take Indice to two digits, which must come out unpadded ("22") and in
  // insertion order.
  for (int i = 1; i <= 22; ++i)
    Db().Execute("INSERT INTO TotalizadorNaoFiscal (Sigla, ValorAcumulado) VALUES (?, ?)",
                 {"T" + std::to_string(i), std::to_string(i) + ",00"});
  GravaE17("0042");
  const Tabela e17 = Linhas("Select * From E17", {"CRZ", "Indice", "TotalizadorNF", "ValorAcum"});
  ASSERT_EQ(e17.size(), 22u);
  EXPECT_EQ(e17[0], (Linha{"0042", "1", "T1", "1,00"}));
  EXPECT_EQ(e17[21], (Linha{"0042", "22", "T22", "22,00"}));
}

}  // namespace
