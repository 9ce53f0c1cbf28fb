// The Z-report builder on scripted item streams handed by a decoder on KestroDec's worker
// thread through the real mailboxes: the run and its error exit, the printer data, the
// documents and table slots, and the coupon's lines with the totals they move.
#include "engine/builders/montagem_z_teste.h"

#include "engine/builders/documentos_z.h"

namespace {

using namespace montagem_z;

// The abort text as the decoder hands it in item 888; the builder's message drops its leading CRLF
// and puts "Banco Z " and the COO before it, as the abort case below expects.
const std::string kAbortado = "\r\nDecodificacao abortada pelo usuario";
// Date and time of every scripted document; the COO rows expected below hold it split by
// ExtraiData and ExtraiHora into "01/02/2010" and "08:30:00".
const std::string kData = "01/02/2010 08:30:00";

// A coupon's opening as two items of code 1: the date-time, a "0", the CCF "000008" and the COO,
// then the customer's CPF, name and an empty field. The CCF is why every coupon row below reads
// "000008".
std::vector<Item> Abertura(const std::string& coo, const std::string& cpf = "", const std::string& nome = "") {
  return {{1, Campos({kData, "0", "000008", coo})}, {1, Campos({cpf, nome, ""})}};
}

// One sold item; the defaults give 1 x 10,00 on rate slot 01 (18,00) with no adjustment, and each
// test overrides only the fields it varies.
struct Venda {
  std::string item = "001", marca = "A", slot = "01", situacao = "18,00", tipo = "0", ajuste = "00,00";
  std::string preco = "10,00", quantidade = "1,000", total = "10,00";
};

// The sale as code-2 items in a fixed order: item number and mark, six one-field items (barcode,
// unit, slot, situation, type, adjustment), then price, quantity and total. Handing them out of
// this order gives the out-of-step withdrawal tested below.
std::vector<Item> Vende(const Venda& v) {
  std::vector<Item> itens{{2, Campos({v.item, v.marca})}};
  for (const std::string& campo : {std::string("789"), std::string("UN "), v.slot, v.situacao, v.tipo, v.ajuste})
    itens.push_back({2, Campos({campo})});
  itens.push_back({2, Campos({v.preco, "2"})});
  itens.push_back({2, Campos({v.quantidade, "3"})});
  itens.push_back({2, Campos({v.total})});
  return itens;
}

// The closing, item 13, with the change as its first group and the gross total and promotional
// message after it.
std::vector<Item> Fecha(const std::string& troco = "", const std::string& bruto = "10,00",
                        const std::string& mensagem = "") {
  return Linha(13, {troco}, {bruto, mensagem});
}

// A coupon of one item of 10,00 on the first rate, closed.
std::vector<Item> Cupom(const std::string& coo) {
  // Item 26 with no fields opens the coupon; its lines follow.
  std::vector<Item> itens{{26, ""}};
  Junta(itens, Abertura(coo));
  Junta(itens, Vende({}));
  Junta(itens, Fecha());
  return itens;
}

// Joins the parts in order into one item stream for Monta.
std::vector<Item> Script(std::initializer_list<std::vector<Item>> partes) {
  std::vector<Item> itens;
  for (const auto& p : partes) Junta(itens, p);
  return itens;
}

// Item 999 runs FechaDocumentos, clears Continua and writes the end totals, so the document 27
// after it is never read and no COO row appears.
TEST_F(MontagemRZ, PrinterDataAndEndAloneStoreTheReferenceTables) {
  // Nothing after the end item is taken.
  EXPECT_EQ(Monta({{998, ""}, {999, ""}, {27, Campos({kData, "000001", "000002"})}}), -1);
  // No warning and no error, hence the result -1 above.
  EXPECT_TRUE(mensagens.Textos.empty());
  EXPECT_FALSE(Terminou) << "the builder ends the decoder only on its error exit";

  // Values as the decoder left them, cut at its NUL; those it writes without one keep the
  // blanks of their buffer.
  EXPECT_EQ(Linhas("Select * From DadosECF",
                   {"Operador", "Loja", "RazaoSocial", "NumeroSerie", "CNPJ", "CodigoImpressora", "Modelo",
                    "Data_Movimento", "HorarioVerao", "NumeroECF", "Versao", "CasasDecimaisQtd", "CasasDecimaisUn",
                    "GTInicioDia", "Moeda"}),
            (Tabela{{"OPERADOR 1", "0001", "EMPRESA DE TESTE LTDA" + std::string(79, ' '), "QM051000000012345678",
                     "12345678000199", "QM510", "QM510", "311209", "0", "001", "01.04.00" + std::string(12, ' '),
                     "3", "2", "000000000000123456", "R$"}}));
  // The template's two rows, then the named totalizers among the first 19 (the third is empty).
  const Tabela naoFiscais = Linhas("Select * From TotalizadorNaoFiscal", {"Sigla"});
  // 20 rows: the template's two plus the 18 named totalizers among the 19 read; the empty one is
  // skipped by its loop, so NF3 follows NF1 with no row between them.
  ASSERT_EQ(naoFiscais.size(), 20u);
  EXPECT_EQ(naoFiscais[1][0], "Suprimento");
  EXPECT_EQ(naoFiscais[3][0], "NF1");
  EXPECT_EQ(naoFiscais[4][0], "NF3");
  EXPECT_EQ(naoFiscais[19][0], "NF18");
  // 20 means (five named, the rest empty) and the change.
  const Tabela formas = Linhas("Select * From FormasPagamento", {"Descricao", "Valor_Acumulado"});
  // 21 rows: the 20 means read, kept even when empty because that loop skips nothing, then "Troco"
  // at position 21.
  ASSERT_EQ(formas.size(), 21u);
  EXPECT_EQ(formas[0], (std::vector<std::string>{"Dinheiro", "0,00"}));
  EXPECT_EQ(formas[4][0], "FORMA5");
  EXPECT_EQ(formas[5][0], "");
  EXPECT_EQ(formas[20][0], "Troco");
  // Every slot takes its place, a cleared one too.
  const Tabela aliquotas = Linhas("Select * From Aliquotas", {"Tipo", "Aliquota"});
  // One row per slot. A leading '1' gives Tipo T and '2' gives S; the rate is the next four
  // characters. An entry of one character or none leaves Tipo null and the rate empty (row 3);
  // another leading character leaves Tipo null but keeps "0000" (row 4).
  ASSERT_EQ(aliquotas.size(), 16u);
  EXPECT_EQ(aliquotas[0], (std::vector<std::string>{"T", "1800"}));
  EXPECT_EQ(aliquotas[1], (std::vector<std::string>{"S", "0500"}));
  EXPECT_EQ(aliquotas[3], (std::vector<std::string>{"<null>", ""}));
  EXPECT_EQ(aliquotas[4], (std::vector<std::string>{"<null>", "0000"}));
  const Tabela relatorios = Linhas("Select * From RelatorioGerencial", {"Titulo"});
  // 17 rows: the first title, trimmed by Apara, then the 16 read from the list.
  ASSERT_EQ(relatorios.size(), 17u);
  EXPECT_EQ(relatorios[0][0], "Gerencial X");
  EXPECT_EQ(relatorios[1][0], "REL2");
  EXPECT_EQ(relatorios[16][0], "REL17");
  // The printer data stores reference tables only, never a document.
  EXPECT_TRUE(Linhas("Select * From COO", {"COO"}).empty());
}

// Codes already starting with "BRIV" or "QM" are kept; any other, the empty one too, gets "QM" in
// front.
TEST(ModeloDoCodigo, AModelNameIsKeptABareCodeGetsThePrefix) {
  for (const auto& [codigo, modelo] : std::vector<std::pair<std::string, std::string>>{
           {"510", "QM510"}, {"BRIV 1", "BRIV 1"}, {"QM720 H", "QM720 H"}, {"", "QM"}})
    EXPECT_EQ(MBancoMFD::ModeloDoCodigo(codigo), modelo) << codigo;
}

// The decoder's own end (fatal, unsupported, abort) ends the run with one message, and the
// decoder is ended; a record the builder cannot take withdraws its document with one warning,
// and the build goes on to the decoder's end with the warning result.
TEST_F(MontagemRZ, TheErrorExitReportsOnceAndEndsTheDecoder) {
  // resultado defaults to 0, the error exit; the withdrawal cases set 1.
  struct Caso {
    const char* nome;
    std::vector<Item> itens;
    std::string mensagem;
    int16_t resultado = 0;
  };
  // A withdrawn document's warning ends in this text.
  const std::string retirado = ": documento retirado";
  // "item 13 with one field": 13 outside a coupon splits two fields, so one field throws; no
  // document is open, so the warning names COO 0. The last case gets a message with code 888
  // although its script holds no 888 item.
  const std::vector<Caso> casos = {
      {"fatal error after coupon 123",
       Script({{{998, ""}}, Cupom("123"), {{888, Campos({"X"})}, {999, ""}}}),
       "\r\nBanco Z 123: X (888)"},
      {"unsupported document after coupon 1234",
       Script({{{998, ""}}, Cupom("1234"), {{997, Campos({"071"})}}}),
       "\r\nBanco Z 1234: Tipo de Documento (COD = 071) nao suportado.\r\nNao e possivel continuar. (997)"},
      {"abort as a follow-up inside a coupon",
       Script({{{998, ""}, {26, ""}}, Abertura("123"), {{2, Campos({"001", "T"})}, {888, Campos({kAbortado})}}}),
       "\r\nBanco Z 123: " + kAbortado.substr(2) + " (888)"},
      {"item 13 with one field", {{13, Campos({"01"})}, {999, ""}},
       "\r\nATENCAO: Banco Z 0: Invalid procedure call or argument (13)" + retirado, 1},
      {"a follow-up out of step",
       Script({{{998, ""}, {26, ""}}, {{1, Campos({kData, "0", "000008", "77"})}, {2, Campos({"001", "T"})}},
               {{999, ""}}}),
       "\r\nATENCAO: Banco Z 77: Registro (COD = 2) fora de sequencia na linha 1 do cupom (2)" + retirado, 1},
      {"a decoder that ends without its end item", {{998, ""}},
       "\r\nBanco Z 0: Decodificador encerrado sem o registro final (888)"},
  };
  // Each case gets a fresh database and an empty message list, and the decoder thread is ended
  // before the next case starts.
  for (const Caso& c : casos) {
    NovoBanco();
    mensagens.Textos.clear();
    EXPECT_EQ(Monta(c.itens), c.resultado) << c.nome;
    // Exactly one message per run, whether error or warning.
    EXPECT_EQ(mensagens.Textos, std::vector<std::string>{c.mensagem}) << c.nome;
    // Only the error exit ends the decoder; a withdrawal lets the build go on.
    EXPECT_EQ(Terminou, c.resultado == 0) << c.nome << ": the decoder was ended on an error only";
    Kestro_MFD_FinalizaThread();
  }
}

// Without the template, AbreBancoDados throws before aberto is set, so no withdrawal is tried:
// SaidaDeErro reports COO 0 and code 0, and the result is 0.
TEST_F(MontagemRZ, AMissingDatabaseEndsTheRunBeforeAnyItem) {
  std::filesystem::remove("QM510/ReducaoZ/Z.mdb");
  EXPECT_EQ(Monta({{998, ""}, {999, ""}}), 0);
  ASSERT_EQ(mensagens.Textos.size(), 1u);
  EXPECT_EQ(mensagens.Textos[0].rfind("\r\nBanco Z 0: Could not find file", 0), 0u) << mensagens.Textos[0];
  // No item has been read yet, so the code in the message is 0.
  EXPECT_EQ(mensagens.Textos[0].substr(mensagens.Textos[0].size() - 4), " (0)");
  EXPECT_TRUE(Terminou);
}

// Codes 3, 1, 15, 500 and 1000 are not in the dispatch table and are passed over. Items 2, 33 and
// 45 carry a fourth field that goes to CRZ, CDC and GRG; item 48's date without a time leaves Hora
// empty. Item 995 sets HoraFinal on the last COO row, 45's.
TEST_F(MontagemRZ, DocumentsRegistersAndPassedOverCodes) {
  ASSERT_EQ(Monta({{998, ""},
                   {2, Campos({"31/12/2009 23:59:58", "000123", "004567", "0042"})},
                   {3, Campos({"x"})},
                   {1, ""},
                   {15, Campos({"x"})},
                   {48, Campos({"31/12/2009", "000124", "004568"})},
                   {500, Campos({"x"})},
                   {1000, Campos({"x"})},
                   {308, Campos({kData, "000125", "004569"})},
                   {33, Campos({kData, "000126", "004570", "0007"})},
                   {45, Campos({kData, "000127", "004571", "000012"})},
                   {8, Campos({"1"})},
                   {9, Campos({"CAIXA 2"})},
                   {10, Campos({"0002"})},
                   {13, Campos({"01", "NOME"})},
                   {14, Campos({"02", "NOME"})},
                   {995, Campos({"08:31:35"})},
                   {999, ""}}),
            -1);
  // Passed-over codes give no warning.
  EXPECT_TRUE(mensagens.Textos.empty());
  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id",
                   {"COO", "Data", "Hora", "TipoDocumento", "GNF", "CRZ", "CDC", "GRG", "HoraFinal"}),
            (Tabela{{"004567", "31/12/2009", "23:59:58", "2", "000123", "0042", "<null>", "<null>", "<null>"},
                    {"004568", "31/12/2009", "", "48", "000124", "<null>", "<null>", "<null>", "<null>"},
                    {"004569", "01/02/2010", "08:30:00", "308", "000125", "<null>", "<null>", "<null>", "<null>"},
                    {"004570", "01/02/2010", "08:30:00", "33", "000126", "<null>", "0007", "<null>", "<null>"},
                    {"004571", "01/02/2010", "08:30:00", "45", "000127", "<null>", "<null>", "000012", "08:31:35"}}));
  // Items 8, 9 and 10 overwrite the DadosECF row that 998 made.
  EXPECT_EQ(Linhas("Select * From DadosECF", {"HorarioVerao", "Operador", "Loja"}),
            (Tabela{{"1", "CAIXA 2", "0002"}}));
}

