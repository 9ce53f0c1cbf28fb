// The builder's loop end to end: scripted item streams through the engine's hand-over
// calls, on a copy of the real template, with the messages the run shows.
#include "engine/builders/montagem_teste.h"

namespace {

using namespace montagem_teste;

using Tabela = std::vector<std::vector<std::string>>;

// The cause's leading line break is dropped from the error message, since TextoErro strips leading
// CR and LF, so the expected text uses substr(2).
const std::string kAbortado = "\r\nDecodificacao abortada pelo usuario";

TEST_F(Montagem, ADayOfPrinterDataAndTableItemsIsStored) {
  // Stream: printer data (998 and 1), a reading's COO range (994), documents 27 and 31, a 53, the
  // four table items, the 31's closing time (995) and the end item (999).
  const int32_t resultado = Monta({
      {998, ""},
      {1, ""},
      {994, Campos({"000100", "000200"})},
      {27, Campos({"05/11/2009 10:00:00", "000010", "000200"})},
      {31, Campos({"05/11/2009 10:05:00", "000011", "000201", "0007"})},
      {53, Campos({"000000"})},
      {11, Campos({"3", "20700"})},
      {12, Campos({"5", ""})},
      {13, Campos({"2", "CONFERENCIA D'AGUA"})},
      {14, Campos({"3", "Cheque 'pre'"})},
      {995, Campos({"10:06:00"})},
      {999, Campos({"0040", "0042", "", "06112009"})},
  });
  // With no 889 item and no withdrawn document, nothing raises the result above zero.
  EXPECT_EQ(resultado, 0);
  EXPECT_TRUE(saida.Mensagens.empty());
  EXPECT_EQ(decoder.Finalizacoes, 0);  // on the normal way the caller ends the decoder
  EXPECT_TRUE(decoder.Pares.empty());

  const Tabela dados = Linhas("Select * From DadosECF",
                              {"Operador", "Loja", "RazaoSocial", "NomeFantasia", "Endereco", "NumeroSerie", "CNPJ",
                               "IE", "IM", "CodigoImpressora", "Data_Movimento", "HorarioVerao", "NumeroECF",
                               "Versao", "TabelaGT", "Moeda", "CasasDecimaisQtd", "CasasDecimaisUn", "GTInicioDia",
                               "Tempo", "NumeroUsuario", "Marca", "DataSb", "HoraSb", "DataUsr", "HoraUsr", "CROUsr",
                               "LeituraIni", "LeituraFim", "Modelo", "LeituraCooIni", "LeituraCooFim", "CRZIni",
                               "CRZFim", "DataIni", "DataFim"});
  ASSERT_EQ(dados.size(), 1u);  // 998 and 1 share the one row
  // 994's two COOs fill LeituraCooIni and LeituraCooFim, 999's first two fields fill CRZIni and
  // CRZFim, and with only its fourth field given, DataIni and DataFim both take "06112009".
  EXPECT_EQ(dados[0], (std::vector<std::string>{
                          "OPERADOR 1", "0001", "JOE'S BAR LTDA", "JOE'S", "RUA UM, 10      CIDADE",
                          "SN0123456789", "11222333000144", "123456789", "IM01", "QM510", "05112009", "0", "001",
                          "01.02.03", "TABGT", "R$", "3", "2", "123456", "14:30:00", "01", "MARCA", "20090101",
                          "120000", "20090202", "130000", "001", "01112009", "30112009", "QM510", "000100", "000200",
                          "0040", "0042", "06112009", "06112009"}));

  // Two fetches, one set of tables: two kept totalizers and 18 named, 21 payment means,
  // 16 rate slots, 20 reports; the table items then change single slots.
  const Tabela naoFiscais = Linhas("Select * From TotalizadorNaoFiscal", {"Sigla"});
  // Table items name one-based slots: item 12's slot "5" lands at index 4, item 14's slot "3" at
  // payment index 2, and item 13's slot "2" at report index 1.
  ASSERT_EQ(naoFiscais.size(), 20u);
  EXPECT_EQ(naoFiscais[2][0], "NF3");
  EXPECT_EQ(naoFiscais[4][0], " ");  // item 12 with an empty name
  EXPECT_EQ(naoFiscais[19][0], "NF20");
  const Tabela pagamentos = Linhas("Select * From FormasPagamento", {"Descricao"});
  ASSERT_EQ(pagamentos.size(), 21u);
  // Names carrying apostrophes are stored as given.
  EXPECT_EQ(pagamentos[1][0], "Cartao 'Credito'");
  EXPECT_EQ(pagamentos[2][0], "Cheque 'pre'");
  EXPECT_EQ(pagamentos[3][0], "");
  EXPECT_EQ(pagamentos[20][0], "TROCO");
  const Tabela aliquotas = Linhas("Select * From Aliquotas", {"Tipo", "Aliquota"});
  ASSERT_EQ(aliquotas.size(), 16u);
  EXPECT_EQ(aliquotas[0], (std::vector<std::string>{"T", "1800"}));
  EXPECT_EQ(aliquotas[1], (std::vector<std::string>{"S", "0500"}));
  EXPECT_EQ(aliquotas[2], (std::vector<std::string>{"S", "0700"}));
  // A rate slot no item or fetch filled is stored as null.
  EXPECT_EQ(aliquotas[3], (std::vector<std::string>{"<null>", "<null>"}));
  const Tabela relatorios = Linhas("Select * From RelatorioGerencial", {"Titulo", "CER"});
  ASSERT_EQ(relatorios.size(), 20u);
  EXPECT_EQ(relatorios[0], (std::vector<std::string>{"Gerencial X", "0"}));
  EXPECT_EQ(relatorios[1][0], "CONFERENCIA D'AGUA");
  EXPECT_EQ(relatorios[3][0], " ");

  // The 27 states no CDC and has no closing time; the 31's fourth field is its CDC, and the 995
  // after it completes that row's HoraFinal.
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "GNF", "Data", "Hora", "CDC", "HoraFinal"}),
            (Tabela{{"000200", "27", "000010", "05/11/2009", "10:00:00", "<null>", "<null>"},
                    {"000201", "31", "000011", "05/11/2009", "10:05:00", "0007", "10:06:00"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"TotalICMS"}), (Tabela{{"0,00"}}));
}

