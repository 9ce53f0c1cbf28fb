// The Z reduction and the readings end to end: the rows they store, the totals they hand
// back pair by pair, and the totals left afterwards.
#include "engine/builders/montagem_teste.h"

namespace {

using namespace montagem_teste;
using kestro::ParTotalizador;
using Pares = std::vector<ParTotalizador>;
using Tabela = std::vector<std::vector<std::string>>;

// J is the byte that joins a value's two parts in a pair, the same byte as kJuncao in the builder,
// so an expected value such as "100,00" + J + "18,00" holds a base followed by its tax.
const std::string J = "\xFF";

// The totals of a day: three rates, untaxed totalizers, non-fiscal totals, three payment means.
void DiaDeVendas(dao::Database& db) {
  db.Execute("DELETE FROM Aliquotas");
  // Three rate rows with taxes of base times rate over 10000: 100,00 at 1800 gives 18,00, 40,00 at
  // 0500 gives 2,00, and 50,00 at 1200 gives 6,00; only the two T rows count toward the ICMS sum
  // of 24,00.
  for (const auto& [tipo, aliquota, base] : std::vector<std::array<std::string, 3>>{
           {"T", "1800", "100,00"}, {"S", "0500", "40,00"}, {"T", "1200", "50,00"}})
    db.Execute("INSERT INTO Aliquotas (Tipo, Aliquota, BaseCalculo) VALUES (?, ?, ?)", {tipo, aliquota, base});
  // VendaLiquida is set to 999,99 but never shows up in the pairs: the builder works the net sale
  // out as 1000,00 minus 10,00, 5,00, 100,00, 0,00 and 0,00, which gives 885,00.
  db.Execute(
      "UPDATE TotalizadoresFiscais SET VendaBrutaDiaria = '1000,00', CancelamentoIcms = '10,00', "
      "DescontoIcms = '5,00', TotalISSQN = '100,00', CancelamentoISSQN = '0,00', DescontoISSQN = '0,00', "
      "VendaLiquida = '999,99', AcrescimoICMS = '1,00', AcrescimoISS = '2,00', TotalBaseCalculoICMS = '150,00', "
      "TotalBaseCalculoISSQN = '40,00', TotalICMS = '160,00', TotalizadorGeral = '5000,00'");
  // F1 is the first of the six ICMS codes and NS2 the last of the six ISSQN codes, so 5,00 and
  // 7,00 land at the first and last places of their blocks.
  db.Execute("UPDATE Totalizadores SET ValorAcumulado = ? WHERE Totalizador = ?", {"5,00", "F1"});
  db.Execute("UPDATE Totalizadores SET ValorAcumulado = ? WHERE Totalizador = ?", {"7,00", "NS2"});
  auto nf = db.OpenRecordset("Select * From TotalizadorNaoFiscal");
  nf.Edit();
  nf.Set("Con", "2");
  nf.Set("ValorAcumulado", "30,00");
  nf.Update();
  // The two MoveNext calls skip the second row, so only the first and third rows get a Con and a
  // value; the total of 42,50 is 30,00 plus 12,50.
  nf.MoveNext();
  nf.MoveNext();
  nf.Edit();
  nf.Set("Con", "1");
  nf.Set("ValorAcumulado", "12,50");
  nf.Update();
  nf.Close();
  db.Execute("UPDATE AcumuladoresNaoFiscal SET AcreNaoFiscal = '1,00', DescNaoFiscal = '0,50', CancNaoFiscal = '2,00'");
  auto rel = db.OpenRecordset("Select * From RelatorioGerencial");
  rel.Edit();
  rel.Set("CER", "4");
  rel.Update();
  rel.Close();
  // Payment means are replaced outright so the 21 payment slots hold exactly these three names,
  // then 18 filler pairs.
  db.Execute("DELETE FROM FormasPagamento");
  for (const auto& [nome, valor] : std::vector<std::array<std::string, 2>>{
           {"Dinheiro", "100,00"}, {"Cartao", "50,00"}, {"TROCO", "3,00"}})
    db.Execute("INSERT INTO FormasPagamento (Descricao, Valor_Acumulado) VALUES (?, ?)", {nome, valor});
}

// The non-fiscal rows after 53 (withdrawal and supply) and 998 (the printer's names).
std::vector<std::string> SiglasPadrao() {
  std::vector<std::string> s{"Sangria", "Suprimento"};
  // The fifth printer name is a single blank, which is the label a reading sends for an empty
  // name.
  for (int i = 3; i <= 20; ++i) s.push_back(i == 5 ? " " : "NF" + std::to_string(i));
  return s;
}

// The expected non-fiscal pairs: each value is Con, the join byte, then the accumulated value, for
// all 20 slots.
Pares NaoFiscaisZ() {
  Pares p;
  const auto siglas = SiglasPadrao();
  for (size_t k = 0; k < siglas.size(); ++k)
    p.push_back({siglas[k], k == 0   ? "2" + J + "30,00"
                            : k == 1 ? "0" + J + "0"  // zeroed by the day reset
                            : k == 2 ? "1" + J + "12,50"
                                     : "0" + J + "0,00"});
  return p;
}

// Gerencial X carries the CER of 4 that DiaDeVendas sets; REL0 to REL18 follow, with REL2's place
// held by a blank, which gives 20 reports.
Pares Relatorios() {
  Pares p{{"Gerencial X", "4"}};
  for (int i = 0; i < 19; ++i) p.push_back({i == 2 ? " " : "REL" + std::to_string(i), "0"});
  return p;
}

// The nine fixed pairs; the seventh, 885,00, is the computed net sale and not the stored
// VendaLiquida.
const Pares kFixos = {{"", "1000,00"}, {"", "10,00"}, {"", "5,00"}, {"", "100,00"}, {"", "0,00"},
                      {"", "0,00"},    {"", "885,00"}, {"", "1,00"}, {"", "2,00"}};

Pares Totalizadores(std::initializer_list<const char*> valores) {
  Pares p;
  for (const char* v : valores) p.push_back({"", v});
  return p;
}

void Junta(Pares& a, const Pares& b) { a.insert(a.end(), b.begin(), b.end()); }

// Pair count: 9 fixed, 16 ICMS slots, 1 total, 6 codes, 16 ISSQN slots, 1 total, 6 codes, 20
// non-fiscal, 4 totals, 20 reports and 21 payments, which makes 120.
Pares ZEsperado() {
  Pares z = kFixos;
  // The S row sits in the ICMS block unlabelled, with its base and a tax of 0,00, so the three
  // rate rows keep their slot positions.
  Junta(z, {{"T18,00%", "100,00" + J + "18,00"}, {"", "40,00" + J + "0,00"}, {"T12,00%", "50,00" + J + "6,00"}});
  Junta(z, Pares(13, {"", ""}));
  // The label is TotalBaseCalculoICMS from the fiscal row and the value is the sum of T taxes,
  // 18,00 plus 6,00.
  Junta(z, {{"150,00", "24,00"}});
  Junta(z, Totalizadores({"5,00", "0,00", "0,00", "0,00", "0,00", "0,00"}));
  // In the ISSQN block, slots holding T rows are empty pairs and the S row keeps its second place.
  Junta(z, {{"", ""}, {"S05,00%", "40,00" + J + "2,00"}});
  Junta(z, Pares(14, {"", ""}));
  Junta(z, {{"40,00", "2,00"}});
  Junta(z, Totalizadores({"0,00", "0,00", "0,00", "0,00", "0,00", "7,00"}));
  Junta(z, NaoFiscaisZ());
  // 42,50 is the sum of every non-fiscal value, followed by the three accumulators.
  Junta(z, Totalizadores({"42,50", "1,00", "0,50", "2,00"}));
  Junta(z, Relatorios());
  Junta(z, {{"Dinheiro", "100,00"}, {"Cartao", "50,00"}, {"TROCO", "3,00"}});
  Junta(z, Pares(18, {"", "0"}));
  return z;
}

// Each pair becomes a numbered line with the join byte shown as '|', so a failing comparison
// points at the pair that differs.
std::string Mostra(const Pares& p) {
  std::string s;
  for (size_t i = 0; i < p.size(); ++i) {
    std::string v = p[i].Valor;
    for (auto& c : v)
      if (c == '\xFF') c = '|';
    s += std::to_string(i + 1) + " [" + p[i].Rotulo + "] [" + v + "]\n";
  }
  return s;
}

const std::string kNovaImpressora = Campos({"000010"});
// The Z fields go to COO as Data and Hora, GNF 000030, COO 000300, CRZ 0042; the last date becomes
// the RZ DataMovimento 20091105.
const std::string kZ = Campos({"05/11/2009 22:00:00", "000030", "000300", "0042", "05/11/2009"});

TEST_F(Montagem, AZReductionHandsBackItsTotalsThenZeroesThem) {
  ASSERT_EQ(Monta({{53, kNovaImpressora},
                   {998, ""},
                   {2, kZ,
                    [this](dao::Database& db) {
                      DiaDeVendas(db);
                      // Only the text before the NUL reaches DadosECF, as the GTInicioDia of
                      // 987654321 checked below shows.
                      decoder.Dados.Dados[28] = std::string("987654321") + '\0' + "99";
                    }},
                   {999, Campos({"", "", "", ""})}}),
            0)
      << (saida.Mensagens.empty() ? "" : saida.Mensagens[0].first);
  const Pares esperado = ZEsperado();
  // Both sizes are asserted first so the line comparison cannot pass on a shorter list.
  ASSERT_EQ(esperado.size(), 120u);
  ASSERT_EQ(decoder.Pares.size(), 120u);
  EXPECT_EQ(Mostra(decoder.Pares), Mostra(esperado));
  // The decoder takes all 120 pairs as one Z report.
  EXPECT_EQ(kestro::ParesTomadosRelatorio(kestro::TipoRelatorio::Z, decoder.Pares), 120);

  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento", "GNF", "CRZ", "Data", "Hora"}),
            (Tabela{{"000300", "2", "000030", "0042", "05/11/2009", "22:00:00"}}));
  EXPECT_EQ(Linhas("Select * From RZ", {"CRZ", "DataMovimento", "COO"}), (Tabela{{"0042", "20091105", "000300"}}));
  EXPECT_EQ(Linhas("Select * From DadosECF", {"GTInicioDia"}), (Tabela{{"987654321"}}));

