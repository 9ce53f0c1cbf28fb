// Rate bases and totalizers on a copy of the real template.
#include "engine/database/rate_totals.h"

#include "engine/database/banco_teste.h"
#include "engine/kestrodec.h"

namespace {

using namespace banco_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

// Three rate rows fill slots 1 to 3: two of type T and one of type S, with bases 1,00, 5,00 and
// 0,00. One TotalizadoresFiscais row is added; the Totalizadores rows come from the template.
class Totais : public Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    Db().Execute("INSERT INTO Aliquotas (Tipo, Aliquota, BaseCalculo) VALUES ('T', '1200', '1,00'), "
                 "('T', '1800', '5,00'), ('S', '0500', '0,00')");
    Db().Execute("INSERT INTO TotalizadoresFiscais (TotalICMS) VALUES ('0,00')");
  }
  // The four base and tax totals of the single fiscal row, ICMS pair first.
  static Linha Fiscais() {
    return Linhas("Select * From TotalizadoresFiscais",
                  {"TotalBaseCalculoICMS", "TotalICMS", "TotalBaseCalculoISSQN", "TotalISSQN"})[0];
  }
};

TEST_F(Totais, ARateSlotMovesItsBaseAndTheTotalsOfItsTax) {
  // Slot 2 is the second T row, so its base goes from 5,00 to 15,00 and both ICMS totals rise by
  // 10,00. The rate code '18,00' plays no part.
  SomaBaseCalculo("18,00", "10,00", "2");
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), (Linha{"1,00", "15,00", "0,00"}));
  EXPECT_EQ(Fiscais(), (Linha{"10,00", "10,00", "0,00", "0,00"}));
  // Slot 3 is the S row, so the ISSQN pair moves.
  SomaBaseCalculo("", "4,00", "3");
  EXPECT_EQ(Fiscais(), (Linha{"10,00", "10,00", "4,00", "4,00"}));
  SomaBaseCalculo("", "1,00", "0");  // slot 0 or 1: the first row
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo")[0], "2,00");
  SomaBaseCalculo("", "1,00", "4");  // one beyond: only the ISSQN totals move
  EXPECT_EQ(Fiscais(), (Linha{"11,00", "11,00", "5,00", "5,00"}));
  SomaBaseCalculo("", "1,00", "9");  // further on: nothing moves, nothing is reported
  // An amount that is no number changes neither the base nor the totals, and no error reaches the
  // caller.
  SomaBaseCalculo("", "abc", "2");
  EXPECT_EQ(Fiscais(), (Linha{"11,00", "11,00", "5,00", "5,00"}));
  // Taking more than a base holds keeps the sign instead of turning the excess positive.
  SubtraiBaseCalculo("", "17,00", "2");
  // 15,00 less 17,00 gives -2,00, and the ICMS totals fall from 11,00 to -6,00.
  EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo")[1], "-2,00");
  EXPECT_EQ(Fiscais(), (Linha{"-6,00", "-6,00", "5,00", "5,00"}));
}

// The slot is read as a number in any of its forms and cut to a whole one.
TEST_F(Totais, ASlotTextNamesItsRowInAnyOfItsForms) {
  struct Caso {
    const char* slot;
    Linha bases;
  };
  // '2,7' and '+2' are cut to slot 2, while '1,9', '0' and '-3' all land on the first row. '5'
  // (two past the last row) and both long texts move no base.
  const Caso casos[] = {
      {"2", {"1,00", "6,00", "0,00"}},    {"02", {"1,00", "6,00", "0,00"}},   {" 2 ", {"1,00", "6,00", "0,00"}},
      {"2,7", {"1,00", "6,00", "0,00"}},  {"+2", {"1,00", "6,00", "0,00"}},   {"3", {"1,00", "5,00", "1,00"}},
      {"0", {"2,00", "5,00", "0,00"}},    {"-3", {"2,00", "5,00", "0,00"}},   {"1,9", {"2,00", "5,00", "0,00"}},
      {"5", {"1,00", "5,00", "0,00"}},    {"123456789", {"1,00", "5,00", "0,00"}},
      {"1234567890123", {"1,00", "5,00", "0,00"}},
  };
  for (const Caso& c : casos) {
    SomaBaseCalculo("", "1,00", c.slot);
    EXPECT_EQ(Coluna("Select * From Aliquotas", "BaseCalculo"), c.bases) << c.slot;
    // Bases go back to their starting values after each case so the cases do not add up.
    Db().Execute("UPDATE Aliquotas SET BaseCalculo = CASE Aliquota WHEN '1200' THEN '1,00' WHEN '1800' THEN '5,00' "
                 "ELSE '0,00' END");
  }
}