// The end item's third and fourth fields are the decode's start and end dates.
TEST_F(Montagem, TheEndItemTakesTheDatesItIsGiven) {
  struct Caso {
    std::string ini, fim, dataIni, dataFim;
  };
  // No dates: the reading range from the printer data; only a start: both take it; both: stored as
  // given.
  for (const Caso& c : {Caso{"", "", "01112009", "30112009"}, Caso{"02112009", "", "02112009", "02112009"},
                        Caso{"02112009", "03112009", "02112009", "03112009"}}) {
    // A fresh template for each case keeps the previous case's DadosECF row out.
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "qm510/mfd/MFD.mdb"));
    // Fim clears Continua, so the 3 queued after 999 stays with the decoder.
    ASSERT_EQ(Monta({{998, ""}, {999, Campos({"0001", "0002", c.ini, c.fim})}, {3, ""}}), 0);
    EXPECT_EQ(Linhas("Select * From DadosECF", {"DataIni", "DataFim"}), (Tabela{{c.dataIni, c.dataFim}}));
    EXPECT_EQ(decoder.Itens.size(), 1u) << "nothing is taken after 999";
  }
}

TEST_F(Montagem, AWarningIsShownOnceAndTheBuildGoesOn) {
  // The 889 sets the result to 1 and shows its text; 3, 56 and 100 have no entry in the dispatch
  // table and are dropped.
  EXPECT_EQ(Monta({{889, Campos({"Arquivo gerado por versao anterior"})},
                   {998, ""},
                   {3, Campos({"x"})},
                   {56, ""},
                   {100, ""},
                   {999, Campos({"", "", "", ""})}}),
            1);
  ASSERT_EQ(saida.Mensagens.size(), 1u);
  // The shown text gains a leading line break the item's field does not have.
  EXPECT_EQ(saida.Mensagens[0].first, "\r\nArquivo gerado por versao anterior");
  EXPECT_EQ(saida.Mensagens[0].second, MFuncoes::kEstiloAviso);
}

