// The record-file import into a copy of the real BancoAtoCotepe template: the writers' own
// record files column by column, short and empty lines, files it does not read, a second
// import to the same path, and a failure that keeps the rows before it and leaves nothing
// open.
#include "engine/importa_ato.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_exports.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "testing/files.h"
#include "testing/linhas_banco.h"

namespace {

namespace fs = std::filesystem;
using Tabela = testkit::TabelaTexto;

struct Mensagens : SaidaEngine {
  std::vector<std::string> Textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { Textos.emplace_back(texto); }
};

// An E14 line of the Z-report writers' hand-checked file (191 characters).
const std::string kLinhaE14 =
    "E14QM051000000012345678 QM510               00000008000011201002010000000001000000000000010"
    "00V0000000000000V00000000009000N0000000000500DJO\xC3O DA SILVA                           00012345678909";

class ImportaAto : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(KESTRO_DIST_DIR) / "Template_Ato_COTEPE_17.mdb", "Template_Ato_COTEPE_17.mdb");
    fs::create_directories("Registros");
    Estado().Parametros.ModoMensagem = 1;
    DefineSaidaEngine(&mensagens);
  }
  void TearDown() override { DefineSaidaEngine(nullptr); }

  bool Converte(const std::string& pasta = ".\\Registros", const std::string& banco = ".\\Ato.mdb") {
    SysString p = SysAllocString(pasta.c_str()), b = SysAllocString(banco.c_str());
    mensagens.Textos.clear();
    ConverteArquivoBanco(&p, &b);
    SysFreeString(p);
    SysFreeString(b);
    return mensagens.Textos.empty();
  }
  static Tabela Linhas(const std::string& consulta, const std::vector<const char*>& colunas) {
    return testkit::LinhasBanco("Ato.mdb", consulta, colunas);
  }
  static size_t Conta(const char* tabela) { return Linhas(std::string("Select * From ") + tabela, {}).size(); }

  Mensagens mensagens;
};

// The lines of one record type in the detail-tape writers' hand-checked joined file.
std::vector<std::string> LinhasDoAto(const char* tipo) {
  const std::string ato =
      testkit::ReadFile((fs::path(KESTRO_TESTDATA_DIR).parent_path() / "cotepe/testdata/Ato.txt").string());
  std::vector<std::string> linhas;
  for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    if (ato.compare(inicio, 3, tipo) == 0) linhas.push_back(ato.substr(inicio, fim - inicio));
  return linhas;
}

std::string Junta(const std::vector<std::string>& linhas, const std::string& fim) {
  std::string texto;
  for (const std::string& l : linhas) texto += l + fim;
  return texto;
}

// The engine's own record files come back column by column: each line is cut where its
// writer laid the field out (the adjustment kinds of E14 and E19 skipped, E15's totalizer
// of seven, E21's CCF or GNF), and a file whose lines end with LF alone gives a row a line.
TEST_F(ImportaAto, TheWritersOwnRecordsComeBackColumnByColumn) {
  const auto e14 = LinhasDoAto("E14"), e15 = LinhasDoAto("E15"), e19 = LinhasDoAto("E19"), e21 = LinhasDoAto("E21");
  ASSERT_EQ(e14.size(), 2u);
  ASSERT_EQ(e15.size(), 4u);
  ASSERT_EQ(e19.size(), 2u);
  ASSERT_EQ(e21.size(), 5u);
  testkit::WriteFile("Registros/E14.txt", Junta(e14, "\r\n"));
  testkit::WriteFile("Registros/E15.txt", Junta(e15, "\r\n"));
  testkit::WriteFile("Registros/E19.txt", Junta(e19, "\n"));
  testkit::WriteFile("Registros/E21.txt", Junta(e21, "\r\n"));
  testkit::WriteFile("Registros/E17.txt", "E17 nao lido\r\n");
  ASSERT_TRUE(Converte()) << mensagens.Textos.front();

  const std::vector<std::string> prefixo = {"QM0510BR000000012345", " ", "QM510 FI            ", "1 "};
  auto com = [&prefixo](std::vector<std::string> campos) {
    campos.insert(campos.begin(), prefixo.begin(), prefixo.end());
    return campos;
  };
  // E14 and E19 differ only in their two counters.
  auto subtotal = [](const char* contador1, const char* contador2) {
    return std::vector<const char*>{"Numero_Fabricacao", "MF_Adicional", "Modelo", "Numero_Usuario", contador1,
                                    contador2, "Data_Inicio_Emissao", "Valor_Total_Bruto", "Desconto_Sobre_Subtotal",
                                    "Acrescimo_Sobre_Subtotal", "Valor_Total_Liquido", "Indicador_Cancelamento",
                                    "Canc_Acre_Sub", "OrdemDA", "NomeCliente", "CpfCliente"};
  };
  const Tabela linhasE14 = Linhas("Select * From E14", subtotal("CCF_CVC_CBP", "COO"));
  ASSERT_EQ(linhasE14.size(), 2u);
  EXPECT_EQ(linhasE14[0], com({"000149", "000120", "20100301", "00000000010000", "0000000001000", "0000000000000",
                               "00000000009000", "N", "0000000000000", "D",
                               "JOS\xC9 DA SILVA" + std::string(27, ' '), "00012345678909"}));
  const Tabela linhasE15 =
      Linhas("Select * From E15",
             {"Numero_Fabricacao", "MF_Adicional", "Modelo", "Numero_Usuario", "COO", "CCF_CVC_CBP", "Numero_Item",
              "Codigo_Produto_Servico", "Descricao", "Quantidade", "Unidade", "Valor_Unitario", "Desconto_Sobre_Item",
              "Acrescimo_Sobre_Item", "Valor_Total_Liquido", "Totalizador_Parcial", "Indicador_Cancelamento",
              "Quantidade_Cancelada", "Valor_Cancelado", "Canc_Acre_Item"});
  ASSERT_EQ(linhasE15.size(), 4u);
  EXPECT_EQ(linhasE15[0], com({"000120", "000149", "001", "7891234567895 ", "FEIJ\xC3O CARIOCA 1KG" + std::string(82, ' '),
                               "0005000", "KG ", "00001385", "00000150", "00000000", "00000000006775", "01T1800", "N",
                               "0000000", "0000000000000", "0000000000000"}));
  const Tabela linhasE19 = Linhas("Select * From E19", subtotal("COO", "GNF"));
  ASSERT_EQ(linhasE19.size(), 2u);
  EXPECT_EQ(linhasE19[0], com({"000121", "000030", "20100301", "00000000004000", "0000000000000", "0000000000500",
                               "00000000004500", "N", "0000000000000", "A", "EMPRESA CLIENTE" + std::string(25, ' '),
                               "98765432000110"}));
  // A coupon's payment gives its CCF, a voucher's its GNF.
  EXPECT_EQ(Linhas("Select * From E21",
                   {"COO", "CCFGNF", "MeioPag", "ValorPag", "IndicadorEstorno", "ValorEstornado"}),
            (Tabela{{"000120", "000149", "Dinheiro       ", "0000000005000", "N", "0000000000000"},
                    {"000120", "000149", "CARTAO DE CREDI", "0000000004000", "N", "0000000000000"},
                    {"000121", "000030", "Dinheiro       ", "0000000004500", "N", "0000000000000"},
                    {"000321", "000150", "Dinheiro       ", "0000000005000", "N", "0000000000000"},
                    {"000321", "000150", "Cheque         ", "0000000001234", "S", "0000000001234"}}));
  EXPECT_EQ(Conta("E01"), 0u);
}