TEST_F(Totais, ATotalizerMovesItsRowAndTheTotalOfItsGroup) {
  SomaTotalizador("F1", "3,00");
  SomaTotalizador("NS2", "2,00");
  SomaTotalizador("X9", "1,50");  // no group: its own row only
  const std::string injetado = "F1\" OR \"1\"=\"1";
  SomaTotalizador(injetado, "0,50");  // a code is a value, never part of the statement
  const Tabela t = Linhas("Select * From Totalizadores", {"Totalizador", "ValorAcumulado"});
  // Twelve template rows, F1 through NS2, plus the new rows for X9 and the quoted code.
  ASSERT_EQ(t.size(), 14u);
  EXPECT_EQ(t[0], (Linha{"F1", "3,00"}));
  EXPECT_EQ(t[1], (Linha{"F2", "0,00"}));
  EXPECT_EQ(t[11], (Linha{"NS2", "2,00"}));
  EXPECT_EQ(t[12], (Linha{"X9", "1,50"}));
  EXPECT_EQ(t[13], (Linha{injetado, "0,50"}));
  // Only F1 and NS2 reach the fiscal totals. The base columns stay at 0,00 because a totalizer
  // moves only its group's tax total.
  EXPECT_EQ(Fiscais(), (Linha{"0,00", "3,00", "0,00", "2,00"}));
  Db().Execute("DELETE FROM Totalizadores WHERE Totalizador = 'FS1'");
  SubtraiTotalizador("FS1", "1,00");  // no row is added, the group's total still moves
  EXPECT_EQ(Linhas("Select * From Totalizadores where Totalizador = 'FS1'", {"Id"}).size(), 0u);
  // TotalISSQN falls from 2,00 to 1,00 even though FS1 has no row.
  EXPECT_EQ(Fiscais(), (Linha{"0,00", "3,00", "0,00", "1,00"}));
}

std::vector<std::pair<std::string, std::string>> enviados;
// Records each decoder call and checks that positions count up from 0 over the slots actually
// sent.
int32_t MandaAliq(int32_t posicao, const char* rotulo, const char* valor) {
  EXPECT_EQ(posicao, static_cast<int32_t>(enviados.size()));
  enviados.emplace_back(rotulo, valor);
  return 1;
}

TEST_F(Totais, AtTheClosingTheDecoderHearsOnlyWhatTheCouponMoved) {
  const ChamadasKestroDec salvo = KestroDec();
  KestroDec().MandaAliq = MandaAliq;
  enviados.clear();
  LeAliquotasTotalizadores();
  // Index 1 is the second rate row with its label and opening amount; index 16 is the first
  // totalizer.
  EXPECT_EQ(Estado().AliquotasCupom[1], (std::array<std::string, 2>{"T18,00%", "5,00"}));
  EXPECT_EQ(Estado().AliquotasCupom[16], (std::array<std::string, 2>{"F1", "0,00"}));
  SomaBaseCalculo("", "10,00", "2");
  SomaTotalizador("F1", "5,00");
  EnviaAliquotas();
  KestroDec() = salvo;
  // Only the two moved slots are sent, each with its movement since the opening: 15,00 less 5,00,
  // and 5,00 less 0,00.
  EXPECT_EQ(enviados, (std::vector<std::pair<std::string, std::string>>{{"T18,00%", "10,00"}, {"F1", "5,00"}}));
}

TEST(RotuloAliquota, FillsTheMaskFromTheRight) {
  // Four digits are split two and two around the comma, after the type letter.
  EXPECT_EQ(RotuloAliquota("T", "1800"), "T18,00%");
  EXPECT_EQ(RotuloAliquota("S", "0500"), "S05,00%");
  EXPECT_EQ(RotuloAliquota("T", "0000"), "T00,00%");
}

}  // namespace
