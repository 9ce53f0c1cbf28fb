// The record-file import into a copy of the real BancoAtoCotepe template: the import's own
// positions, short and empty lines, files it does not read, a second import to the same
// path, and a failure that keeps the rows before it and leaves nothing open.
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

// The first E14 line of the Z-report writers' hand-checked file (191 characters).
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
  static Tabela Linhas(const std::string& consulta, std::initializer_list<const char*> colunas) {
    return testkit::LinhasBanco("Ato.mdb", consulta, colunas);
  }
  static size_t Conta(const char* tabela) { return Linhas(std::string("Select * From ") + tabela, {}).size(); }

  Mensagens mensagens;
};

TEST_F(ImportaAto, EachLineIsCutAtTheImportsOwnPositions) {
  // A whole line, a short one and one ended by CR alone; E17 is not read.
  testkit::WriteFile("Registros/E14.txt", kLinhaE14 + "\r\n" + kLinhaE14.substr(0, 100) + "\rE15 ao fim");
  testkit::WriteFile("Registros/E17.txt", "E17 nao lido\r\n");
  ASSERT_TRUE(Converte()) << mensagens.Textos.front();
  // The writers put a kind letter after each subtotal adjustment; the import does not.
  EXPECT_EQ(Linhas("Select * From E14",
                   {"Numero_Fabricacao", "MF_Adicional", "Modelo", "Numero_Usuario", "CCF_CVC_CBP", "COO",
                    "Data_Inicio_Emissao", "Valor_Total_Bruto", "Desconto_Sobre_Subtotal", "Acrescimo_Sobre_Subtotal",
                    "Valor_Total_Liquido", "Indicador_Cancelamento", "Canc_Acre_Sub", "OrdemDA", "NomeCliente",
                    "CpfCliente"}),
            (Tabela{{"QM051000000012345678", " ", "QM510               ", "00", "000008", "000011", "20100201",
                     "00000000010000", "0000000001000", "V000000000000", "0V000000000090", "0", "0N00000000005",
                     "0", "0DJO\xC3O DA SILVA" + std::string(25, ' '), "  000123456789"},
                    {"QM051000000012345678", " ", "QM510               ", "00", "000008", "000011", "20100201",
                     "00000000010000", "0000000001000", "V000000", "", "", "", "", "", ""},
                    {" ao fim", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}}));
  EXPECT_EQ(Conta("E01"), 0u);
  EXPECT_EQ(Conta("E02"), 0u);
  EXPECT_EQ(Conta("E15"), 0u);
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
