// Coupon opening and item sale through the fake printer: the bytes of each item form, the
// tax-rate field, the state values and the outcomes of refused or invalid items.
#include <gtest/gtest.h>

#include "commands/fi/fi_fixture.h"
#include "commands/fir/fir_exports.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

class FiCupom : public FiFixture {};

const std::string kLonga = "DESCRICAO LONGA DO ITEM";  // never the one-line forms

std::string Item(const std::string& aliquota, const std::string& codigo,
                 const std::string& desconto, const std::string& unitario,
                 const std::string& quantidade, const std::string& unidade = "un",
                 const std::string& descricao = kLonga) {
  std::string c = codigo;
  c.resize(13, ' ');
  return Esc(0xF7, aliquota + c + desconto + unitario + quantidade + "3" + unidade + descricao +
                       "\xFF");
}

TEST_F(FiCupom, ItemFieldsAsTheyGoOut) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  struct Case {
    const char* aliquota;
    const char* tipoQtd;
    const char* quantidade;
    int casas;
    const char* unitario;
    const char* tipoDesconto;
    const char* desconto;
    int result;
    std::string command;  // "" nothing sent
  } cases[] = {
      {"2", "I", "2", 2, "1,50", "%", "-10,00", 1,
       Item("TB", "7891", "1100000000", "0000001500", "00002000")},
      {"1800", "F", "1,5", 3, "2,345", "%", "-10", 1,
       Item("TC", "7891", "1001000000", "0000002345", "00001500")},
      {"FF", "I", "1", 2, "10", "$", "0", 1, Item("FF", "7891", "2000000000", "0000000100", "00001000")},
      // A text beginning with 'T' is the field as it stands.
      {"TC", "I", "1", 3, "1,000", "$", "-1,50", 1,
       Item("TC", "7891", "3000000150", "0000001000", "00001000")},
      // No rate of the printer: nothing sent (ST2 bit 0x10).
      {"1850", "I", "1", 2, "1,00", "$", "0", -3, ""},  // not programmed
      {"17", "I", "1", 2, "1,00", "$", "0", -3, ""},    // no slot 17
      {"99", "I", "1", 2, "1,00", "$", "0", -3, ""},
      {"0", "I", "1", 2, "1,00", "$", "0", -3, ""},
      // Every form the rate's row takes is read as it is meant, on every road.
      {"18,00", "I", "1", 2, "1,00", "$", "0", 1,
       Item("TC", "7891", "2000000000", "0000001000", "00001000")},
      {"12.00", "I", "1", 2, "1,00", "$", "0", 1,
       Item("TB", "7891", "2000000000", "0000001000", "00001000")},
      {"001", "I", "1", 2, "1,00", "$", "0", 1,
       Item("TA", "7891", "2000000000", "0000001000", "00001000")},
      {"tC", "I", "1", 2, "1,00", "$", "0", 1,
       Item("TC", "7891", "2000000000", "0000001000", "00001000")},
      {"18,50", "I", "1", 2, "1,00", "$", "0", -3, ""},  // not programmed
      {"TQ", "I", "1", 2, "1,00", "$", "0", -3, ""},     // no slot Q
      {"1,8", "I", "1", 2, "1,00", "$", "0", -3, ""},    // no form of a rate
      {"5", "I", "1", 2, "1,00", "$", "0", -3, Item("TE", "7891", "2000000000", "0000001000",
                                                   "00001000")},  // the printer answers ":E18"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aliquota);
    p.ClearLog();
    kestro::Status() = {};
    EXPECT_EQ(Kestro_FI_VendeItem("7891", kLonga.c_str(), c.aliquota, c.tipoQtd, c.quantidade,
                                  c.casas, c.unitario, c.tipoDesconto, c.desconto),
              c.result);
    if (c.command.empty()) {
      EXPECT_TRUE(p.NonStatusCommands().empty());
      EXPECT_EQ(kestro::Status().ST2 & 0x10, 0x10);
    } else {
      EXPECT_EQ(Sent(p, 0xF7), std::vector<std::string>{c.command});
    }
  }
  EXPECT_EQ(Estado("UltimoItem"), "008");
  EXPECT_EQ(Estado("UnidadeMedida"), "un");
}

