// Non-fiscal vouchers through the builder's loop on the real template: the voucher's rows, its
// totalizers and accumulators, item and voucher cancellations, the subtotal adjustment with
// its shares per totalizer, and a 308 working on the last voucher read.
#include <gtest/gtest.h>

#include "engine/builders/documentos_teste.h"

namespace {

using namespace documentos_teste;
using Linha = std::vector<std::string>;

std::vector<Item> Cabecalho() {
  return {I(38, {"12/12/2026 11:00:00", "000045", "000200"}), I(1, {"", "", ""})};
}

// An item on the third totalizer ("Recarga"): value, discount type, discount or surcharge.
std::vector<Item> Item(const std::string& numero, const std::string& valor, const std::string& tipo,
                       const std::string& ajuste) {
  return {I(2, {numero}), I(0, {"3", "Recarga"}), I(0, {valor}), I(0, {tipo}), I(0, {ajuste})};
}

template <typename... V>
std::vector<documentos_teste::Item> Junta(V... partes) {
  std::vector<documentos_teste::Item> r;
  (r.insert(r.end(), partes.begin(), partes.end()), ...);
  return r;
}

class ComprovanteTest : public DocumentosTest {};

TEST_F(ComprovanteTest, ItemsPaymentItemCancellationAndChange) {
  // The decoder pads the number where it opens the item, not where a later line names it.
  EXPECT_EQ(Monta(Junta(Cabecalho(), Item("001 ", "10,00", "0", "1,00"), Item("002 ", "20,00", "2", "1,00"),
                        std::vector<documentos_teste::Item>{I(10, {"1"}), I(0, {"35,00"}), I(0, {"cartao"}),
                                                          I(3, {"x"}), I(6, {"001"}), I(0, {"10,00"}),
                                                          I(13, {"5,00"})})),
            0);
  EXPECT_TRUE(mensagens_.Textos.empty());
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "GNF", "Data"}),
            (std::vector<Linha>{{"000200", "38", "000045", "12/12/2026"}}));
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscal", {"COO", "GNF", "CpfCliente", "NomeCliente", "Cancelado"}),
            (std::vector<Linha>{{"000200", "000045", "0", " ", "False"}}));
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscalItens",
                   {"Item", "IndiceTolizador", "Totalizador", "ValorRecebimento", "TipoDesconto", "DescontoItem",
                    "AcrescimoItem", "COO", "Cancelado"}),
            (std::vector<Linha>{{"001 ", "3", "Recarga", "10,00", "0", "1,00", "0", "000200", "True"},
                                {"002 ", "3", "Recarga", "20,00", "2", "0", "1,00", "000200", "False"}}));
  // 9,00 + 21,00 booked, the discounted item taken back (10,00 less its 1,00 discount).
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal", {"Con", "ValorAcumulado"}),
            (std::vector<Linha>{{"0", "0,00"}, {"0", "0,00"}, {"2", "21,00"}}));
  EXPECT_EQ(Linhas("Select * From AcumuladoresNaoFiscal", {"AcreNaoFiscal", "DescNaoFiscal", "CancNaoFiscal"}),
            (std::vector<Linha>{{"1,00", "0,00", "10,00"}}));
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor", "Informacao", "COO"}),
            (std::vector<Linha>{{"1", "35,00", "cartao", "000200"}}));
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"35,00", "0,00", "0,00", "5,00"}));
}

TEST_F(ComprovanteTest, CancelledVoucherGoesBackToItsHeaderAndBooksNoChange) {
  EXPECT_EQ(Monta(Junta(Cabecalho(), Item("001", "5,00", "0", "0"), Item("002", "7,50", "0", "0"),
                        std::vector<documentos_teste::Item>{I(10, {"1"}), I(0, {"12,50"}), I(0, {""}), I(11, {}),
                                                          I(13, {"2,00"})})),
            0);
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal where Sigla = 'Recarga'", {"Con", "ValorAcumulado"}),
            (std::vector<Linha>{{"2", "0,00"}}));  // the operation counter keeps counting
  EXPECT_EQ(Valor("Select * From AcumuladoresNaoFiscal", "CancNaoFiscal"), "12,50");
  EXPECT_EQ(Coluna("Select * From CupomFormasPgm", "Cancelado"), (Linha{"True"}));
  EXPECT_EQ(Coluna("Select * From FormasPagamento", "Valor_Acumulado"), (Linha{"0,00", "0,00", "0,00", "0,00"}));
}

