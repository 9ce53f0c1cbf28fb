// End to end: a capture made by the test kit's writer, decoded by the real KestroDec on its
// worker thread and stored by the builder through the real mailboxes into BancoMFD. Vouchers
// (one cancelled), a withdrawal and its cancellation, a supply, a payment reversal and
// management reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "engine/builders/monta_banco_mfd.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/files.h"
#include "testing/capture_writer.h"

namespace {

using namespace std::chrono_literals;
using Linha = std::vector<std::string>;

constexpr uint64_t kCarimbo = 318238800;  // 31/01/2010 07:40:00

void Captura(testkit::CaptureWriter& w) {
  testkit::CabecalhoCaptura cab;
  cab.coo = 100;
  cab.gnf = 50;
  cab.grg = 7;
  cab.totalizadores[0] = "RECARGA";
  cab.totalizadores[1] = "TAXA";
  cab.relatorios[0] = "FECHAMENTO";
  cab.formasPagamento[0] = "Cartao";
  cab.formasPagamento[1] = "Cheque";
  w.Cabecalho(cab);
  uint64_t t = kCarimbo;

  // COO 101: items, an item discount, an item cancelled, a subtotal discount, two payments
  // and an exchange.
  testkit::CNFAbre(w, t, "11122233344", "CLIENTE", "AV C, 3");
  testkit::CNFItem(w, 3, 5000);
  testkit::CNFItem(w, 4, 3000, 0, 1000);
  testkit::CNFItem(w, 3, 2000);
  testkit::CNFCancelaItem(w, 3, 2000);
  testkit::CNFSubtotal(w, 7700, 1, 700, 7000);
  testkit::CNFPagamento(w, 2, 5000, "CARTAO 1234");
  testkit::CNFPagamento(w, 1, 3000);
  testkit::CNFTroca(w, 5000, 2, 3);
  testkit::CNFFecha(w, 40, "VOLTE SEMPRE");

  // COO 102: cancelled after a subtotal surcharge and its payment.
  testkit::CNFAbre(w, t += 60);
  testkit::CNFItem(w, 4, 1500);
  testkit::CNFItem(w, 3, 500);
  testkit::CNFSubtotal(w, 2000, 3, 300, 2300);
  testkit::CNFPagamento(w, 1, 2300);
  testkit::CNFCancela(w);
  testkit::CNFFecha(w, 20, "");

  // COO 103 withdrawal, 104 its cancellation, 105 supply, 106 a payment reversal.
  testkit::EscreveSangriaSuprimento(w, 41, t += 60, 6, 5000);
  testkit::CapturaCancelaCNF canc;
  canc.carimbo = t += 60;
  canc.duracao = 7;
  canc.gnf = 60;
  canc.coo = 103;
  canc.valor = 5000;
  testkit::EscreveCancelaCNF(w, canc);
  testkit::EscreveSangriaSuprimento(w, 57, t += 60, 6, 10000);
  testkit::EscreveEstornoPagamento(w, t += 60, 8, 101, 2500, 1, 3);

  // COO 107 and 108: management reports of the first and second title.
  testkit::RGAbre(w, t += 60, 1);
  testkit::RGTexto(w, "CONFERENCIA DE CAIXA");
  testkit::RGFecha(w, 12);
  testkit::RGAbre(w, t += 60, 2);
  testkit::RGTexto(w, "TURNO 2");
  testkit::RGFecha(w, 12);
}

struct Mensagens : SaidaEngine {
  std::vector<std::string> Textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { Textos.emplace_back(texto); }
};

std::vector<Linha> Linhas(const std::string& consulta, std::initializer_list<const char*> colunas) {
  dao::Database banco;
  banco.Open("qm510/mfd/MFD.mdb");
  std::vector<Linha> linhas;
  for (auto r = banco.OpenRecordset(consulta); !r.Eof(); r.MoveNext()) {
    Linha l;
    for (const char* c : colunas) {
      const dao::Value v = r.Get(c);
      l.push_back(v.IsNull() ? "<null>" : v.AsText());
    }
    linhas.push_back(std::move(l));
  }
  return linhas;
}

// Writes the capture, starts the real decoder on it and builds BancoMFD from its items; the
// build's result, with every message it showed reported as a failure.
int32_t DecodificaEMonta(void (*captura)(testkit::CaptureWriter&)) {
  {
    testkit::CaptureWriter w;
    captura(w);
    w.Grava(".");
  }
  std::filesystem::create_directories("out/MFDsplit");
  std::filesystem::create_directories("qm510/mfd");
  std::filesystem::copy_file(KESTRO_DIST_DIR "/Template_MFD.mdb", "qm510/mfd/MFD.mdb",
                             std::filesystem::copy_options::overwrite_existing);
  Mensagens mensagens;
  DefineSaidaEngine(&mensagens);
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("out\\", ".\\", ".\\", 0));
  // The builder runs on a thread of its own, so a hang fails the test instead of blocking it.
  auto resultado = std::async(std::launch::async, [] {
    Estado().Parametros.ModoMensagem = 1;
    Estado().Parametros.PastaBase = ".\\";
    return MBancoMFD::MontaBancoMFD();
  });
  if (resultado.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "build hung";
    std::_Exit(3);
  }
  const int32_t r = resultado.get();
  Kestro_MFD_FinalizaThread();
  DefineSaidaEngine(nullptr);
  for (const auto& m : mensagens.Textos) ADD_FAILURE() << "message: " << m;
  return r;
}

