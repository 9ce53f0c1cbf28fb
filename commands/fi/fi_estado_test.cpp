// Status, identification and date queries through the fake printer: fields cut from the
// answers per model, outputs into the caller's buffer or RETORNO.TXT, answers too short
// for their fields, the status word, and the raw pass-through.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/fi/fi_fixture.h"

namespace testkit {
namespace {

// The fixture is used unchanged. The cases choose the model and the printer's answers.
class FiEstado : public FiFixture {};

TEST_F(FiEstado, TextQueriesCutTheirFields) {
  const struct {
    FakeModel model;
    const char* produto;
    int (*consulta)(char*);
    const char* esperado;
  } cases[] = {
      {FakeModel::QM190, "QM190", Kestro_FI_NumeroCupom, "000123"},
      {FakeModel::QM270, "QM270", Kestro_FI_NumeroCupom, "000123"},
      {FakeModel::QM190, "QM190", Kestro_FI_GrandeTotal, "000000001234567890"},
      {FakeModel::QM270, "QM270", Kestro_FI_GrandeTotal, "000000001234567890"},
      // QM830: sixteen characters from offset 3 of the ESC 0xED answer (the COO at 6).
      {FakeModel::QM830, "QM830", Kestro_FI_GrandeTotal, "000000123" "0000000"},
      {FakeModel::QM190, "QM190", Kestro_FI_NumeroSerie, "000000000012345"},
      {FakeModel::QM270, "QM270", Kestro_FI_NumeroSerie, "000000000012345"},
      {FakeModel::QM190, "QM190", Kestro_FI_NumeroCaixa, "0007"},
      {FakeModel::QM190, "QM190", Kestro_FI_DataMovimento, "010224"},
      {FakeModel::QM830, "QM830", Kestro_FI_DataMovimento, "000000"},
      {FakeModel::QM190, "QM190", Kestro_FI_DataUltimoDocEmitido, "010224"},
      {FakeModel::QM190, "QM190", Kestro_FI_StatusCupomFiscal, "0"},
      {FakeModel::QM190, "QM190", Kestro_FI_ClicheProprietario,
       "KESTRO COMERCIO DE TESTE LTDA"},
      {FakeModel::QM270, "QM270", Kestro_FI_ClicheProprietarioEx,
       "KESTRO COMERCIO DE TESTE LTDA"},
      // 'T' or 'S' (service tax), then the entry: its type character and four digits.
      {FakeModel::QM190, "QM190", Kestro_FI_LerAliquotasComIndice, "TT1700TT1200Ss0500"},
      {FakeModel::QM190, "QM190", Kestro_FI_PalavraStatus, "000200000000"},
      {FakeModel::QM190, "QM190", Kestro_FI_PalavraStatusBinario,
       "000000000000001000000000000000000000000000000000"},
  };
  // TearDown and SetUp at the end of each pass give every case a fresh printer and fresh
  // registers, so nothing carries over to the next model.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.produto) + " " + c.esperado);
    Ecf(c.model, c.produto);
    FiscalRegisters r = fiscal().registers();
    // The COO "000123" followed by an 18-digit grand total. Each query cuts its own part from this
    // string.
    r.cooGt = "000123" "000000001234567890";
    r.rates = {"T1700", "T1200", "s0500"};
    fiscal().SetRegisters(r);
    char saida[512];
    // Filling with '#' makes a missing NUL terminator show up as extra characters in the compared
    // text.
    std::memset(saida, '#', sizeof saida);
    EXPECT_EQ(c.consulta(saida), 1);
    std::string texto = saida;
    // Only the owner header comes back blank-padded to 299. Trimming it leaves the header text.
    if (texto.size() == 299) texto.erase(texto.find_last_not_of(' ') + 1);  // the owner header
    EXPECT_EQ(texto, c.esperado);
    TearDown();
    SetUp();
  }
}

// The rates with their kind on every model, each item as the QM4400's: six characters.
TEST_F(FiEstado, RatesWithTheirKindOnEveryModel) {
  const struct {
    FakeModel model;
    const char* produto;
    std::vector<std::string> aliquotas;
    const char* esperado;
  } casos[] = {
      {FakeModel::QM190, "QM190", {"T1800", "s0500"}, "TT1800Ss0500"},
      {FakeModel::QM270, "QM270", {"T1800", "S0500", "T0700"}, "TT1800SS0500TT0700"},
      {FakeModel::QM270, "QM270", {}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.produto + std::string(" ") + c.esperado);
    Ecf(c.model, c.produto);
    FiscalRegisters r = fiscal().registers();
    r.rates = c.aliquotas;
    // With no rates programmed, the empty case expects an empty string, not an error.
    fiscal().SetRegisters(r);
    char saida[128];
    std::memset(saida, '#', sizeof saida);
    EXPECT_EQ(Kestro_FI_LerAliquotasComIndice(saida), 1);
    EXPECT_STREQ(saida, c.esperado);
    TearDown();
    SetUp();
  }
}

TEST_F(FiEstado, DocumentStateAndMinutes) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  // minutos starts as "x" so that a refused answer can be seen to leave the buffer untouched.
  char estado[4] = {}, minutos[8] = "x";
  EXPECT_EQ(Kestro_FI_StatusCupomFiscal(estado), 1);
  EXPECT_STREQ(estado, "1");
  EXPECT_EQ(Kestro_FI_StatusRelatorioGerencial(estado), 1);
  EXPECT_STREQ(estado, "0");
  // Without ":LIG" the minutes are no answer.
  FiscalRegisters r = fiscal().registers();
  // The answer has the digits but not the ":LIG" tag, so MinutosLigada returns 0.
  r.raw[Esc(0xE9)] = ":XXX0012000034\r";
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_MinutosLigada(minutos), 0);
  EXPECT_STREQ(minutos, "x");
  // Four digits follow ":LIG" ("0012") and four follow "IMP" ("0034").
  r.raw[Esc(0xE9)] = ":LIG0012IMP0034\r";
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_MinutosLigada(minutos), 1);
  EXPECT_STREQ(minutos, "0012");
  EXPECT_EQ(Kestro_FI_MinutosImprimindo(minutos), 1);
  EXPECT_STREQ(minutos, "0034");
  EXPECT_EQ(p.StatusRequests() > 0, true);
}

