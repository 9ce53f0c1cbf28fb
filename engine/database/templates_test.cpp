// The database templates made at build time: their tables and columns against the lists
// the engine and the record writers rely on, their defaults, and every query text those
// routines run, executed on the template it is meant for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dao.h"
#include "platform/paths.h"

namespace {

using Colunas = std::vector<std::string>;
using Esquema = std::map<std::string, Colunas>;

// Column list of DadosECF in the order the template holds it. ConfereEsquema compares names
// position by position, so reordering this list fails the test even when the same names are
// present.
const Colunas kDadosECF = {"Operador", "Loja", "RazaoSocial", "NomeFantasia", "Endereco", "NumeroSerie", "CNPJ", "IE",
                           "IM", "CodigoImpressora", "Data_Movimento", "HorarioVerao", "NumeroECF", "Versao",
                           "TabelaGT", "Moeda", "CasasDecimaisQtd", "CasasDecimaisUn", "GTInicioDia", "Tempo",
                           "NumeroUsuario", "Marca", "DataSb", "HoraSb", "DataUsr", "HoraUsr", "CROUsr", "LeituraIni",
                           "LeituraFim", "Modelo", "VersaoSWBase", "LeituraCooIni", "LeituraCooFim", "CRZIni",
                           "CRZFim", "DataIni", "DataFim"};

// Tables that both Template_MFD and Template_Z hold. Template_Z must have exactly these and no
// others. Table order does not matter because std::map keeps its keys sorted, but each column
// vector is compared in order.
Esquema Compartilhado() {
  return {
      {"DadosECF", kDadosECF},
      {"COO", {"Id", "COO", "Data", "Hora", "TipoDocumento", "GNF", "CCF", "GRG", "CDC", "CRZ", "HoraFinal"}},
      {"Aliquotas", {"Id", "Tipo", "Aliquota", "BaseCalculo", "Imposto"}},
      {"Totalizadores", {"Id", "Totalizador", "ValorAcumulado"}},
      {"TotalizadoresFiscais",
       {"ID", "TotalizadorGeral", "VendaBrutaDiaria", "VendaLiquida", "CancelamentoIcms", "DescontoIcms",
        "AcrescimoICMS", "CancelamentoISSQN", "DescontoISSQN", "AcrescimoISS", "TotalICMS", "TotalISSQN",
        "TotalBaseCalculoICMS", "TotalBaseCalculoISSQN"}},
      {"TotalizadorNaoFiscal", {"Id", "Con", "Sigla", "ValorAcumulado"}},
      {"AcumuladoresNaoFiscal", {"AcreNaoFiscal", "CancNaoFiscal", "DescNaoFiscal", "TotalNaoFiscal"}},
      {"FormasPagamento", {"Descricao", "Valor_Acumulado"}},
      {"RelatorioGerencial", {"Titulo", "CER"}},
      {"CupomFiscal",
       {"Id", "CCF", "COO", "CpfCliente", "NomeCliente", "TodoTrunc", "SubTotal", "TotalLiquido", "DescontoPC",
        "OrdemDA", "TipoDesconto", "DescontoST", "AcrescimoPC", "TipoAcrescimo", "AcrescimoST", "Cancelado",
        "MensagemPromocional", "GT", "TotalBruto", "IdCOO"}},
      {"CupomItens",
       {"Item", "Trunc", "Codigo", "Unidade", "Descricao", "IdSituacao", "TipoSituacao", "Situacao", "TipoDesconto",
        "ValorUnitario", "CasDecUn", "Qtdade", "CasDecQuant", "Desconto", "TotalLiquido", "COO", "Cancelado",
        "QtdadeCancelada", "ValorCancelado", "IdCOO"}},
      {"CupomItemDesconto", {"Item", "TipoDesconto", "Desconto", "ValorDesconto", "COO", "IdCOO"}},
      {"CupomItemDescontoCancelamento", {"Item", "TipoDesconto", "ValorDesconto", "COO", "IdCOO"}},
      {"CupomFormasPgm", {"Id", "IndiceFormasPgm", "Valor", "Informacao", "COO", "Cancelado", "IdCOO"}},
      {"CancelamentoDescontoSubTotal", {"Desc_Acrescimo", "ValorCancelado", "NovoSubtotal", "COO", "IdCOO"}},
      {"ComprovanteNaoFiscal",
       {"GNF", "COO", "CpfCliente", "NomeCliente", "TotalBruto", "TotalLiquido", "DescontoPC", "OrdemDA",
        "TipoDesconto", "DescontoST", "AcrescimoPC", "TipoAcrescimo", "AcrescimoST", "Cancelado", "IdCOO"}},
  };
}

// The shared tables plus five that only the MFD template holds. E17 and E18 end in a column whose
// name has a non-ASCII letter. MesmoNome lowers only through std::tolower, which in the default C
// locale changes none of those bytes, so they must match exactly.
Esquema EsquemaMFD() {
  Esquema e = Compartilhado();
  e["RZ"] = {"CRZ", "DataMovimento", "COO"};
  e["LeituraX"] = {"TempoDoc", "TempoOperacional", "TempoImprimindo", "RZRestantes", "COO"};
  e["ComprovanteNaoFiscalItens"] = {"Item",          "IndiceTolizador", "Totalizador", "ValorRecebimento",
                                    "TipoDesconto",  "DescontoItem",    "AcrescimoItem", "COO", "Cancelado", "IdCOO"};
  e["E17"] = {"Id", "CRZ", "Indice", "TotalizadorNF", "ValorAcum", "Código"};
  e["E18"] = {"Id", "CRZ", "Indice", "FormPag", "ValorAcum", "Código"};
  return e;
}

// The Ato COTEPE template shares no table with the other two. p3 is the three-column prefix that
// most tables start with, and p4 adds Numero_Usuario to it. For example, E14 is p4 (4 columns)
// plus CCF_CVC_CBP and COO (2) plus cupom (10), giving 16 columns. E19 also has 16, with COO and
// GNF in the middle.
Esquema EsquemaAtoCotepe() {
  const Colunas p3 = {"Numero_Fabricacao", "MF_Adicional", "Modelo"};
  Colunas p4 = p3;
  p4.push_back("Numero_Usuario");
  // Takes base by value, so p3, p4 and cupom stay unchanged and can be reused for each table.
  auto com = [](Colunas base, const Colunas& mais) {
    base.insert(base.end(), mais.begin(), mais.end());
    return base;
  };
  const Colunas cupom = {"Data_Inicio_Emissao", "Valor_Total_Bruto", "Desconto_Sobre_Subtotal",
                         "Acrescimo_Sobre_Subtotal", "Valor_Total_Liquido", "Indicador_Cancelamento",
                         "Canc_Acre_Sub", "OrdemDA", "NomeCliente", "CpfCliente"};
  return {
      {"E01", {"Numero_fabricacao", "MF_Adicional", "Tipo_Ecf", "Marca", "Modelo", "Versao_SB", "Data_Gravacao_SB",
               "Hora_Gravacao_SB", "Numero_Sequencial_ECF", "CNPJ_Usuario", "Casas_Decimais_Quantidade",
               "Casas_Decimais_Unitario", "Comando_Geracao", "CRZ_Inicial", "CRZ_Final", "Data_Inicial", "Data_Final"}},
      {"E02", com(p3, {"CNPJ", "Inscricao_Estadual", "Nome_Contribuinte", "Endereco", "Data_Cadastro",
                       "Hora_Cadastro", "CRO", "GT", "Numero_Usuario"})},
      {"E03", {"Numero_Prestador", "Data_Cadastro", "Hora_Cadastro", "CNPJ", "Inscricao_Estadual",
               "Somatorio_Venda_Bruta_Diaria"}},
      {"E05", com(p3, {"CNPJ", "Data_Gravacao", "Hora_Gravacao", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7",
                       "C8", "C9"})},
      {"E06", com(p3, {"CNPJ", "Data_Gravacao", "Hora_Gravacao", "Simbolo_Moeda"})},
      {"E07", com(p3, {"Versao_SB", "Data_Gravacao"})},
      {"E08", com(p3, {"CNPJ", "Numero_Serie_MFD"})},
      {"E09", com(p3, {"CRO", "Data_Gravacao", "Hora_Gravacao", "Indicador_Perda_Dados"})},
      {"E10", com(p3, {"CFD", "Data_Emissao", "COO_Inicial", "COO_Final", "CNPJ"})},
      {"E11", com(p3, {"CRZ", "CRO", "COO", "GNF", "CCF", "CVC", "CBP", "GRG", "CMV", "CFD", "GT", "DataCaptura",
                       "HoraCaptura"})},
      {"E12", com(p4, {"CRZ", "COO", "CRO", "Data_Movimento", "Data_Emissao", "Hora_Emissao", "Venda_Bruta_Diaria",
                       "DescontoISS"})},
      {"E13", com(p4, {"CRZ", "Totalizador_Parcial", "Valor_Acumulado"})},
      {"E14", com(com(p4, {"CCF_CVC_CBP", "COO"}), cupom)},
      {"E15", com(p4, {"COO", "CCF_CVC_CBP", "Numero_Item", "Codigo_Produto_Servico", "Descricao", "Quantidade",
                       "Unidade", "Valor_Unitario", "Desconto_Sobre_Item", "Acrescimo_Sobre_Item",
                       "Valor_Total_Liquido", "Totalizador_Parcial", "Indicador_Cancelamento",
                       "Quantidade_Cancelada", "Valor_Cancelado", "Canc_Acre_Item"})},
      {"E16", com(p4, {"COO", "GNF", "GRG", "CDC", "CRZ", "Denominacao", "Data_Final_Emissao",
                       "Hora_Final_Emissao"})},
      {"E19", com(com(p4, {"COO", "GNF"}), cupom)},
      {"E20", com(p4, {"COO", "GNF", "Numero_Item", "DenomOper", "ValorOper", "Desconto_Sobre_Item",
                       "Acrescimo_Sobre_Item", "Valor_Total_Liquido", "Indicador_Cancelamento", "Canc_Acre_Item"})},
      {"E21", com(p4, {"COO", "CCFGNF", "MeioPag", "ValorPag", "IndicadorEstorno", "ValorEstornado"})},
  };
}

// Opens a copy named copia_<template> in the working directory, so whatever a test writes goes to
// the copy and never to the template under KESTRO_DIST_DIR. A failed copy is only recorded as a
// failure; Open still runs on whatever file carries the copy's name.
dao::Database Abre(const std::string& molde) {
  const std::string copia = "copia_" + molde;
  EXPECT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/" + molde, copia));
  dao::Database db;
  db.Open(copia);
  return db;
}

// Compares names case-insensitively and only when their lengths are equal. The cast to unsigned
// char is needed because std::tolower on a negative char, such as a non-ASCII byte when char is
// signed, is undefined.
bool MesmoNome(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// First it checks the set of tables. Each user table must be expected; the NOT LIKE filter leaves
// out SQLite's own sqlite_ tables. Then the count must match, so a missing table shows up as a
// count mismatch. Then, for each expected table, it checks the width and the column names in
// order. A failing ASSERT_EQ returns only from this helper, so the remaining tables of that
// template go unchecked while the test still moves on to the next template.
void ConfereEsquema(const std::string& molde, const Esquema& esperado) {
  auto db = Abre(molde);
  auto tabelas = db.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
  size_t quantas = 0;
  for (; !tabelas.Eof(); tabelas.MoveNext(), ++quantas)
    EXPECT_TRUE(esperado.count(tabelas.Text("name"))) << molde << ": extra table " << tabelas.Text("name");
  EXPECT_EQ(quantas, esperado.size()) << molde;
  for (const auto& [tabela, colunas] : esperado) {
    auto rs = db.OpenRecordset("Select * From " + tabela);
    ASSERT_EQ(rs.FieldCount(), static_cast<int>(colunas.size())) << molde << " " << tabela;
    for (int i = 0; i < rs.FieldCount(); ++i)
      EXPECT_TRUE(MesmoNome(rs.FieldName(i), colunas[static_cast<size_t>(i)]))
          << molde << " " << tabela << ": " << rs.FieldName(i) << " vs " << colunas[static_cast<size_t>(i)];
  }
}

// Template_Z is held to the shared list alone, so any MFD-only table in it counts as an extra
// table.
TEST(Templates, HoldExactlyTheTablesAndColumnsInUse) {
  ConfereEsquema("Template_MFD.mdb", EsquemaMFD());
  ConfereEsquema("Template_Z.mdb", Compartilhado());
  ConfereEsquema("Template_Ato_COTEPE_17.mdb", EsquemaAtoCotepe());
}

// Checks seeded rows and defaults. Totalizadores must come seeded with these twelve codes in this
// order, each at "0,00" with a decimal comma. A CupomItens row given only its COO must take "N",
// "0" and "0" from the template's defaults. Reading the first row back assumes the template's
// CupomItens starts empty.
TEST(Templates, SeedRowsAndDefaults) {
  for (const char* molde : {"Template_MFD.mdb", "Template_Z.mdb"}) {
    auto db = Abre(molde);
    std::vector<std::string> codigos;
    for (auto rs = db.OpenRecordset("Select * From Totalizadores"); !rs.Eof(); rs.MoveNext()) {
      codigos.push_back(rs.Text("Totalizador"));
      EXPECT_EQ(rs.Text("ValorAcumulado"), "0,00");
    }
    EXPECT_EQ(codigos, (std::vector<std::string>{"F1", "F2", "I1", "I2", "N1", "N2", "FS1", "FS2", "IS1", "IS2",
                                                 "NS1", "NS2"}));
    auto itens = db.OpenRecordset("Select * From CupomItens");
    itens.AddNew();
    itens.Set("COO", "000001");
    itens.Update();
    auto item = db.OpenRecordset("Select * From CupomItens");
    EXPECT_EQ(item.Text("Cancelado"), "N");
    EXPECT_EQ(item.Text("QtdadeCancelada"), "0");
    EXPECT_EQ(item.Text("ValorCancelado"), "0");
    // A row given only its COO must be found by the Jet-style test Cancelado = False. It must read
    // back Cancelado as the text "False" and OrdemDA as a single space.
    for (const char* tabela : {"CupomFiscal", "ComprovanteNaoFiscal"}) {
      auto rs = db.OpenRecordset(std::string("Select * From ") + tabela);
      rs.AddNew();
      rs.Set("COO", "000002");
      rs.Update();
      auto novo = db.OpenRecordset(std::string("Select * From ") + tabela + " where Cancelado = False");
      ASSERT_FALSE(novo.Eof());
      EXPECT_EQ(novo.Text("OrdemDA"), " ");
      EXPECT_EQ(novo.Text("Cancelado"), "False");
    }
    auto fiscais = db.OpenRecordset("Select * From TotalizadoresFiscais");
    // TotalizadoresFiscais must be empty in Template_MFD and hold at least one row in Template_Z.
    EXPECT_EQ(fiscais.Eof(), std::string(molde) == "Template_MFD.mdb");
  }
}

// A document's rows are tied to the latest COO row of their COO when they are added: the
// document in hand, also when the counter's restart gave an earlier document that COO.
TEST(Templates, RowsAreTiedToTheirDocumentsCooRow) {
  // Trace for the expected list. COO rows get Id 1 ('000120') and Id 2 ('000121'). The first rows,
  // added while Id 1 is the latest '000120', are tied to 1. After Id 3 repeats '000120', a new
  // '000120' row is tied to 3. '000999' has no COO row, so it stays null. An explicit IdCOO of 1
  // is kept even though '000121' is Id 2. These Ids assume the template's COO table starts empty.
  for (const char* molde : {"Template_MFD.mdb", "Template_Z.mdb"}) {
    auto db = Abre(molde);
    std::vector<std::string> tabelas = {"CupomFiscal",    "CupomItens",
                                        "CupomItemDesconto", "CupomItemDescontoCancelamento",
                                        "CupomFormasPgm", "CancelamentoDescontoSubTotal",
                                        "ComprovanteNaoFiscal"};
    // ComprovanteNaoFiscalItens exists only in the MFD template.
    if (std::string(molde) == "Template_MFD.mdb") tabelas.push_back("ComprovanteNaoFiscalItens");
    db.Execute("INSERT INTO COO (COO) VALUES ('000120'), ('000121')");
    for (const std::string& t : tabelas) db.Execute("INSERT INTO " + t + " (COO) VALUES ('000120')");
    db.Execute("INSERT INTO COO (COO) VALUES ('000120')");  // the same COO a million later
    for (const std::string& t : tabelas) {
      db.Execute("INSERT INTO " + t + " (COO) VALUES ('000120'), ('000999')");
      db.Execute("INSERT INTO " + t + " (COO, IdCOO) VALUES ('000121', 1)");  // a tie given is kept
      std::vector<std::string> ids;
      for (auto rs = db.OpenRecordset("Select * From " + t); !rs.Eof(); rs.MoveNext()) {
        const dao::Value v = rs.Get("IdCOO");
        ids.push_back(v.IsNull() ? "<null>" : v.AsText());
      }
      EXPECT_EQ(ids, (std::vector<std::string>{"1", "3", "<null>", "1"})) << molde << " " << t;
    }
  }
}

// Finding 'Troco' with the literal 'TROCO' shows that the template compares Descricao without
// regard to case. The expected final list shows that FormasPagamento starts empty.
TEST(Templates, TrocoIsFoundWithoutRegardToCaseAndOrderSurvivesDeletes) {
  auto db = Abre("Template_MFD.mdb");
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro')");
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Cheque')");
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Troco')");
  auto troco = db.OpenRecordset("Select * From FormasPagamento where FormasPagamento.Descricao = 'TROCO'");
  ASSERT_FALSE(troco.Eof());
  EXPECT_EQ(troco.Text("Descricao"), "Troco");
  // An unordered select is positioned on the first inserted row, so Delete removes Dinheiro.
  // Cartao must then come last: a plain select keeps insertion order and does not reuse the
  // deleted row's place.
  auto rs = db.OpenRecordset("Select * From FormasPagamento");
  rs.Delete();  // Dinheiro
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Cartao')");
  std::vector<std::string> ordem;
  for (auto r = db.OpenRecordset("Select * From FormasPagamento"); !r.Eof(); r.MoveNext()) ordem.push_back(r.Text("Descricao"));
  EXPECT_EQ(ordem, (std::vector<std::string>{"Cheque", "Troco", "Cartao"}));
}

// The query texts of the builders, the list of reductions and the record writers, with
// '?' where they paste a value; each must run on its template.
TEST(Templates, EveryQueryTheEngineRunsIsAcceptedByItsTemplate) {
  // Each pair is a query text and its number of '?' placeholders. Both templates must accept every
  // one. The texts keep the engine's own Jet forms (TOP, double-quoted literals, False, Trim, a
  // trailing semicolon, DadosEcf in another case, a trailing space), so the dao layer must accept
  // them as written.
  const std::vector<std::pair<std::string, int>> consultas = {
      {"Select * From DadosEcf", 0},
      {"Select * From DadosECF", 0},
      {"SELECT LeituraIni, LeituraFim FROM DadosECF", 0},
      {"SELECT LeituraIni FROM DadosECF", 0},
      {"Select * From COO", 0},
      {"Select * From COO ", 0},
      {"Select * From Aliquotas", 0},
      {"Select top 3 * From Aliquotas", 0},
      {"Select * From Totalizadores", 0},
      {"Select * From Totalizadores where Totalizadores.Totalizador = ?", 1},
      {"Select * From Totalizadores where Totalizadores.Id = ?", 1},
      {"Select * From TotalizadorNaoFiscal", 0},
      {"SELECT TOP 1 * From TotalizadorNaoFiscal ORDER BY TotalizadorNaoFiscal.Id", 0},
      {"Select * From TotalizadoresFiscais", 0},
      {"Select * From TotalizadoresFiscais where TotalizadoresFiscais.Id = ?", 1},
      {"Select Top 1 TotalICMS From TotalizadoresFiscais ORDER BY ID ASC", 0},
      {"Select * From AcumuladoresNaoFiscal", 0},
      {"Select * From FormasPagamento", 0},
      {"Select * From FormasPagamento where FormasPagamento.Descricao = 'TROCO'", 0},
      {"Select * From RelatorioGerencial", 0},
      {"SELECT * FROM RelatorioGerencial WHERE Titulo = 'Gerencial X'", 0},
      {"Select * From CupomFiscal", 0},
      {"Select * From CupomFiscal where CupomFiscal.COO = ?", 1},
      {"Select top 1 * From CupomFiscal ORDER BY COO DESC", 0},
      {"Select * From CupomItens", 0},
      {"Select Top 1 Id From COO where COO.COO = ? ORDER BY Id DESC", 1},
      {"Select Id, COO From COO ORDER BY COO.Id", 0},
      {"Select * From CupomItens where CupomItens.COO = ? and CupomItens.IdCOO = ? and Trim(CupomItens.Item) = ?", 3},
      {"SELECT Sum(TotalLiquido) AS Total FROM CupomItens WHERE (((COO)=?) AND ((IdCOO)=?) AND "
       "((Cancelado)=\"N\"))", 2},
      {"Select * From CupomItemDesconto", 0},
      {"Select * From CupomItemDescontoCancelamento", 0},
      {"Select * From CupomItemDescontoCancelamento where CupomItemDescontoCancelamento.COO = ? and "
       "CupomItemDescontoCancelamento.IdCOO = ? and Trim(CupomItemDescontoCancelamento.Item) = ?", 3},
      {"Select * From CupomFormasPgm", 0},
      {"Select * From CupomFormasPgm where CupomFormasPgm.COO = ? and CupomFormasPgm.IdCOO = ?", 2},
      {"Select TOP 1 * from CupomFormasPgm where IndiceFormasPgm = ? and COO = ? and IdCOO = ? ORDER BY Id DESC", 3},
      {"Select * From CancelamentoDescontoSubTotal", 0},
      {"Select * From ComprovanteNaoFiscal", 0},
      {"Select * From ComprovanteNaoFiscal where COO = ?", 1},
      {"Select * From ComprovanteNaoFiscal where ComprovanteNaoFiscal.COO = ?", 1},
      {"Select * From ComprovanteNaoFiscal where ComprovanteNaoFiscal.Cancelado = False AND "
       "ComprovanteNaoFiscal.COO = ?", 1},
      // record writers
      {"Select TOP 1 CRZ, Data From COO ORDER BY COO.Id DESC", 0},
      {"SELECT TOP 1 CupomFiscal.GT From CupomFiscal ORDER BY CupomFiscal.Id DESC", 0},
      {"SELECT * From COO WHERE (COO.TipoDocumento=\"26\") ORDER BY COO.Id", 0},
      {"SELECT * From COO WHERE ((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"29\"))", 0},
      {"SELECT * From COO WHERE COO.TipoDocumento=\"26\" ORDER BY COO.Id;", 0},
      {"SELECT * From COO  WHERE NOT COO.TipoDocumento=\"26\" ORDER BY COO.Id", 0},
      {"SELECT * From COO where ((COO.TipoDocumento=\"26\") or (COO.TipoDocumento=\"38\")) ORDER BY COO.Id", 0},
      {"Select * From CupomFiscal where CupomFiscal.COO = ? and CupomFiscal.IdCOO = ?", 2},
      {"SELECT * From CupomItens WHERE CupomItens.COO=? AND CupomItens.IdCOO=? ORDER BY CupomItens.Item", 2},
      {"Select * From CancelamentoDescontoSubTotal where CancelamentoDescontoSubTotal.COO = ? and "
       "CancelamentoDescontoSubTotal.IdCOO = ?", 2},
      {"Select * From ComprovanteNaoFiscal where ComprovanteNaoFiscal.COO = ? and ComprovanteNaoFiscal.IdCOO = ?", 2},
      {"SELECT * from FormasPagamento", 0},
  };
  // The tables of the detail tape only.
  const std::vector<std::pair<std::string, int>> soMFD = {
      {"SELECT TOP 1 RZ.CRZ, DadosECF.LeituraIni FROM RZ, DadosECF ORDER BY RZ.CRZ, DadosECF.LeituraIni", 0},
      {"SELECT * FROM RZ", 0},
      {"Select * From RZ", 0},
      {"Select * From LeituraX", 0},
      {"Select * From ComprovanteNaoFiscalItens", 0},
      {"Select * From ComprovanteNaoFiscalItens where ComprovanteNaoFiscalItens.COO = ? and "
       "ComprovanteNaoFiscalItens.IdCOO = ?", 2},
      {"Select * From ComprovanteNaoFiscalItens where ComprovanteNaoFiscalItens.COO = ? and "
       "ComprovanteNaoFiscalItens.IdCOO = ? and Trim(ComprovanteNaoFiscalItens.Item) = ?", 3},
      {"Select * From E17", 0},
      {"Select * From E18", 0},
      {"SELECT * From ComprovanteNaoFiscalItens WHERE ComprovanteNaoFiscalItens.COO=? AND "
       "ComprovanteNaoFiscalItens.IdCOO=? ORDER BY ComprovanteNaoFiscalItens.Item", 2},
      {"SELECT E17.*, COO.Data, COO.COO, COO.Id AS IdCOO FROM E17 INNER JOIN COO ON E17.CRZ = COO.CRZ "
       "ORDER BY E17.CRZ, E17.Código", 0},
      {"SELECT E18.*, COO.Data, COO.COO, COO.Id AS IdCOO FROM E18 INNER JOIN COO ON E18.CRZ = COO.CRZ "
       "ORDER BY E18.CRZ, E18.Código", 0},
  };
  // Statements the engine runs through Execute, each with zero or one placeholder.
  const std::vector<std::pair<std::string, int>> comandos = {
      {"DELETE FROM FormasPagamento", 0},
      {"INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro')", 0},
      {"INSERT INTO FormasPagamento (Descricao) VALUES ('')", 0},
      {"INSERT INTO FormasPagamento (Descricao) VALUES ('TROCO')", 0},
      {"DELETE FROM TotalizadorNaoFiscal", 0},
      {"INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES ('Sangria')", 0},
      {"INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES ('Suprimento')", 0},
      {"DELETE FROM RelatorioGerencial", 0},
      {"INSERT INTO RelatorioGerencial (Titulo, CER) VALUES ('Gerencial X', ?)", 1},
      {"DELETE FROM Aliquotas", 0},
      {"UPDATE Totalizadores SET ValorAcumulado = '0,00'", 0},
  };
  // Fills every placeholder with the same COO-shaped text. The queries only need to be accepted,
  // not to match rows.
  auto parametros = [](int n) { return std::vector<dao::Value>(static_cast<size_t>(n), dao::Value("000001")); };
  for (const char* molde : {"Template_MFD.mdb", "Template_Z.mdb"}) {
    auto db = Abre(molde);
    const bool z = std::string(molde) == "Template_Z.mdb";
    for (const auto& [sql, n] : consultas)
      EXPECT_NO_THROW(db.OpenRecordset(sql, parametros(n))) << molde << ": " << sql;
    for (const auto& [sql, n] : soMFD) {
      // On Template_Z the MFD-only queries must fail with dao::Error, which confirms those tables
      // are absent there and that nothing else throws in their place.
      if (z) EXPECT_THROW(db.OpenRecordset(sql, parametros(n)), dao::Error) << molde << ": " << sql;
      else EXPECT_NO_THROW(db.OpenRecordset(sql, parametros(n))) << molde << ": " << sql;
    }
    for (const auto& [sql, n] : comandos) {
      std::vector<dao::Value> p = parametros(n);
      // A failing command is turned into a recorded failure that names the template and the text,
      // so the remaining commands still run.
      try {
        auto rs = db.OpenRecordset("Select * From DadosECF");  // statements run beside open recordsets
        // Execute receives at most p[0], which is enough because no command here has more than one
        // '?'.
        if (n == 0) db.Execute(sql);
        else db.Execute(sql, {p[0]});
      } catch (const dao::Error& e) {
        ADD_FAILURE() << molde << ": " << sql << ": " << e.what();
      }
    }
  }
}

// What a few of those queries answer on a small tape.
TEST(Templates, QueriesAnswerAsJetDoes) {
  // The whole test runs inside a transaction that it never commits.
  auto db = Abre("Template_MFD.mdb");
  db.BeginTrans();
  db.Execute("INSERT INTO DadosECF (LeituraIni, LeituraFim) VALUES ('123', '456')");
  // Adds RZ rows out of order: CRZ 46, 45, 47 with COO 000146, 000145, 000147.
  for (const char* rz : {"46", "45", "47"})
    db.Execute("INSERT INTO RZ (CRZ, DataMovimento, COO) VALUES (?, '20100215', ?)", {rz, std::string("0001") + rz});
  // Ordering by CRZ puts '45' first. These texts have equal length, so text order agrees with
  // number order. RecordCount 1 shows that TOP cut the cross join to a single row.
  auto limite = db.OpenRecordset(
      "SELECT TOP 1 RZ.CRZ, DadosECF.LeituraIni FROM RZ, DadosECF ORDER BY RZ.CRZ, DadosECF.LeituraIni");
  EXPECT_EQ(limite.Text("CRZ"), "45");
  EXPECT_EQ(limite.Text("LeituraIni"), "123");
  EXPECT_EQ(limite.RecordCount(), 1);
  // The COO order is 000145, 000146, 000147, so the last row is CRZ 47. MoveLast comes before
  // RecordCount so that all three rows are counted.
  auto ordem = db.OpenRecordset("SELECT * FROM RZ ORDER BY COO");
  ordem.MoveLast();
  EXPECT_EQ(ordem.Text("CRZ"), "47");
  EXPECT_EQ(ordem.RecordCount(), 3);

  // Inserted COOs are 000010, 000012, 000011. The top row by COO descending is 000012. The top row
  // by Id descending is the last one inserted, 000011, whose GT is "GT000011".
  for (const char* coo : {"000010", "000012", "000011"})
    db.Execute("INSERT INTO CupomFiscal (COO, GT) VALUES (?, ?)", {coo, std::string("GT") + coo});
  EXPECT_EQ(db.OpenRecordset("Select top 1 * From CupomFiscal ORDER BY COO DESC").Text("COO"), "000012");
  EXPECT_EQ(db.OpenRecordset("SELECT TOP 1 CupomFiscal.GT From CupomFiscal ORDER BY CupomFiscal.Id DESC").Text("GT"),
            "GT000011");

  // Each entry splits as item:value:flag. For "002:2,50:S" (length 10) this gives "002", substr(4,
  // 4) = "2,50", and "S". Only the N items count in the sum: 10,00 + 0,35 = 10,35, with the
  // decimal comma kept in both the inputs and the result.
  for (const char* item : {"001:10,00:N", "002:2,50:S", "003:0,35:N"}) {
    const std::string t = item;
    db.Execute("INSERT INTO CupomItens (Item, TotalLiquido, Cancelado, COO) VALUES (?, ?, ?, '000010')",
               {t.substr(0, 3), t.substr(4, t.size() - 6), t.substr(t.size() - 1)});
  }
  auto soma = db.OpenRecordset(
      "SELECT Sum(TotalLiquido) AS Total FROM CupomItens WHERE (((COO)=?) AND ((Cancelado)=\"N\"))", {"000010"});
  EXPECT_EQ(soma.Text("Total"), "10,35");

  // Código numbers E17 rows in the order they were added (1, 2, 3) with no value given. The CRZ 1
  // row is therefore Código 2 and joins COO 000020. The CRZ 2 rows are Códigos 1 and 3 and join
  // COO 000030, which gives the expected order.
  for (const char* crz : {"2", "1", "2"}) db.Execute("INSERT INTO E17 (CRZ, TotalizadorNF) VALUES (?, ?)", {crz, crz});
  db.Execute("INSERT INTO COO (COO, CRZ, Data) VALUES ('000020', '1', '01/02/2010')");
  db.Execute("INSERT INTO COO (COO, CRZ, Data) VALUES ('000030', '2', '02/02/2010')");
  std::vector<std::string> juncao;
  for (auto rs = db.OpenRecordset("SELECT E17.*, COO.Data, COO.COO FROM E17 INNER JOIN COO ON E17.CRZ = COO.CRZ "
                                  "ORDER BY E17.CRZ, E17.Código");
       !rs.Eof(); rs.MoveNext())
    juncao.push_back(rs.Text("Código") + "/" + rs.Text("CRZ") + "/" + rs.Text("COO"));
  EXPECT_EQ(juncao, (std::vector<std::string>{"2/1/000020", "1/2/000030", "3/2/000030"}));
}

}  // namespace