TEST_F(FiCupom, TheFirstItemOpensTheCoupon) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  fiscal().SetCoo(4711);
  ASSERT_EQ(Kestro_FI_VendeItem("1", kLonga.c_str(), "FF", "I", "1", 2, "1,00", "$", "0"), 1);
  ASSERT_EQ(Kestro_FI_VendeItem("2", kLonga.c_str(), "FF", "I", "1", 2, "1,00", "$", "0"), 1);
  const auto cmds = p.NonStatusCommands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0], Esc(0xC8));
  EXPECT_EQ(Estado("COO"), "004711");
  EXPECT_EQ(Estado("UltimoItem"), "002");
}

TEST_F(FiCupom, OpeningKeepsTheCouponsStateValues) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  kestro::GravaEstado("FPag03", "500");
  kestro::GravaEstado("EmFechamento", "1");
  fiscal().SetCoo(77);
  EXPECT_EQ(Kestro_FI_AbreCupom("12345678909"), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xC8)});
  EXPECT_EQ(Estado("COO"), "000077");
  EXPECT_EQ(Estado("CPF"), "12345678909");  // kept for the closing, not sent
  EXPECT_EQ(Estado("EmFechamento"), "0");
  EXPECT_EQ(Estado("PodeCancelar"), "1");
  EXPECT_EQ(Estado("FPag03"), "0");
  EXPECT_EQ(Estado("ValorUltimoCupom"), "0");

  // An answer without ":A" and six digits is no opening: nothing is written.
  FiscalRegisters r = fiscal().registers();
  r.raw[Esc(0xC8)] = ":A12\r";
  fiscal().SetRegisters(r);
  kestro::GravaEstado("EmFechamento", "1");
  EXPECT_EQ(Kestro_FI_AbreCupom(""), 1);
  EXPECT_EQ(Estado("COO"), "000077");
  EXPECT_EQ(Estado("EmFechamento"), "1");
}

TEST_F(FiCupom, InvalidItemParametersSendNothing) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  LogDriverLigado log;
  struct Case {
    const char* codigo;
    const char* tipoQtd;
    const char* quantidade;
    int casas;
    const char* tipoDesconto;
    int result;
    const char* line;
  } cases[] = {
      {"12345678901234", "I", "1", 2, "$", -2, "Codigo Maior que 13"},
      // The numbers and letters by the table's readers alone.
      {"1", "I", "12345", 2, "$", -2, "com parametro invalido: CQuantidade"},
      {"1", "I", "1", 4, "$", -2, "com parametro invalido: iCasaDec"},
      {"1", "I", "1", 2, "#", -2, "com parametro invalido: cTipoDesconto"},
      {"1", "IF", "1", 2, "$", -2, "com parametro invalido: CTpQtd"},
      {"1", "F", "12345678", 3, "$", 1, "Verificando Tamanho dos Parametros se sao Validos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    p.ClearLog();
    EXPECT_EQ(Kestro_FI_VendeItem(c.codigo, kLonga.c_str(), "FF", c.tipoQtd, c.quantidade, c.casas,
                                  "1,00", c.tipoDesconto, "0"),
              c.result);
    EXPECT_EQ(Sent(p, 0xF7).size(), c.result == 1 ? 1u : 0u);
    EXPECT_NE(LogDriverLigado::Texto().find(c.line), std::string::npos);
  }
  EXPECT_NE(LogDriverLigado::Texto().find("Saida da funcao Kestro_FI_VendeItem com 1 parametros "
                                          "invalidos  RETORNO = RET_PARAMETRO_INVALIDO"),
            std::string::npos);
  // With VendaAutomatica "1" every text is required.
  EXPECT_EQ(Kestro_FI_VendeItem("1", kLonga.c_str(), "FF", "I", "1", 2, "1,00", "$", ""), -2);
  // A price the row takes has no second rule of digits: nine of them are sold.
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_VendeItem("1", kLonga.c_str(), "FF", "I", "1", 2, "1.234.567,89", "$", "0"), 1);
  EXPECT_EQ(Sent(p, 0xF7), std::vector<std::string>{Item("FF", "1", "2000000000", "1234567890",
                                                          "00001000")});
}

