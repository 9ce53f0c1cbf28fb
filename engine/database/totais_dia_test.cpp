// The day's totals in memory against the real template: what SQL reads or changes of their
// tables meanwhile, and what the database holds when it closes.
#include "engine/database/totais_dia.h"

#include "engine/database/banco_teste.h"
#include "engine/database/pagamentos.h"
#include "engine/database/row_access.h"
#include "engine/database/totals_snapshots.h"

namespace {

using namespace banco_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

class TotaisEmMemoria : public Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    Db().Execute("INSERT INTO TotalizadoresFiscais (TotalICMS, VendaBrutaDiaria) VALUES ('1,00', '0')");
    Db().Execute("INSERT INTO AcumuladoresNaoFiscal (CancNaoFiscal) VALUES ('0,00')");
    Db().Execute("INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES ('Sangria')");
    for (const char* d : {"Dinheiro", "Cartao", "TROCO"})
      Db().Execute("INSERT INTO FormasPagamento (Descricao) VALUES (?)", {d});
  }
  static std::string Fiscal(const char* coluna) { return Coluna("Select * From TotalizadoresFiscais", coluna)[0]; }
};

// Every way SQL reaches a held table sees the amounts moved in memory first, and a change
// made through SQL is where the next move in memory starts from.
TEST_F(TotaisEmMemoria, SqlSeesWhatMovedInMemoryAndMemorySeesWhatSqlChanged) {
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "2,00");
  // A query.
  EXPECT_EQ(Fiscal("TotalICMS"), "3,00");
  // A command that reads the moved value.
  Db().Execute("UPDATE TotalizadoresFiscais SET TotalICMS = '30,00' WHERE TotalICMS = '3,00'");
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "1,00");
  EXPECT_EQ(Fiscal("TotalICMS"), "31,00");
  // A recordset's edit of a row opened before a move in memory: the move is written first
  // and the edit overwrites only its own column.
  {
    auto linha = Db().OpenRecordset("Select * From TotalizadoresFiscais");
    SomaCampo("TotalizadoresFiscais", "VendaBrutaDiaria", "5,00");
    SomaCampo("TotalizadoresFiscais", "TotalICMS", "1,00");
    linha.Edit();
    linha.Set("TotalICMS", "7,00");
    linha.Update();
  }
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalICMS", "VendaBrutaDiaria"}),
            (Tabela{{"7,00", "5,00"}}));
  // A prepared command on a held table.
  auto insere = Db().Prepare("INSERT INTO FormasPagamento (Descricao, Valor_Acumulado) VALUES (?, ?)");
  MoveFormaPagamento("1", "4,00", true);
  insere.Execute({dao::Value("Cheque"), dao::Value("9,00")});
  MoveFormaPagamento("4", "1,00", true);
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"4,00", "0,00", "0,00", "10,00"}));
  // Rows deleted through SQL are gone from memory too.
  Db().Execute("DELETE FROM FormasPagamento WHERE Descricao = 'Dinheiro'");
  MoveFormaPagamento("1", "2,00", true);
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"2,00", "0,00", "10,00"}));
}

TEST_F(TotaisEmMemoria, WhatMovedIsInTheFileWhenTheDatabaseCloses) {
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "2,00");
  MoveTroco("0,50", true);
  SomaCampo("AcumuladoresNaoFiscal", "CancNaoFiscal", "3,00");
  FechaBancoDados();
  AbreBancoDados("MFD.mdb");
  EXPECT_EQ(Fiscal("TotalICMS"), "3,00");
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado")[2], "0,50");
  EXPECT_EQ(Coluna("Select * From AcumuladoresNaoFiscal", "CancNaoFiscal")[0], "3,00");
  // The new connection starts from its own tables, not from what an earlier one held.
  Db().Execute("UPDATE TotalizadoresFiscais SET TotalICMS = '100,00'");
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "1,00");
  EXPECT_EQ(Fiscal("TotalICMS"), "101,00");
}

// A snapshot copies again a table that changed since its last copy, through memory or SQL,
// and restores the values it holds.
TEST_F(TotaisEmMemoria, ASnapshotFollowsEveryChangeOfItsTables) {
  SalvaTotais1();
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "2,00");
  SalvaTotais1();  // TotalICMS 3,00
  Db().Execute("UPDATE FormasPagamento SET Valor_Acumulado = '8,00' WHERE Descricao = 'Cartao'");
  SalvaTotais1();  // Cartao 8,00
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "5,00");
  MoveFormaPagamento("2", "1,00", true);
  RestauraTotais1();
  EXPECT_EQ(Fiscal("TotalICMS"), "3,00");
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado")[1], "8,00");
}

// A null value is read as a field would be: the move that needs it fails as it did on the
// table, silently where that move was silent.
TEST_F(TotaisEmMemoria, NullValuesFailAsTheirFieldsWould) {
  Db().Execute("UPDATE TotalizadoresFiscais SET TotalICMS = NULL");
  SomaCampo("TotalizadoresFiscais", "TotalICMS", "2,00");
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalICMS"}), (Tabela{{"<null>"}}));
  Db().Execute("UPDATE FormasPagamento SET Valor_Acumulado = NULL WHERE Descricao = 'Cartao'");
  try {
    MoveFormaPagamento("2", "1,00", true);
    ADD_FAILURE() << "a null amount was moved";
  } catch (const dao::Error& e) {
    EXPECT_EQ(dao::kInvalidUseOfNull, e.code());
  }
  EXPECT_THROW(SalvaTotais1(), dao::Error);
}

}  // namespace
