// The restaurant printer's registers and the FIR queries of their own through the fake on a
// pseudo-terminal: the character ranges of each register, answers without their pattern or
// too short for their range, the owner's CNPJ/IE pairs, the last reduction's date, the
// printer's state and the authentication document.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/fir/fir_fixture.h"
#include "link/terminal_server.h"

namespace testkit {
namespace {

class FirConsultas : public FirFixture {
 protected:
  // A text at a position of the ":t00" answer (its characters 4 to 915).
  static void Contador(FiscalRegisters& r, size_t posicao, const std::string& valor) {
    // The counters string starts at the answer's character 4, after ":t00". Position 6 is
    // therefore index 2.
    r.restaurantCounters.replace(posicao - 4, valor.size(), valor);
  }
};

// Each register query sends one command and copies its character range; the 0xEF values are the
// ones written here, the others come from the fake's registers.
TEST_F(FirConsultas, RegistersByTheirCharacterRanges) {
  FakePrinter& p = Restaurante();
  Registros([](FiscalRegisters& r) {
    Contador(r, 6, "000321");
    Contador(r, 28, "0004");
    Contador(r, 32, "0012");
    Contador(r, 48, "1989");
    Contador(r, 276, "00000000001250");
    Contador(r, 578, "00000000000300");
    Contador(r, 592, "00000000000450");
    Contador(r, 908, "2048");
    Contador(r, 912, "0512");
  });
  const struct {
    const char* nome;
    int (*consulta)(char*);
    int comando;
    const char* texto;
  } casos[] = {
      {"free tables", Kestro_FIR_MesasLivres, 0xF1, "120"},
      {"free sales memory", Kestro_FIR_RegistroVendaLivre, 0xF1, "0450"},
      {"free menu memory", Kestro_FIR_CardapioLivre, 0xF1, "4500"},
      {"first COO of the day", Kestro_FIR_CooComecoDia, 0xEF, "000321"},
      {"non-fiscal cancellations", Kestro_FIR_CancelamentoNaoFiscais, 0xEF, "0004"},
      {"their count", Kestro_FIR_NumeroCancelamentoNaoFiscal, 0xEF, "0004"},
      {"X readings", Kestro_FIR_ContadorLeituraX, 0xEF, "0012"},
      {"reductions left", Kestro_FIR_ReducoesRestantes, 0xEF, "1989"},
      {"change", Kestro_FIR_TotalTroco, 0xEF, "00000000001250"},
      {"non-fiscal discounts", Kestro_FIR_DescontosNaoFiscais, 0xEF, "00000000000300"},
      {"non-fiscal surcharges", Kestro_FIR_AcrescimoNaoFiscais, 0xEF, "00000000000450"},
      {"minutes on", Kestro_FIR_TempoOperacional, 0xEF, "2048"},
      {"minutes printing", Kestro_FIR_MinutosEmititindoDocFiscal, 0xEF, "0512"},
      {"firmware", Kestro_FIR_VersaoFirmware, 0xEC, "0104"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    p.ClearLog();
    char saida[32];
    // Filled with 'Z' so that STREQ also proves a terminator was written at the range's end.
    std::memset(saida, 'Z', sizeof saida);
    EXPECT_EQ(c.consulta(saida), 1);
    EXPECT_STREQ(saida, c.texto);
    // Exactly one command besides the status traffic per query: the register that holds the value.
    EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(c.comando)});
  }
}

TEST_F(FirConsultas, AnAnswerWithoutItsPatternOrTooShortGivesAnEmptyText) {
  Restaurante();
  Registros([](FiscalRegisters& r) {
    // The 0xF1 answer lacks its pattern. The 0xEF answer carries only 100 characters after ":t00",
    // so ranges beyond position 103 fall outside it.
    r.raw[Esc(0xF1)] = ":Y00\r";
    r.raw[Esc(0xEF)] = ":t00" + std::string(100, '7') + "\r";
  });
  char saida[16];
  std::memset(saida, 'Z', sizeof saida);
  EXPECT_EQ(Kestro_FIR_MesasLivres(saida), 1);
  // Only the first four bytes are cleared; the 'Z' after them stays.
  EXPECT_EQ(std::string(saida, 5), std::string("\0\0\0\0Z", 5));
  // The range ends past the answer: nothing of it is taken.
  EXPECT_EQ(Kestro_FIR_MinutosEmititindoDocFiscal(saida), 1);
  EXPECT_STREQ(saida, "");
  EXPECT_EQ(Kestro_FIR_CooComecoDia(saida), 1);
  // Positions 6 to 11 fall inside the 100 sevens.
  EXPECT_STREQ(saida, "777777");

  // A silent printer gives 0, an empty text and the extended error "999".
  fiscal().SetSilent(true);
  std::memset(saida, 'Z', sizeof saida);
  EXPECT_EQ(Kestro_FIR_ReducoesRestantes(saida), 0);
  EXPECT_STREQ(saida, "");
  EXPECT_EQ(Extendido(), "999");
}

TEST_F(FirConsultas, OwnersTaxNumbers) {
  FakePrinter& p = Restaurante();
  const std::string cnpj1 = "12.345.678/0001-90", ie1 = "123.456.789.012";
  const std::string cnpj2 = "98.765.432/0001-10", ie2 = "987.654.321.000";
  char cgc[32], ie[32];
  // The fake's default registers hold one CNPJ/IE pair.
  EXPECT_EQ(Kestro_FIR_CGC_IE(cgc, ie), 1);
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xC5, "0003")});
  EXPECT_EQ(cgc, cnpj1);
  EXPECT_EQ(ie, ie1);

  // Two pairs: the second; a "CNPJ" without an "IE" after it: the last whole pair.
  Registros([&](FiscalRegisters& r) { r.owners = {{cnpj1, ie1}, {cnpj2, ie2}}; });
  EXPECT_EQ(Kestro_FIR_CGC_IE(cgc, ie), 1);
  EXPECT_EQ(cgc, cnpj2);
  EXPECT_EQ(ie, ie2);
  // The trailing "CNPJ" has no "IE" after it, so the loop stops and the first pair stays. Padding
  // to 255 plus "\r" gives the 256 bytes the query expects.
  std::string partida = ":0003CNPJ:" + cnpj1 + " IE:" + ie1 + " CNPJ:" + cnpj2;
  partida.resize(255, ' ');
  Registros([&](FiscalRegisters& r) { r.raw[Esc(0xC5)] = partida + "\r"; });
  EXPECT_EQ(Kestro_FIR_CGC_IE(cgc, ie), 1);
  EXPECT_EQ(cgc, cnpj1);
  EXPECT_EQ(ie, ie1);

  // Into RETORNO.TXT, each with its terminator.
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  // Null outputs are accepted with Retorno "1"; each text reaches the file followed by a NUL.
  EXPECT_EQ(Kestro_FIR_CGC_IE(nullptr, nullptr), 1);
  EXPECT_EQ(File("RETORNO.TXT"), cnpj1 + std::string(1, '\0') + ie1 + std::string(1, '\0'));
  Kestro_Registry_AlteraRegistry("Retorno", "0");

  // An answer without ":0003": the query's result and empty texts.
  Registros([&](FiscalRegisters& r) { r.raw[Esc(0xC5)] = ":Y00\r"; });
  // Without ":0003" the result stays the query's own 0, and both outputs get empty texts.
  EXPECT_EQ(Kestro_FIR_CGC_IE(cgc, ie), 0);
  EXPECT_STREQ(cgc, "");
  EXPECT_STREQ(ie, "");
}

