// Tables, menu and counter sales through the restaurant printer on a pseudo-terminal: the
// exact bytes of each command, the field rules that refuse a call before anything is sent,
// sales in pieces of 65000, the table check's text, the configuration template.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "commands/fir/fir_fixture.h"

namespace testkit {
namespace {

struct Caso {
  const char* nome;
  std::function<int()> chama;
  int resultado;
  std::vector<std::string> enviados;
};

class FirMesas : public FirFixture {
 protected:
  // Each call's result and the commands it sent.
  static void Confere(FakePrinter& p, const std::vector<Caso>& casos) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      p.ClearLog();
      EXPECT_EQ(c.chama(), c.resultado);
      EXPECT_EQ(Recebidos(p, c.enviados.size()), c.enviados);
    }
  }
};

TEST_F(FirMesas, SalesOnTablesAndAtTheCounter) {
  FakePrinter& p = Restaurante();
  const std::string zeros7(7, '\0');
  Confere(p, {
      {"sale", [] { return Kestro_FIR_RegistrarVenda("12", "7", "3", "D", "0"); }, 1,
       {Esc(0xC8, "VD0007000000003012000")}},
      {"table 999", [] { return Kestro_FIR_RegistrarVenda("999", "7", "3", "A", "0"); }, 1,
       {Esc(0xC8, "VA0007000000003999000")}},
      // A table or field with other characters than its digits is another table or field.
      {"table 1-2", [] { return Kestro_FIR_RegistrarVenda("1-2", "7", "3", "D", "0"); }, -2, {}},
      {"field 1.5", [] { return Kestro_FIR_RegistrarVenda("12", "7", "3", "D", "1.5"); }, -2, {}},
      {"cancellation", [] { return Kestro_FIR_CancelarVenda("5", "123", "2", "A", "9"); }, 1,
       {Esc(0xC8, "CA0123000900002005000")}},
      {"transfer", [] { return Kestro_FIR_TranferirVenda("5", "8", "123", "2", "A", "9"); }, 1,
       {Esc(0xC8, "TA0123000900002005008")}},
      {"counter", [] { return Kestro_FIR_VendeItemBalcao("7", "3", "D", "0"); }, 1,
       {Esc(0xD9, "D0007000000003" + zeros7)}},
      {"table 1234", [] { return Kestro_FIR_RegistrarVenda("1234", "7", "3", "D", "0"); }, -2, {}},
      {"mark a", [] { return Kestro_FIR_RegistrarVenda("12", "7", "3", "a", "0"); }, -2, {}},
      {"quantity 0", [] { return Kestro_FIR_RegistrarVenda("12", "7", "0", "D", "0"); }, -2, {}},
      {"code 7a", [] { return Kestro_FIR_RegistrarVenda("12", "7a", "3", "D", "0"); }, -2, {}},
      {"no quantity", [] { return Kestro_FIR_RegistrarVenda("12", "7", "", "D", "0"); }, -2, {}},
      {"operation X",
       [] { return Kestro_FIR_RegVendCancTransfParc("X", "1", "0", "7", "3", "D", "0"); }, -2, {}},
      {"counter mark",
       [] { return Kestro_FIR_VendeItemBalcaoDiv("7", "3", "B", "0"); }, -2, {}},
  });
  // The counter command is 23 bytes: its 16 and seven zero bytes.
  EXPECT_EQ(Esc(0xD9, "D0007000000003" + zeros7).size(), 23u);
}