  // E17 and E18 hold the totals from before the zeroing.
  const Tabela e17 = Linhas("Select * From E17", {"CRZ", "Indice", "TotalizadorNF", "ValorAcum"});
  // E17 copies every non-fiscal row with a one-based Indice, before the totals are zeroed.
  ASSERT_EQ(e17.size(), 20u);
  EXPECT_EQ(e17[0], (std::vector<std::string>{"0042", "1", "Sangria", "30,00"}));
  EXPECT_EQ(e17[2], (std::vector<std::string>{"0042", "3", "NF3", "12,50"}));
  EXPECT_EQ(e17[19][1], "20");
  EXPECT_EQ(Linhas("Select * From E18", {"CRZ", "Indice", "FormPag", "ValorAcum"}),
            (Tabela{{"0042", "1", "Dinheiro", "100,00"}, {"0042", "2", "Cartao", "50,00"}, {"0042", "3", "TROCO", "3,00"}}));

  // Every total is zero afterwards; names, rates and rows stay.
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"Tipo", "Aliquota", "BaseCalculo", "Imposto"}),
            (Tabela{{"T", "1800", "0", "0"}, {"S", "0500", "0", "0"}, {"T", "1200", "0", "0"}}));
  // After the reduction every total is reset: Totalizadores to "0,00" and the other tables to "0",
  // while rates, names and rows stay.
  for (const auto& l : Linhas("Select * From Totalizadores", {"ValorAcumulado"})) EXPECT_EQ(l[0], "0,00");
  for (const auto& l : Linhas("Select * From TotalizadorNaoFiscal", {"Con", "ValorAcumulado"}))
    EXPECT_EQ(l, (std::vector<std::string>{"0", "0"}));
  for (const auto& l : Linhas("Select * From FormasPagamento", {"Valor_Acumulado"})) EXPECT_EQ(l[0], "0");
  for (const auto& l : Linhas("Select * From RelatorioGerencial", {"CER"})) EXPECT_EQ(l[0], "0");
  const Tabela fiscais = Linhas("Select * From TotalizadoresFiscais",
                                {"TotalizadorGeral", "VendaBrutaDiaria", "CancelamentoIcms", "DescontoIcms",
                                 "TotalBaseCalculoISSQN", "TotalISSQN", "TotalBaseCalculoICMS", "TotalICMS",
                                 "CancelamentoISSQN", "DescontoISSQN", "VendaLiquida", "AcrescimoICMS", "AcrescimoISS"});
  EXPECT_EQ(fiscais, (Tabela{std::vector<std::string>(13, "0")}));
  EXPECT_EQ(Linhas("Select * From AcumuladoresNaoFiscal",
                   {"AcreNaoFiscal", "DescNaoFiscal", "CancNaoFiscal", "TotalNaoFiscal"}),
            (Tabela{{"0", "0", "0", "0"}}));
}

