// The FI4400 coupon through the QM4400 fake: the bytes of both sale forms, the tax field,
// the discount field, the automatic opening, payments and their bookkeeping, the closing
// message, the consumer, and how refusals, bad arguments and silence come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <functional>

#include "commands/fi4400/fi4400_fixture.h"
#include "commands/pagamentos.h"
#include "link/terminal_server.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

class Fi4400Cupom : public Fi4400Fixture {};

std::string Curta(const std::string& aliquota, const std::string& codigo,
                  const std::string& desconto, const std::string& preco,
                  const std::string& quantidade, const std::string& descricao) {
  return Esc(0xC9, aliquota + codigo + desconto + preco + quantidade + descricao + "\xFF");
}

std::string Longa(const std::string& aliquota, const std::string& codigo,
                  const std::string& desconto, const std::string& preco,
                  const std::string& quantidade, const std::string& unidade,
                  const std::string& descricao) {
  return Esc(0xCA, aliquota + codigo + desconto + preco + quantidade + unidade + descricao + "\xFF");
}

TEST_F(Fi4400Cupom, SaleFormsAsTheyGoOut) {
  FakePrinter& p = Ecf();
  struct Caso {
    const char* codigo;
    const char* descricao;
    const char* aliquota;
    const char* tipoQtd;
    const char* quantidade;
    int casas;
    const char* preco;
    const char* tipoDesconto;
    const char* desconto;
    std::string comando;
  } casos[] = {
      // The short form: 48 bytes.
      {"123", "CAFE", "FF", "I", "2", 2, "150", "$", "0",
       Curta("FF", "000123", "1000000000", "000000150", "00002", "CAFE         ")},
      // A fractional quantity with its separator: the short form's five digits cannot carry
      // it, the long form's three decimals can.
      {"7", "PAO", "1", "F", "1,5", 2, "0,75", "%", "5,00",
       Longa("TA", "000007            ", "0000000500", "0000000750", "00001500", "un", "PAO")},
      {"8", "LEITE", "II", "I", "3", 2, "2,10", "$", "-0,50",
       Curta("II", "000008", "3000000050", "000000210", "00003", "LEITE        ")},
      // A 13-digit code: the long form keeps all of it.
      {"7891234567890", "CAFE", "FF", "I", "1", 2, "1,50", "$", "0",
       Longa("FF", "7891234567890     ", "1000000000", "0000001500", "00001000", "un", "CAFE")},
      // Three decimals, or a long description: the long form.
      {"42", "ACUCAR", "NN", "F", "1,250", 3, "4,999", "%", "-10,00",
       Longa("NN", "000042            ", "2000001000", "0000004999", "00001250", "un", "ACUCAR")},
      {"42", "DESCRICAO LONGA", "FF", "I", "2", 2, "1", "$", "0",
       Longa("FF", "000042            ", "1000000000", "0000000010", "00002000", "un",
             "DESCRICAO LONGA")},
      // Type F digits alone are thousandths on both forms: "2" is 0,002 (the long form),
      // "2000" and "2,000" are 2 units (the short form), never 2 or 2000 units.
      {"9", "SAL", "FF", "F", "2", 2, "1,00", "$", "0",
       Longa("FF", "000009            ", "1000000000", "0000001000", "00000002", "un", "SAL")},
      {"9", "SAL", "FF", "F", "2000", 2, "1,00", "$", "0",
       Curta("FF", "000009", "1000000000", "000000100", "00002", "SAL          ")},
      {"9", "SAL", "FF", "F", "2,000", 2, "1,00", "$", "0",
       Curta("FF", "000009", "1000000000", "000000100", "00002", "SAL          ")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo + std::string(" ") + c.descricao);
    p.ClearLog();
    EXPECT_EQ(Kestro_FI4400_VendeItem(c.codigo, c.descricao, c.aliquota, c.tipoQtd,
                                      c.quantidade, c.casas, c.preco, c.tipoDesconto, c.desconto),
              1);
    const auto vendas = p.NonStatusCommands();
    ASSERT_FALSE(vendas.empty());
    EXPECT_EQ(vendas.back(), c.comando);
    if (c.comando[1] == '\xC9') {
      EXPECT_EQ(c.comando.size(), 48u);
    }
  }
  EXPECT_EQ(Estado("UltimoItem"), "009");  // the short sales' answers count
}