TEST_F(FiEstado, AnAnswerWithoutTheFieldIsNoAnswer) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.raw[Esc(0xEF)] = ":R000\r";  // ends before the COO
  r.raw[Esc(0xFB)] = ":R 12345678000199\r";
  fiscal().SetRegisters(r);
  char coo[16] = "untouched", cgc[32] = "untouched", ie[32] = "untouched";
  EXPECT_EQ(Kestro_FI_NumeroCupom(coo), 0);
  EXPECT_STREQ(coo, "untouched");
  EXPECT_EQ(Kestro_FI_CGC_IE(cgc, ie), 0);  // 14 digits where 18 are read
  EXPECT_STREQ(cgc, "untouched");
  // Answers of the query's 98 characters.
  const auto cgc98 = [](std::string a) { return a + std::string(97 - a.size(), ' ') + "\r"; };
  r.raw[Esc(0xFB)] = cgc98(":R 012345678000199:IE 12345678901234567");
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_CGC_IE(cgc, ie), 1);
  // The CGC is cut as 18 characters from the first digit, so with 15 digits it takes in ":IE".
  EXPECT_STREQ(cgc, "012345678000199:IE");
  r.raw[Esc(0xFB)] = cgc98(":R 000012345678000199 IE ISENTO");
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_CGC_IE(cgc, ie), 1);
  EXPECT_STREQ(cgc, "000012345678000199");
  // With no ':' after the digits, the IE is written as fifteen zeros.
  EXPECT_STREQ(ie, "000000000000000");
  EXPECT_GT(p.NonStatusCommands().size(), 0u);
}

TEST_F(FiEstado, ReturnFileInsteadOfTheBuffer) {
  Ecf(FakeModel::QM190, "QM190");
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  char serie[32] = "untouched";
  EXPECT_EQ(Kestro_FI_NumeroSerie(serie), 1);
  EXPECT_STREQ(serie, "untouched");
  // With Retorno "1" the value goes to RETORNO.TXT: 15 characters and a NUL, and the caller's
  // buffer stays untouched.
  EXPECT_EQ(File("RETORNO.TXT"), std::string("000000000012345\0", 16));
  int16_t ack = 0, st1 = 0, st2 = 0;
  EXPECT_EQ(Kestro_FI_VerificaEstadoImpressora(&ack, &st1, &st2), 1);
  EXPECT_EQ(ack, 0);
  // The file holds 0x06 followed by zero bytes, six in all, while ack in memory stays 0.
  EXPECT_EQ(File("RETORNO.TXT"), std::string("\x06\0\0\0\0\0", 6));
  int32_t tipo = 5;
  EXPECT_EQ(Kestro_FI_MonitoramentoPapel(&tipo), 1);
  EXPECT_EQ(tipo, 5);
  EXPECT_EQ(File("RETORNO.TXT"), std::string(4, '\0'));
}