// A free text holding 0xFF, on which most commands end, or ESC, with which every command
// begins, would let the printer read the rest of the text as a command of its own: refused
// with nothing sent, in every family that reaches the printer through these exports.
TEST_F(FiCupom, ATextHoldingACommandsEndOrStartIsRefused) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  p.ClearLog();
  for (const char* texto : {"CAF\xFF" "E LONGO DEMAIS", "CAFE \x1B" "E LONGO DEMAIS"}) {
    SCOPED_TRACE(texto);
    EXPECT_EQ(Kestro_FI_VendeItem("1", texto, "FF", "I", "1", 2, "1,00", "$", "0"), -2);
    EXPECT_EQ(Kestro_FI_AumentaDescricaoItem(texto), -2);
    EXPECT_EQ(Kestro_FI_EfetuaFormaPagamentoDescricaoForma("Dinheiro", "1,00", texto), -2);
    EXPECT_EQ(Kestro_FI_TerminaFechamentoCupom(texto), -2);
    EXPECT_EQ(Kestro_FI_RelatorioGerencial(texto), -2);
    EXPECT_EQ(Kestro_FIR_RelatorioGerencial(texto), -2);
  }
  EXPECT_TRUE(p.NonStatusCommands().empty());
  EXPECT_EQ(Estado("Descricao"), "");
  // 'ÿ' is no letter these printers' texts need; other accented letters go out as ever.
  EXPECT_EQ(Kestro_FI_VendeItem("1", "CAF\xC9 LONGO DEMAIS", "FF", "I", "1", 2, "1,00", "$", "0"), 1);
}

TEST_F(FiCupom, ShortItemsGoOutOnOneLine) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // Code 123, a description of 7 characters, quantity 1, no discount: 46 bytes of ESC 0xD6.
  ASSERT_EQ(Kestro_FI_VendeItem("123", "CAFE123", "FF", "I", "1", 2, "2,50", "%", "0"), 1);
  auto linhas = Sent(p, 0xD6);
  ASSERT_EQ(linhas.size(), 1u);
  // Code, "000", no surcharge, percentage, unit value, quantity, description.
  EXPECT_EQ(linhas[0], Esc(0xD6, std::string("FF") + "123          " + "000" + "0" + "0000" +
                                     "000000250" + "00001" + "CAFE123"));
  EXPECT_EQ(linhas[0].size(), 46u);
  // A description of 8 to 14 characters and a code of at most 6: ESC 0xCA.
  ASSERT_EQ(Kestro_FI_VendeItem("123", "PAO FRANCES", "2", "I", "3", 2, "0,75", "$", "0"), 1);
  linhas = Sent(p, 0xCA);
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0], Esc(0xCA, std::string("TB") + "123   " + "000" + "0" + "0000" +
                                     "000000075" + "00003" + "PAO FRANCES   "));
  EXPECT_EQ(Estado("UltimoItem"), "002");

  // A long description for the next item only: that item is not sold on one line.
  ASSERT_EQ(Kestro_FI_AumentaDescricaoItem(kLonga.c_str()), 1);
  ASSERT_EQ(Kestro_FI_UsaUnidadeMedida("kg"), 1);
  ASSERT_EQ(Kestro_FI_VendeItem("123", "CAFE123", "FF", "I", "1", 2, "2,50", "%", "0"), 1);
  ASSERT_EQ(Sent(p, 0xF7).size(), 1u);
  EXPECT_EQ(Sent(p, 0xF7)[0], Item("FF", "123", "0000000000", "0000002500", "00001000", "kg"));
  ASSERT_EQ(Kestro_FI_VendeItem("123", "CAFE123", "FF", "I", "1", 2, "2,50", "%", "0"), 1);
  EXPECT_EQ(Sent(p, 0xD6).size(), 2u);

  // With Vende1Linha "0" the long form prints the short description.
  Kestro_Registry_AlteraRegistry("Vende1Linha", "0");
  ASSERT_EQ(Kestro_FI_VendeItem("123", "CAFE123", "FF", "I", "1", 2, "2,50", "%", "0"), 1);
  EXPECT_EQ(Sent(p, 0xF7).back(),
            Item("FF", "123", "0000000000", "0000002500", "00001000", "un", "CAFE123"));
}