TEST_F(Fi4400Cupom, TheFirstSaleOpensTheCouponAndTheNextDoesNotAsk) {
  FakePrinter& p = Ecf();
  qm4400().SetCoo(4711);
  ASSERT_EQ(Kestro_FI4400_VendeItem("1", "A", "FF", "I", "1", 2, "100", "$", "0"), 1);
  ASSERT_EQ(Kestro_FI4400_VendeItem("2", "B", "FF", "I", "1", 2, "100", "$", "0"), 1);
  const auto cmds = p.NonStatusCommands();
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0], Esc(0xEB));  // the document state, asked once
  EXPECT_EQ(cmds[1], Esc(0xC8));
  EXPECT_EQ(cmds[2].substr(0, 2), Esc(0xC9));
  EXPECT_EQ(cmds[3].substr(0, 2), Esc(0xC9));
  EXPECT_EQ(Estado("COO"), "004711");
  EXPECT_EQ(Estado("PodeCancelar"), "1");
  EXPECT_EQ(Estado("UltimoItem"), "002");
  // A coupon already open is not opened again.
  kestro::fi4400::Flags() = {};
  p.ClearLog();
  ASSERT_EQ(Kestro_FI4400_VendeItem("3", "C", "FF", "I", "1", 2, "100", "$", "0"), 1);
  EXPECT_TRUE(Sent(p, 0xC8).empty());
}

TEST_F(Fi4400Cupom, TaxRatesAndRefusedSales) {
  FakePrinter& p = Ecf();
  qm4400().SetDocumentState('1');
  Kestro_Registry_AlteraRegistry("Status", "1");
  // A four-digit rate not programmed: -3 and no sale.
  kestro::Status() = {};
  EXPECT_EQ(Kestro_FI4400_VendeItem("1", "A", "1850", "I", "1", 2, "100", "$", "0"), -3);
  EXPECT_TRUE(Sent(p, 0xC9).empty());
  EXPECT_EQ(kestro::Status().ST2 & 0x10, 0x10);
  // A programmed one names its place.
  EXPECT_EQ(Kestro_FI4400_VendeItem("1", "A", "1200", "I", "1", 2, "100", "$", "0"), 1);
  EXPECT_EQ(Sent(p, 0xC9).back().substr(2, 2), "TB");
  // The printer's "18": -3 at once, without the exit (no STATUS.TXT).
  std::remove("STATUS.TXT");
  qm4400().StatusNext(Esc(0xCA), "18");
  EXPECT_EQ(Kestro_FI4400_VendeItem("1234567", "A", "09", "I", "1", 2, "100", "$", "0"), -3);
  EXPECT_EQ(Sent(p, 0xCA).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("STATUS.TXT"));
}