// Slot numbers count from 1. Item 11 for slot 2 on an empty table makes slot 1 as T 0000 first;
// item 12 for slot 4 makes slot 3 "0000" after the template's two. Slot 0 stores nothing, and with
// no DadosECF row item 8 has nothing to write to.
TEST_F(MontagemRZ, TableSlotsChangeTheirRowOrAppendUpToIt) {
  // On the template: no rate rows, the two kept totalizers.
  ASSERT_EQ(Monta({{11, Campos({"2", "20500"})},
                   {12, Campos({"4", "SANGRIA"})},
                   {12, Campos({"0", "NADA"})},
                   {8, Campos({"1"})},  // no DadosECF row: nothing stored
                   {999, ""}}),
            -1);
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"Tipo", "Aliquota"}), (Tabela{{"T", "0000"}, {"S", "0500"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadorNaoFiscal", {"Sigla"}),
            (Tabela{{"Sangria"}, {"Suprimento"}, {"0000"}, {"SANGRIA"}}));
  EXPECT_TRUE(Linhas("Select * From DadosECF", {"Operador"}).empty());
  Kestro_MFD_FinalizaThread();

  // On the 16 rows of the printer data: slot 3 changed, 17 and 18 appended.
  NovoBanco();
  // On 998's 16 rates, slot 3 is changed in place to S 1200, and slot 18 appends 17 as T 0000 and
  // then 18 as T 1900.
  ASSERT_EQ(Monta({{998, ""}, {11, Campos({"3", "21200"})}, {11, Campos({"18", "11900"})}, {999, ""}}), -1);
  const Tabela aliquotas = Linhas("Select * From Aliquotas", {"Tipo", "Aliquota"});
  ASSERT_EQ(aliquotas.size(), 18u);
  EXPECT_EQ(aliquotas[0], (std::vector<std::string>{"T", "1800"}));
  EXPECT_EQ(aliquotas[2], (std::vector<std::string>{"S", "1200"}));
  EXPECT_EQ(aliquotas[16], (std::vector<std::string>{"T", "0000"}));
  EXPECT_EQ(aliquotas[17], (std::vector<std::string>{"T", "1900"}));
}

// The 29 marks the coupon with the highest Id, 4560, not 4567, even though its own COO 4568
// follows 4567.
TEST_F(MontagemRZ, ACouponCancellationMarksTheLastCouponStored) {
  ASSERT_EQ(Monta(Script({{{998, ""}}, Cupom("4567"), Cupom("4560"), {{29, Campos({kData, "000050", "4568"})}},
                          {{999, ""}}})),
            -1);
  // The cancellation's own CupomFiscal row has its COO padded by CooSeisDigitos and is never
  // marked.
  EXPECT_EQ(Linhas("Select * From CupomFiscal ORDER BY Id", {"COO", "CCF", "Cancelado"}),
            (Tabela{{"004567", "000008", "False"}, {"004560", "000008", "True"}, {"004568", "000050", "False"}}));
  // The cancellation's row is tied to its own COO row, which keeps the COO as received.
  EXPECT_EQ(Linhas("Select COO.COO, COO.TipoDocumento, COO.CCF From COO, CupomFiscal WHERE CupomFiscal.IdCOO = "
                   "COO.Id ORDER BY CupomFiscal.Id",
                   {"COO", "TipoDocumento", "CCF"}),
            (Tabela{{"004567", "26", "000008"}, {"004560", "26", "000008"}, {"4568", "29", "000050"}}));
}

// COO "123" is stored as "000123"; "1234567" stays whole in COO and CupomItens but CupomFiscal
// holds only six digits, "123456".
TEST_F(MontagemRZ, TheCouponsRowsHoldItsCooAsSixDigits) {
  ASSERT_EQ(Monta(Script({{{998, ""}}, Cupom("123"), Cupom("1234567"), {{999, ""}}})), -1);
  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "TipoDocumento", "CCF", "Data", "Hora"}),
            (Tabela{{"000123", "26", "000008", "01/02/2010", "08:30:00"},
                    {"1234567", "26", "000008", "01/02/2010", "08:30:00"}}));
  // An empty CPF and name are stored as "0" and a blank.
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"COO", "CpfCliente", "NomeCliente", "GT"}),
            (Tabela{{"000123", "0", " ", "<null>"}, {"123456", "0", " ", "<null>"}}));
  EXPECT_EQ(Linhas("Select * From CupomItens", {"COO"}), (Tabela{{"000123"}, {"1234567"}}));
}

