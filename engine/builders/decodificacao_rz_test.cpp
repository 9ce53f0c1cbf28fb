// The Z-report builder end to end: captures of the test kit's Z-report writer, decoded by the
// real decoder on KestroDec's worker thread and stored through the real mailboxes.
#include <atomic>

#include "engine/builders/montagem_z_teste.h"
#include "engine/kestrodec.h"

namespace {

using namespace montagem_z;
using testkit::CabecalhoRZ;
using testkit::CaptureWriterRZ;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
// A report's capture ends with its reduction: the captures of a sound read are closed so.
constexpr uint32_t kFimDoRelatorio = kCarimbo + 3600;

CabecalhoRZ Cabecalho() {
  CabecalhoRZ c;
  c.coo = 10;
  c.gnf = 4;
  c.ccf = 7;
  c.casasDecimais = "32";  // quantities with 3 decimals, unit prices with 2
  c.campoImpressora = "010210";
  return c;
}

CaptureWriterRZ::Venda Arroz() {
  CaptureWriterRZ::Venda v;
  v.codigo = "7891234567890";
  v.unidade = "KG";
  v.indice = "01";
  v.preco = 250;        // 2,50
  v.quantidade = 2000;  // 2,000
  v.total = 500;
  return v;
}

TEST_F(MontagemRZ, AWholeCouponAndTheReductionOfTheReport) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1");
  w.VendaItem(2, Arroz());
  w.CancelaParcial(1, 1000, 250);
  w.Totalizacao(250, '0', 0, 250);
  w.Pagamento(1, 1000);
  w.Fechamento(95, 250, "", "", "", "VOLTE SEMPRE");
  w.ReducaoZComCRZ(kCarimbo + 600, 41);
  ASSERT_EQ(MontaCaptura(w), -1);
  EXPECT_TRUE(mensagens.Textos.empty());

  // The closing time that follows the closing's items reaches the coupon's row.
  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "TipoDocumento", "CCF", "Data", "Hora", "HoraFinal", "CRZ"}),
            (Tabela{{"000011", "26", "8", "01/02/2010", "08:30:00", "08:31:35", "<null>"},
                    {"000012", "2", "<null>", "01/02/2010", "08:40:00", "<null>", "000041"}}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "CCF", "CpfCliente", "NomeCliente", "SubTotal",
                                                 "TotalLiquido", "TotalBruto", "MensagemPromocional", "GT"}),
            (Tabela{{"000011", "8", "12345678909", "JOAO DA SILVA", "         2,50", "2,50", "         2,50",
                     "VOLTE SEMPRE", "<null>"}}));
  // The partial cancellation's quantity came as thousandths.
  EXPECT_EQ(Linhas("Select * From CupomItens", {"Item", "Trunc", "Codigo", "Unidade", "IdSituacao", "Situacao",
                                                "ValorUnitario", "Qtdade", "CasDecQuant", "TotalLiquido", "Cancelado",
                                                "QtdadeCancelada", "ValorCancelado"}),
            (Tabela{{"001 ", "T", "7891234567890", "KG ", "01", "18,00", "     2,50", "   2,000", "3", "2,50", "P",
                     "1,000", "2,50"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalICMS", "CancelamentoIcms", "VendaBrutaDiaria"}),
            (Tabela{{"2,50", "2,50", "5,00"}}));
  const Tabela formas = Linhas("Select * From FormasPagamento", {"Descricao", "Valor_Acumulado"});
  ASSERT_EQ(formas.size(), 21u);
  EXPECT_EQ(formas[0], (std::vector<std::string>{"Dinheiro", "10,00"}));
  EXPECT_EQ(formas[20], (std::vector<std::string>{"Troco", "7,50"}));
}

TEST_F(MontagemRZ, ACancelledCouponGoesBackToItsOpening) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.VendaItem(2, Arroz());
  w.Totalizacao(500, '0', 0, 500);
  w.Pagamento(1, 500);
  w.Fechamento(60, 500);
  w.Cupom(26);
  w.Abertura(kCarimbo + 120);
  w.VendaItem(2, Arroz());
  w.Totalizacao(500, '0', 0, 500);
  w.Pagamento(2, 500);
  w.Cancelado();
  w.Fechamento(60, 500, "", "", "", "CANCELADO");
  w.ReducaoZ(kFimDoRelatorio);
  ASSERT_EQ(MontaCaptura(w), -1);
  EXPECT_TRUE(mensagens.Textos.empty());

  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "Cancelado", "MensagemPromocional"}),
            (Tabela{{"000011", "False", ""}, {"000012", "True", "CANCELADO"}}));
  // Every total as after the first coupon; its movement booked as cancelled.
  EXPECT_EQ(Valor("Select * From Aliquotas", "BaseCalculo"), "5,00");
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalICMS", "TotalBaseCalculoICMS", "CancelamentoIcms"}),
            (Tabela{{"5,00", "5,00", "5,00"}}));
  const Tabela formas = Linhas("Select * From FormasPagamento", {"Valor_Acumulado"});
  EXPECT_EQ(formas[0][0], "5,00");
  EXPECT_EQ(formas[1][0], "0,00");
  EXPECT_EQ(formas[20][0], "0,00");
}