TEST_F(Fi4400Cupom, BrokenSaleRulesSendNothing) {
  FakePrinter& p = Ecf();
  LogDriverLigado log;
  struct Caso {
    const char* codigo;
    const char* tipoQtd;
    const char* quantidade;
    int casas;
    const char* preco;
    const char* tipoDesconto;
    const char* desconto;
    const char* linha;
  } casos[] = {
      {"1234567890123456789", "I", "1", 2, "1", "$", "0", "Codigo Maior que 18"},
      // The numbers and letters by the table's readers alone.
      {"1", "X", "1", 2, "1", "$", "0", "com parametro invalido: TpQtd"},
      {"1", "I", "123456", 2, "1", "$", "0", "com parametro invalido: Quantidade"},
      {"1", "I", "1", 4, "1", "$", "0", "com parametro invalido: CasaDec"},
      {"1", "I", "1", 2, "1234567890", "$", "0", "com parametro invalido: Unitario"},
      {"1", "I", "1", 2, "1", "#", "0", "com parametro invalido: TipoDesconto"},
      {"1", "I", "1", 2, "1", "%", "10,000", "com parametro invalido: Desconto"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    EXPECT_EQ(Kestro_FI4400_VendeItem(c.codigo, "A", "FF", c.tipoQtd, c.quantidade, c.casas,
                                      c.preco, c.tipoDesconto, c.desconto),
              -2);
    EXPECT_NE(LogDriverLigado::Texto().find(c.linha), std::string::npos);
  }
  EXPECT_EQ(Kestro_FI4400_VendeItem("1", "", "FF", "I", "1", 2, "1", "$", "0"), -2);
  EXPECT_TRUE(Sent(p, 0xC9).empty() && Sent(p, 0xCA).empty());
  // What the rows take is sold, with no second count of digits: a fractional quantity of
  // eight digits, a price of nine.
  EXPECT_EQ(Kestro_FI4400_VendeItem("1", "A", "FF", "F", "12345678", 2, "1", "$", "0"), 1);
  EXPECT_EQ(Kestro_FI4400_VendeItem("1", "A", "FF", "I", "1", 2, "1.234.567,89", "$", "0"), 1);
  EXPECT_EQ(Sent(p, 0xC9).back().substr(2, 2 + 6 + 10 + 9 + 5),
            "FF" "000001" "1000000000" "123456789" "00001");
}

// The department sale: description and unit for this item, the discount less the surcharge
// worked in 64 bits.
TEST_F(Fi4400Cupom, DepartmentSale) {
  FakePrinter& p = Ecf();
  qm4400().SetDocumentState('1');
  EXPECT_EQ(Kestro_FI4400_VendeItemDepartamento("7891", "FEIJAO CARIOCA", "FF", "8,90", "2,5",
                                                "4999999000", "5000000000", 0, "kg"),
            1);
  EXPECT_EQ(Sent(p, 0xCA).back(), Longa("FF", "007891            ", "1000001000", "0000008900",
                                         "00002500", "kg", "FEIJAO CARIOCA"));
  // A surcharge larger than the discount; the unit was for the sale before only.
  EXPECT_EQ(Kestro_FI4400_VendeItemDepartamento("7891", "SAL", "FF", "1", "1", "150", "", 0, "un"),
            1);
  EXPECT_EQ(Sent(p, 0xCA).back(), Longa("FF", "007891            ", "3000000150", "0000000001",
                                         "00000001", "un", "SAL"));
  EXPECT_EQ(Kestro_FI4400_VendeItemDepartamento("7891", "SAL", "FF", "1", "1", "0", "0", 0, ""),
            -2);  // the unit is required
}

TEST_F(Fi4400Cupom, PaymentsAndTheirBookkeeping) {
  FakePrinter& p = Ecf();
  Qm4400Registers r = qm4400().registers();
  r.payments[2] = "VTicket";
  qm4400().SetRegisters(r);
  qm4400().SetDocumentState('1');
  qm4400().SetCoo(321);
  qm4400().SetDue(1550);
  kestro::GravaEstado("ValorRecebido", "0");
  kestro::ZeraFormasPagamento();
  // A zero payment is sent as zero; what was still owed is what counts.
  EXPECT_EQ(Kestro_FI4400_EfetuaFormaPagamento("Dinheiro", "0"), 1);
  EXPECT_EQ(Sent(p, 0xCF).back(), Esc(0xCF, "51000000000000\xFF"));
  EXPECT_EQ(Estado("FPag01"), "1550");
  EXPECT_EQ(Estado("ValorRecebido"), "1550");
  EXPECT_EQ(Estado("COO"), "000321");
  // A form that takes a linked voucher keeps its amount for it.
  EXPECT_EQ(Kestro_FI4400_EfetuaFormaPagamentoDescricaoForma("ticket", "12,34", "VR"), 1);
  EXPECT_EQ(Sent(p, 0xCF).back(), Esc(0xCF, "53000000001234VR\xFF"));
  EXPECT_EQ(Estado("FPag03"), "1234");
  EXPECT_EQ(Estado("ValorPagamentoVinculado"), "000000001234");
  // A name the table does not hold goes as code 50 for the printer to decide; taken, it
  // counts in the amount received and in no form's value.
  EXPECT_EQ(Kestro_FI4400_EfetuaFormaPagamento("Cheque Especial", "1,00"), 1);
  EXPECT_EQ(Sent(p, 0xCF).back(), Esc(0xCF, "50000000000100\xFF"));
  EXPECT_EQ(Estado("FPag01"), "1550");
  EXPECT_EQ(Estado("ValorRecebido"), "2884");
  // A payment the printer refuses is not counted.
  qm4400().StatusNext(Esc(0xCF), "11");
  EXPECT_EQ(Kestro_FI4400_EfetuaFormaPagamento("Dinheiro", "5,00"), 1);
  EXPECT_EQ(Estado("FPag01"), "1550");
  EXPECT_EQ(Estado("ValorRecebido"), "2884");
}

TEST_F(Fi4400Cupom, ClosingMessageAndConsumer) {
  FakePrinter& p = Ecf();
  struct Caso {
    const char* separa;
    const char* adicional;
    const char* cpf;
    const char* mensagem;
    std::vector<std::string> comandos;
  } casos[] = {
      {"0", "0", "", "", {Esc(0xD1, "\xFF")}},
      {"0", "1", "", "", {Esc(0xD1, "A\xFF")}},
      {"1", "0", "", "VOLTE SEMPRE", {Esc(0xD1, std::string(48, '-') + "\nVOLTE SEMPRE\xFF")}},
      // The CPF given at the opening is printed first, unless the consumer was identified.
      {"0", "0", "12345678909", "",
       {Esc(0xD0, "12345678909" + std::string(16 + 42 + 84, ' ')), Esc(0xD1, "\xFF")}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem + std::string(c.cpf));
    Kestro_Registry_AlteraRegistry("SeparaMsgPromo", c.separa);
    Kestro_Registry_AlteraRegistry("CupomAdicional", c.adicional);
    kestro::GravaEstado("CPF", c.cpf);
    qm4400().SetDocumentState('1');
    qm4400().SetDue(0);
    p.ClearLog();
    EXPECT_EQ(Kestro_FI4400_TerminaFechamentoCupom(c.mensagem), 1);
    EXPECT_EQ(p.NonStatusCommands(), c.comandos);
    EXPECT_EQ(Estado("EmFechamento"), "0");
  }
  // Doc: fewer than two characters give 27 '_'; the command is always 155 bytes.
  for (const char* doc : {"", "1", "123.456.789-09", "1234567890123456789012345678901"}) {
    SCOPED_TRACE(doc);
    p.ClearLog();
    EXPECT_EQ(Kestro_FI4400_IdentificaConsumidor("MARIA", "RUA A, 1", doc), 1);
    const auto enviados = Sent(p, 0xD0);
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].size(), 155u);
    const std::string d = doc;
    EXPECT_EQ(enviados[0].substr(2, 27), d.size() < 2 ? std::string(27, '_')
                                                      : (d + std::string(27, ' ')).substr(0, 27));
    EXPECT_EQ(enviados[0].substr(29, 6), "MARIA ");
  }
  // An identified consumer is not printed again at the closing.
  kestro::GravaEstado("CPF", "12345678909");
  p.ClearLog();
  EXPECT_EQ(Kestro_FI4400_TerminaFechamentoCupom(""), 1);
  EXPECT_TRUE(Sent(p, 0xD0).empty());
}