// Worked totals: 4 x 2,50 = 10,00 less 10 % gives 9,00; 5,00 plus 0,50 gives 5,50; 2 x 1,00 plus
// 10 % gives 2,20.
TEST_F(MontagemRZ, ItemsAndTheirAdjustmentsAndCancellationsMoveTheirTotals) {
  Venda percentual;  // 10 % off 4 x 2,50 on the first rate (ICMS)
  percentual.tipo = "0";
  percentual.ajuste = "10,00";
  percentual.preco = "2,50";
  percentual.quantidade = "4,000";
  percentual.total = "9,00";
  Venda issqn;  // a surcharge of 0,50 on an ISSQN rate slot
  issqn.item = "002";
  issqn.slot = "02";
  issqn.situacao = "05,00";
  issqn.tipo = "3";
  issqn.ajuste = "0,50";
  issqn.preco = "5,00";
  issqn.total = "5,50";
  Venda totalizador;  // booked to the ISSQN totalizer FS1
  totalizador.item = "003";
  totalizador.slot = "23";
  totalizador.situacao = "FS1";
  totalizador.tipo = "1";
  totalizador.ajuste = "0,00";
  totalizador.preco = "3,00";
  totalizador.total = "3,00";
  Venda outro;  // a code of neither side
  outro.item = "004";
  outro.slot = "17";
  outro.situacao = "XX";
  outro.tipo = "2";
  outro.ajuste = "10,00";
  outro.preco = "1,00";
  outro.quantidade = "2,000";
  outro.total = "2,20";

  // Codes 0, 16 and 12 with one field are taken inside the coupon without a warning. The second
  // cancellation of item 002 is booked once.
  ASSERT_EQ(Monta(Script({{{998, ""}, {26, ""}},
                          Abertura("200"),
                          Vende(percentual),
                          Vende(issqn),
                          Vende(totalizador),
                          Vende(outro),
                          {{0, Campos({"x"})}, {16, Campos({"x"})}, {12, Campos({"x"})}},
                          Linha(4, {"001"}, {"1", "1,00", "1,00"}),
                          Linha(4, {"003"}, {"3", "1,50", " 1,50 "}),
                          Linha(4, {"004"}, {"1", "0,20", "0,20"}),
                          Linha(5, {"003"}, {"1", "1,50"}),
                          Linha(5, {"001"}, {"0", "1,00"}),
                          Linha(6, {"002"}, {"5,50"}),
                          Linha(6, {"002"}, {"5,50"}),  // handed again: booked once
                          Linha(7, {"001"}, {"0001000", "2,25"}),
                          Fecha("", "  16,50", "OBRIGADO"),
                          {{999, ""}}})),
            -1);
  EXPECT_TRUE(mensagens.Textos.empty());
  // Item 001: 9,00 less the partial cancellation of 2,25 leaves 6,75 (Cancelado P); 002 is
  // cancelled whole for 5,50 (S).
  EXPECT_EQ(Linhas("Select * From CupomItens",
                   {"Item", "Trunc", "IdSituacao", "Situacao", "TipoDesconto", "Desconto", "TotalLiquido", "Cancelado",
                    "QtdadeCancelada", "ValorCancelado", "COO"}),
            (Tabela{{"001", "A", "01", "18,00", "1", "1,00", "6,75", "P", "1,000", "2,25", "000200"},
                    {"002", "A", "02", "05,00", "3", "0,50", "5,50", "S", "1,000", "5,50", "000200"},
                    {"003", "A", "23", "FS1", "3", "0,00", "3,00", "N", "0", "0", "000200"},
                    {"004", "A", "17", "XX", "1", "0,40", "2,00", "N", "0", "0", "000200"}}));
  EXPECT_EQ(Linhas("Select * From CupomItemDesconto", {"Item", "TipoDesconto", "ValorDesconto", "COO"}),
            (Tabela{{"001", "1", "1,00", "000200"}, {"003", "3", " 1,50 ", "000200"}, {"004", "1", "0,20", "000200"}}));
  EXPECT_EQ(Linhas("Select * From CupomItemDescontoCancelamento", {"Item", "TipoDesconto", "ValorDesconto"}),
            (Tabela{{"003", "1", "1,50"}, {"001", "0", "1,00"}}));
  // The first rate's base follows item 001's net 6,75; the second slot's stays 0,00.
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"BaseCalculo"})[0][0], "6,75");
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"BaseCalculo"})[1][0], "0,00");
  EXPECT_EQ(Linhas("Select * From Totalizadores WHERE Totalizador IN ('FS1', 'XX')", {"Totalizador", "ValorAcumulado"}),
            (Tabela{{"FS1", "3,00"}, {"XX", "2,20"}}));
  // A rate slot's adjustments and cancellations go to the ICMS columns, an ISSQN rate's too.
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais",
                   {"TotalBaseCalculoICMS", "TotalICMS", "TotalBaseCalculoISSQN", "TotalISSQN", "DescontoIcms",
                    "DescontoISSQN", "AcrescimoICMS", "AcrescimoISS", "CancelamentoIcms", "CancelamentoISSQN",
                    "VendaBrutaDiaria"}),
            (Tabela{{"6,75", "6,75", "0,00", "3,00", "1,00", "0,00", "0,50", "0,00", "7,75", "0,00", "21,50"}}));
  // The closing's items are the change, the gross total and the message; GT is not among them.
  EXPECT_EQ(Linhas("Select * From CupomFiscal", {"TotalBruto", "MensagemPromocional", "GT"}),
            (Tabela{{"  16,50", "OBRIGADO", "<null>"}}));
}

