// Readings, reports and day operations through the fake printer: the command bytes per
// model, the return file of the serial readings, withdrawals and supplies, the linked
// voucher, authentication, the Z reduction and the data it saves.
#include <gtest/gtest.h>

#include "commands/fi/fi_fixture.h"
#include "link/char_maps.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

class FiRelatorios : public FiFixture {};

TEST_F(FiRelatorios, FiscalMemoryReadingsByDateOrCounter) {
  const struct {
    FakeModel model;
    const char* produto;
    int (*exporta)(const char*, const char*);
    const char* inicio;
    const char* fim;
    int result;
    std::string command;  // "" nothing sent
  } cases[] = {
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalData, "01/02/2024", "28/02/2024", 1,
       Esc(0xD1, "X010224280224")},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalReducao, "12", "0345", 1,
       Esc(0xD1, "X000012000345")},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalData, "29/02/2024", "01032024", 1,
       Esc(0xD1, "X290224010324")},
      {FakeModel::QM270, "QM270", Kestro_FI_LeituraMemoriaFiscalData, "010224", "28.02.24", 1,
       Esc(0xD6, "X010224280224")},
      {FakeModel::QM830, "QM830", Kestro_FI_LeituraMemoriaFiscalReducao, "1", "20", 1,
       Esc(0xD6, "X000001000020")},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalData, "1/2/24", "280224", -2, ""},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalData, "", "280224", -2, ""},
      // No such day, or a start after the end: another reading than the one asked for.
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalData, "31/02/2024", "01/03/2024",
       -2, ""},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalData, "29/02/2023", "01/03/2023",
       -2, ""},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalSerialData, "01/03/2024",
       "01/01/2024", -2, ""},
      // Counters: digits, at most four of them, the first not after the last.
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalReducao, "abc", "xyz", -2, ""},
      {FakeModel::QM190, "QM190", Kestro_FI_LeituraMemoriaFiscalReducao, "12345", "99999", -2, ""},
      {FakeModel::QM270, "QM270", Kestro_FI_LeituraMemoriaFiscalSerialReducao, "9", "2", -2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    FakePrinter& p = Ecf(c.model, c.produto);
    kestro::GravaEstado("PodeCancelar", "1");
    EXPECT_EQ(c.exporta(c.inicio, c.fim), c.result);
    EXPECT_EQ(p.NonStatusCommands(),
              c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command});
    EXPECT_EQ(Estado("PodeCancelar"), c.result == 1 ? "0" : "1");
    TearDown();
    SetUp();
  }
}

TEST_F(FiRelatorios, SerialReadingGoesIntoTheReturnFile) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.raw[Esc(0xD1, "S")] = "LEITURA DA MEMORIA FISCAL\r\nCRZ 0001\r\n\xFF\r";
  fiscal().SetRegisters(r);
  ASSERT_EQ(Kestro_FI_LeituraMemoriaFiscalSerialReducao("1", "1"), 1);
  EXPECT_EQ(Sent(p, 0xD1), std::vector<std::string>{Esc(0xD1, "S000001000001")});
  // The end mark FF CR closes the reading and is not written.
  EXPECT_EQ(File("RETORNO.TXT"), "LEITURA DA MEMORIA FISCAL\r\nCRZ 0001\r\n");

  // A reading that never ends is no reading.
  r.raw[Esc(0xD1, "S")] = "LEITURA SEM FIM\r\n";
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_LeituraMemoriaFiscalSerialData("010224", "020224"), 0);
}