TEST_F(Fi4400Cupom, OneCallClosing) {
  FakePrinter& p = Ecf();
  Kestro_Registry_AlteraRegistry("SeparaMsgPromo", "0");
  qm4400().SetDocumentState('1');
  qm4400().SetDue(2590);
  kestro::ZeraFormasPagamento();
  EXPECT_EQ(Kestro_FI4400_FechaCupomResumido("Cartao", "OBRIGADO"), 1);
  // The amount the start of the closing answered is the payment; the tables are read once.
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{Esc(0xCE, "1000000000000"), Esc(0xEA), Esc(0xEB),
                                      Esc(0xCF, "52000000002590\xFF"), Esc(0xD1, "OBRIGADO\xFF")}));
  EXPECT_EQ(Estado("FPag02"), "2590");
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000002590");
  EXPECT_EQ(Estado("ValorPagamentoVinculado"), "000000002590");
}

TEST_F(Fi4400Cupom, DiscountsClosingStartReversalAndCancellation) {
  FakePrinter& p = Ecf();
  kestro::GravaEstado("COO", "000077");
  Confere(p, {
      {[] { return Kestro_FI4400_DescontoSobreItemVendido("2", "%", "10,00"); }, 1,
       Esc(0xCB, "0020000001000")},
      {[] { return Kestro_FI4400_DescontoSobreItemVendido("2", "$", "-1,50"); }, 1,
       Esc(0xCB, "0023000000150")},
      {[] { return Kestro_FI4400_DescontoSobreItemVendido("1000", "$", "1"); }, -2, ""},
      {[] { return Kestro_FI4400_IniciaFechamentoCupom("D", "%", "5,00"); }, 1,
       Esc(0xCE, "0000000000500")},
      {[] { return Kestro_FI4400_IniciaFechamentoCupom("a", "$", "2,50"); }, 1,
       Esc(0xCE, "3000000000250")},
      {[] { return Kestro_FI4400_IniciaFechamentoCupom("D", "$", "1.234,56"); }, 1,
       Esc(0xCE, "1000000123456")},
      {[] { return Kestro_FI4400_EstornoFormasPagamento("Dinheiro", "Cartao", "3,00"); }, 1,
       Esc(0xDB, "5152000077000000000300")},
      {[] { return Kestro_FI4400_EstornoFormasPagamento("Cartao", "CARTAO", "3,00"); }, -1, ""},
      {[] { return Kestro_FI4400_CancelaItemGenerico("34"); }, 1, Esc(0xCC, "034")},
      {[] { return Kestro_FI4400_CancelaItemAnterior(); }, 1, Esc(0xCC, "000")},
      {[] { return Kestro_FI4400_CancelaCupom(); }, 1, Esc(0xD3)},
    });
  EXPECT_EQ(Estado("EmFechamento"), "1");
  EXPECT_EQ(Estado("PodeCancelar"), "0");
}

