// Printer tables set-up and flags on a copy of the real template.
#include "engine/database/printer_tables.h"

#include <cstring>

#include "engine/database/banco_teste.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"

namespace {

using namespace banco_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

// A fixture that adds nothing to Banco, so each test here starts from Banco's set-up and its
// database.
class Tabelas : public Banco {};

TEST_F(Tabelas, ANewPrinterGetsItsDefaultTablesAndZeroTotals) {
  Db().Execute("INSERT INTO DadosECF (NumeroECF, RazaoSocial) VALUES ('007', 'X')");
  Db().Execute("INSERT INTO RelatorioGerencial (Titulo, CER) VALUES ('Outro', '3'), ('Gerencial X', '12'), ('Mais', '1')");
  Insere("Aliquotas", "Aliquota", {"1800"});
  Insere("TotalizadorNaoFiscal", "Sigla", {"A", "B", "C"});
  Db().Execute("UPDATE Totalizadores SET ValorAcumulado = '9,99'");
  Db().Execute("INSERT INTO AcumuladoresNaoFiscal (AcreNaoFiscal, TotalNaoFiscal) VALUES ('1,00', '2,00')");
  // Six flag characters, all "1": every table the item covers is reset, so the rows inserted above
  // only show what gets replaced or zeroed.
  Item({"111111"});
  IniciaBancoNovoECF();
  // Of the report titles only the 'Gerencial X' row remains, and it keeps its CER of 12 rather
  // than starting again.
  EXPECT_EQ(Linhas("Select * From RelatorioGerencial", {"Titulo", "CER"}), (Tabela{{"Gerencial X", "12"}}));
  const auto pagamentos = Coluna("Select * From FormasPagamento", "Descricao");
  // Twenty payment means come first: the default 'Dinheiro', then rows padded with empty
  // descriptions. TROCO follows as the 21st row.
  ASSERT_EQ(pagamentos.size(), 21u);
  EXPECT_EQ(pagamentos.front(), "Dinheiro");
  EXPECT_EQ(pagamentos[10], "");
  EXPECT_EQ(pagamentos.back(), "TROCO");
  EXPECT_EQ(Coluna("Select * From TotalizadorNaoFiscal", "Sigla"), (Linha{"Sangria", "Suprimento"}));
  EXPECT_TRUE(Linhas("Select * From Aliquotas", {"Id"}).empty());
  // Every Totalizadores row is zeroed, including the '9,99' written above.
  for (const auto& v : Coluna("Select * From Totalizadores", "ValorAcumulado")) EXPECT_EQ(v, "0,00");
  // The empty TotalizadoresFiscais gets its row; every column but the key is 0,00.
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"ID", "TotalizadorGeral", "AcrescimoISS"}),
            (Tabela{{"1", "0,00", "0,00"}}));
  // The accumulator row is kept and its two values are zeroed in place.
  EXPECT_EQ(Linhas("Select * From AcumuladoresNaoFiscal", {"AcreNaoFiscal", "TotalNaoFiscal"}),
            (Tabela{{"0,00", "0,00"}}));
  // DadosECF ends with a single row of default identity data, so the '007' printer number and the
  // 'X' name are gone.
  EXPECT_EQ(Linhas("Select * From DadosECF", {"NumeroECF", "RazaoSocial", "NomeFantasia", "Endereco"}),
            (Tabela{{"001", "RAZÃO SOCIAL", "", "Meu Endereço      Minha Cidade      Meu Telefone"}}));
}

TEST_F(Tabelas, FlagsOffOrShortChangeOnlyTheTotals) {
  Insere("Aliquotas", "Aliquota", {"1800"});
  Insere("FormasPagamento", "Descricao", {"Cheque"});
  Db().Execute("UPDATE Totalizadores SET ValorAcumulado = '9,99'");
  // A field of zeros and a field one character short of six both leave the tables as they were. In
  // each case only the Totalizadores values return to 0,00.
  for (const char* flags : {"000000", "11111"}) {
    Item({flags});
    IniciaBancoNovoECF();
    EXPECT_EQ(Coluna("Select * From Aliquotas", "Aliquota"), (Linha{"1800"})) << flags;
    EXPECT_EQ(Coluna("Select * From FormasPagamento", "Descricao"), (Linha{"Cheque"})) << flags;
    EXPECT_EQ(Coluna("Select * From Totalizadores", "ValorAcumulado")[0], "0,00") << flags;
  }
  // Flag 6 without a 'Gerencial X' row: the counter starts at 0.
  Item({"000001"});
  IniciaBancoNovoECF();
  // The report table is rebuilt with its single 'Gerencial X' row even though it had no rows
  // before.
  EXPECT_EQ(Linhas("Select * From RelatorioGerencial", {"Titulo", "CER"}), (Tabela{{"Gerencial X", "0"}}));
}