TEST(DecodificacaoMFD, CaptureDecodedByKestroDecFillsBancoMFD) {
  ASSERT_EQ(DecodificaEMonta(Captura), 0);

  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento"}),
            (std::vector<Linha>{{"000101", "38"}, {"000102", "38"}, {"000103", "41"}, {"000104", "39"},
                                {"000105", "57"}, {"000106", "43"}, {"000107", "45"}, {"000108", "45"}}));
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscal",
                   {"COO", "CpfCliente", "NomeCliente", "TotalLiquido", "OrdemDA", "Cancelado"}),
            (std::vector<Linha>{{"000101", "11122233344", "CLIENTE", "70,00", "D", "False"},
                                {"000102", "0", " ", "23,00", " ", "True"},
                                {"000103", "0", " ", "50,00", " ", "True"},
                                {"000105", "0", " ", "100,00", " ", "False"}}));
  // Withdrawal and supply items carry their voucher's COO.
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscalItens",
                   {"COO", "Item", "IndiceTolizador", "ValorRecebimento", "DescontoItem", "Cancelado"}),
            (std::vector<Linha>{{"000101", "001 ", "03", "       50,00", "00000000000", "False"},
                                {"000101", "002 ", "04", "       30,00", "3,00", "False"},
                                {"000101", "003 ", "03", "       20,00", "00000000000", "True"},
                                {"000102", "001 ", "04", "       15,00", "00000000000", "False"},
                                {"000102", "002 ", "03", "        5,00", "00000000000", "False"},
                                {"000103", "001", "01", "        50,00", "0", "False"},
                                {"000105", "001", "02", "       100,00", "0", "False"}}));
  // RECARGA: 50 + 20 - 20 cancelled - 4,54 - 0,01 of the discount; TAXA: 30 - 3 - 2,45. The
  // cancelled voucher's items and surcharge shares are all taken back. The withdrawal is
  // undone once, by its cancellation's snapshot; the 390 that follows does not take it again.
  const auto naoFiscais = Linhas("Select * From TotalizadorNaoFiscal", {"Sigla", "Con", "ValorAcumulado"});
  ASSERT_EQ(naoFiscais.size(), 20u);
  EXPECT_EQ(std::vector<Linha>(naoFiscais.begin(), naoFiscais.begin() + 5),
            (std::vector<Linha>{{"Sangria", "1", "0"},  // as the day reset left it
                                {"Suprimento", "1", "100,00"},
                                {"RECARGA", "3", "45,45"},
                                {"TAXA", "2", "24,55"},
                                {" ", "0", "0,00"}}));
  // Discounts: 3,00 on an item and 7,00 on voucher 101's subtotal. The surcharge of 3,00 on
  // voucher 102's subtotal is booked and taken back off by its cancellation. Cancelled:
  // 20,00 item, 23,00 voucher (15 + 5 + 3 surcharge), 50,00 withdrawal.
  EXPECT_EQ(Linhas("Select * From AcumuladoresNaoFiscal", {"AcreNaoFiscal", "DescNaoFiscal", "CancNaoFiscal"}),
            (std::vector<Linha>{{"0,00", "10,00", "93,00"}}));
  const auto formas = Linhas("Select * From FormasPagamento", {"Descricao", "Valor_Acumulado"});
  ASSERT_EQ(formas.size(), 21u);
  EXPECT_EQ(std::vector<Linha>(formas.begin(), formas.begin() + 3),
            (std::vector<Linha>{{"Dinheiro", "5,00"}, {"Cartao", "0,00"}, {"Cheque", "75,00"}}));
  EXPECT_EQ(formas.back(), (Linha{"TROCO", "10,00"}));
  // The 43 reverses the payment of the document it names, voucher 101 (not voucher 102,
  // read last).
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor", "COO", "Cancelado"}),
            (std::vector<Linha>{{"02", "        50,00", "000101", "True"},
                                {"01", "        30,00", "000101", "True"},
                                {"03", "50,00", "000101", "False"},
                                {"01", "        23,00", "000102", "False"},
                                {"03", "25,00", "000101", "False"}}));
  const auto relatorios = Linhas("Select * From RelatorioGerencial", {"Titulo", "CER"});
  ASSERT_GE(relatorios.size(), 2u);
  EXPECT_EQ(std::vector<Linha>(relatorios.begin(), relatorios.begin() + 2),
            (std::vector<Linha>{{"Gerencial X", "1"}, {"FECHAMENTO", "1"}}));
}