// What the exports return when the printer refuses, is silent, or the arguments are missing.
TEST_F(Fi4400Cupom, Outcomes) {
  Ecf();
  qm4400().SetDocumentState('1');
  struct Caso {
    const char* statusFuncao;
    const char* status;  // "" the printer answers; "-" it is silent
    int resultado;
    uint8_t st2;
  } casos[] = {
      {"1", "11", -27, 0x05},
      {"0", "11", 1, 0x05},
      {"1", "", 1, 0x00},
      {"1", "-", 0, 0x05},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.statusFuncao) + " " + c.status);
    Kestro_Registry_AlteraRegistry("StatusFuncao", c.statusFuncao);
    qm4400().SetSilent(std::string(c.status) == "-");
    if (std::string(c.status).size() == 2) qm4400().StatusNext(Esc(0xD3), c.status);
    kestro::Status() = {};
    EXPECT_EQ(Kestro_FI4400_CancelaCupom(), c.resultado);
    EXPECT_EQ(kestro::Status().ST2, c.st2);
  }
  qm4400().SetSilent(false);
  // The item cancellation the printer answers "15" for: ST2 bit 0x04.
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  qm4400().StatusNext(Esc(0xCC), "15");
  EXPECT_EQ(Kestro_FI4400_CancelaItemGenerico("3"), 1);
  EXPECT_EQ(kestro::Status().ST2 & 0x04, 0x04);
  EXPECT_EQ(Kestro_FI4400_IniciaFechamentoCupom("D", "", "0"), -2);
  EXPECT_EQ(Kestro_FI4400_EfetuaFormaPagamento("Dinheiro", ""), -2);
  EXPECT_EQ(Kestro_FI4400_FechaCupomResumido("", "x"), -2);
}

