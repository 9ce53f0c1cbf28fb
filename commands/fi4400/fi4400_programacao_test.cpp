// FI4400 programming through the QM4400 fake: a tax rate and the rate table read again, the
// payment forms in the free slots only, and the operator.
#include <gtest/gtest.h>

#include "commands/fi4400/fi4400_fixture.h"

namespace testkit {
namespace {

class Fi4400Programacao : public Fi4400Fixture {};

TEST_F(Fi4400Programacao, TaxRateAndOperator) {
  FakePrinter& p = Ecf();
  EXPECT_EQ(Kestro_FI4400_ProgramaAliquota("19,00", 0), 1);
  EXPECT_EQ(Kestro_FI4400_ProgramaAliquota("5", 1), 1);
  EXPECT_EQ(Kestro_FI4400_ProgramaAliquota("", 1), -2);
  EXPECT_EQ(Sent(p, 0xDC), (std::vector<std::string>{Esc(0xDC, "I1900"), Esc(0xDC, "S0005")}));
  // The new rate is found by the next sale.
  qm4400().SetDocumentState('1');
  EXPECT_EQ(Kestro_FI4400_VendeItem("1", "A", "1900", "I", "1", 2, "100", "$", "0"), 1);
  EXPECT_EQ(Sent(p, 0xC9).back().substr(2, 2), "TD");
  // A rate the printer refuses: ST2 bit 0x01 reported by the exit.
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  qm4400().StatusNext(Esc(0xDC), "11");
  EXPECT_EQ(Kestro_FI4400_ProgramaAliquota("7", 0), -27);

  p.ClearLog();
  EXPECT_EQ(Kestro_FI4400_ProgramaOperador("JOSE"), 1);
  EXPECT_EQ(Kestro_FI4400_ProgramaOperador("OPERADOR COM NOME BEM COMPRIDO"), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{Esc(0xDD, "JOSE" + std::string(22, ' ')),
                                      Esc(0xDD, "OPERADOR COM NOME BEM COMP")}));
}

TEST_F(Fi4400Programacao, PaymentFormsInFreeSlots) {
  FakePrinter& p = Ecf();
  struct Caso {
    int ocupados;  // slots taken from the first
    const char* lista;
    int resultado;
    std::vector<std::string> comandos;
  } casos[] = {
      // Already programmed ("Cartao" in any case), text after the last ';', 21 characters.
      {2, "cartao;Vale Refeicao;Pix", 1, {Esc(0xDE, "53Vale Refeicao        ")}},
      {2, "123456789012345678901;Pix;", 1, {Esc(0xDE, "53Pix                  ")}},
      // More names than free slots: the free slot is programmed, the rest is not, and 0 says so.
      {15, "Pix;Boleto;", 0, {Esc(0xDE, "66Pix                  ")}},
      {16, "Pix;", 0, {}},
      {2, "", -2, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.lista);
    Qm4400Registers r = qm4400().registers();
    r.payments = {};
    r.payments[0] = " Dinheiro";
    r.payments[1] = "VCartao";
    for (int i = 2; i < c.ocupados; ++i) r.payments[static_cast<size_t>(i)] = " FORMA " + std::to_string(i);
    qm4400().SetRegisters(r);
    kestro::ReiniciaCaches();
    p.ClearLog();
    EXPECT_EQ(Kestro_FI4400_ProgramaFormasPagamento(c.lista), c.resultado);
    EXPECT_EQ(Sent(p, 0xDE), c.comandos);
  }

  // A slot the printer refuses stops the list: the names after it are not sent, and 0.
  Qm4400Registers r = qm4400().registers();
  r.payments = {};
  r.payments[0] = " Dinheiro";
  qm4400().SetRegisters(r);
  kestro::ReiniciaCaches();
  p.ClearLog();
  qm4400().StatusNext(Esc(0xDE, "53"), "19");
  EXPECT_EQ(Kestro_FI4400_ProgramaFormasPagamento("Vale;Pix;Boleto;"), 0);
  EXPECT_EQ(Sent(p, 0xDE), (std::vector<std::string>{Esc(0xDE, "52Vale                 "),
                                                      Esc(0xDE, "53Pix                  ")}));
}

}  // namespace
}  // namespace testkit