TEST_F(FiEstado, StatusQueries) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  int16_t ack = 0, st1 = 0, st2 = 0, valor = -1;
  // Low paper and an open coupon give ST1 0x42 once IgnorarPoucoPapel and StatusFuncao are "0".
  p.SetState({.paperLow = true, .couponOpen = true});
  Kestro_Registry_AlteraRegistry("IgnorarPoucoPapel", "0");
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  EXPECT_EQ(Kestro_FI_VerificaEstadoImpressora(&ack, &st1, &st2), 1);
  EXPECT_EQ(ack, 6);
  EXPECT_EQ(st1, 0x40 | 0x02);
  EXPECT_EQ(st2, 0);
  int32_t a = 0, s1 = 0, s2 = 0;
  // RetornoImpressora repeats the ST1 left by the previous call rather than reading it again.
  EXPECT_EQ(Kestro_FI_RetornoImpressora(&a, &s1, &s2), 1);
  EXPECT_EQ(s1, 0x42);

  // The drawer: status character 1 bit 0x8 clear is 1, inverted by ModoGaveta "1".
  EXPECT_EQ(Kestro_FI_VerificaEstadoGaveta(&valor), 1);
  EXPECT_EQ(valor, 1);
  Kestro_Registry_AlteraRegistry("ModoGaveta", "1");
  EXPECT_EQ(Kestro_FI_VerificaEstadoGaveta(&valor), 1);
  EXPECT_EQ(valor, 0);
  p.SetStatusText("000000000000");
  EXPECT_EQ(Kestro_FI_VerificaModoOperacao(&valor), 1);
  EXPECT_EQ(valor, '0');
  EXPECT_EQ(Kestro_FI_VerificaEpromConectada(&valor), 1);
  EXPECT_EQ(valor, '1');
  p.SetStatusText("00A000000000");
  char bits[64] = {};
  EXPECT_EQ(Kestro_FI_PalavraStatusBinario(bits), 1);
  // Each of the 12 status characters becomes four bits, 48 in all. "00A" starts 0000 0000 1010.
  EXPECT_EQ(std::string(bits).substr(0, 16), "0000000010100000");
  EXPECT_EQ(std::strlen(bits), 48u);

  const struct {
    const char* produto;
    int modelo;
  } modelos[] = {{"QM190", 1}, {"QM270", 2}, {"QM4400", 3}, {"QM830", 0}};
  // Only the product setting is changed between these calls, and QM830 expects 0.
  for (const auto& m : modelos) {
    Kestro_Registry_AlteraRegistry("Produto", m.produto);
    EXPECT_EQ(Kestro_FI_VerificaModeloECF(), m.modelo) << m.produto;
  }
}

TEST_F(FiEstado, AuthenticationDocumentInPlace) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // A status text starting with '8' counts as a document in place; starting with '0' it does not.
  // Both leave the pending state at 0.
  p.SetStatusText("800200000000");
  EXPECT_EQ(Kestro_FI_VerificaDocAutenticacao(), 1);
  p.SetStatusText("000200000000");
  EXPECT_EQ(Kestro_FI_VerificaDocAutenticacao(), 0);
  EXPECT_EQ(kestro::EstadoComandoLongo(), 0);
}

TEST_F(FiEstado, PassThroughSendsTheCallersCommand) {
  char buffer[64] = {};
  // Called before any printer is set up, the pass-through returns 0.
  EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xEC", 2, "0", "0", "25"), 0);  // no printer
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // A query: only ESC and the command byte go out.
  EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xEC" "AB", 4, "0", "0", "25"), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xEC)});
  EXPECT_EQ(Kestro_DOS_LeBuffer(buffer), 1);
  EXPECT_EQ(std::string(buffer).substr(0, 10), ":R00012345");
  // A printing command goes out whole; the port stays open whatever ControlePorta says.
  p.ClearLog();
  EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xC8", 2, "0", "1", "0"), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xC8)});
  EXPECT_TRUE(kestro::PortaSerialAberta());
  Kestro_Comunic_FecharSerial();
  // Once the port is closed by hand, the same command returns -1.
  EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xC8", 2, "0", "1", "0"), -1);  // port closed

  // A kind that is neither 1 nor 0 (nor empty, 0) is none: refused, nothing sent.
  FakePrinter& aberta = Ecf(FakeModel::QM190, "QM190");
  aberta.ClearLog();
  // A kind with a trailing space or a sign is not 0 or 1, so it is refused with -2.
  for (const char* tipo : {"2", "7", "10", "-1", "1 ", "A"}) {
    SCOPED_TRACE(tipo);
    EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xC8", 2, "0", tipo, "0"), -2);
  }
  // An empty kind counts as 0, a query, so only ESC 0xEC goes out.
  EXPECT_EQ(Kestro_DOS_EnviarCmdECF("\x1B\xEC", 2, "0", "", "25"), 1);
  EXPECT_EQ(aberta.NonStatusCommands(), std::vector<std::string>{Esc(0xEC)});
}

}  // namespace
}  // namespace testkit
