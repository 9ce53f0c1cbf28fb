// Register and bookkeeping queries against the fake printer's register model: the fields
// of the caches, the joined outputs with the Separador, the fixed layouts of the payment
// forms and the non-fiscal receipts, the flags and the constants.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/fi/fi_fixture.h"
#include "images/consultas_antigas.h"

namespace testkit {
namespace {

// Fixture whose helper puts known digits at fixed offsets of the fake QM190's registers, so every
// query below can be checked against a literal string.
class FiRegistradores : public FiFixture {
 protected:
  // Takes a copy of the fake's registers, overwrites slices of the counters and totals strings at
  // the offsets the driver reads, and stores the copy back; each expected string in the tests
  // comes from one of these slices, so moving an offset here changes them.
  FakePrinter& Pronta() {
    FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
    FiscalRegisters r = fiscal().registers();
    // Only the third rate starts with "s"; the ISS queries answer "0500" and index "03", so that
    // entry is the one they pick, and the rate list drops the leading letter of all four.
    r.rates = {"T0700", "T1200", "s0500", "T1800"};
    // A 6-digit field and seven 4-digit fields, 6 + 7 × 4 = 34 characters; CacheFields reads them
    // back as GNF, cancelled coupons, cancelled CNFs, CLX, zeros, interventions, reductions and
    // remaining CRZ, in that order.
    r.counters.replace(0, 34, "000042" "0001" "0002" "0003" "0004" "0005" "0006" "0007");
    // Payment-form values take 14 digits each from offset 34, so Cartao follows at 48;
    // RetornaTotalPagamentos begins with these two.
    r.counters.replace(34, 14, "00000000001000");   // Dinheiro
    r.counters.replace(48, 14, "00000000000550");   // Cartao
    r.counters.replace(258, 14, "00000000000025");  // change
    // Read as a 14-digit value and a 4-digit count: "00000000000300" (3,00) and "0009", which the
    // non-fiscal counter and totaliser queries return.
    r.counters.replace(308, 18, "000000000003000009");  // a bill payment, 9 times
    // Two 4-digit fields: "1234" for the time switched on and "0056" for the time printing.
    r.counters.replace(890, 8, "12340056");
    // After the 18-digit grand total at the start of totals come two 14-digit fields, read back as
    // discounts (111) and cancellations (222).
    r.totals.replace(18, 28, "00000000000111" "00000000000222");
    // r is a copy, so none of the edits reach the fake until this call.
    fiscal().SetRegisters(r);
    return p;
  }
};

TEST_F(FiRegistradores, CacheFields) {
  Pronta();
  // Some queries share a field: GNF and non-fiscal operations both give "000042", interventions
  // and CRO both give "0005".
  const struct {
    int (*consulta)(char*);
    const char* esperado;
  } cases[] = {
      {Kestro_FI_RetornaGNF, "000042"},
      {Kestro_FI_NumeroOperacoesNaoFiscais, "000042"},
      {Kestro_FI_NumeroCuponsCancelados, "0001"},
      {Kestro_FI_RetornaCNFCancelados, "0002"},
      {Kestro_FI_RetornaCLX, "0003"},
      {Kestro_FI_RetornaZeros, "0004"},
      {Kestro_FI_NumeroIntervencoes, "0005"},
      {Kestro_FI_CRO, "0005"},
      {Kestro_FI_NumeroReducoes, "0006"},
      {Kestro_FI_RetornaCRZRestante, "0007"},
      {Kestro_FI_RetornaTroco, "00000000000025"},
      {Kestro_FI_RetornaTempoLigado, "1234"},
      {Kestro_FI_RetornaTempoImprimindo, "0056"},
      {Kestro_FI_Descontos, "00000000000111"},
      {Kestro_FI_Cancelamentos, "00000000000222"},
      {Kestro_FI_RetornoAliquotas, "0700,1200,0500,1800"},
      {Kestro_FI_VerificaAliquotasIss, "0500"},
      {Kestro_FI_VerificaIndiceAliquotasIss, "03"},
      {Kestro_FI_ContadoresTotalizadoresNaoFiscais, "0009,0000,0000,0000,0000,0000,0000,0000,0000"},
      {Kestro_FI_VerificaTotalizadoresNaoFiscais, "CONTA DE LUZ       "},
      {Kestro_FI_NumeroLoja, "0000"},
      {Kestro_FI_ContadorBilhetePassagem, "000000"},
      {Kestro_FI_SimboloMoeda, " R"},
      {Kestro_FI_VersaoFirmware, "0000"},
  };
  // Each query writes into a fresh zeroed buffer and must return 1; the trace names a failing case
  // by its expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.esperado);
    char saida[512] = {};
    EXPECT_EQ(c.consulta(saida), 1);
    EXPECT_STREQ(saida, c.esperado);
  }
  char pagamentos[512] = {};
  ASSERT_EQ(Kestro_FI_RetornaTotalPagamentos(pagamentos), 1);
  // 240 = 16 fields of 14 digits plus a comma each, the last comma kept.
  EXPECT_EQ(std::string(pagamentos).size(), 240u);
  EXPECT_EQ(std::string(pagamentos).substr(0, 30), "00000000001000,00000000000550,");
  EXPECT_EQ(std::string(pagamentos).back(), ',');
}

// With a separator other than the default, numeric fields lose their leading zeros: "0700" becomes
// "700" and "0009" becomes "9", while an all-zero field keeps one "0".
TEST_F(FiRegistradores, OtherSeparatorsDropLeadingZeros) {
  Pronta();
  Kestro_Registry_AlteraRegistry("Separador", ";");
  char saida[128] = {};
  ASSERT_EQ(Kestro_FI_RetornoAliquotas(saida), 1);
  EXPECT_STREQ(saida, "700;1200;500;1800");
  ASSERT_EQ(Kestro_FI_ContadoresTotalizadoresNaoFiscais(saida), 1);
  EXPECT_STREQ(saida, "9;0;0;0;0;0;0;0;0");
}

// Cached queries send command 0xF4 once while the cache stays valid, but Retorna queries send it
// on every call, so two NumeroReducoes and two RetornaCRZ give 1 + 2 = 3.
TEST_F(FiRegistradores, RetornaQueriesReadThePrinterAgain) {
  FakePrinter& p = Pronta();
  char saida[64];
  ASSERT_EQ(Kestro_FI_NumeroReducoes(saida), 1);
  ASSERT_EQ(Kestro_FI_NumeroReducoes(saida), 1);
  EXPECT_EQ(Sent(p, 0xF4).size(), 1u);  // the cache was valid
  ASSERT_EQ(Kestro_FI_RetornaCRZ(saida), 1);
  ASSERT_EQ(Kestro_FI_RetornaCRZ(saida), 1);
  EXPECT_EQ(Sent(p, 0xF4).size(), 3u);
  // A printing command makes the cache stale.
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  // After the coupon opens, the next cached query reads again: the fourth 0xF4.
  ASSERT_EQ(Kestro_FI_NumeroReducoes(saida), 1);
  EXPECT_EQ(Sent(p, 0xF4).size(), 4u);
  // A register that cannot be read: the refresher's result, no output.
  p.SetSilent(true);
  std::strcpy(saida, "untouched");
  EXPECT_EQ(Kestro_FI_RetornaGNF(saida), 0);
  EXPECT_STREQ(saida, "untouched");
}

// Extended layout: 18 entries of 57 characters, a 16-character name, 6 digits, the 14-digit
// register value, a 20-digit amount and a comma, so 18 × 57 = 1026; entries 16 and 17 are the
// received total and the change.
TEST_F(FiRegistradores, PaymentFormLayouts) {
  Pronta();
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Dinheiro", "10,00"), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Cartao", "5,50"), 1);
  // A coupon total of 15,00 makes the change 1550 − 1500 = 50 cents in the Troco entry, while its
  // 14-digit field still shows the register's 25.
  kestro::GravaEstado("ValorUltimoCupom", "000000001500");
  static char ex[2048], fixa[4096];
  ASSERT_EQ(Kestro_FI_VerificaFormasPagamentoEx(ex), 1);
  const std::string e = ex;
  ASSERT_EQ(e.size(), 1026u);
  EXPECT_EQ(e.substr(0, 57), "Dinheiro        000000" "00000000001000" "00000000000000001000,");
  EXPECT_EQ(e.substr(57, 57), "Cartao          000000" "00000000000550" "00000000000000000550,");
  EXPECT_EQ(e.substr(2 * 57, 16), std::string(16, ' '));  // a free slot
  // Valor Recebido is 1000 + 550 = 1550, the two payments made above.
  EXPECT_EQ(e.substr(16 * 57, 57), "Valor Recebido  " "00000000000000001550" "00000000000000001550,");
  EXPECT_EQ(e.substr(17 * 57, 57), "Troco           000000" "00000000000025" "00000000000000000050,");
  ASSERT_EQ(Kestro_FI_VerificaFormasPagamento(fixa), 1);
  const std::string f = fixa;
  // Fixed layout: 52 entries of 58 characters (52 × 58 = 3016); each extended entry gains one more
  // digit before its comma, slot 16 is a blank name with 41 zeros, and the change sits in entry
  // 51.
  ASSERT_EQ(f.size(), 3016u);
  EXPECT_EQ(f.substr(0, 58), e.substr(0, 56) + "0,");
  EXPECT_EQ(f.substr(16 * 58, 58), std::string(16, ' ') + std::string(41, '0') + ",");
  EXPECT_EQ(f.substr(51 * 58, 58), e.substr(17 * 57, 56) + "0,");

  char nomes[512] = {};
  ASSERT_EQ(Kestro_FI_VerificaDescricaoFormasPagamento(nomes), 1);
  // Names are kept at 16 characters, so each description takes 17 with its comma.
  EXPECT_EQ(std::string(nomes).substr(0, 34), "Dinheiro        ,Cartao          ,");
  char valor[32] = {};
  // The form is found regardless of case: "CARTAO" matches "Cartao".
  ASSERT_EQ(Kestro_FI_ValorFormaPagamento("CARTAO", valor), 1);
  EXPECT_STREQ(valor, "00000000000550");
  // Totaliser names also match regardless of case; the value is the 14-digit part of the slice
  // written at offset 308.
  ASSERT_EQ(Kestro_FI_ValorTotalizadorNaoFiscal("conta de luz", valor), 1);
  EXPECT_STREQ(valor, "00000000000300");
  // An unknown name returns 0 and leaves an empty string.
  EXPECT_EQ(Kestro_FI_ValorTotalizadorNaoFiscal("NAO EXISTE", valor), 0);
  EXPECT_STREQ(valor, "");
}

