// Driver log: exact bytes of the lines, the open-failure memory, the trace logger, the
// key dump, the banner frame and the status snapshot.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "commands/fi_queries.h"
#include "link/config_fixture.h"
#include "link/registry_exports.h"
#include "testing/other_user.h"

namespace {

using configtest::ConfigFixture;
using configtest::kCarimbo;
using kestro::Config;
namespace fs = std::filesystem;

class DriverLog : public ConfigFixture {};

TEST_F(DriverLog, LineBytesStampWithoutLeadingZerosAndTheSaidaRule) {
  testkit::WriteFile("KestroDec.log", "kept\r\n");
  ASSERT_STREQ(Config().Log, "0");  // a direct call writes whatever Log says
  EXPECT_EQ(Kestro_Util_Log("Entrada da Funcao Kestro_FI_LeituraX"), 1);
  EXPECT_EQ(Kestro_Util_Log("Saida da Funcao Kestro_FI_LeituraX com SUCESSO"), 1);
  EXPECT_EQ(Kestro_Util_Log("Sai"), 1);
  EXPECT_EQ(Log(),
            "kept\r\n"
            "1/2/2024 - 9:5:3:7 Entrada da Funcao Kestro_FI_LeituraX\r\n"
            "1/2/2024 - 9:5:3:7 Saida da Funcao Kestro_FI_LeituraX com SUCESSO\r\n" +
                std::string(66, '-') + "\r\n" +
                "1/2/2024 - 9:5:3:7 Sai\r\n");
}

TEST_F(DriverLog, SystemClockStamp) {
  kestro::DefineRelogioLog(nullptr);
  ASSERT_EQ(Kestro_Util_Log("x"), 1);
  const std::string log = Log();
  // d/m/yyyy - h:m:s:ms with no leading zeros.
  EXPECT_TRUE(::testing::internal::RE::FullMatch(
      log, "[1-9][0-9]?/[1-9][0-9]?/2[0-9][0-9][0-9] - [0-9]+:[0-9]+:[0-9]+:[0-9]+ x\r\n"))
      << log;
}

TEST_F(DriverLog, LongTextIsCutToTheLineLimit) {
  ASSERT_EQ(Kestro_Util_Log(std::string(5000, 'a').c_str()), 1);
  EXPECT_EQ(Log().size(), 3400u);
  EXPECT_EQ(Log().substr(3398), "\r\n");
}

TEST_F(DriverLog, OpenFailureIsRememberedUntilTheNextLoad) {
  Kestro_Registry_NomeLog("DEFAULT");
  std::strcpy(Config().NomeLog, ".\\sem_pasta\\x.log");
  EXPECT_EQ(Kestro_Util_Log("a"), -51);
  fs::create_directory("sem_pasta");
  EXPECT_EQ(Kestro_Util_Log("b"), -51);
  EXPECT_FALSE(fs::exists("sem_pasta/x.log"));
  kestro::ReiniciaLog();
  EXPECT_EQ(Kestro_Util_Log("c"), 1);
  EXPECT_EQ(testkit::ReadFile("sem_pasta/x.log"), kCarimbo + "c\r\n");
}

TEST_F(DriverLog, WriteFailureClosesTheLogForGood) {
  // A line that does not fit (a full disk): the log shuts, whatever room comes later.
  EXPECT_EQ(testkit::WithFileSizeLimit(10, [] { return Kestro_Util_Log("a"); }), -51);
  const std::string cortado = Log();
  EXPECT_EQ(Kestro_Util_Log("b"), -51);
  EXPECT_EQ(Log(), cortado);
}

// A link at the log's name, symbolic or hard, is refused as the log opens: the file behind
// it keeps its bytes and the export still returns its own result. So is a FIFO, which would
// hold the open until someone read it.
TEST_F(DriverLog, TheLogIsNeverAppendedThroughALink) {
  testkit::WriteFile("fora.txt", "keep me");
  const struct {
    const char* nome;
    std::function<void()> planta;
  } casos[] = {
      {"symbolic", [] { fs::create_symlink(fs::absolute("fora.txt"), "KestroDec.log"); }},
      {"hard", [] { fs::create_hard_link("fora.txt", "KestroDec.log"); }},
      {"fifo", [] { ASSERT_EQ(::mkfifo("KestroDec.log", 0666), 0); }},
      {"file of another user", [] {
         testkit::WriteFile("KestroDec.log", "theirs");
         ASSERT_EQ(::chmod("KestroDec.log", 0666), 0);
         ASSERT_EQ(::chown("KestroDec.log", testkit::kOtherUser, testkit::kOtherUser), 0);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (std::string(c.nome) == "file of another user" && !testkit::CanActAsOtherUser()) continue;
    kestro::ReiniciaLog();
    fs::remove("KestroDec.log");
    c.planta();
    ASSERT_EQ(Kestro_Registry_Log("1"), 1);
    EXPECT_EQ(Kestro_FI_VerificaImpressoraLigada(), 0);  // no printer anywhere
    EXPECT_EQ(Kestro_Util_Log("a"), -51);
    EXPECT_EQ(testkit::ReadFile("fora.txt"), "keep me");
  }
  // The file that is only the log's is written as before.
  kestro::ReiniciaLog();
  fs::remove("KestroDec.log");
  EXPECT_EQ(Kestro_Util_Log("a"), 1);
  EXPECT_EQ(Log(), kCarimbo + "a\r\n");
}

// A log in a folder others may write in, sticky or not, would be theirs to read, replace or
// plant before it is made: it is not opened, and nothing is made there.
TEST_F(DriverLog, ALogInAFolderOthersMayChangeIsNotOpened) {
  fs::create_directory("partilhada");
  std::strcpy(Config().NomeLog, ".\\partilhada\\KestroDec.log");
  for (const mode_t modo : {01777, 0777}) {
    SCOPED_TRACE(modo);
    kestro::ReiniciaLog();
    ASSERT_EQ(::chmod("partilhada", modo), 0);
    EXPECT_EQ(Kestro_Util_Log("a"), -51);
    EXPECT_FALSE(fs::exists("partilhada/KestroDec.log"));
  }
  kestro::ReiniciaLog();
  ASSERT_EQ(::chmod("partilhada", 0755), 0);
  EXPECT_EQ(Kestro_Util_Log("a"), 1);
  EXPECT_EQ(testkit::ReadFile("partilhada/KestroDec.log"), kCarimbo + "a\r\n");
}

// The return, status and emulator files go only into a folder no one but the user and root
// may change: in one open to others another user could read them, or leave files of theirs
// for the application to read back as the printer's answer.
TEST_F(DriverLog, TheReturnFilesGoOnlyIntoAFolderNoOneElseMayChange) {
  fs::create_directory("retornos");
  std::strcpy(Config().Path, ".\\retornos\\");
  std::strcpy(Config().Status, "1");
  for (const mode_t modo : {01777, 0777}) {
    SCOPED_TRACE(modo);
    ASSERT_EQ(::chmod("retornos", modo), 0);
    EXPECT_EQ(Kestro_Util_GravaStatus(1, 2, 3), -8);
    EXPECT_FALSE(Kestro_Comunic_CriaArquivoRetorno());
    EXPECT_FALSE(kestro::AbreArquivoEmulador());
    EXPECT_TRUE(fs::is_empty("retornos"));
  }
  ASSERT_EQ(::chmod("retornos", 0755), 0);
  EXPECT_EQ(Kestro_Util_GravaStatus(1, 2, 3), 1);
  EXPECT_EQ(testkit::ReadFile("retornos/STATUS.TXT"), "\x01\x02\x03");
}

// A line break inside a stored value stays inside its line of the key dump, written as the
// settings store writes it: no value adds a line of its own.
TEST_F(DriverLog, ALineBreakInAStoredValueStaysInItsLine) {
  Guarda("OBSERVER", "Nota", "\r\necho x >> ~/.profile\n");
  Kestro_Util_LogRegistry("SOFTWARE\\KESTRO\\OBSERVER");
  EXPECT_EQ(Log(), kCarimbo + "Nota =  %0D%0Aecho x >> ~/.profile%0A \r\n");
}

TEST_F(DriverLog, LinesKeepGoingToTheOpenFileAfterNomeLogChanges) {
  ASSERT_EQ(Kestro_Util_Log("a"), 1);
  std::strcpy(Config().NomeLog, ".\\outro.log");
  ASSERT_EQ(Kestro_Util_Log("b"), 1);
  EXPECT_FALSE(fs::exists("outro.log"));
  EXPECT_EQ(Log(), kCarimbo + "a\r\n" + kCarimbo + "b\r\n");
}

TEST_F(DriverLog, NestedTraceLines) {
  std::strcpy(Config().Log, "1");
  const std::string tracos(95, '-');
  EXPECT_EQ(Kestro_Util_LogRastreio("Externa", 0), 1);
  Kestro_Util_LogRastreio("p0", 2);
  Kestro_Util_LogRastreio("p1", 2);
  Kestro_Util_LogRastreio("Interna", 0);
  Kestro_Util_LogRastreio("q0", 2);  // the parameter count restarts at each entry
  Kestro_Util_LogRastreio("Texto", 3);
  Kestro_Util_LogRastreio("r0", 5);
  Kestro_Util_LogRastreio("OK", 4);
  Kestro_Util_LogRastreio("r1", 5);  // the result count does not
  Kestro_Util_LogRastreio("OK - Externa", 4);
  Kestro_Util_LogRastreio("", 1);    // leaving at depth 0 stays at depth 0
  Kestro_Util_LogRastreio("Outra", 0);
  Kestro_Util_LogRastreio("r0", 5);  // restarted by the outermost entry
  Kestro_Util_LogRastreio("ignorado", 1);
  Kestro_Util_LogRastreio("nada", 9);
  EXPECT_EQ(Kestro_Util_LogRastreio(nullptr, 0), 0);

  const std::vector<std::string> esperadas = {
      tracos, std::string(25, ' ') + "Externa", tracos, "Iniciando: Externa",
      "Param 0= p0", "Param 1= p1",
      "- Interna",
      "Param 0= q0",
      "\tTexto",
      "Retorno 0= r0",
      "- OK",
      "Retorno 1= r1",
      tracos, "OK - Externa", tracos,
      tracos, "", tracos,
      tracos, std::string(25, ' ') + "Outra", tracos, "Iniciando: Outra",
      "Retorno 0= r0",
      tracos, "", tracos,
  };
  EXPECT_EQ(LinhasLog(), esperadas);
}

TEST_F(DriverLog, TraceWritesNothingWhileLogIsOff) {
  Kestro_Util_LogRastreio("Externa", 0);
  Kestro_Util_LogRastreio("OK", 4);
  EXPECT_FALSE(fs::exists("KestroDec.log"));
}

TEST_F(DriverLog, RegistryDumpOneLinePerValueInOrder) {
  Guarda("OBSERVER", "Protocolo", "1");
  Guarda("OBSERVER", "Host", "00.000.00.000");
  Guarda("OBSERVER", "Log_Path", "");
  ASSERT_TRUE(platform::Registry::CreateKey("VAZIA"));
  Kestro_Util_LogRegistry("SOFTWARE\\KESTRO\\OBSERVER");
  Kestro_Util_LogRegistry("software\\kestro\\VAZIA");
  Kestro_Util_LogRegistry("SOFTWARE\\KESTRO\\AUSENTE");
  Kestro_Util_LogRegistry("SOFTWARE\\OUTRO\\ECF");
  std::vector<std::string> esperadas;
  for (const auto& nome : platform::Registry::ValueNames("OBSERVER")) {
    esperadas.push_back(nome + " =  " + *platform::Registry::Read("OBSERVER", nome) + " ");
  }
  ASSERT_EQ(esperadas.size(), 3u);
  esperadas.push_back("ERRO AO LISTAR REGISTER");
  esperadas.push_back("ERRO AO LISTAR REGISTER");
  EXPECT_EQ(LinhasLog(), esperadas);
}

TEST_F(DriverLog, BannerFramesAndKeyLines) {
  kestro::EscreveBanner();
  const auto linhas = LinhasLog();
  const std::string iguais(95, '='), tracos(95, '-');
  const std::string branca = "|" + std::string(93, ' ') + "|";
  auto moldura = [](const std::string& w) {
    return "|" + std::string(39, ' ') + w + std::string(94 - 40 - w.size(), ' ') + "|";
  };
  const std::vector<std::string> esperadas = {
      iguais, branca, moldura("KESTRODEC.DLL"), branca, branca, iguais,
      iguais, branca, moldura("REGISTER"), branca, iguais,
      iguais, moldura("ECF"), iguais, "ERRO AO LISTAR REGISTER",
      iguais, moldura("KORA"), iguais, "ERRO AO LISTAR REGISTER",
      iguais, moldura("OBSERVER"), iguais, "ERRO AO LISTAR REGISTER",
      iguais, moldura("PT8800"), iguais,
      "| GERAL" + std::string(87, ' ') + "|", tracos, "ERRO AO LISTAR REGISTER",
      tracos, "| CONVENIO" + std::string(85, ' ') + "|", tracos, "ERRO AO LISTAR REGISTER",
      tracos, "| PRODUTO" + std::string(86, ' ') + "|", tracos, "ERRO AO LISTAR REGISTER",
      tracos, "| USUARIO" + std::string(85, ' ') + "|", tracos, "ERRO AO LISTAR REGISTER",
      tracos,
  };
  EXPECT_EQ(linhas, esperadas);
  EXPECT_EQ(linhas[2].size(), 95u);
  EXPECT_EQ(linhas[30].size(), 96u);  // CONVENIO and PRODUTO are one wider
  EXPECT_EQ(linhas[38].size(), 95u);
}

TEST_F(DriverLog, StatusSnapshotCutsACopyOfTheAnswer) {
  kestro::StatusECF& s = kestro::Status();
  s.ST1 = 0x80;
  s.ST2 = 1;
  std::strcpy(s.texto, "0123456789AB");
  const std::string resposta = ":" + std::string(39, '7');
  std::strcpy(kestro::Resposta().BufferResposta, resposta.c_str());
  Kestro_Util_LogStatus("Kestro_FI4400_LeituraX");
  const std::vector<std::string> esperadas = {
      std::string(21, '-'), "ST1 = 128", "ST2 = 1",
      "Retorno = " + std::to_string(kestro::UltimoRetornoRegistro()),
      "Status = 0123456789AB", "RxBuffer = " + resposta.substr(0, 30),
      std::string(95, '='), "Kestro_FI4400_LeituraX", std::string(95, '='),
  };
  EXPECT_EQ(LinhasLog(), esperadas);
  EXPECT_EQ(kestro::Resposta().BufferResposta, resposta);  // the answer itself stays whole
}

}  // namespace