TEST_F(MontagemRZ, AGrossAmountIsCutForAnItemMarkedTAndRoundedHalfToEvenOtherwise) {
  struct Caso {
    uint64_t quantidade;
    bool cortado;
    const char* bruto;
  };
  for (const Caso& c : {Caso{125, true, "0,12"}, Caso{127, true, "0,12"}, Caso{135, true, "0,13"},
                        Caso{125, false, "0,12"}, Caso{127, false, "0,13"}, Caso{135, false, "0,14"}}) {
    NovoBanco();
    CaptureWriterRZ w;
    w.Cabecalho(Cabecalho());
    w.Cupom(26);
    w.Abertura(kCarimbo);
    if (!c.cortado) w.Arredondamento(0);
    CaptureWriterRZ::Venda v = Arroz();
    v.preco = 100;
    v.quantidade = c.quantidade;
    v.total = 13;
    w.VendaItem(2, v);
    w.Fechamento(60, 13);
    w.ReducaoZ(kFimDoRelatorio);
    ASSERT_EQ(MontaCaptura(w), -1);
    EXPECT_EQ(Valor("Select * From CupomItens", "Trunc"), c.cortado ? "T" : "A");
    EXPECT_EQ(Valor("Select * From TotalizadoresFiscais", "VendaBrutaDiaria"), c.bruto)
        << c.quantidade << (c.cortado ? " T" : " A");
    Kestro_MFD_FinalizaThread();
  }
}

TEST_F(MontagemRZ, ATicketsItemCancellationIsBookedOnce) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(62);
  w.AberturaBilhete(kCarimbo, {});
  w.VendaBilhete(2, "INTEIRA", "01", 1000, '3', 100, 1100);
  w.CancelaItem(1, 1100, '3', 100);
  w.Fechamento(60, 0);
  w.ReducaoZ(kFimDoRelatorio);
  ASSERT_EQ(MontaCaptura(w), -1);
  EXPECT_TRUE(mensagens.Textos.empty());
  // The surcharge's cancellation comes between the two hand-overs of the item's.
  EXPECT_EQ(Linhas("Select * From CupomItens", {"Cancelado", "ValorCancelado", "Desconto", "TotalLiquido"}),
            (Tabela{{"S", "11,00", "0,00", "10,00"}}));
  EXPECT_EQ(Linhas("Select * From CupomItemDescontoCancelamento", {"Item", "TipoDesconto"}), (Tabela{{"001", "3"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"CancelamentoIcms", "AcrescimoICMS"}),
            (Tabela{{"11,00", "0,00"}}));
}