// Each non-fiscal entry is 44 characters: a 4-digit count, 6 digits, a 14-digit value, a
// 19-character name and a comma.
TEST_F(FiRegistradores, NonFiscalReceiptsInTheirFixedLayout) {
  Pronta();
  static char saida[4096];
  ASSERT_EQ(Kestro_FI_VerificaRecebimentoNaoFiscal(saida), 1);
  const std::string t = saida;
  ASSERT_EQ(t.size(), 2199u);
  // Withdrawal and supply are left out; the bill payment comes first.
  EXPECT_EQ(t.substr(0, 44), "0009" "000000" "00000000000300" "CONTA DE LUZ       ,");
  EXPECT_EQ(t.substr(44, 44), "0000" "000000" "00000000000000" + std::string(19, ' ') + ",");
  // A free slot is all zeros in its numeric part, 4 + 6 + 14 = 24, then a blank name.
  EXPECT_EQ(t.substr(14 * 44, 44), std::string(24, '0') + std::string(19, ' ') + ",");
}

// Flags come from the coupon state and saved state values: 0 with nothing open, 3 in the closing
// phase, and MF_Full and PodeCancelar set to 1 together add 32 + 128.
TEST_F(FiRegistradores, FiscalFlags) {
  FakePrinter& p = Pronta();
  int32_t flags = -1;
  // PodeCancelar is cleared before each reading so the expected value carries only the coupon
  // state.
  kestro::GravaEstado("PodeCancelar", "0");
  ASSERT_EQ(Kestro_FI_FlagsFiscais(&flags), 1);
  EXPECT_EQ(flags, 0);
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  kestro::GravaEstado("PodeCancelar", "0");
  ASSERT_EQ(Kestro_FI_IniciaFechamentoCupom("D", "$", "0"), 1);
  ASSERT_EQ(Kestro_FI_FlagsFiscais(&flags), 1);
  EXPECT_EQ(flags, 3);  // a coupon open in its closing phase
  kestro::GravaEstado("MF_Full", "1");
  kestro::GravaEstado("PodeCancelar", "1");
  ASSERT_EQ(Kestro_FI_FlagsFiscais(&flags), 1);
  EXPECT_EQ(flags, 3 + 32 + 128);
  // Without an answer from the printer the call still returns 1 but reports no flags.
  p.SetSilent(true);
  ASSERT_EQ(Kestro_FI_FlagsFiscais(&flags), 1);
  EXPECT_EQ(flags, 0);
}