TEST_F(FiRelatorios, WithdrawalAndSupplyAreNonFiscalReceipts) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_Sangria("50,00"), 1);
  // The receipt waits for its payment: it is paid with the "DINHEIRO" form.
  EXPECT_EQ(Sent(p, 0xD9), std::vector<std::string>{Esc(0xD9, "A0" + std::string(12, '0') +
                                                                  "000000005000\xFF")});
  EXPECT_EQ(Sent(p, 0xF2), std::vector<std::string>{Esc(0xF2, "A000000005000\xFF")});
  EXPECT_EQ(Estado("FPag01"), "5000");
  p.ClearLog();
  ASSERT_EQ(Kestro_FI_Suprimento("10,00", "Cartao"), 1);
  EXPECT_EQ(Sent(p, 0xD9).size(), 1u);
  EXPECT_EQ(Sent(p, 0xD9)[0].substr(0, 3), Esc(0xD9, "B"));
  EXPECT_EQ(Sent(p, 0xF2), std::vector<std::string>{Esc(0xF2, "B000000001000\xFF")});

  // Without the "-SANGRIA" totaliser in the printer: -25, nothing sent.
  TearDown();
  SetUp();
  FakePrinter& semSangria = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.totalizers[0] = "";
  fiscal().SetRegisters(r);
  EXPECT_EQ(Kestro_FI_Sangria("50,00"), -25);
  EXPECT_TRUE(Sent(semSangria, 0xD9).empty());
  EXPECT_EQ(Kestro_FI_RecebimentoNaoFiscal("17", "1,00", "Dinheiro"), -2);
  EXPECT_EQ(Kestro_FI_RecebimentoNaoFiscal("0", "1,00", "Dinheiro"), -2);
  EXPECT_TRUE(Sent(semSangria, 0xD9).empty());
}

TEST_F(FiRelatorios, LinkedVoucherNeedsCouponAndAmount) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  // Nothing to link: a missing argument, ST2 bit 0x01, nothing sent.
  EXPECT_EQ(Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "", ""), -2);
  EXPECT_EQ(kestro::Status().ST2 & 0x01, 0x01);
  EXPECT_TRUE(p.NonStatusCommands().empty());

  fiscal().SetCoo(123);
  ASSERT_EQ(Kestro_FI_AbreCupom(""), 1);
  ASSERT_EQ(Kestro_FI_EfetuaFormaPagamento("Cartao", "5,50"), 1);
  ASSERT_EQ(Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "", ""), 1);
  // A zero is no amount either.
  ASSERT_EQ(Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "0,00", ""), 1);
  // The linked totaliser of the form, the form, the COO and the amount paid with it.
  EXPECT_EQ(Sent(p, 0xDB), std::vector<std::string>(2, Esc(0xDB, "AB000123000000000550")));
  ASSERT_EQ(Kestro_FI_AbreComprovanteNaoFiscalVinculado("Cartao", "1.234,5", ""), 1);
  EXPECT_EQ(Sent(p, 0xDB).back(), Esc(0xDB, "AB000123000000123450"));
  ASSERT_EQ(Kestro_FI_AbreComprovanteNaoFiscalVinculado("Sangria", "2,00", "77"), 1);
  EXPECT_EQ(Sent(p, 0xDB).back(), Esc(0xDB, "A0000077000000000200"));
  ASSERT_EQ(Kestro_FI_UsaComprovanteNaoFiscalVinculado("VIA DO CLIENTE"), 1);
  EXPECT_EQ(Sent(p, 0xD5), std::vector<std::string>{Esc(0xD5, "VIA DO CLIENTE\xFF")});
  ASSERT_EQ(Kestro_FI_FechaComprovanteNaoFiscalVinculado(), 1);
  EXPECT_EQ(Sent(p, 0xD4).size(), 1u);
}

TEST_F(FiRelatorios, AuthenticationTexts) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  ASSERT_EQ(Kestro_FI_Autenticacao(), 1);
  const std::string texto76(76, 'a');
  ASSERT_EQ(Kestro_FI_AutenticacaoStr(texto76.c_str()), 1);
  EXPECT_EQ(Sent(p, 'Y'), (std::vector<std::string>{Esc('Y', "\n"), Esc('Y', texto76 + "\n")}));
  // Longer than the authentication takes: refused, nothing sent.
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_AutenticacaoStr((texto76 + "b").c_str()), -2);
  EXPECT_TRUE(p.NonStatusCommands().empty());
}

TEST_F(FiRelatorios, DayOperationsWithoutPrinterTraffic) {
  EXPECT_EQ(Kestro_FI_FechamentoDoDia(), -1);  // no port known
  EXPECT_EQ(Kestro_FI_LeituraXSerial(), -1);
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  p.ClearLog();
  EXPECT_EQ(Kestro_FI_FechamentoDoDia(), 1);
  EXPECT_EQ(Kestro_FI_LeituraXSerial(), -11);
  EXPECT_EQ(Extendido(), "26");
  EXPECT_EQ(p.Received(), "");
}