// A short line gives its columns as far as it goes; one ended by a CR alone is a row too.
TEST_F(ImportaAto, ShortLinesGiveWhatTheyHold) {
  const std::string linha = LinhasDoAto("E14")[0];
  testkit::WriteFile("Registros/E14.txt", linha.substr(0, 100) + "\rE15 ao fim");
  ASSERT_TRUE(Converte()) << mensagens.Textos.front();
  EXPECT_EQ(Linhas("Select * From E14", {"Numero_Fabricacao", "Desconto_Sobre_Subtotal", "Acrescimo_Sobre_Subtotal",
                                         "Valor_Total_Liquido"}),
            (Tabela{{"QM0510BR000000012345", "0000000001000", "000000", ""}, {" ao fim", "", "", ""}}));
}

TEST_F(ImportaAto, AnEmptyLineIsARowAndASecondImportReplacesTheFirst) {
  testkit::WriteFile("Registros/E2.txt", "\r\nE02" + std::string(269, '9') + "\r\n");
  testkit::WriteFile("Registros/E16.txt",
                     "E16QM051000000012345678 QM510               000000140000000000000007000000CC20100201090000\r\n");
  ASSERT_TRUE(Converte());
  EXPECT_EQ(Linhas("Select * From E02", {"Numero_Fabricacao", "Numero_Usuario"}),
            (Tabela{{"", ""}, {std::string(20, '9'), "99"}}));
  EXPECT_EQ(Linhas("Select * From E16", {"COO", "CDC", "Denominacao", "Data_Final_Emissao", "Hora_Final_Emissao"}),
            (Tabela{{"000014", "0007", "CC", "20100201", "090000"}}));

  fs::remove("Registros/E2.txt");
  ASSERT_TRUE(Converte());
  EXPECT_EQ(Conta("E02"), 0u);
  EXPECT_EQ(Conta("E16"), 1u);
}

TEST_F(ImportaAto, AFolderWithoutRecordFilesGivesTheTemplate) {
  ASSERT_TRUE(Converte(".\\Nenhuma"));
  EXPECT_EQ(Conta("E14"), 0u);
}

TEST_F(ImportaAto, AFailureIsReportedAndLeavesNothingOpen) {
  // E2 is read before E14, whose table a template made elsewhere lacks.
  testkit::WriteFile("Registros/E2.txt", "E02" + std::string(269, '1') + "\r\n");
  testkit::WriteFile("Registros/E14.txt", kLinhaE14 + "\r\n");
  {
    dao::Database modelo;
    modelo.Open("Template_Ato_COTEPE_17.mdb");
    modelo.Execute("DROP TABLE E14");
  }
  EXPECT_FALSE(Converte());
  ASSERT_EQ(mensagens.Textos.size(), 1u);
  EXPECT_EQ(mensagens.Textos[0].rfind("\r\nConverteArquivoBanco: ", 0), 0u) << mensagens.Textos[0];
  EXPECT_FALSE(Estado().BancoDados.IsOpen());
  EXPECT_EQ(Conta("E02"), 1u);

  // Without the template nothing is made.
  fs::remove("Template_Ato_COTEPE_17.mdb");
  fs::remove("Ato.mdb");
  EXPECT_FALSE(Converte());
  EXPECT_FALSE(fs::exists("Ato.mdb"));
}

}  // namespace