TEST_F(FirMesas, QuantitiesAbove65000GoInPieces) {
  FakePrinter& p = Restaurante();
  const std::string inteira = Esc(0xC8, "VD0007000065000012000");
  Confere(p, {
      {"twice 65000 and 1", [] { return Kestro_FIR_RegistrarVenda("12", "7", "130001", "D", "0"); },
       1, {inteira, inteira, Esc(0xC8, "VD0007000000001012000")}},
      {"twice 65000", [] { return Kestro_FIR_RegistrarVenda("12", "7", "130000", "D", "0"); }, 1,
       {inteira, inteira}},
      // Whole units: a separator is refused, never dropped (15 units, or 130 thousand).
      {"a decimal comma", [] { return Kestro_FIR_RegistrarVenda("12", "7", "1,5", "A", "0"); }, -2,
       {}},
      {"a thousands point", [] { return Kestro_FIR_RegistrarVenda("12", "7", "130.000", "D", "0"); },
       -2, {}},
      {"counter, a decimal comma", [] { return Kestro_FIR_VendeItemBalcao("7", "1,5", "D", "0"); },
       -2, {}},
      {"counter", [] { return Kestro_FIR_VendeItemBalcao("7", "65001", "D", "0"); }, 1,
       {Esc(0xD9, "D0007000065000" + std::string(7, '\0')),
        Esc(0xD9, "D0007000000001" + std::string(7, '\0'))}},
      {"seven digits", [] { return Kestro_FIR_RegistrarVenda("12", "7", "1000000", "D", "0"); },
       -2, {}},
  });

  // A piece the printer refuses stops the rest, whatever StatusFuncao makes of the refusal.
  for (const char* statusFuncao : {"1", "0"}) {
    SCOPED_TRACE(statusFuncao);
    Kestro_Registry_AlteraRegistry("StatusFuncao", statusFuncao);
    p.ClearLog();
    fiscal().RefuseNext(Esc(0xC8, "VD"), "19");
    EXPECT_EQ(Kestro_FIR_RegistrarVenda("12", "7", "130001", "D", "0"),
              statusFuncao[0] == '1' ? -27 : 1);
    EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{inteira}));
  }
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");

  // A piece the printer does not answer stops the rest; the first stays registered.
  p.ClearLog();
  fiscal().SetSilentAfter(1);
  EXPECT_EQ(Kestro_FIR_RegistrarVenda("12", "7", "195001", "D", "0"), 0);
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{inteira, inteira}));
  EXPECT_EQ(Extendido(), "999");
}

TEST_F(FirMesas, TableCheckSendsTheWholeText) {
  FakePrinter& p = Restaurante();
  const std::string dez = "0123456789";
  std::string sessenta;
  for (int i = 0; i < 6; ++i) sessenta += "ABCDEFGHIJ";
  const std::string noventa = sessenta + sessenta.substr(0, 30);
  Confere(p, {
      {"10 characters", [&] { return Kestro_FIR_ConferenciaMesa("12", dez.c_str()); }, 1,
       {Esc(0xCA, "012" + dez + "\xFF")}},
      {"48 characters",
       [&] { return Kestro_FIR_ConferenciaMesa("12", sessenta.substr(0, 48).c_str()); }, 1,
       {Esc(0xCA, "012" + sessenta.substr(0, 48) + "\xFF")}},
      {"60 characters", [&] { return Kestro_FIR_ConferenciaMesa("12", sessenta.c_str()); }, 1,
       {Esc(0xCA, "012" + sessenta.substr(0, 48) + "\r\n" + sessenta.substr(48) + "\xFF")}},
      {"90 characters", [&] { return Kestro_FIR_ConferenciaMesa("3", noventa.c_str()); }, 1,
       {Esc(0xCA, "003" + noventa.substr(0, 48) + "\r\n" + noventa.substr(48) + "\xFF")}},
      {"91 characters",
       [&] { return Kestro_FIR_ConferenciaMesa("3", (noventa + "X").c_str()); }, -2, {}},
      {"open and close", [&] { return Kestro_FIR_AbreConferenciaMesa("12", dez.c_str()); }, 1,
       {Esc(0xCA, "012" + dez + "\xFF"), Esc(0x89)}},
      // The check refused: closing it alone does not make the call succeed.
      {"check refused",
       [&] { return Kestro_FIR_AbreConferenciaMesa("12", (noventa + "X").c_str()); }, 0,
       {Esc(0x89)}},
  });
}

TEST_F(FirMesas, TableTransferEmptiesTheDestinationWithinItsBytes) {
  FakePrinter& p = Restaurante();
  // A destination of two bytes: emptying it must not write past them.
  auto destino = std::make_unique<char[]>(2);
  destino[0] = '5';
  destino[1] = '\0';
  EXPECT_EQ(Kestro_FIR_TranferirMesa("1234", destino.get()), -2);
  EXPECT_STREQ(destino.get(), "5");
  EXPECT_EQ(Kestro_FIR_TranferirMesa("12", destino.get()), 1);
  EXPECT_EQ(destino[0], '\0');
  EXPECT_EQ(Recebidos(p, 1), std::vector<std::string>{Esc(0xC9, "012005")});
}