void CapturaCupons(testkit::CaptureWriter& w) {
  testkit::CabecalhoCaptura cab;
  cab.coo = 200;
  cab.ccf = 30;
  cab.aliquotas[0] = "11800";
  cab.aliquotas[1] = "20500";
  cab.formasPagamento[0] = "Cartao";
  w.Cabecalho(cab);
  uint64_t t = kCarimbo;
  {
    // COO 201: 12,34 less 10 % on the ICMS rate, 0,99 on the ISSQN rate, a surcharge of 1,11
    // on the subtotal, paid with 20,00.
    testkit::CupomCaptura c(w);
    c.Abertura(t, "12345678909", "FULANO");
    testkit::ItemCaptura a;
    a.aliquota = 1;
    a.tipoAjuste = 0;
    a.ajuste = 1000;
    a.preco = 1234;
    a.quantidade = 1000;
    a.valor = 1111;
    c.Item(a);
    testkit::ItemCaptura b;
    b.aliquota = 2;
    b.preco = 99;
    b.quantidade = 1000;
    b.valor = 99;
    c.Item(b);
    c.Subtotal(1210, 3, 111, 1321);
    c.Pagamento(1, 2000);
    c.Fecha(30, 1321);
  }
  {
    // COO 202: cancelled inside it.
    testkit::CupomCaptura c(w);
    c.Abertura(t += 60);
    testkit::ItemCaptura a;
    a.preco = 500;
    a.quantidade = 1000;
    a.valor = 500;
    c.Item(a);
    c.Pagamento(2, 500);
    c.Cancelado();
    c.Fecha(20);
  }
}

TEST(DecodificacaoMFD, CouponsDecodedByKestroDecFillBancoMFD) {
  ASSERT_EQ(DecodificaEMonta(CapturaCupons), 0);
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "CCF"}),
            (std::vector<Linha>{{"000201", "26", "31"}, {"000202", "26", "32"}}));
  // The printer cuts its amounts ("T" items, "S" subtotal), and the decoder gives the
  // subtotal and total of the adjustment with their zeros.
  EXPECT_EQ(Linhas("Select * From CupomFiscal",
                   {"COO", "CCF", "CpfCliente", "SubTotal", "TotalLiquido", "OrdemDA", "Cancelado", "TotalBruto"}),
            (std::vector<Linha>{
                {"000201", "31", "12345678909", "0000000012,10", "0000000013,21", "A", "False", "        13,21"},
                {"000202", "32", "0", "5,00", "5,00", " ", "True", "         0,00"}}));
  EXPECT_EQ(Linhas("Select * From CupomItens", {"COO", "Item", "Trunc", "IdSituacao", "TipoSituacao", "TotalLiquido"}),
            (std::vector<Linha>{{"000201", "001 ", "T", "01", "T", "       11,11"},
                                {"000201", "002 ", "T", "02", "S", "        0,99"},
                                {"000202", "001 ", "T", "01", "T", "        5,00"}}));
  // The surcharge of 1,11 on 12,10 (9,17 %): 1,01 and the remainder 0,01 on the ICMS rate
  // that grew most, 0,09 on the ISSQN rate; the cancelled coupon leaves no base behind.
  const auto aliquotas = Linhas("Select * From Aliquotas", {"Tipo", "Aliquota", "BaseCalculo"});
  ASSERT_EQ(aliquotas.size(), 16u);
  EXPECT_EQ(std::vector<Linha>(aliquotas.begin(), aliquotas.begin() + 2),
            (std::vector<Linha>{{"T", "1800", "12,13"}, {"S", "0500", "1,08"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"VendaBrutaDiaria", "TotalICMS", "AcrescimoICMS", "TotalISSQN",
                                                          "AcrescimoISS", "CancelamentoIcms"}),
            (std::vector<Linha>{{"19,44", "12,13", "1,02", "1,08", "0,09", "5,00"}}));
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor", "COO", "Cancelado"}),
            (std::vector<Linha>{{"01", "        20,00", "000201", "False"}, {"02", "         5,00", "000202", "True"}}));
  const auto formas = Linhas("Select * From FormasPagamento", {"Descricao", "Valor_Acumulado"});
  ASSERT_EQ(formas.size(), 21u);
  EXPECT_EQ(std::vector<Linha>(formas.begin(), formas.begin() + 2),
            (std::vector<Linha>{{"Dinheiro", "20,00"}, {"Cartao", "0,00"}}));  // paid, then restored
  EXPECT_EQ(formas.back(), (Linha{"TROCO", "6,79"}));
}

}  // namespace
