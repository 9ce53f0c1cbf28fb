// FI4400 documents through the QM4400 fake: the fiscal-memory readings (dates, printed and
// serial into LeituraMF.txt, a silent printer), the non-fiscal receipts and their payment,
// the linked voucher, the management reports and the settings pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/fi4400/fi4400_fixture.h"
#include "commands/pagamentos.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

class Fi4400Documentos : public Fi4400Fixture {};

TEST_F(Fi4400Documentos, MemoryReadingsByDateAndByReduction) {
  FakePrinter& p = Ecf();
  LogDriverLigado log;
  Confere(p, {
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalData("01/02/2024", "29/02/2024"); }, 1,
       Esc(0xFB, "x010224290224")},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalData("010224", "29.02.24"); }, 1,
       Esc(0xFB, "x010224290224")},
      // Seven digits: -2, nothing sent; the next call is judged on its own.
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalData("0102224", "29022024"); }, -2, ""},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalData("01022024", "29022024"); }, 1,
       Esc(0xFB, "x010224290224")},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscal("01022024", "29022024", "X"); }, 1,
       Esc(0xFB, "X010224290224")},
      // Each counter in its six digits, as the dates: "1" and "10" are not "11" and "0".
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalReducao("0001", "12"); }, 1,
       Esc(0xFB, "x000001000012")},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalReducao("1", "10"); }, 1,
       Esc(0xFB, "x000001000010")},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalReducaoZ("11", "9999", "X"); }, 1,
       Esc(0xFB, "X000011009999")},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalReducaoZ("1", "", "x"); }, -2, ""},
      {[] { return Kestro_FI4400_LeituraMemoriaFiscalReducaoZ("1", "12345", "x"); }, -2, ""},
    }, true);
  const std::string texto = LogDriverLigado::Texto();
  EXPECT_NE(texto.find("Data inicial em formato invalido"), std::string::npos);
  EXPECT_EQ(texto.find("Data final em formato invalido"), std::string::npos);
  EXPECT_NE(texto.find("Saida da funcao Kestro_FI_LeituraMemoriaFiscalData com parametro invalido"),
            std::string::npos);
}

TEST_F(Fi4400Documentos, SerialReadingIntoItsFile) {
  FakePrinter& p = Ecf();
  const std::string leitura = qm4400().registers().memoryReading + "\xFF";
  // A file of an earlier reading is replaced.
  WriteFile("LeituraMF.txt", "VELHA LEITURA VELHA LEITURA VELHA LEITURA VELHA LEITURA VELHA");
  EXPECT_EQ(Kestro_FI4400_LeituraMemoriaFiscalSerialData("01022024", "29022024"), 1);
  EXPECT_EQ(File("LeituraMF.txt"), leitura);
  EXPECT_EQ(Kestro_FI4400_LeituraMemoriaFiscalSerialReducao("1", "2"), 1);
  EXPECT_EQ(File("LeituraMF.txt"), leitura);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{Esc(0xFB, "s010224290224"), Esc(0xFB, "s000001000002")}));
  // A late byte of an earlier answer still on the line is not the reading's first byte.
  p.SendNow(":");
  EXPECT_EQ(Kestro_FI4400_LeituraMemoriaFiscalSerialData("01022024", "29022024"), 1);
  EXPECT_EQ(File("LeituraMF.txt"), leitura);

  // The printer silent from the start, or stopping before the end mark after 500 bytes: 0
  // and "999" within the capture's bounds, and the earlier reading stays as it was.
  Qm4400Registers longa = qm4400().registers();
  longa.memoryReading = std::string(600, 'L');
  qm4400().SetRegisters(longa);
  const auto nomes = [] {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(".")) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  };
  const std::vector<std::string> antes = nomes();
  for (const size_t corte : {size_t{0}, size_t{500}}) {
    SCOPED_TRACE(corte);
    qm4400().CutReadingAfter(corte);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(Kestro_FI4400_LeituraMemoriaFiscalSerialReducao("1", "2"), 0);
    const kestro::TemporizacaoSerial& t = kestro::Temporizacao();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3 * t.poll * (t.pollsCapturaInicio + t.pollsCapturaSeguinte));
    EXPECT_EQ(Extendido(), "999");
    EXPECT_EQ(File("LeituraMF.txt"), leitura);
    EXPECT_EQ(nomes(), antes);  // nothing of the cut reading left beside it
  }

  // A file that cannot be put in place.
  qm4400().CutReadingAfter(std::string::npos);
  std::filesystem::remove("LeituraMF.txt");
  std::filesystem::create_directory("LeituraMF.txt");
  WriteFile("LeituraMF.txt/dentro", "x");
  EXPECT_EQ(Kestro_FI4400_LeituraMemoriaFiscalSerialData("01022024", "29022024"), -8);
}

