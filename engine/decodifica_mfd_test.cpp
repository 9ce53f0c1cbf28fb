// The detail-tape run around the record writers: its results, the step that names an
// error, the files it leaves in the base folder, and the faults it must not repeat (old
// record files joined again, an error swallowed into a good result, the join unchecked,
// the wrong "Ato.txt" deleted).
#include "engine/decodifica_mfd.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/cotepe/banco_mfd_exemplo_test.h"
#include "testing/capture_description.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"

namespace {

using Texto = std::vector<std::string>;

class DecodificaMFDTest : public exemplo::Execucao {};

TEST_F(DecodificaMFDTest, EveryWriterReplacesItsFileSoNothingOldIsJoined) {
  // An earlier run's record files, one from the fiscal-memory side among them.
  ASSERT_TRUE(platform::CreateFolders(".\\temp"));
  for (const char* nome : {"E14", "E15", "E16", "E17", "E18", "E19", "E20", "E21"})
    testkit::WriteFile(platform::ResolvePath(std::string(".\\temp\\") + nome + ".txt"), std::string(nome) + "velho\r\n");
  testkit::WriteFile(platform::ResolvePath(".\\temp\\E5.txt"), "E05 da memoria fiscal\r\n");
  exemplo::PreencheDadosECF(db);  // no document at all
  ASSERT_EQ(Decodifica(), 0);
  for (const char* nome : {"E14", "E15", "E16", "E17", "E18", "E19", "E20", "E21"})
    EXPECT_EQ(Le(std::string(nome) + ".txt"), "") << nome;
  const Texto linhas = Linhas(Le("Ato.txt"));
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0].substr(0, 3), "E01");
  EXPECT_EQ(linhas[1].substr(0, 3), "E02");
  EXPECT_EQ(linhas[2], "E05 da memoria fiscal");
}

TEST_F(DecodificaMFDTest, AWriterErrorEndsTheRunWithoutAJoin) {
  struct Caso {
    const char* nome;
    const char* dado;
    std::string mensagem;
  };
  const Caso casos[] = {
      // A coupon without its CupomFiscal row: the old writer passed over the first error
      // and wrote the coupon with the values of the one before.
      {"coupon without its row",
       "INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES ('000500', '02/03/2010', '26', '000151')",
       "\r\nDedoder(7): No current record."},
      // E17 used to end silently on any error and the run reported success.
      {"E17 with a null value", "UPDATE E17 SET ValorAcum = NULL WHERE TotalizadorNF = 'Suprimento'",
       "\r\nDedoder(10): Invalid use of Null"},
      {"a document type that is no number", "UPDATE COO SET TipoDocumento = 'XX' WHERE COO = '000122'",
       "\r\nDedoder(9): Type mismatch"},
      {"E01 without DadosECF", "DELETE FROM DadosECF", "\r\nDedoder(3): No current record."},
      // The prefix's own message; the old run went on with E01's values in the prefix.
      {"prefix without a user number", "UPDATE DadosECF SET NumeroUsuario = NULL",
       "\r\nDados ECF: Invalid use of Null"},
  };
  for (const Caso& c : casos) {
    db.Close();
    db = exemplo::CriaBancoMFD();
    exemplo::PreencheDia(db);
    db.Execute(c.dado);
    platform::RemoveFile(".\\temp\\Ato.txt");
    mensagens.textos.clear();
    EXPECT_EQ(Decodifica(), 2) << c.nome;
    EXPECT_EQ(mensagens.textos, Texto{c.mensagem}) << c.nome;
    EXPECT_FALSE(platform::FileExists(".\\temp\\Ato.txt")) << c.nome;
  }
}

int32_t JoinFalha(const char*, const char*) { return -52; }

TEST_F(DecodificaMFDTest, AFailedJoinIsAnError) {
  exemplo::PreencheDia(db);
  KestroDec().MontaArquivoGeral = &JoinFalha;
  EXPECT_EQ(Decodifica(), 2);
  EXPECT_EQ(mensagens.textos, Texto{"\r\nDedoder(16): Não foi possível criar .\\temp\\Ato.txt (-52)"});
}

TEST_F(DecodificaMFDTest, ReplacesOnlyTheAtoFileOfTheBaseFolder) {
  exemplo::PreencheDia(db);
  testkit::WriteFile("Ato.txt", "da instalação\r\n");
  testkit::WriteFile(platform::ResolvePath(".\\temp\\Ato.txt"), "velho\r\n");
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_EQ(testkit::ReadFile("Ato.txt"), "da instalação\r\n");
  EXPECT_EQ(Le("Ato.txt").substr(0, 3), "E01");
}

int32_t BancoComAviso() { return 1; }
int32_t BancoComErro() { return 2; }
int32_t BancoAbortado() {
  Estado().DecodificacaoAbortada = -1;
  return 0;
}

TEST_F(DecodificaMFDTest, TheBuildersOutcomeGivesTheResult) {
  struct Caso {
    const char* nome;
    ConstrutorBancoMFD construtor;
    int32_t resultado;
    bool arquivos;
  };
  const Caso casos[] = {
      {"a warning", &BancoComAviso, 1, true},
      {"an error the builder showed", &BancoComErro, 2, false},
      {"an abort after the build", &BancoAbortado, 2, false},
  };
  exemplo::PreencheDia(db);
  for (const Caso& c : casos) {
    platform::RemoveFile(".\\temp\\Ato.txt");
    platform::RemoveFile(".\\temp\\E1.txt");
    DefineConstrutorBancoMFD(c.construtor);
    EXPECT_EQ(Decodifica(), c.resultado) << c.nome;
    EXPECT_EQ(platform::FileExists(".\\temp\\E1.txt"), c.arquivos) << c.nome;
    EXPECT_EQ(platform::FileExists(".\\temp\\Ato.txt"), c.arquivos) << c.nome;
  }
  EXPECT_TRUE(mensagens.textos.empty());  // the builder has shown its own
}

