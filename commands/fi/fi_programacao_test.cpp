// Programming through the fake printer: tax rates, non-ICMS totalisers, payment forms,
// the operator, the drawer, the port and the operations the printers do not have; and the
// outcome of each kind of failure, export by export.
#include <gtest/gtest.h>

#include <functional>

#include "commands/fi/fi_fixture.h"
#include "link/serial_link.h"

namespace testkit {
namespace {

class FiProgramacao : public FiFixture {};

TEST_F(FiProgramacao, TaxRatesByModel) {
  const struct {
    FakeModel model;
    const char* produto;
    const char* aliquota;
    int tipo;
    std::string enviado;
  } cases[] = {
      {FakeModel::QM190, "QM190", "18,00", 0, Esc(0xDC, "1800")},
      {FakeModel::QM190, "QM190", "18,5", 1, Esc(0xDC, "S1850")},
      {FakeModel::QM270, "QM270", "18,00", 0, Esc(0xDC, "T1800")},
      {FakeModel::QM270, "QM270", "5", 2, Esc(0xDC, "S0005")},  // digits alone: the field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enviado);
    FakePrinter& p = Ecf(c.model, c.produto);
    ASSERT_EQ(Kestro_Comunic_LerAliquotas(), 1);
    p.ClearLog();
    EXPECT_EQ(Kestro_FI_ProgramaAliquota(c.aliquota, c.tipo), 1);
    const auto cmds = p.NonStatusCommands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], c.enviado);
    EXPECT_EQ(cmds[1], Esc(0xE7));  // the rates are read again
    TearDown();
    SetUp();
  }
  // An answer without the model's pattern: ST2 bit 0x01, the rates not read again.
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.raw[Esc(0xDC)] = ":X00000\r";
  fiscal().SetRegisters(r);
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  EXPECT_EQ(Kestro_FI_ProgramaAliquota("5", 0), -27);
  EXPECT_EQ(Sent(p, 0xE7).size(), 0u);
}

// The rate programmed is read back from the printer's answer and sold under its slot.
TEST_F(FiProgramacao, AProgrammedRateIsSoldUnderItsSlot) {
  for (const auto& [model, produto] : {std::pair{FakeModel::QM190, "QM190"},
                                       std::pair{FakeModel::QM270, "QM270"}}) {
    SCOPED_TRACE(produto);
    FakePrinter& p = Ecf(model, produto);
    FiscalRegisters r = fiscal().registers();
    r.rates = {"T1700", "T1200"};
    fiscal().SetRegisters(r);
    ASSERT_EQ(Kestro_FI_ProgramaAliquota("18,00", 0), 1);
    char aliquotas[80] = {};
    ASSERT_EQ(Kestro_FI_RetornoAliquotas(aliquotas), 1);
    EXPECT_STREQ(aliquotas, "1700,1200,1800");
    ASSERT_EQ(Kestro_FI_VendeItem("1", "DESCRICAO LONGA DO ITEM", "1800", "I", "1", 2, "1,00", "$",
                                  "0"),
              1);
    const auto itens = Sent(p, 0xF7);
    ASSERT_EQ(itens.size(), 1u);
    EXPECT_EQ(itens[0].substr(2, 2), "TC");
    TearDown();
    SetUp();
  }
}

TEST_F(FiProgramacao, PaymentFormsFindTheirSlots) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.payments[1] = " Cartao";
  r.payments[2] = " Vale";
  r.payments[3] = " Cheque Pre";
  fiscal().SetRegisters(r);
  ASSERT_EQ(Kestro_FI_ProgramaFormasPagamento("Dinheiro;;Cheque;"), 1);
  EXPECT_EQ(Sent(p, 0xDA), (std::vector<std::string>{Esc(0xDA, "PGVADinheiro         "),
                                                      Esc(0xDA, "PGVECheque           ")}));
  EXPECT_EQ(Kestro_FI_ProgramaFormasPagamento(""), 1);

  // Twenty names: sixteen are taken, the free slots hold eleven of them.
  p.ClearLog();
  std::string lista;
  for (int i = 1; i <= 20; ++i) lista += "Forma " + std::to_string(i) + ";";
  EXPECT_EQ(Kestro_FI_ProgramaFormasPagamento(lista.c_str()), 0);
  const auto enviados = Sent(p, 0xDA);
  ASSERT_EQ(enviados.size(), 11u);
  EXPECT_EQ(enviados[0], Esc(0xDA, "PGVFForma 1          "));
  EXPECT_EQ(enviados[10], Esc(0xDA, "PGVPForma 11         "));
}