// The family's frame in the log: the banner and parameters before, the status after.
TEST_F(Fi4400Cupom, EntryBannerAndExitStatusInTheLog) {
  Ecf();
  LogDriverLigado log;
  EXPECT_EQ(Kestro_FI4400_AbreCupom("12345678909"), 1);
  // The log's lines without their time stamps ("dd/mm/yyyy - h:mm:ss:ms ").
  std::vector<std::string> linhas;
  std::istringstream texto(LogDriverLigado::Texto());
  for (std::string l; std::getline(texto, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const size_t p = l.find(' ', l.find(" - ") + 3);
    if (l.find(" - ") != std::string::npos && p != std::string::npos) linhas.push_back(l.substr(p + 1));
  }
  const std::string banner(95, '=');
  const auto em = [&](const std::string& texto) {
    return static_cast<size_t>(std::find(linhas.begin(), linhas.end(), texto) - linhas.begin());
  };
  const size_t entrada = em("Entrada da Funcao Kestro_FI4400_AbreCupom");
  ASSERT_TRUE(entrada > 0 && entrada + 3 < linhas.size());
  EXPECT_EQ(linhas[entrada - 1], banner);
  EXPECT_EQ(linhas[entrada + 1], banner);
  EXPECT_EQ(linhas[entrada + 2], "Parametros: cCPF=12345678909");
  EXPECT_EQ(linhas[entrada + 3], std::string(21, '-'));
  const size_t saida = em("Sa\xED" "da da Funcao Kestro_FI4400_AbreCupom");
  ASSERT_TRUE(saida > entrada && saida + 1 < linhas.size());
  EXPECT_EQ(linhas[saida - 1], banner);
  EXPECT_EQ(linhas[saida + 1], banner);
  EXPECT_LT(em("Saida da Funcao Kestro_FI4400_AbreCupom com SUCESSO"), saida);
}

// Cancelling the previous item runs the generic cancellation's command under its own name.
TEST_F(Fi4400Cupom, ThePreviousItemsCancellationIsLoggedUnderItsOwnName) {
  Ecf();
  LogDriverLigado log;
  Kestro_FI4400_CancelaItemAnterior();
  const std::string texto = LogDriverLigado::Texto();
  EXPECT_NE(texto.find("Entrada da Funcao Kestro_FI4400_CancelaItemAnterior"), std::string::npos);
  EXPECT_NE(texto.find("Sa\xED" "da da Funcao Kestro_FI4400_CancelaItemAnterior"), std::string::npos);
  EXPECT_EQ(texto.find("CancelaItemGenerico"), std::string::npos);
}

// Only the exports given a hook code answer through the terminal server, without traffic.
TEST_F(Fi4400Cupom, TerminalServerHookOnlyWhereTheRowHasOne) {
  FakePrinter& p = Ecf();
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  EXPECT_EQ(Kestro_FI4400_CancelaItemGenerico("1"), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_FI4400_DescontoSobreItemVendido("1", "$", "1"), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_FI4400_SelecionaBanco("1"), kOperacaoIndisponivel);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  // The others rely on the FI export in front of them.
  EXPECT_EQ(Kestro_FI4400_CancelaCupom(), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xD3)});
}

}  // namespace
}  // namespace testkit