// Missing rates and overfull lists are both cut or padded to the fixed slot counts, so the decoder
// still gets 120 pairs.
TEST_F(Montagem, AZReductionOfEmptyAndOverfullTablesStillHandsExactly120Pairs) {
  ASSERT_EQ(Monta({{53, kNovaImpressora},
                   {998, ""},
                   {2, kZ,
                    [](dao::Database& db) {
                      db.Execute("DELETE FROM Aliquotas");
                      db.Execute("DELETE FROM FormasPagamento");
                      // 25 payment means replace the old ones, and X21 to X25 join the 20 existing
                      // non-fiscal rows, which gives 25 of each.
                      for (int i = 1; i <= 25; ++i) {
                        db.Execute("INSERT INTO FormasPagamento (Descricao, Valor_Acumulado) VALUES (?, ?)",
                                   {"P" + std::to_string(i), std::to_string(i) + ",00"});
                        if (i > 20) db.Execute("INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES (?)",
                                               {"X" + std::to_string(i)});
                      }
                    }},
                   {999, Campos({"", "", "", ""})}}),
            0);
  ASSERT_EQ(decoder.Pares.size(), 120u);
  // Pairs 10 to 25 are the 16 ICMS rate slots, all empty when Aliquotas has no rows.
  for (size_t i = 9; i < 25; ++i) EXPECT_EQ(decoder.Pares[i].Rotulo + decoder.Pares[i].Valor, "") << i;
  // Pair 26 is the ICMS total and pair 49 the ISSQN total; with no rate rows their tax sums stay
  // at the starting "0".
  EXPECT_EQ(decoder.Pares[25].Valor, "0");  // tax sums of no rows
  EXPECT_EQ(decoder.Pares[48].Valor, "0");
  // Index 74 is the last of the 20 non-fiscal slots (55 to 74); 99 to 119 are the 21 payment
  // slots.
  EXPECT_EQ(decoder.Pares[74].Rotulo, "NF20");  // 25 totalizers: the first 20 listed
  EXPECT_EQ(decoder.Pares[99].Rotulo, "P1");
  EXPECT_EQ(decoder.Pares[119].Rotulo, "P21");  // 25 payment means: the first 21 listed
  // The copies keep every row, numbered on.
  const Tabela e17 = Linhas("Select * From E17", {"Indice", "TotalizadorNF"});
  // E17 and E18 are not cut to the slot counts: their Indice runs on to 25.
  ASSERT_EQ(e17.size(), 25u);
  EXPECT_EQ(e17[24], (std::vector<std::string>{"25", "X25"}));
  const Tabela e18 = Linhas("Select * From E18", {"Indice", "FormPag", "ValorAcum"});
  ASSERT_EQ(e18.size(), 25u);
  EXPECT_EQ(e18[24], (std::vector<std::string>{"25", "P25", "25,00"}));
}