// Means 02 gets 5,00, then the reversal (14) moves 10,00 from 02 to 03, so 02 ends at 5,00 - 10,00
// = -5,00 and 03 at 10,00. The change of 25,00 lands on row 20.
TEST_F(MontagemRZ, PaymentsAReversalAndTheChange) {
  ASSERT_EQ(Monta(Script({{{998, ""}, {26, ""}},
                          Abertura("400"),
                          Vende({}),
                          Linha(10, {"01"}, {"  50,00", "         "}),
                          Linha(10, {"02"}, {"5,00", "NOTA"}),
                          Linha(14, {"10,00"}, {"02", "03"}),
                          Fecha("25,00"),
                          {{999, ""}}})),
            -1);
  EXPECT_EQ(Linhas("Select * From CupomFormasPgm", {"IndiceFormasPgm", "Valor", "Informacao", "COO"}),
            (Tabela{{"01", "  50,00", "         ", "000400"}, {"02", "5,00", "NOTA", "000400"}}));
  // A total taken below zero keeps its sign; the change row is found whatever its case.
  const Tabela formas = Linhas("Select * From FormasPagamento", {"Valor_Acumulado"});
  ASSERT_EQ(formas.size(), 21u);
  EXPECT_EQ(formas[0][0], "50,00");
  EXPECT_EQ(formas[1][0], "-5,00");
  EXPECT_EQ(formas[2][0], "10,00");
  EXPECT_EQ(formas[20][0], "25,00");
  Kestro_MFD_FinalizaThread();

  // Without the printer's payment means the change row is made first.
  NovoBanco();
  // Without item 998 there are no payment rows, so the closing's change makes them itself, with
  // "TROCO" at index 20 and 21 rows in all.
  ASSERT_EQ(Monta(Script({{{26, ""}}, Abertura("401"), Vende({}), Fecha("5,00"), {{999, ""}}})), -1);
  const Tabela troco = Linhas("Select * From FormasPagamento", {"Descricao", "Valor_Acumulado"});
  ASSERT_EQ(troco.size(), 21u);
  EXPECT_EQ(troco[20], (std::vector<std::string>{"TROCO", "5,00"}));
}