TEST_F(Fi4400Documentos, ReceiptsAndTheirPayment) {
  FakePrinter& p = Ecf();
  kestro::ZeraFormasPagamento();
  kestro::GravaEstado("FPag02", "777");
  struct Caso {
    std::function<int()> chama;
    int resultado;
    std::vector<std::string> comandos;  // receipt, then the payment it registers
    const char* fpag01;
  } casos[] = {
      // A receipt on totaliser 9 registers its payment.
      {[] { return Kestro_FI4400_RecebimentoNaoFiscal("9", "12,50", "Dinheiro"); }, 1,
       {Esc(0xD4, "09" + std::string(13, '0') + "000000001250\xFF"), Esc(0xEB),
        Esc(0xCF, "51000000001250\xFF")},
       "1250"},
      // Cash withdrawal and supply: their totalisers, no payment.
      {[] { return Kestro_FI4400_Sangria("3,00"); }, 1,
       {Esc(0xD4, "01" + std::string(13, '0') + "000000000300\xFF")}, "1250"},
      {[] { return Kestro_FI4400_Suprimento("4,00", "Dinheiro"); }, 1,
       {Esc(0xD4, "02" + std::string(13, '0') + "000000000400\xFF")}, "1250"},
      {[] { return Kestro_FI4400_RecebimentoNaoFiscal("", "1", "Dinheiro"); }, -2, {}, "1250"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comandos.empty() ? "" : c.comandos[0]);
    p.ClearLog();
    EXPECT_EQ(c.chama(), c.resultado);
    auto cmds = p.NonStatusCommands();
    std::erase_if(cmds, [](const std::string& x) { return x == Esc(0xEA) || x == Esc(0xE7); });
    EXPECT_EQ(cmds, c.comandos);
    EXPECT_EQ(Estado("FPag01"), c.fpag01);
  }
  // The receipt reset the other forms' amounts; the withdrawal and supply did not count.
  EXPECT_EQ(Estado("FPag02"), "0");
  EXPECT_EQ(Estado("ValorUltimoCupom"), "000000001250");

  // A printer without a supply totaliser: -25, even with a withdrawal one.
  Qm4400Registers r = qm4400().registers();
  r.totalizers[1] = "";
  qm4400().SetRegisters(r);
  kestro::ReiniciaCaches();
  p.ClearLog();
  EXPECT_EQ(Kestro_FI4400_Suprimento("4,00", "Dinheiro"), -25);
  EXPECT_TRUE(Sent(p, 0xD4).empty());
  EXPECT_EQ(Kestro_FI4400_Sangria("1,00"), 1);
}