TEST_F(FirConsultas, LastReductionDateAndATimeOfZeros) {
  FakePrinter& p = Restaurante();
  char data[16], hora[16];
  std::memset(data, 'Z', sizeof data);
  std::memset(hora, 'Z', sizeof hora);
  EXPECT_EQ(Kestro_FIR_DataHoraReducao(data, hora), 1);
  // The date is taken from characters 22 to 27 of the 0xEC answer; the time is always six zeros.
  EXPECT_STREQ(data, "311223");
  EXPECT_STREQ(hora, "000000");
  EXPECT_EQ(p.NonStatusCommands(), std::vector<std::string>{Esc(0xEC)});

  // An answer too short for the date, or none.
  Registros([](FiscalRegisters& r) { r.raw[Esc(0xEC)] = ":q00\r"; });
  std::memset(data, 'Z', sizeof data);
  // Too short for the date: -1, and only the four bytes cleared beforehand have changed.
  EXPECT_EQ(Kestro_FIR_DataHoraReducao(data, hora), -1);
  EXPECT_EQ(std::string(data, 5), std::string("\0\0\0\0Z", 5));
  fiscal().SetSilent(true);
  std::memset(data, 'Z', sizeof data);
  EXPECT_EQ(Kestro_FIR_DataHoraReducao(data, hora), -1);
  EXPECT_EQ(std::string(data, 5), std::string("\0\0\0\0Z", 5));
}