TEST_F(FiRegistradores, StateValueQueries) {
  Pronta();
  char saida[32] = {};
  // The item number is padded to four digits: "7" becomes "0007".
  kestro::GravaEstado("UltimoItem", "7");
  ASSERT_EQ(Kestro_FI_UltimoItemVendido(saida), 1);
  EXPECT_STREQ(saida, "0007");
  // 64-bit sums: more than four thousand million cents.
  kestro::GravaEstado("FPag01", "900000000000");
  kestro::GravaEstado("FPag16", "100000000001");
  // 900000000000 + 100000000001 = 1000000000001, padded to 14 digits; the sum does not fit in 32
  // bits.
  ASSERT_EQ(Kestro_FI_ValorPagoUltimoCupom(saida), 1);
  EXPECT_STREQ(saida, "01000000000001");
  int16_t tipo = 0;
  ASSERT_EQ(Kestro_FI_VerificaTipoImpressora(&tipo), 1);
  EXPECT_EQ(tipo, 1);
}

// The fiscal-memory record builders take the grand total, the owner header and the
// counters through the driver's texts, from the printer that wrote the image only.
TEST_F(FiRegistradores, RecordBuildersTakeTheDriversAnswers) {
  Pronta();
  FiscalRegisters r = fiscal().registers();
  // cooGt holds a 6-digit COO followed by the 18-digit grand total.
  r.cooGt = "000123" "000000001234567890";
  fiscal().SetRegisters(r);
  char texto[64] = {};
  ASSERT_EQ(Kestro_FI_RetornaGrandeTotalTexto(texto, sizeof texto), 1);
  EXPECT_STREQ(texto, "000000001234567890");
  // A size of 3 leaves room for two characters and the terminator, so the text comes back as "00".
  ASSERT_EQ(Kestro_FI_RetornaCROTexto(texto, 3), 1);  // cut to the caller's size
  EXPECT_STREQ(texto, "00");

  // A serial other than the fake's "00012345" marks the answers as not from this printer.
  const kestro::RespostasAntigas outra = kestro::LeRespostasAntigas("99999999", {300, 100, 1000});
  EXPECT_FALSE(outra.daImpressora);
  const kestro::RespostasAntigas a = kestro::LeRespostasAntigas("00012345", {300, 100, 1000});
  ASSERT_TRUE(a.daImpressora);
  EXPECT_EQ(a.cliche, ":0000KESTRO COMERCIO DE TESTE LTDA\xFF\r");
  // The grand-total answer holds the 18 digits from offset 42; the counters answer is 934
  // characters with GNF at offset 15.
  EXPECT_EQ(a.grandeTotal.substr(42, 18), "000000001234567890");
  EXPECT_EQ(a.contadores.size(), 934u);
  EXPECT_EQ(a.contadores.substr(15, 6), "000042");
}