TEST_F(FiRelatorios, ReductionSavesTheRegistersItsDataAreReadFrom) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.cooGt = "000122" "000000000001234567";
  std::string totais(308, '0');
  totais.replace(0, 14, "00000000000111");     // discounts
  totais.replace(14, 14, "00000000000222");    // cancellations
  totais.replace(28, 42, std::string(42, '3'));  // three further totals
  totais.replace(70, 224, std::string(224, '4'));
  totais.replace(294, 14, "00000000000555");   // closing total
  r.totals = std::string(18, '9') + totais;
  r.counters.replace(0, 6, "000042");
  // Non-fiscal totalisers: 1 withdrawal, 2 supply, 3 a bill payment.
  r.counters.replace(272, 18, "000000000001000001");
  r.counters.replace(290, 18, "000000000002000002");
  r.counters.replace(308, 18, "000000000003000003");
  fiscal().SetRegisters(r);
  kestro::GravaEstado("ValorRecebido", "9999");
  ASSERT_EQ(Kestro_FI_ReducaoZ2("ignored", "ignored"), 1);
  // The printer's own date and time go with the command.
  EXPECT_EQ(Sent(p, 0xD0), std::vector<std::string>{Esc(0xD0, "010224103000")});
  EXPECT_EQ(Estado("ValorRecebido"), "0");
  EXPECT_EQ(Estado("PodeCancelar"), "0");
  EXPECT_EQ(Estado("ESC237"), r.cooGt);
  EXPECT_EQ(Estado("ESC240"), totais);

  char dados[2048] = {};
  ASSERT_EQ(Kestro_FI_DadosUltimaReducao(dados), 1);
  const std::string esperado =
      std::string("00,") + "000000000001234567," + "00000000000222," + "00000000000111," +
      "1700120018000000000000000000000000000000000000000000000000000000," +
      std::string(224, '4') + std::string(42, '3') + "," + "00000000000100," +
      "00000000000200," + "00000000000300" + std::string(8 * 14, '0') + "," + "0003" +
      std::string(8 * 4, '0') + "," + "000123," + "000042," + "03," + "010224," +
      "00000000000000," + "00000000000555";
  EXPECT_EQ(std::string(dados), esperado);
  // Nothing saved: 255, nothing written.
  kestro::GravaEstado("ESC237", "");
  std::memset(dados, 0, sizeof dados);
  EXPECT_EQ(Kestro_FI_DadosUltimaReducao(dados), 255);
  EXPECT_STREQ(dados, "");
}

TEST_F(FiRelatorios, SettingsReportPrintsTwoPages) {
  FakePrinter& p = Ecf(FakeModel::QM190, "QM190");
  FiscalRegisters r = fiscal().registers();
  r.config[4] = '1';   // rounding (position 5)
  r.config.replace(26, 4, "0150");  // lines after paper low (27 to 30)
  fiscal().SetRegisters(r);
  ASSERT_EQ(Kestro_FI_ImprimeConfiguracoesImpressora(), 1);
  const auto linhas = Sent(p, 0xD5);
  ASSERT_EQ(linhas.size(), 21u);
  const auto linha = [&](size_t i) { return linhas[i].substr(2, linhas[i].size() - 3); };
  // The lines go out in the printer's character code.
  const auto impressora = [](std::string texto) {
    Kestro_Util_ConverteTextoEnvio(texto.data());
    return texto;
  };
  EXPECT_EQ(linha(0), "Data da impressora                    01/02/2024");
  EXPECT_EQ(linha(3), impressora("Número de série                         00012345"));
  EXPECT_EQ(linha(7), impressora("Modo de operação                  Arredondamento"));
  EXPECT_EQ(linha(13), impressora("Lin. Imp. após pouco papel                  0150"));
  for (size_t i = 0; i < linhas.size(); ++i) EXPECT_EQ(linha(i).size(), 48u) << i;
  EXPECT_EQ(Sent(p, 0xD3).size(), 1u);  // opened once, the second page in the same report
  EXPECT_EQ(Sent(p, 0xD4).size(), 1u);
}

}  // namespace
}  // namespace testkit