// A fare is one unit, whatever the quantity's decimals: the decoder hands the quantity with
// its comma, so the gross amount and a cancelled quantity count one.
TEST_F(MontagemRZ, ATicketsFareCountsOneUnitInTheGrossAndTheCancelledQuantity) {
  struct Caso {
    const char* casas;  // CasasDecimais: quantity, unit price
    const char* qtdade;
    const char* cancelada;
  };
  for (const Caso& c : {Caso{"22", "0001,000", "1,000"}, Caso{"32", "00001,00", "1,00"}}) {
    SCOPED_TRACE(c.casas);
    NovoBanco();
    CaptureWriterRZ w;
    CabecalhoRZ cabecalho = Cabecalho();
    cabecalho.casasDecimais = c.casas;
    w.Cabecalho(cabecalho);
    w.Cupom(62);
    w.AberturaBilhete(kCarimbo, {});
    w.VendaBilhete(2, "INTEIRA", "01", 1250, '0', 0, 1250);
    w.VendaBilhete(2, "MEIA", "01", 625, '0', 0, 625);
    w.CancelaItem(2, 625);
    w.Fechamento(60, 1250);
    w.ReducaoZ(kFimDoRelatorio);
    ASSERT_EQ(MontaCaptura(w), -1);
    EXPECT_TRUE(mensagens.Textos.empty());
    EXPECT_EQ(Linhas("Select * From CupomItens ORDER BY Item",
                     {"Item", "ValorUnitario", "Qtdade", "Cancelado", "QtdadeCancelada", "ValorCancelado"}),
              (Tabela{{"001 ", "    12,50", c.qtdade, "N", "0", "0"},
                      {"002 ", "     6,25", c.qtdade, "S", c.cancelada, "6,25"}}));
    EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"VendaBrutaDiaria", "CancelamentoIcms", "TotalICMS"}),
              (Tabela{{"18,75", "6,25", "12,50"}}));
    Kestro_MFD_FinalizaThread();
  }
}

// Operator and store records carry one field, as the coupon's lines 9 and 10 do: after a
// coupon the decoder ended without its closing they still reach the printer's data, and
// the next coupon is stored whole.
TEST_F(MontagemRZ, RecordsAfterACouponEndedWithoutItsClosingAreNotItsLines) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.VendaItem(2, Arroz());
  w.SubCodigo(0);
  w.Operador("MARIA");
  w.Loja("0002");
  w.Cupom(26);
  w.Abertura(kCarimbo + 120);
  w.VendaItem(2, Arroz());
  w.Totalizacao(500, '0', 0, 500);
  w.Pagamento(1, 500);
  w.Fechamento(60, 500);
  w.ReducaoZ(kFimDoRelatorio);
  ASSERT_EQ(MontaCaptura(w), -1);
  EXPECT_TRUE(mensagens.Textos.empty()) << mensagens.Textos.front();
  EXPECT_EQ(Linhas("Select * From DadosEcf", {"Operador", "Loja"}), (Tabela{{"MARIA", "0002"}}));
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "TotalLiquido"}),
            (Tabela{{"000011", "<null>"}, {"000012", "5,00"}}));
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor"}), (Tabela{{"01", "         5,00"}}));
}

std::atomic<bool> abortou{false};

// The consumer's take, asking the decoder to stop once the coupon has opened.
int32_t TomaEAborta(int32_t* codigo, char* texto) {
  const int32_t r = getKestro_MFD_Disponibiliza(codigo, texto);
  if (*codigo == 1 && !abortou.exchange(true)) Kestro_MFD_Decoder_Abort();
  return r;
}

TEST_F(MontagemRZ, AnAbortInsideACouponEndsTheRunWithOneReport) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.VendaItem(2, Arroz());
  w.SubCodigo(0);  // the coupon ends without its closing
  w.Documento(38, kCarimbo + 60);
  w.ReducaoZ(kCarimbo + 120);
  const ChamadasKestroDec salvo = KestroDec();
  abortou = false;
  KestroDec().Disponibiliza = TomaEAborta;
  const int16_t resultado = MontaCaptura(w);
  KestroDec() = salvo;
  EXPECT_EQ(resultado, 0);
  EXPECT_EQ(mensagens.Textos,
            std::vector<std::string>{"\r\nBanco Z 11: Decodificacao abortada pelo usuario (888)"});
  EXPECT_EQ(Linhas("Select * From COO", {"COO"}), (Tabela{{"000011"}}));
  // The abort drops the items the decoder queued after the opening.
  EXPECT_EQ(Linhas("Select * From CupomItens", {"Item"}), Tabela{});
}

}  // namespace