// The totals are found as the tables' queries find them: a code in any letter case, its first
// row; the ICMS and ISSQN bases from the fiscal row of Id 1 only, the fixed pairs from the first.
TEST_F(Montagem, AZReductionFindsItsTotalsAsTheTablesQueriesDo) {
  ASSERT_EQ(Monta({{53, kNovaImpressora},
                   {998, ""},
                   {2, kZ,
                    [](dao::Database& db) {
                      // The lowercase 'f1' is inserted first and holds 5,00, while the later 'F1'
                      // holds 9,00; the case-blind lookup takes the first match, so pair 27 is
                      // 5,00.
                      db.Execute("UPDATE Totalizadores SET Totalizador = 'f1', ValorAcumulado = '5,00' "
                                 "WHERE Totalizador = 'F1'");
                      db.Execute("INSERT INTO Totalizadores (Totalizador, ValorAcumulado) VALUES ('F1', '9,00')");
                      db.Execute("DELETE FROM TotalizadoresFiscais");
                      // The only fiscal row left is the new one, not Id 1, so both base labels
                      // come out "0"; the fixed pairs still read this first row.
                      db.Execute("INSERT INTO TotalizadoresFiscais (VendaBrutaDiaria) VALUES ('7,00')");
                    }},
                   {999, Campos({"", "", "", ""})}}),
            0)
      << (saida.Mensagens.empty() ? "" : saida.Mensagens[0].first);
  ASSERT_EQ(decoder.Pares.size(), 120u);
  EXPECT_EQ(decoder.Pares[0].Valor, "7,00");
  EXPECT_EQ(decoder.Pares[25].Rotulo, "0");
  EXPECT_EQ(decoder.Pares[48].Rotulo, "0");
  EXPECT_EQ(decoder.Pares[26].Valor, "5,00");
}