TEST_F(FiCupom, OneLineFieldsThatAreInvalidSendNothing) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  struct Case {
    const char* codigo;
    const char* descricao;
    const char* quantidade;
    const char* unitario;
    const char* percentual;
  } cases[] = {
      {"", "CAFE", "1", "100", "0"},         // empty code
      {"1", "CA\tFE", "1", "100", "0"},      // control character
      {"1", "CAFE", "123456", "100", "0"},   // quantity of six characters
      {"1", "CAFE", "1", "R$", "0"},         // no digits in the value
      {"1", "CAFE", "1", "-1,00", "0"},      // a sign: another price
      {"1", "CAFE", "1", "R$ 1,00", "0"},    // stray characters
      {"1", "CAFE", "1", "1234567890", "0"}, // a tenth digit would be lost
      {"1", "CAFE", "1", "100", "1a"},       // percentage not four digits
      {"1", "CAFE", "1", "1.234", "0"},      // 1 234,00 or 1,234: neither has two decimals
      {"1", "CAFE", "1", "1,5", "125"},      // a percentage cut to 25 %
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descricao);
    p.ClearLog();
    EXPECT_EQ(Kestro_FI_VendeItem1Lin13Dig(c.codigo, c.descricao, "FF", c.quantidade, c.unitario,
                                           "A", c.percentual),
              0);
    EXPECT_TRUE(Sent(p, 0xD6).empty());
  }
  ASSERT_EQ(Kestro_FI_VendeItem1Lin6Dig("9", "BOLO", "FF", "2", "12,34", "A", "12,5"), 1);
  EXPECT_EQ(Sent(p, 0xCA).back(), Esc(0xCA, "FF9     0001" "1250" "000001234" "00002" "BOLO          "));
  // The price has two decimals: "1,5" is 1,50.
  ASSERT_EQ(Kestro_FI_VendeItem1Lin6Dig("9", "BOLO", "FF", "2", "1,5", "A", "12,5"), 1);
  EXPECT_EQ(Sent(p, 0xCA).back(), Esc(0xCA, "FF9     0001" "1250" "000000150" "00002" "BOLO          "));
  // A quantity written with more leading zeros than its five digits is the same quantity.
  ASSERT_EQ(Kestro_FI_VendeItem1Lin6Dig("9", "BOLO", "FF", "000002", "1,5", "A", "12,5"), 1);
  EXPECT_EQ(Sent(p, 0xCA).back(), Esc(0xCA, "FF9     0001" "1250" "000000150" "00002" "BOLO          "));
}

// A short description takes the one-line forms only for what their fields carry: whole
// units at a price of two decimals, without a surcharge. The rest goes in the long form,
// as the caller wrote it.
TEST_F(FiCupom, OneLineFormsOnlyForWhatTheyCarry) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  const struct {
    const char* caso;
    const char* tipoQtd;
    const char* quantidade;
    int casas;
    const char* unitario;
    const char* tipoDesconto;
    const char* desconto;
    std::string campos;  // discount, price, quantity of the long form
  } casos[] = {
      {"a surcharge", "I", "1", 2, "1,00", "%", "-10,00", "1100000000" "0000001000" "00001000"},
      {"three decimals", "I", "1", 3, "1,555", "$", "0", "2000000000" "0000001555" "00001000"},
      {"a fraction of a unit", "F", "1,5", 2, "1,00", "$", "0", "2000000000" "0000001000" "00001500"},
      // Digits alone of type F are its thousandths, on the one-line road too: "2" is 0,002.
      {"thousandths of a unit", "F", "2", 2, "1,00", "$", "0", "2000000000" "0000001000" "00000002"},
      {"thousandths past a unit", "F", "2500", 2, "1,00", "$", "0", "2000000000" "0000001000" "00002500"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    p.ClearLog();
    ASSERT_EQ(Kestro_FI_VendeItem("7", "PAO", "FF", c.tipoQtd, c.quantidade, c.casas, c.unitario,
                                  c.tipoDesconto, c.desconto),
              1);
    EXPECT_TRUE(Sent(p, 0xD6).empty());
    ASSERT_EQ(Sent(p, 0xF7).size(), 1u);
    EXPECT_EQ(Sent(p, 0xF7)[0], Esc(0xF7, "FF7            " + c.campos + "3unPAO\xFF"));
  }
  // Whole units of type F go on one line as the long form would sell them: "2000" and
  // "2,000" are 2 units, never 2000.
  for (const char* quantidade : {"2000", "2,000", "2,0"}) {
    SCOPED_TRACE(quantidade);
    p.ClearLog();
    ASSERT_EQ(Kestro_FI_VendeItem("7", "PAO", "FF", "F", quantidade, 2, "1,00", "$", "0"), 1);
    ASSERT_EQ(Sent(p, 0xD6).size(), 1u);
    EXPECT_EQ(Sent(p, 0xD6)[0].substr(2 + 2 + 13 + 3 + 1 + 4 + 9, 5), "00002");
    EXPECT_TRUE(Sent(p, 0xF7).empty());
  }
  // A percentage of digits alone reads as the long form reads it: "10" is 0,10 %.
  p.ClearLog();
  ASSERT_EQ(Kestro_FI_VendeItem("7", "PAO", "FF", "I", "1", 2, "1,00", "%", "10"), 1);
  ASSERT_EQ(Sent(p, 0xD6).size(), 1u);
  EXPECT_EQ(Sent(p, 0xD6)[0].substr(2 + 2 + 13 + 3, 5), "00010");
}

