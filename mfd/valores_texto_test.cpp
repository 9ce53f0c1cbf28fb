/*
 * Tests the detail-tape text helpers by feeding them tables of inputs and comparing the text they
 * produce or the shared decoder state they change. Before each test, the fixture rebuilds that
 * shared state over an in-memory output. This keeps counters, grand totals and rate tables set in
 * one test from reaching the next. Inside a single test, though, later checks do rely on earlier
 * steps.
 */
#include "mfd/valores_texto.h"

#include <gtest/gtest.h>

#include "mfd/estado_decodificador.h"
#include "testing/saida_memoria.h"

namespace kestro {
namespace {

class ValoresTexto : public ::testing::Test {
 protected:
  void SetUp() override { testkit::PreparaEstado(saida); }
  testkit::SaidaMemoria saida;
};

TEST_F(ValoresTexto, InsereVirgulaAndAdjustedDecimals) {
  struct Caso {
    int decimais;
    std::string entrada, esperado;
  };
  // Any count below three still gives two decimals, as {0,"5"} and {1,"5"} show. The sign stays
  // outside the zero-fill: "-5" becomes "-0,05".
  const Caso casos[] = {
      {2, "7", "0,07"},       {2, "123", "1,23"},   {2, "", "0,00"},
      {2, "12345", "123,45"}, {2, "-5", "-0,05"},   {2, "-12345", "-123,45"},
      {0, "5", "0,05"},       {1, "5", "0,05"},     {3, "12345", "12,345"},
      {3, "5", "0,005"},
  };
  for (const auto& c : casos) {
    std::string t = c.entrada;
    Kestro_MFD_InsereVirgula(c.decimais, t);
    EXPECT_EQ(t, c.esperado) << c.decimais << " " << c.entrada;
  }
  std::string t = "1500";
  Kestro_MFD_AjustaCasasDecimais(2, 3, t);
  EXPECT_EQ(t, "15,000");
  t = "1500";
  Kestro_MFD_AjustaCasasDecimais(2, 2, t);
  EXPECT_EQ(t, "15,00");
  // Five digits with three decimals shown with two: the last digit "9" is cut, not rounded,
  // leaving "1500" for the comma.
  t = "15009";
  Kestro_MFD_AjustaCasasDecimais(3, 2, t);  // extra decimals are cut
  EXPECT_EQ(t, "15,00");
}

TEST_F(ValoresTexto, LeadingZerosBlankedOrRemovedKeepingTheOneBeforeTheComma) {
  // In "0,00" the only zero is the one before the comma, so nothing is blanked.
  std::string a = "0000,05", b = "000123,45", c = "0,00";
  EXPECT_EQ(Kestro_MFD_BrancoZerosEsquerda(a, " "), "   0,05");
  EXPECT_EQ(Kestro_MFD_BrancoZerosEsquerda(b, " "), "   123,45");
  EXPECT_EQ(Kestro_MFD_BrancoZerosEsquerda(c, " "), "0,00");
  std::string d = "000123,45", f = "0000,05";
  Kestro_MFD_RetiraZerosEsquerda(d);
  Kestro_MFD_RetiraZerosEsquerda(f);
  EXPECT_EQ(d, "123,45");
  EXPECT_EQ(f, "0,05");
}

TEST_F(ValoresTexto, NumbersAndPowers) {
  EXPECT_EQ(Kestro_MFD_ValorSemVirgula("12,34"), 1234);
  // The character three from the end (",") is dropped, giving "  1.23450", and strtol stops at the
  // point after reading 1.
  EXPECT_EQ(Kestro_MFD_ValorSemVirgula("  1.234,50"), 1);  // reading stops at the point
  EXPECT_EQ(Kestro_MFD_FormataDecimal(1.5), "1,500000");
  // Nine-decimal text "1.239990000" is cut after two decimals.
  EXPECT_DOUBLE_EQ(Kestro_MFD_CortaDecimais(1.23999, 2), 1.23);
  EXPECT_DOUBLE_EQ(Kestro_MFD_Potencia(2.0, -2), 0.25);
  EXPECT_DOUBLE_EQ(Kestro_MFD_PotenciaInteira(10, 3), 1000.0);
  // 10 to the 2 is 100, and the integer 1/100 is 0.
  EXPECT_DOUBLE_EQ(Kestro_MFD_PotenciaInteira(10, -2), 0.0);  // integer division
  EXPECT_DOUBLE_EQ(Kestro_MFD_PotenciaInteira(0, -1), 0.0);   // no division by zero
  std::string s;
  Kestro_MFD_FormataInteiro(-42, s);
  EXPECT_EQ(s, "-42");
}

TEST_F(ValoresTexto, SecondsAsTimesAndDateTimes) {
  struct Caso {
    std::string segundos, hora, dataHora;
  };
  // The hour column never wraps while the date advances by days. 5097600 is 59 days, landing on 29
  // February of the leap year 2000. 3187296000 is 36890 days: 101 years holding 25 leap days,
  // since 2100 is not one.
  const Caso casos[] = {
      {"0", "00:00:00", "01/01/2000 00:00:00"},
      {"3725", "01:02:05", "01/01/2000 01:02:05"},
      {"90000", "25:00:00", "02/01/2000 01:00:00"},
      {"5097600", "1416:00:00", "29/02/2000 00:00:00"},
      {"3187295999", "885359:59:59", "31/12/2100 23:59:59"},
      {"3187296000", "885360:00:00", "01/01/2101 00:00:00"},
      {"9999999999", "2777777:46:39", "31/12/2104 23:59:59"},  // kept at the last second
  };
  for (const auto& c : casos) {
    std::string h = c.segundos, d = c.segundos;
    Kestro_MFD_SegundosParaHora(h);
    Kestro_MFD_SegundosParaDataHora(d);
    EXPECT_EQ(h, c.hora) << c.segundos;
    EXPECT_EQ(d, c.dataHora) << c.segundos;
  }
}

TEST_F(ValoresTexto, CountersWrapAndRewriteTheirTexts) {
  auto& e = EstadoMFD();
  // 999999 is COO's limit, so one step wraps it to 1 and counts the wrap.
  e.Contadores.COO = 999999;
  Kestro_MFD_IncrementaContador(1);
  EXPECT_EQ(e.Contadores.COO, 1);
  EXPECT_EQ(e.VoltasCOO, 1);
  EXPECT_EQ(e.TextosCont.COO, "000001");

  e.Contadores.CER = 9999;
  Kestro_MFD_IncrementaContador(8);
  EXPECT_EQ(e.Contadores.CER, 1);
  EXPECT_EQ(e.TextosCont.CERCancelados, "000001");
  e.Contadores.CanceladosNaoFiscais = 41;
  Kestro_MFD_IncrementaContador(7);  // shares the text with CER: the last stepped wins
  EXPECT_EQ(e.TextosCont.CERCancelados, "000042");

  // CRZ does not wrap. Its text is padded to six digits only when shorter, so 10000 shows as
  // "010000".
  e.Contadores.CRZ = 9999;
  Kestro_MFD_IncrementaContador(5);
  EXPECT_EQ(e.Contadores.CRZ, 10000);
  EXPECT_EQ(e.TextosCont.CRZ, "010000");

  e.Contadores.CFC = 9999;
  Kestro_MFD_IncrementaContador(6);
  EXPECT_EQ(e.Contadores.CFC, 1);
  e.Contadores.GNF = 999999;
  Kestro_MFD_IncrementaContador(2);
  EXPECT_EQ(e.Contadores.GNF, 1);
  EXPECT_EQ(e.VoltasCOO, 1);  // only COO counts its wraps

  const auto antes = e.Contadores.COO;
  Kestro_MFD_IncrementaContador(9);
  EXPECT_EQ(e.Contadores.COO, antes);

  // Stepped to 12. The COO part comes from the wrap done at the top of this same test.
  e.Contadores.CCF = 11;
  Kestro_MFD_IncrementaContador(3);
  std::string t;
  Kestro_MFD_TextoCCFCOO(t);
  EXPECT_EQ(t, "CCF:000012 COO:000001");
}

TEST_F(ValoresTexto, GrandTotalAddsTheCouponKeepingEighteenDigits) {
  auto& e = EstadoMFD();
  e.Dados.GTInicioDia = "000000000000001000";
  e.Cupom.TotalTexto = "250";
  e.Cupom.SomaPagamentos = 250;
  e.Cupom.LinhaTotalEscrita = true;
  e.Cupom.PagamentosComNota = 2;
  Kestro_MFD_SomaGrandeTotal();
  EXPECT_EQ(e.Dados.GTInicioDia, "1250");
  EXPECT_EQ(e.GTExibicao, "12,50");
  EXPECT_EQ(e.Cupom.SomaPagamentos, 0u);
  EXPECT_FALSE(e.Cupom.LinhaTotalEscrita);
  EXPECT_EQ(e.Cupom.PagamentosComNota, 0);

  // Eighteen nines plus one has nineteen digits; keeping the last eighteen leaves all zeros. On
  // display, fifteen are blanked and "0,00" is kept.
  e.Dados.GTInicioDia = "999999999999999999";
  e.Cupom.TotalTexto = "1";
  Kestro_MFD_SomaGrandeTotal();
  EXPECT_EQ(e.Dados.GTInicioDia, "000000000000000000");
  EXPECT_EQ(e.GTExibicao, std::string(15, ' ') + "0,00");
}

// The entry's first character is the tax type and the next four are the rate digits.
TEST_F(ValoresTexto, TotalizerCodeFromRateTableOrIndex) {
  auto& e = EstadoMFD();
  e.Dados.TabelaAliquotas[3] = "21800";
  std::string out = "x";
  Kestro_MFD_CodigoTotalizador("03", out, 1);
  EXPECT_EQ(out, "18,00");
  EXPECT_EQ(e.Cupom.TipoImpostoItem, '2');
  Kestro_MFD_CodigoTotalizador("17", out, 0);
  EXPECT_EQ(out, "F1");
  Kestro_MFD_CodigoTotalizador("28", out, 0);
  EXPECT_EQ(out, "NS2");
  // Index 5 is outside 17..28, so out keeps the previous code; "40" is likewise outside the
  // table's 1..16.
  Kestro_MFD_CodigoTotalizador("05", out, 0);
  EXPECT_EQ(out, "NS2");  // unknown index leaves it
  Kestro_MFD_CodigoTotalizador("40", out, 1);
  EXPECT_EQ(out, "NS2");  // no such rate entry
}

}  // namespace
}  // namespace kestro