// An X reading lists only the rows it has, each list closed by an empty pair, and it leaves every
// total as it was.
TEST_F(Montagem, AnXReadingHandsBackItsListsAndChangesNoTotal) {
  ASSERT_EQ(Monta({{53, kNovaImpressora},
                   {998, ""},
                   {48, Campos({"05/11/2009 12:00:00", "000021", "000124"}), [](dao::Database& db) { DiaDeVendas(db); }},
                   {3, Campos({"0010", "0200", "0030", "0700"})},
                   {4, Campos({"05/11/2009 12:30:00", "000022", "000125"})},
                   {40, Campos({"1", "2", "3", "4"})},
                   {999, Campos({"", "", "", ""})}}),
            0)
      << (saida.Mensagens.empty() ? "" : saida.Mensagens[0].first);
  Pares x = kFixos;
  // Only the T rates are listed here, then the end pair, then the base total and the ICMS tax sum.
  Junta(x, {{"T18,00%", "100,00" + J + "18,00"}, {"T12,00%", "50,00" + J + "6,00"}, {"", ""}, {"150,00", "24,00"}});
  Junta(x, Totalizadores({"5,00", "0,00", "0,00", "0,00", "0,00", "0,00"}));
  Junta(x, {{"S05,00%", "40,00" + J + "2,00"}, {"", ""}, {"40,00", "2,00"}});
  Junta(x, Totalizadores({"0,00", "0,00", "0,00", "0,00", "0,00", "7,00"}));
  Junta(x, NaoFiscaisZ());
  // The end pair after the 20 listed non-fiscal rows comes before the total of 42,50.
  Junta(x, {{"", ""}});
  Junta(x, Totalizadores({"42,50", "1,00", "0,50", "2,00"}));
  Junta(x, Relatorios());
  // The first empty pair ends the reports; the three payment means are fewer than 21, so their end
  // pair follows.
  Junta(x, {{"", ""}, {"Dinheiro", "100,00"}, {"Cartao", "50,00"}, {"TROCO", "3,00"}, {"", ""}});
  // Only the X reading (48) hands totals back; after 4 no decoder takes them.
  EXPECT_EQ(Mostra(decoder.Pares), Mostra(x));
  EXPECT_EQ(kestro::ParesTomadosRelatorio(kestro::TipoRelatorio::X, decoder.Pares),
            static_cast<int>(decoder.Pares.size()));
  // Item 3's four times are stored with the COO of the preceding X reading, 000124, and item 40's
  // with that of item 4, 000125.
  EXPECT_EQ(Linhas("Select * From LeituraX", {"TempoDoc", "TempoOperacional", "TempoImprimindo", "RZRestantes", "COO"}),
            (Tabela{{"0010", "0200", "0030", "0700", "000124"}, {"1", "2", "3", "4", "000125"}}));
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "TipoDocumento"}), (Tabela{{"000124", "48"}, {"000125", "4"}}));
  // The bases and the gross sale still hold the values DiaDeVendas wrote.
  EXPECT_EQ(Linhas("Select * From Aliquotas", {"BaseCalculo"}), (Tabela{{"100,00"}, {"40,00"}, {"50,00"}}));
  EXPECT_EQ(Linhas("Select * From TotalizadoresFiscais", {"VendaBrutaDiaria"}), (Tabela{{"1000,00"}}));
}