TEST_F(Montagem, FatalItemsAndErrorsEndTheBuildWithOneMessage) {
  struct Caso {
    const char* nome;
    std::deque<Item> itens;
    std::string mensagem;
  };
  // COO 000123 is shown as 123, since CooDaMensagem drops leading zeros; with no COO in hand it
  // shows 0.
  const std::vector<Caso> casos = {
      {"abort after a reading of COO 000123",
       {{998, ""},
        {48, Campos({"05/11/2009 11:00:00", "000020", "000123"})},
        {3, Campos({"1", "2", "3", "4"})},
        {888, Campos({kAbortado})},
        {999, Campos({"", "", "", ""})}},
       "\r\nBanco MFD 123: " + kAbortado.substr(2) + " (888)"},
      {"unsupported document before any header",
       {{889, Campos({"aviso"})}, {998, ""}, {997, Campos({"42"})}},
       "\r\nBanco MFD 0: Tipo de Documento (COD = 42) nao suportado.\r\nNao e possivel continuar. (997)"},
      {"a coupon cut short by a decoder that ends", {{998, ""}, {26, Campos({"x"})}},
       "\r\nBanco MFD 0: Decodificador encerrado sem o registro final (888)"},
      {"an item with fewer fields than its handler splits", {{998, ""}, {994, Campos({"000001"})}},
       "\r\nBanco MFD 0: Invalid procedure call or argument (994)"},
      {"a decoder that ends without its end item", {{998, ""}},
       "\r\nBanco MFD 0: Decodificador encerrado sem o registro final (888)"},
  };
  // Each case restarts from a fresh template and clears what the last run recorded.
  for (const auto& c : casos) {
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "qm510/mfd/MFD.mdb"));
    saida.Mensagens.clear();
    decoder.Finalizacoes = 0;
    decoder.Pares.clear();
    EXPECT_EQ(Monta(c.itens), 2) << c.nome;
    // Only the case whose name starts with 'u' carries the 889, hence the two messages.
    ASSERT_EQ(saida.Mensagens.size(), c.nome[0] == 'u' ? 2u : 1u) << c.nome;
    EXPECT_EQ(saida.Mensagens.back().first, c.mensagem) << c.nome;
    EXPECT_EQ(saida.Mensagens.back().second, MFuncoes::kEstiloErro) << c.nome;
    // SaidaDeErro ends the decoder once; errors that are not withdrawn all reach it.
    EXPECT_EQ(decoder.Finalizacoes, 1) << c.nome;
    // Rows stored before the error stay.
    EXPECT_EQ(Linhas("Select * From DadosECF", {"NumeroSerie"}), (Tabela{{"SN0123456789"}})) << c.nome;
  }
}

TEST_F(Montagem, AMissingDatabaseIsReportedWithCooAndCodeZero) {
  // With the database gone, AbreBancoDados fails before aberto is set, so no document is withdrawn
  // and SaidaDeErro reports directly.
  std::filesystem::remove("qm510/mfd/MFD.mdb");
  EXPECT_EQ(Monta({{998, ""}}), 2);
  ASSERT_EQ(saida.Mensagens.size(), 1u);
  const std::string& m = saida.Mensagens[0].first;
  // COO 0 and, at the end, code 0: no item has been taken and nothing is in hand.
  EXPECT_EQ(m.rfind("\r\nBanco MFD 0: ", 0), 0u) << m;
  // The cause after the prefix is checked as non-empty, its wording being the database's own.
  EXPECT_GT(m.size(), std::string("\r\nBanco MFD 0: ").size() + 4);
  EXPECT_EQ(m.substr(m.size() - 4), " (0)") << m;
  EXPECT_EQ(decoder.Itens.size(), 1u);  // nothing taken
  EXPECT_EQ(decoder.Finalizacoes, 1);
}