TEST_F(FirMesas, MenuProduct) {
  FakePrinter& p = Restaurante();
  const std::string pizza = "PIZZA" + std::string(15, ' ');
  Confere(p, {
      {"price and rate 2", [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "12,50", "2", "PIZZA"); },
       1, {Esc(0xDE, "000700001250T2" + pizza)}},
      {"II", [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "12,50", "II", "PIZZA"); }, 1,
       {Esc(0xDE, "000700001250II" + pizza)}},
      {"T5 as it stands",
       [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "0,99", "T5", "PIZZA"); }, 1,
       {Esc(0xDE, "000700000099T5" + pizza)}},
      {"t5 is T5", [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "0,99", "t5", "PIZZA"); },
       1, {Esc(0xDE, "000700000099T5" + pizza)}},
      {"005 is T5", [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "0,99", "005", "PIZZA"); },
       1, {Esc(0xDE, "000700000099T5" + pizza)}},
      // 18,00 is the third programmed rate: the rates are read first.
      {"programmed rate",
       [] { return Kestro_FIR_AdicionaProdutoCardapio("9999", "1.234,56", "1800", "PIZZA"); }, 1,
       {Esc(0xE7), Esc(0xDE, "999900123456T3" + pizza)}},
      {"long description",
       [] {
         return Kestro_FIR_AdicionaProdutoCardapio("7", "1", "II", "PIZZA DE CALABRESA GRANDE");
       },
       1, {Esc(0xDE, "000700000001IIPIZZA DE CALABRESA G")}},
      {"rate not programmed",
       [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "1,00", "1850", "PIZZA"); }, -3, {}},
      // The field keeps one digit of the index: 17 would be rate 1.
      {"no rate 17", [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "1,00", "17", "PIZZA"); },
       -3, {}},
      {"price of 9 characters",
       [] { return Kestro_FIR_AdicionaProdutoCardapio("7", "1.234,567", "II", "PIZZA"); }, -2, {}},
      {"code of 5 characters",
       [] { return Kestro_FIR_AdicionaProdutoCardapio("00007", "1,00", "II", "PIZZA"); }, -2, {}},
  });
  EXPECT_EQ(Esc(0xDE, "000700001250T2" + pizza).size(), 36u);
}

TEST_F(FirMesas, CommandsOfTheirOwnFields) {
  FakePrinter& p = Restaurante();
  Confere(p, {
      {"table coupon", [] { return Kestro_FIR_AbreCupomRestaurante("7"); }, 1, {Esc(0xCB, "007")}},
      {"split bill", [] { return Kestro_FIR_ImprimePrimeiroCupomDividido("7", "3"); }, 1,
       {Esc(0x87, "00703")}},
      {"split bill, parts x", [] { return Kestro_FIR_ImprimePrimeiroCupomDividido("7", "x"); }, -2,
       {}},
      {"rest of the bill", [] { return Kestro_FIR_RestanteCupomDividido(); }, 1, {Esc(0x88)}},
      {"counter coupon", [] { return Kestro_FIR_AbreCupomBalcao(); }, 1, {Esc(0xD8)}},
      {"counter item cancelled", [] { return Kestro_FIR_CancelaItemBalcao("12"); }, 1,
       {Esc(0xDA, "0012")}},
      {"menu cleared", [] { return Kestro_FIR_ZeraCardapio(); }, 1, {Esc(0xDD)}},
      {"menu printed", [] { return Kestro_FIR_ImprimeCardapio(); }, 1, {Esc(0xD3)}},
      {"open tables", [] { return Kestro_FIR_RelatorioMesasAbertas(); }, 1, {Esc(0xD4)}},
      {"working memory", [] { return Kestro_FIR_LeituraMemoriaTrabalho(); }, 1, {Esc(0xF6)}},
      {"operator", [] { return Kestro_FIR_ProgramaOperador("ANA"); }, 1,
       {Esc(0xE1, "ANA" + std::string(17, ' '))}},
      {"service message", [] { return Kestro_FIR_ProgramaMsgTaxaServico("SERVICO OPCIONAL DE 10%"); },
       1, {Esc(0xE3, "SERVICO OPCIONAL DE ")}},
      {"authentication", [] { return Kestro_FIR_AutenticacaoStr("12345678901234"); }, 1,
       {Esc('Y', "1234567890123\n")}},
      {"short authentication", [] { return Kestro_FIR_AutenticacaoStr("PAGO"); }, 1,
       {Esc('Y', "PAGO\n")}},
  });
}

TEST_F(FirMesas, LongReadingsGoToTheReturnFile) {
  FakePrinter& p = Restaurante();
  EXPECT_EQ(Kestro_FIR_CardapioSerial(), 1);
  EXPECT_EQ(File("RETORNO.TXT"), "CARDAPIO DE TESTE\r\n");
  EXPECT_EQ(Kestro_FIR_RegistroVendaSerial("1234"), -2);
  EXPECT_EQ(Kestro_FIR_RegistroVendaSerial("7"), 1);
  EXPECT_EQ(Kestro_FIR_RelatorioMesasAbertasSerial(), 1);
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{Esc(0xE9), Esc(0xEB, "007"), Esc(0xEA)}));
}