// Item 2 with four fields is a document in its own shape, so it ends coupon 500; the next 26 ends
// 502, and 999 ends 503.
TEST_F(MontagemRZ, ACouponWithoutItsClosingEndsAtTheNextDocument) {
  ASSERT_EQ(Monta(Script({{{998, ""}, {26, ""}},
                          Abertura("500"),
                          Vende({}),
                          {{2, Campos({kData, "000010", "000501", "0007"})}},
                          {{26, ""}},
                          Abertura("502"),
                          Vende({}),
                          {{26, ""}},
                          Abertura("503"),
                          {{999, ""}}})),
            -1);
  EXPECT_TRUE(mensagens.Textos.empty());
  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "TipoDocumento", "CRZ"}),
            (Tabela{{"000500", "26", "<null>"}, {"000501", "2", "0007"}, {"000502", "26", "<null>"},
                    {"000503", "26", "<null>"}}));
  // Coupon 503 sold nothing, so it has no item row.
  EXPECT_EQ(Linhas("Select * From CupomItens", {"COO"}), (Tabela{{"000500"}, {"000502"}}));
}

// The printer's way of spreading a subtotal discount is this report's: a thread's earlier
// run does not set it.
TEST_F(MontagemRZ, TheSpreadOfASubtotalDiscountFollowsThisReportsFlag) {
  // A second item of 10,00 on slot 02 (05,00), so the coupon totals 20,00 before the subtotal
  // discount of 2,00.
  Venda segundo;
  segundo.item = "002";
  segundo.slot = "02";
  segundo.situacao = "05,00";
  const std::vector<Item> itens = Script({{{998, ""}, {26, ""}},
                                          Abertura("600"),
                                          Vende({}),
                                          Vende(segundo),
                                          Linha(8, {"20,00", "S"}, {"1", "2,00", "18,00"}),
                                          Fecha("", "20,00"),
                                          {{999, ""}}});
  std::vector<Tabela> bases;
  Constroi([&] {
    // LeFlagsECF runs again on each run's item 998, so the '0' run does not keep the '1' run's
    // flag.
    for (char flag : {'1', '0'}) {
      NovoBanco();
      kestro::EstadoMFD().Dados.Flags[1] = flag;
      kestro::mfd::DefineCorpoDecoder(Roteiro(itens));
      Kestro_MFD_IniciaDecodificacao(".\\", ".\\", ".\\");
      EXPECT_EQ(MBancoMFD::MontaBancoZ(), -1);
      Kestro_MFD_FinalizaThread();
      bases.push_back(Linhas("Select * From Aliquotas WHERE Id <= 2", {"BaseCalculo"}));
    }
    return int16_t{0};
  });
  // Spread over every rate, then over the ICMS rates only.
  EXPECT_EQ(bases, (std::vector<Tabela>{Tabela{{"9,00"}, {"9,00"}}, Tabela{{"8,00"}, {"10,00"}}}));
}

}  // namespace