// The fiscal registers come from one reading of the register: the first call of a process
// already begins with its 18-digit total, and a later one with the total the printer has then.
TEST_F(FiRegistradores, FiscalRegistersFromTheRegisterReadForTheCall) {
  Pronta();
  FiscalRegisters r = fiscal().registers();
  // The first 18 characters of totals are the grand total the call returns first.
  r.totals.replace(0, 18, "000000001234567890");
  fiscal().SetRegisters(r);
  char saida[512] = {};
  ASSERT_EQ(Kestro_FI_RetornaRegistradoresFiscais(saida), 1);
  const std::string texto = saida;
  // The total and its comma take 19 characters; discounts and cancellations follow.
  EXPECT_EQ(texto.size(), 334u);
  EXPECT_EQ(texto.substr(0, 19), "000000001234567890,");
  EXPECT_EQ(texto.substr(19, 30), "00000000000111,00000000000222,");
  // Changing the register between calls changes the next answer, so each call reads the register
  // again instead of reusing an earlier reading.
  r.totals.replace(0, 18, "000000001234569999");
  fiscal().SetRegisters(r);
  ASSERT_EQ(Kestro_FI_RetornaRegistradoresFiscais(saida), 1);
  EXPECT_EQ(std::string(saida).substr(0, 19), "000000001234569999,");
}

}  // namespace
}  // namespace testkit