TEST_F(Montagem, AReadingKeepsInStepWithTheDecoderOnFullAndOddLists) {
  ASSERT_EQ(Monta({{53, kNovaImpressora},
                   {998, ""},
                   {48, Campos({"05/11/2009 12:00:00", "000021", "000124"}),
                    [](dao::Database& db) {
                      // 22 totalizers (the total adds all 22), 21 payment means whose last
                      // has no name, and an empty report title.
                      db.Execute("INSERT INTO TotalizadorNaoFiscal (Sigla, ValorAcumulado) VALUES ('A21', '1,00')");
                      // A21 and A22 bring the non-fiscal rows to 22: only 20 are listed, but the
                      // total adds 1,00 and 2,00 from all of them, which gives 3,00.
                      db.Execute("INSERT INTO TotalizadorNaoFiscal (Sigla, ValorAcumulado) VALUES ('A22', '2,00')");
                      db.Execute("UPDATE RelatorioGerencial SET Titulo = '' WHERE Titulo = 'REL0'");
                      // TROCO, the last of the 21 payment means, loses both its name and its
                      // value, so it would look like the decoder's end pair.
                      db.Execute("UPDATE FormasPagamento SET Descricao = '' WHERE Descricao = 'TROCO'");
                      db.Execute("UPDATE FormasPagamento SET Valor_Acumulado = '' WHERE Descricao = ''");
                    }},
                   {3, Campos({"1", "2", "3", "4"})},
                   {999, Campos({"", "", "", ""})}}),
            0)
      << (saida.Mensagens.empty() ? "" : saida.Mensagens[0].first);
  const Pares& p = decoder.Pares;
  // Every pair sent is taken, so the odd lists do not throw the decoder out of step.
  EXPECT_EQ(kestro::ParesTomadosRelatorio(kestro::TipoRelatorio::X, p), static_cast<int>(p.size()));
  auto acha = [&](const std::string& rotulo) {
    for (size_t i = 0; i < p.size(); ++i)
      if (p[i].Rotulo == rotulo) return i;
    return p.size();
  };
  const size_t nf20 = acha("NF20");
  ASSERT_LT(nf20 + 2, p.size());
  // With 20 rows listed the list is full, yet the end pair still follows because NF20's label is
  // not empty.
  EXPECT_EQ(p[nf20 + 1].Rotulo + p[nf20 + 1].Valor, "");  // end pair after 20 listed
  EXPECT_EQ(p[nf20 + 2].Valor, "3,00");                   // the total adds all 22
  EXPECT_EQ(p[acha("Gerencial X") + 1].Rotulo, " ");      // an empty title does not end the list
  // A nameless, valueless means would end the decoder's list: it goes with the value 0; and
  // after a full list whose last name is empty no end pair follows.
  ASSERT_GT(p.size(), 21u);
  // The last 21 pairs are the payment means: the list is full and its last name is empty, so no
  // end pair follows it.
  EXPECT_EQ(p[p.size() - 21].Rotulo, "Dinheiro");
  EXPECT_EQ(p.back().Rotulo + "|" + p.back().Valor, "|0");
}

// A reduction's taxes round: the truncation mark of an item cut before it, in this decode
// or in an earlier one on the thread, says nothing about them. 10,15 at 18 % is 1,827.
TEST_F(Montagem, TheTaxesHandedBackRoundWhateverAnEarlierItemCut) {
  // The coupon books 10,15 to the 18 % slot; 10,15 times 1800 over 10000 is 1,827, which rounds to
  // 1,83 rather than being cut to 1,82.
  const std::deque<Item> cupom = CupomDeUmItem("000101", "T", "10,15", true);
  const auto base = [](dao::Database& db) {
    db.Execute("UPDATE Aliquotas SET BaseCalculo = '10,15' WHERE Aliquota = '1800'");
  };
  // The first pass puts the cutting item in the same decode; the second sets only the mark, as an
  // earlier decode leaves it, and writes the base directly.
  for (const bool noMesmoDecode : {true, false}) {
    // Each pass starts from a fresh decoder, printer data and database copy, so the first pass's
    // rows cannot feed the second.
    decoder = Decoder{};
    decoder.Dados = ImpressoraPadrao();
    SlotsVaziosComZeros(decoder.Dados);
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "qm510/mfd/MFD.mdb"));
    std::deque<Item> itens = {{53, kNovaImpressora}, {998, ""}};
    if (noMesmoDecode) itens.insert(itens.end(), cupom.begin(), cupom.end());
    else Estado().TruncaValores = -1;  // as a decode before this one left it
    itens.push_back({2, kZ, noMesmoDecode ? std::function<void(dao::Database&)>() : base});
    itens.push_back({999, Campos({"", "", "", ""})});
    ASSERT_EQ(Monta(std::move(itens)), 0) << (saida.Mensagens.empty() ? "" : saida.Mensagens[0].first);
    ASSERT_EQ(decoder.Pares.size(), 120u);
    // Pair 10 is the first ICMS rate slot and pair 26 the ICMS tax sum; both must show the rounded
    // 1,83.
    EXPECT_EQ(decoder.Pares[9].Valor, "10,15" + J + "1,83") << noMesmoDecode;
    EXPECT_EQ(decoder.Pares[25].Valor, "1,83") << noMesmoDecode;
  }
}

}  // namespace