TEST_F(Fi4400Documentos, LinkedVoucher) {
  FakePrinter& p = Ecf();
  struct Caso {
    const char* coo;          // the COO state value
    const char* vinculado;    // ValorPagamentoVinculado
    const char* valor;
    const char* numero;
    int resultado;
    std::string comando;  // "" nothing sent
  } casos[] = {
      {"000321", "000000002590", "", "", 1, Esc(0xD5, "52000321000000002590")},
      {"000321", "000000002590", "10,00", "77", 1, Esc(0xD5, "52000077000000001000")},
      {"000321", "000000002590", "1.234,5", "", 1, Esc(0xD5, "52000321000000123450")},
      {"000321", "000000002590", "0", "", 1, Esc(0xD5, "52000321000000002590")},
      // Without a coupon or an amount there is nothing to link.
      {"", "000000002590", "", "0", -2, ""},
      {"000321", "", "0,00", "", -2, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.comando);
    kestro::GravaEstado("COO", c.coo);
    kestro::GravaEstado("ValorPagamentoVinculado", c.vinculado);
    kestro::GravaEstado("PodeCancelar", "1");
    p.ClearLog();
    EXPECT_EQ(Kestro_FI4400_AbreComprovanteNaoFiscalVinculado("Cartao", c.valor, c.numero),
              c.resultado);
    const auto enviados = Sent(p, 0xD5);
    if (c.comando.empty()) {
      EXPECT_TRUE(enviados.empty());
      EXPECT_EQ(Estado("PodeCancelar"), "1");
    } else {
      ASSERT_EQ(enviados.size(), 1u);
      EXPECT_EQ(enviados[0], c.comando);
      EXPECT_EQ(Estado("PodeCancelar"), "0");
    }
  }
  p.ClearLog();
  EXPECT_EQ(Kestro_FI4400_SegundaViaCNFVinculado(), 1);
  EXPECT_EQ(Kestro_FI4400_CancelamentoCNFV("4711"), 1);
  EXPECT_EQ(Kestro_FI4400_CancelamentoCNFV("1234567"), -2);
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{Esc(0xDA), Esc(0xD9, "004711")}));
}

TEST_F(Fi4400Documentos, ManagementReports) {
  FakePrinter& p = Ecf();
  Confere(p, {
      {[] { return Kestro_FI4400_AbreRelatorioGerencial("3"); }, 1, Esc(0xD2, "03")},
      // A report index has two digits: a longer text names no report, and is not dropped.
      {[] { return Kestro_FI4400_AbreRelatorioGerencial("123"); }, -2, ""},
      {[] { return Kestro_FI4400_AbreRelatorioGerencial(""); }, -2, ""},
      {[] { return Kestro_FI4400_CriaRelatorioGerencial("FECHAMENTO"); }, 1,
       Esc(0xE0, "FECHAMENTO           ")},
      {[] { return Kestro_FI4400_CriaRelatorioGerencial("1234567890123456789012"); }, -2, ""},
    });
  // Free text: the report is opened when none is, and the text goes out in lines.
  qm4400().SetDocumentState('0');
  p.ClearLog();
  EXPECT_EQ(Kestro_FI4400_RelatorioGerencial("LINHA UM\r\nLINHA DOIS"), 1);
  const auto cmds = p.NonStatusCommands();
  ASSERT_EQ(Sent(p, 0xD6).size(), 1u);
  std::string texto;
  for (const auto& c : cmds) texto += c;
  EXPECT_NE(texto.find("LINHA UM"), std::string::npos);
  EXPECT_NE(texto.find("LINHA DOIS"), std::string::npos);
  EXPECT_EQ(Estado("PodeCancelar"), "0");
}

// The settings pages: both go out whole, one report line for each of their 21 lines, then
// the report is closed.
TEST_F(Fi4400Documentos, SettingsPagesKeepEveryLine) {
  FakePrinter& p = Ecf();
  EXPECT_EQ(Kestro_FI4400_ImprimeConfiguracoesImpressora(), 1);
  const auto linhas = Sent(p, 0xD7);
  ASSERT_EQ(linhas.size(), 21u);
  for (const auto& l : linhas) EXPECT_EQ(l.size(), 2 + 48 + 1u) << l;  // ESC 0xD7, 48, 0xFF
  EXPECT_EQ(linhas[0], Esc(0xD7, "Data da impressora                    01/02/2024\xFF"));
  EXPECT_EQ(linhas[1], Esc(0xD7, "Hora da impressora                      10:30:00\xFF"));
  EXPECT_EQ(linhas[4], Esc(0xD7, "N\xA3mero da loja                              0000\xFF"));
  EXPECT_EQ(linhas[7].substr(36), "Arredondamento\xFF");
  EXPECT_EQ(linhas[11], Esc(0xD7, "Vers\xC6o da DLL                                1.0\xFF"));
  EXPECT_EQ(p.NonStatusCommands().back(), Esc(0xD8));
  EXPECT_EQ(Estado("PodeCancelar"), "0");
}

}  // namespace
}  // namespace testkit