TEST_F(ComprovanteTest, SubtotalDiscountWithSharesAndItsCancellationByA308) {
  EXPECT_EQ(Monta(Junta(Cabecalho(), Item("001", "12,50", "0", "0"),
                        std::vector<documentos_teste::Item>{
                            I(8, {"12,50", "1", "1,00", "11,50"}), I(0, {"", ""}), I(0, {"", "2", "D"}),
                            I(0, {"Recarga", "1,00"}), I(0, {"", "9,99"}),  // an empty Sigla changes nothing
                            I(15, {}), I(46, {"12/12/2026 11:05:00", "000046", "201"}),
                            // a 308 carries on with the voucher last read: the discount cancelled
                            I(308, {}), I(9, {"D", "1,00", "12,50"}), I(0, {"1,00", "1", "D"}),
                            I(0, {"recarga", "1,00"}), I(15, {})})),
            0);
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscal", {"TotalLiquido", "OrdemDA", "TipoDesconto", "DescontoST"}),
            (std::vector<Linha>{{"12,50", " ", "1", "1,00"}}));
  EXPECT_EQ(Linhas("Select * From CancelamentoDescontoSubTotal", {"Desc_Acrescimo", "ValorCancelado", "NovoSubtotal", "COO"}),
            (std::vector<Linha>{{"D", "1,00", "12,50", "000200"}}));
  // 12,50 less the 1,00 share, then the share given back.
  EXPECT_EQ(Valor("Select * From TotalizadorNaoFiscal where Sigla = 'Recarga'", "ValorAcumulado"), "12,50");
  // The discount booked at its line 8, taken back by its cancellation.
  EXPECT_EQ(Valor("Select * From AcumuladoresNaoFiscal", "DescNaoFiscal"), "0,00");
}

TEST_F(ComprovanteTest, ReversalWithinTheCancellationMarksTheVoucherOnce) {
  EXPECT_EQ(Monta(Junta(Cabecalho(), Item("001", "10,00", "0", "1,00"), Item("002", "5,00", "0", "0"),
                        std::vector<documentos_teste::Item>{
                            // a surcharge of 1,00 on the subtotal, all of it on Recarga
                            I(8, {"14,00", "3", "1,00", "15,00"}), I(0, {"", ""}), I(0, {"1,00", "1", "A"}),
                            I(0, {"Recarga", "1,00"}), I(15, {}),
                            // the decoder's replay of the voucher's cancellation
                            I(308, {}), I(600, {"001"}), I(0, {"10,00"}), I(600, {"002"}), I(0, {"5,00"}),
                            I(900, {"1,00", "1", "A"}), I(900, {"Recarga", "1,00"}), I(15, {})})),
            0);
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscal", {"Cancelado", "OrdemDA"}),
            (std::vector<Linha>{{"True", " "}}));
  // 9,00 + 5,00 + 1,00 booked; the discounted item reversed takes 9,00 back, the other 5,00,
  // the surcharge's share 1,00.
  EXPECT_EQ(Valor("Select * From TotalizadorNaoFiscal where Sigla = 'Recarga'", "ValorAcumulado"), "0,00");
  // The surcharge booked at its line 8 comes off again with its cancellation.
  EXPECT_EQ(Linhas("Select * From AcumuladoresNaoFiscal", {"AcreNaoFiscal", "DescNaoFiscal", "CancNaoFiscal"}),
            (std::vector<Linha>{{"0,00", "0,00", "16,00"}}));
  EXPECT_TRUE(Linhas("Select * From CancelamentoDescontoSubTotal", {"COO"}).empty());
}

TEST_F(ComprovanteTest, CustomerTextsAreCutToTheirColumns) {
  const std::string nome(45, 'N'), cpf = "123.456.789-09/000";
  EXPECT_EQ(Monta({I(38, {"12/12/2026 11:00:00", "000045", "7"}), I(1, {cpf, nome, ""}), I(4, {"x"}), I(15, {})}), 0);
  EXPECT_EQ(Linhas("Select * From ComprovanteNaoFiscal", {"COO", "CpfCliente", "NomeCliente"}),
            (std::vector<Linha>{{"000007", cpf.substr(0, 14), nome.substr(0, 40)}}));
}

TEST_F(ComprovanteTest, AbortInsideAVoucherEndsTheRun) {
  EXPECT_EQ(Monta(Junta(Cabecalho(), std::vector<documentos_teste::Item>{
                                         I(2, {"001"}), I(0, {"3", "Recarga"}),
                                         I(888, {"\r\nDecodificacao abortada pelo usuario"})}),
                  false),
            2);
  EXPECT_EQ(Fake().PedidosSemItem, 0);
  ASSERT_EQ(mensagens_.Textos.size(), 1u);
  EXPECT_NE(mensagens_.Textos[0].find("Banco MFD 200: Decodificacao abortada pelo usuario (888)"),
            std::string::npos);
}

}  // namespace