TEST_F(FiCupom, DepartmentSaleGoesThroughTheLongForm) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // The discount less the surcharge: 0,50 - 1,00 is a surcharge of 0,50.
  ASSERT_EQ(Kestro_FI_VendeItemDepartamento("55", "BALA", "FF", "0,99", "2,000", "1,00", "0,50", 7,
                                            "pc"),
            1);
  ASSERT_EQ(Sent(p, 0xF7).size(), 1u);
  EXPECT_EQ(Sent(p, 0xF7)[0],
            Item("FF", "55", "3000000050", "0000000990", "00002000", "pc", "BALA"));
  EXPECT_EQ(Estado("Descricao"), "");  // the item took it
  // The amounts keep their decimals: a discount of 1,5 is 1,50, not 0,15.
  ASSERT_EQ(Kestro_FI_VendeItemDepartamento("55", "BALA", "FF", "0,99", "1", "", "1,5", 7, "pc"),
            1);
  EXPECT_EQ(Sent(p, 0xF7).back(),
            Item("FF", "55", "2000000150", "0000000990", "00000001", "pc", "BALA"));
}

TEST_F(FiCupom, ThreeDecimalItemAndCancellations) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_UsaUnidadeMedida("lt"), 1);
  ASSERT_EQ(Kestro_FI_VendeItemTresDecimais("42", "OLEO", "3", "1,250", "3,999", "D", "1,5"), 1);
  EXPECT_EQ(Sent(p, 0xDF).back(),
            Esc(0xDF, "TC42           0" "0150" "0000003999" "00001250" "lt" "OLEO\xFF"));
  EXPECT_EQ(Kestro_FI_VendeItemTresDecimais("\t", "OLEO", "3", "1", "3", "D", "1"), -2);
  EXPECT_EQ(Kestro_FI_VendeItemTresDecimais("42", "OLEO", "3", "1", "3", "D", ""), -2);

  EXPECT_EQ(Kestro_FI_CancelaItemGenerico("7"), 1);
  EXPECT_EQ(Kestro_FI_CancelaItemAnterior(), 1);
  EXPECT_EQ(Sent(p, 0xCD), (std::vector<std::string>{Esc(0xCD, "007"), Esc(0xCD, "000")}));
  EXPECT_EQ(Kestro_FI_CancelaItemGenerico(""), -2);
}

TEST_F(FiCupom, QM4400HandsOverOrRefuses) {
  FakePrinter& p = Ecf(FakeModel::QM4400, "QM4400");
  EXPECT_EQ(Kestro_FI_VendeItem1Lin6Dig("1", "X", "FF", "1", "1", "A", "0"), -11);
  EXPECT_EQ(Extendido(), "26");
  EXPECT_EQ(kestro::Status().ST2 & 0x01, 0x01);
  EXPECT_TRUE(p.NonStatusCommands().empty());
}

}  // namespace
}  // namespace testkit