TEST_F(Tabelas, ASlotWriterAddsPlaceholdersUpToItsSlotAndChangesOnlyThatSlot) {
  // Slot 3 on an empty table adds rows 1 and 2 as '0000' of type T. The value's leading digit
  // picks the type (1 gives T), and the rest, 1800, is the rate.
  Item({"3", "11800"});
  GravaAliquotas();
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"Aliquota", "Tipo"}),
            (Tabela{{"0000", "T"}, {"0000", "T"}, {"1800", "T"}}));
  // Slot 2 now exists, so it is changed in place and no row is added; the leading 2 gives type S.
  Item({"2", "20500"});
  GravaAliquotas();
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"Aliquota", "Tipo"}),
            (Tabela{{"0000", "T"}, {"0500", "S"}, {"1800", "T"}}));
  Item({"0", "x"});  // no slot: nothing written
  GravaFormasPagamento();
  EXPECT_TRUE(Coluna("Select * From FormasPagamento", "Descricao").empty());
  Item({"2", "Cheque 'pre'"});  // a value with quotes travels bound
  GravaFormasPagamento();
  // Payment means get the same '0000' placeholder below their slot.
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Descricao"), (Linha{"0000", "Cheque 'pre'"}));
  Item({"2", ""});
  GravaTotalizadoresNaoFiscais();
  // An empty value is stored as a single blank, and so is a non-fiscal totalizer's placeholder.
  EXPECT_EQ(Coluna("Select * From TotalizadorNaoFiscal", "Sigla"), (Linha{" ", " "}));
  Item({"1", "Conferencia"});
  GravaRelatoriosGerenciais();
  EXPECT_EQ(Coluna("Select * From RelatorioGerencial", "Titulo"), (Linha{"Conferencia"}));
  Item({"x", "y"});
  // A slot that is no number throws ErroEngine, unlike slot 0, which quietly writes nothing.
  EXPECT_THROW(GravaRelatoriosGerenciais(), ErroEngine);
}

TEST_F(Tabelas, TheChangeRowComesAfterTwentyPaymentMeansCountedWhole) {
  struct Caso {
    int linhas;
    size_t depois;
  };
  // Each case gives the row count before the call and after it. Below 20 rows the table is padded
  // to 20 before TROCO. With 21 rows there is no padding, and TROCO becomes the 22nd.
  for (const Caso& c : {Caso{0, 21}, Caso{1, 21}, Caso{5, 21}, Caso{21, 22}}) {
    Db().Execute("DELETE FROM FormasPagamento");
    for (int i = 0; i < c.linhas; ++i) Insere("FormasPagamento", "Descricao", {"F" + std::to_string(i)});
    GaranteFormasPagamento();
    const auto d = Coluna("Select * From FormasPagamento", "Descricao");
    ASSERT_EQ(d.size(), c.depois) << c.linhas;
    EXPECT_EQ(d.back(), "TROCO") << c.linhas;
    if (c.linhas == 1) {
      // With one row, the padding begins at the second row with an empty description.
      EXPECT_EQ(d[1], "");
    }
  }
}

// Set as KestroDec().FlagsECF by the test below. strcpy fills the caller's nine buffers with fixed
// texts, so each buffer must hold at least seven bytes for '123456'.
int32_t FlagsFalsos(char* a1, char* a2, char* a3, char* a4, char* a5, char* a6, char* a7, char* a8, char* a9) {
  const char* v[] = {"1", "0", "1", "0", "1", "0", "123456", "9", "8"};
  char* b[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
  for (int i = 0; i < 9; ++i) std::strcpy(b[i], v[i]);
  return 1;
}

TEST_F(Tabelas, TheFlagsAreTheDecodersTexts) {
  // The decoder calls are copied and put back after LeFlagsECF, so later tests see the previous
  // FlagsECF.
  const ChamadasKestroDec salvo = KestroDec();
  KestroDec().FlagsECF = FlagsFalsos;
  LeFlagsECF();
  KestroDec() = salvo;
  // Each flag is kept as its whole text, so the seventh stays '123456'.
  EXPECT_EQ(Estado().FlagsECF, (std::array<std::string, 9>{"1", "0", "1", "0", "1", "0", "123456", "9", "8"}));
}

}  // namespace