// A coupon the decoder ends without its closing (at sub-code 16, which it hands no item
// for): the next record's first item is no line of a coupon, so the coupon is left and the
// item is dispatched as the record it is. Nothing waits and nothing is read out of step.
TEST_F(Montagem, ACouponCutShortLeavesTheNextRecordToTheDispatch) {
  struct Caso {
    const char* nome;
    std::deque<Item> seguinte;
    std::vector<std::string> documentos;  // TipoDocumento of the COO rows after the coupon
    int pares;                            // pairs handed back; -1: a reading's lists
  };
  // A Z reduction's first item has five fields, which IniciaNoLacoMFD takes as a start of code 2.
  const std::string z = Campos({"05/11/2009 22:00:00", "000030", "000201", "0042", "05/11/2009"});
  // Each following record's first item has the field count IniciaNoLacoMFD takes for an opening:
  // three for 48, 41 and 29, none for 1; pairs counts the totals each hands back.
  const std::vector<Caso> casos = {
      {"a Z reduction", {{2, z}}, {"2"}, 120},
      {"a reading", {{48, Campos({"05/11/2009 11:00:00", "000020", "000201"})}, {48, Campos({"1", "2", "3", "4"})}},
       {"48"}, -1},
      {"a withdrawal", {{41, Campos({"05/11/2009 11:00:00", "000020", "000201"})}, {41, Campos({"5,00"})}}, {"41"}, 1},
      {"a coupon's cancellation", {{29, Campos({"05/11/2009 11:00:00", "000046", "000201"})}, {29, Campos({"200"})}},
       {"29"}, 0},
      {"the printer's data", {{1, ""}}, {}, 0},
      {"the end of the tape", {}, {}, 0},
  };
  for (const Caso& c : casos) {
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "qm510/mfd/MFD.mdb"));
    // A new decoder per case, so items and pairs handed back in one case do not count in the next.
    decoder = Decoder{};
    decoder.Dados = ImpressoraPadrao();
    SlotsVaziosComZeros(decoder.Dados);
    saida.Mensagens.clear();
    std::deque<Item> itens = CupomDeUmItem("000200", "A", "3,50", false);
    itens.push_front({998, ""});
    // Pushed to the front after 998, so the stream begins 53, 998, then the coupon.
    itens.push_front({53, Campos({"000000"})});
    itens.insert(itens.end(), c.seguinte.begin(), c.seguinte.end());
    itens.push_back({999, Campos({"", "", "", ""})});
    EXPECT_EQ(Monta(std::move(itens)), 0) << c.nome;
    EXPECT_TRUE(saida.Mensagens.empty()) << c.nome << ": " << saida.Mensagens.front().first;
    // Every item, 999 included, was taken: nothing waits on a coupon line that never comes.
    EXPECT_TRUE(decoder.Itens.empty()) << c.nome;
    std::vector<std::string> documentos;
    for (const auto& l : Linhas("Select * From COO", {"TipoDocumento"})) documentos.push_back(l[0]);
    std::vector<std::string> esperados{"26"};
    esperados.insert(esperados.end(), c.documentos.begin(), c.documentos.end());
    EXPECT_EQ(documentos, esperados) << c.nome;
    // A reading's X lists end at their first empty pair, so the count is not fixed; the check is
    // that the X list takes every pair handed back.
    if (c.pares < 0) {
      EXPECT_GT(decoder.Pares.size(), 0u) << c.nome;
      EXPECT_EQ(kestro::ParesTomadosRelatorio(kestro::TipoRelatorio::X, decoder.Pares),
                static_cast<int>(decoder.Pares.size()))
          << c.nome;
    } else {
      EXPECT_EQ(decoder.Pares.size(), static_cast<size_t>(c.pares)) << c.nome;
    }
    // The cut coupon keeps its item and the totals it moved.
    EXPECT_EQ(Linhas("Select * From CupomItens", {"Item", "TotalLiquido"}), (Tabela{{"001 ", "3,50"}})) << c.nome;
  }
}

}  // namespace