// A slot the printer refuses stops the list: the names after it are not sent, and 0.
TEST_F(FiProgramacao, ARefusedPaymentFormStopsTheList) {
  for (const char* statusFuncao : {"0", "1"}) {
    SCOPED_TRACE(statusFuncao);
    FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
    Kestro_Registry_AlteraRegistry("StatusFuncao", statusFuncao);
    p.ClearLog();
    fiscal().RefuseNext(Esc(0xDA, "PGVD"), "19");
    EXPECT_EQ(Kestro_FI_ProgramaFormasPagamento("Cheque;Vale;Pix;"), 0);
    EXPECT_EQ(Sent(p, 0xDA), (std::vector<std::string>{Esc(0xDA, "PGVCCheque           "),
                                                        Esc(0xDA, "PGVDVale             ")}));
    TearDown();
    SetUp();
  }
}

TEST_F(FiProgramacao, NonIcmsTotaliserAndOperator) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_NomeiaTotalizadorNaoSujeitoIcms(5, "Conta de Agua"), 1);
  EXPECT_EQ(Sent(p, 0xE2), std::vector<std::string>{Esc(0xE2, "+Conta de Agua        ")});
  EXPECT_EQ(Sent(p, 0xEE).size(), 1u);  // the tables are read again
  ASSERT_EQ(Kestro_FI_ProgramaOperador("OPERADORA COM NOME MUITO LONGO"), 1);
  EXPECT_EQ(Sent(p, 0xDA), std::vector<std::string>{Esc(0xDA, "OOPERADORA COM NOME M")});
  TearDown();
  SetUp();
  FakePrinter& outro = Ecf(FakeModel::QM830, "QM830");
  EXPECT_EQ(Kestro_FI_NomeiaTotalizadorNaoSujeitoIcms(5, "Conta de Agua"), -11);
  EXPECT_TRUE(outro.NonStatusCommands().empty());
}

TEST_F(FiProgramacao, DrawerAndOperationsThePrintersDoNotHave) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AcionaGaveta(), 1);
  EXPECT_EQ(Recebidos(p, 1), std::vector<std::string>{Esc('p', "000")});
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_AlteraSimboloMoeda("US$"), -11);
  EXPECT_EQ(Extendido(), "26");
  EXPECT_EQ(Kestro_FI_ProgramaCaracterAutenticacao("*"), -11);
  EXPECT_EQ(Kestro_FI_ResetaImpressora(), -11);
  EXPECT_EQ(Extendido(), "26");
  EXPECT_EQ(Kestro_FI_AlteraSimboloMoeda(""), -2);
  EXPECT_EQ(p.Received(), "");
}

TEST_F(FiProgramacao, PortOwnedByTheApplication) {
  Printer(FakeModel::QM190, 3);
  Kestro_Registry_AlteraRegistry("ControlePorta", "0");
  EXPECT_EQ(Kestro_FI_FechaPortaSerial(), -1);  // no port known
  ASSERT_EQ(Kestro_FI_AbrePortaSerial(), 1);
  EXPECT_TRUE(kestro::PortaSerialAberta());
  ASSERT_EQ(Kestro_FI_FechaPortaSerial(), 1);
  EXPECT_FALSE(kestro::PortaSerialAberta());
  EXPECT_EQ(Kestro_FI_LeituraX(), -1);  // the application closed its port
}

// The outcome of each failure, through a printing command, a query and a reading.
TEST_F(FiProgramacao, OutcomesOfEachFailure) {
  const struct {
    const char* nome;
    std::function<int()> chama;
  } exportacoes[] = {
      {"AbreCupom", [] { return Kestro_FI_AbreCupom(""); }},
      {"NumeroCupom", [] { char s[16]; return Kestro_FI_NumeroCupom(s); }},
      {"LeituraMemoriaFiscalData",
       [] { return Kestro_FI_LeituraMemoriaFiscalData("010224", "020224"); }},
  };
  for (const auto& e : exportacoes) {
    SCOPED_TRACE(e.nome);
    // No printer on any port: 0.
    EXPECT_EQ(e.chama(), 0);

    // The printer reports an error: -27, or 1 with StatusFuncao "0".
    Ecf(FakeModel::QM190, "QM190");
    fiscal().RefuseNext("\x1B", "08");
    Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
    EXPECT_EQ(e.chama(), std::string(e.nome) == "NumeroCupom" ? 0 : -27);
    fiscal().RefuseNext("\x1B", "08");
    Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
    EXPECT_EQ(e.chama(), std::string(e.nome) == "NumeroCupom" ? 0 : 1);
    EXPECT_EQ(Extendido(), "08");

    // Silence after the status: 0 and "999".
    fiscal().SetSilent(true);
    EXPECT_EQ(e.chama(), 0);
    EXPECT_EQ(Extendido(), "999");
    fiscal().SetSilent(false);

    // The port closed while the application owns it: -1.
    Kestro_Comunic_FecharSerial();
    EXPECT_EQ(e.chama(), -1);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace testkit