TEST_F(DecodificaMFDTest, MissingPiecesAreStepErrors) {
  exemplo::PreencheDia(db);
  KestroDec().IniciaDownloadMFD = nullptr;
  EXPECT_EQ(Decodifica(), 2);
  KestroDec().IniciaDownloadMFD = &exemplo::SemDecoder4;
  Estado().Parametros.PastaBase = ".\\outra\\";  // no database there
  EXPECT_EQ(Decodifica(), 2);
  Estado().Parametros.PastaBase = "";
  EXPECT_EQ(Decodifica(), 2);
  ASSERT_EQ(mensagens.textos.size(), 3u);
  EXPECT_EQ(mensagens.textos[0],
            "\r\nDedoder(1): Can't find DLL entry point Kestro_MFD_IniciaDecodificacao_DownloadMFD in KestroDec.so");
  EXPECT_EQ(mensagens.textos[1].substr(0, 15), "\r\nDedoder(3): C");
  EXPECT_EQ(mensagens.textos[2], "\r\nDedoder(2): Invalid procedure call or argument");
}

// The whole road: a capture written by the test kit, KestroDec's decoder, the database
// builder and the record writers.
TEST(DecodificaMFDCaptura, ACaptureGivesTheDatabaseAndTheAtoFile) {
  std::istringstream descricao(
      "layout marcado\n"
      "h razao MERCADO DE EXEMPLO LTDA\n"
      "h coo 100\n"
      "h gnf 10\n"
      "h crz 4\n"
      "cabecalho\n"
      "aliquota 01 1800\n"
      "carimbodono 318248430\n");
  std::string erro;
  ASSERT_TRUE(platform::CreateFolders(".\\temp\\qm510\\mfd"));
  ASSERT_TRUE(testkit::EscreveDescricao(descricao, platform::ResolvePath(".\\temp"), erro)) << erro;
  ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", exemplo::kBanco));
  exemplo::Mensagens mensagens;
  DefineSaidaEngine(&mensagens);
  int16_t modo = 1, timer = 0, divide = 0;
  int32_t console = 1, normal = 7, erroCor = 12, aviso = 14, janela = 0;
  SysString pasta = SysAllocString("007.\\temp\\");
  ASSERT_EQ(SetupDecoder(&modo, &console, &normal, &erroCor, &aviso, &timer, &pasta, &divide, &janela), -1);
  SysFreeString(pasta);

  EXPECT_EQ(DecodificaMFD(nullptr, nullptr), 0);
  DefineSaidaEngine(nullptr);
  EXPECT_TRUE(mensagens.textos.empty()) << mensagens.textos.front();

  dao::Database db;
  db.Open(exemplo::kBanco);
  EXPECT_EQ(db.OpenRecordset("SELECT * FROM DadosECF").Text("RazaoSocial"), "MERCADO DE EXEMPLO LTDA");
  const std::string ato = testkit::ReadFile(platform::ResolvePath(".\\temp\\Ato.txt"));
  std::map<std::string, int> linhas;
  for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    ++linhas[ato.substr(inicio, 3)];
  EXPECT_EQ(linhas, (std::map<std::string, int>{{"E01", 1}, {"E02", 1}}));
}

// The same road with documents: a voucher paid in cash and a cash withdrawal.
TEST(DecodificaMFDCaptura, VouchersReachTheirRecords) {
  testkit::CaptureWriter w;
  testkit::CabecalhoCaptura cab;
  cab.coo = 100;
  cab.gnf = 50;
  cab.totalizadores[0] = "RECARGA";
  w.Cabecalho(cab);
  const uint64_t carimbo = 318238800;  // 31/01/2010 07:40:00
  testkit::CNFAbre(w, carimbo, "11122233344", "CLIENTE", "AV C, 3");
  testkit::CNFItem(w, 3, 5000);
  testkit::CNFSubtotal(w, 5000, 0, 0, 5000);
  testkit::CNFPagamento(w, 1, 5000);
  testkit::CNFFecha(w, 10);
  testkit::EscreveSangriaSuprimento(w, 41, carimbo + 60, 6, 2000);
  ASSERT_TRUE(platform::CreateFolders(".\\temp\\qm510\\mfd"));
  w.Grava(platform::ResolvePath(".\\temp"));
  ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", exemplo::kBanco));
  exemplo::Mensagens mensagens;
  DefineSaidaEngine(&mensagens);
  int16_t modo = 1, timer = 0, divide = 0;
  int32_t console = 1, normal = 7, erroCor = 12, aviso = 14, janela = 0;
  SysString pasta = SysAllocString("007.\\temp\\");
  ASSERT_EQ(SetupDecoder(&modo, &console, &normal, &erroCor, &aviso, &timer, &pasta, &divide, &janela), -1);
  SysFreeString(pasta);

  EXPECT_EQ(DecodificaMFD(nullptr, nullptr), 0);
  DefineSaidaEngine(nullptr);
  EXPECT_TRUE(mensagens.textos.empty()) << mensagens.textos.front();
  const std::string ato = testkit::ReadFile(platform::ResolvePath(".\\temp\\Ato.txt"));
  std::map<std::string, int> linhas;
  for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    ++linhas[ato.substr(inicio, 3)];
  EXPECT_EQ(linhas, (std::map<std::string, int>{{"E01", 1}, {"E02", 1}, {"E16", 2}, {"E19", 2}, {"E20", 2},
                                                {"E21", 1}}));
}

}  // namespace