TEST_F(FirMesas, PaymentFormsKeepTheirSlotOrTakeAFreeOne) {
  FakePrinter& p = Restaurante();
  // Dinheiro is in slot A: it goes again with 16 characters; Vale takes the first free slot.
  EXPECT_EQ(Kestro_FIR_ProgramaFormasPagamento("Dinheiro;;Vale"), 1);
  EXPECT_EQ(Sent(p, 0xE2), (std::vector<std::string>{Esc(0xE2, "VADinheiro" + std::string(8, ' ')),
                                                      Esc(0xE2, "VCVale" + std::string(13, ' '))}));
  EXPECT_EQ(Kestro_FIR_ProgramaFormasPagamento(""), 1);

  // A slot the printer refuses stops the list: the names after it are not sent, and 0.
  // (Vale now has its slot: it goes again there, with 16 characters.)
  p.ClearLog();
  fiscal().RefuseNext(Esc(0xE2, "VC"), "19");
  EXPECT_EQ(Kestro_FIR_ProgramaFormasPagamento("Vale;Pix"), 0);
  EXPECT_EQ(Sent(p, 0xE2), (std::vector<std::string>{Esc(0xE2, "VCVale" + std::string(12, ' '))}));
}

TEST_F(FirMesas, ConfigurationTemplateAtTheFirPositions) {
  FakePrinter& p = Restaurante();
  struct {
    int32_t posicao;
    const char* valor;
    int resultado;
    int32_t depois;
  } casos[] = {
      {6, "1", 1, 6}, {12, "0", 1, 12}, {18, "05", 1, 19}, {27, "0150", 1, 30},
      {2, "1", 0, 2},     // an FI position only
      {18, "5", 1, 19},   // zero-filled to its two positions
      {18, "123", -2, 18},  // not cut: nothing set
      {6, "a", -2, 6},    // a non-digit: nothing set
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.posicao);
    int32_t posicao = c.posicao;
    EXPECT_EQ(Kestro_FIR_Cfg(&posicao, c.valor), c.resultado);
    EXPECT_EQ(posicao, c.depois);
  }
  // The template is the FI family's: a position set there goes out too.
  int32_t quatro = 4;
  EXPECT_EQ(Kestro_FI_Cfg(&quatro, "1"), 1);
  EXPECT_EQ(Kestro_FIR_CfgEnviar(), 1);
  EXPECT_EQ(Kestro_FIR_CfgEnviar(), 1);
  std::string mascara(40, 'X');
  mascara[3] = '1';
  mascara[5] = '1';
  mascara[11] = '0';
  mascara.replace(17, 2, "05");
  mascara.replace(26, 4, "0150");
  EXPECT_EQ(Sent(p, 0xE4), (std::vector<std::string>{Esc(0xE4, mascara), Esc(0xE4, std::string(40, 'X'))}));

  // The setters: the threshold goes out twice, the second time all 'X'.
  p.ClearLog();
  EXPECT_EQ(Kestro_FIR_CfgLimiarNearEnd("0150"), 1);
  EXPECT_EQ(Kestro_FIR_CfgHorarioVerao("2"), 0);
  EXPECT_EQ(Kestro_FIR_CfgComando("x"), 0);
  std::string limiar(40, 'X');
  limiar.replace(26, 4, "0150");
  EXPECT_EQ(Sent(p, 0xE4), (std::vector<std::string>{Esc(0xE4, limiar), Esc(0xE4, std::string(40, 'X'))}));
}

TEST_F(FirMesas, OutcomesOfARefusedOrUnansweredCommand) {
  FakePrinter& p = Restaurante();
  // Refused by the printer: 1 or -27 by StatusFuncao.
  fiscal().RefuseNext(Esc(0xCB), "02");
  EXPECT_EQ(Kestro_FIR_AbreCupomRestaurante("7"), 1);
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  fiscal().RefuseNext(Esc(0xCB), "02");
  EXPECT_EQ(Kestro_FIR_AbreCupomRestaurante("7"), -27);
  EXPECT_EQ(Extendido(), "02");
  // Not answered: 0 and "999".
  fiscal().SetSilent(true);
  EXPECT_EQ(Kestro_FIR_ZeraCardapio(), 0);
  EXPECT_EQ(Extendido(), "999");
  EXPECT_EQ(Sent(p, 0xDD).size(), 1u);
}

}  // namespace
}  // namespace testkit