TEST_F(FirConsultas, PrinterStateAndAuthenticationDocument) {
  FakePrinter& p = Restaurante();
  int16_t ack = 0, st1 = 0, st2 = 0;
  // An open coupon sets the 0x04 bit of N[4], which the export turns into ST1 0x02.
  ASSERT_EQ(Kestro_FIR_AbreCupomRestaurante("7"), 1);
  EXPECT_EQ(Kestro_FIR_VerificaEstadoImpressora(&ack, &st1, &st2), 1);
  EXPECT_EQ(ack, 6);
  EXPECT_EQ(st1, 0x02);  // a coupon is open
  EXPECT_EQ(st2, 0);

  EXPECT_EQ(Kestro_FIR_VerificaDocAutenticacao(), 0);
  // The authentication check returns 0 until the status text changes to this one; then it returns
  // 1 and the long-command state is 0.
  p.SetStatusText("800000000000");
  EXPECT_EQ(Kestro_FIR_VerificaDocAutenticacao(), 1);
  EXPECT_EQ(kestro::EstadoComandoLongo(), 0);

  // The terminal server: the hook's texts, none here, as integers.
  p.ClearLog();
  Kestro_Registry_AlteraRegistry("TerminalServer", "1");
  // Set to 77 so that the zero sum proves all three outputs were written from the hook's empty
  // texts.
  ack = st1 = st2 = 77;
  EXPECT_EQ(Kestro_FIR_VerificaEstadoImpressora(&ack, &st1, &st2), kOperacaoIndisponivel);
  EXPECT_EQ(ack + st1 + st2, 0);
  EXPECT_EQ(p.Received(), "");
}

TEST_F(FirConsultas, ExtendedError) {
  Restaurante();
  char erro[8];
  std::memset(erro, 'Z', sizeof erro);
  EXPECT_EQ(Kestro_FIR_RetornaErroExtendido(erro), 1);
  EXPECT_STREQ(erro, "000");
  // An unavailable operation leaves "26". A later successful export clears it, and the reading
  // falls back to ErroExtendidoOk.
  EXPECT_EQ(Kestro_FIR_EstornoFormasPagamento(), kOperacaoIndisponivel);
  EXPECT_EQ(Kestro_FIR_RetornaErroExtendido(erro), 1);
  EXPECT_STREQ(erro, "26");
  Kestro_Registry_AlteraRegistry("ErroExtendidoOk", "OK");
  EXPECT_EQ(Kestro_FIR_ZeraCardapio(), 1);
  EXPECT_EQ(Kestro_FIR_RetornaErroExtendido(erro), 1);
  EXPECT_STREQ(erro, "OK");
}

}  // namespace
}  // namespace testkit
