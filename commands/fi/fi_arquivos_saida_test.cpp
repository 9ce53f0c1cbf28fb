// The driver's files for the application (RETORNO.TXT, STATUS.TXT) under a disk that fills
// up and a writer killed while it writes, through the exports and the fake printer: a cut
// write answers -8 and leaves the earlier file whole under its name, and what a killed
// writer left beside it goes at the next write in that folder. The failures come from the
// test kit's file preload, in a child process that runs the case in this test's folder.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/fi/fi_fixture.h"
#include "testing/filho_preload.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

class FiArquivosSaida : public FiFixture {
 protected:
  // In the child: the printer, the settings and the call of the case; its result is left in
  // resultado.txt.
  void RodaNoFilho(const std::function<int()>& chamada, const char* ajuste) {
    ASSERT_TRUE(EntraNaPastaDoPai());
    Ecf(FakeModel::QM190, "QM190");
    FiscalRegisters r = fiscal().registers();
    r.raw[Esc(0xD1, "S")] = "LEITURA DA MEMORIA FISCAL\r\nCRZ 0001\r\n\xFF\r";
    fiscal().SetRegisters(r);
    Kestro_Registry_AlteraRegistry(ajuste, "1");
    const std::string resultado = std::to_string(chamada());
    // Through open itself: the preload watches a descriptor from the open it sees.
    const int fd = ::open("resultado.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, resultado.data(), resultado.size()), static_cast<ssize_t>(resultado.size()));
    ::close(fd);
  }
};

struct Chamada {
  const char* nome;
  const char* ajuste;  // the setting that makes the call write its file
  std::function<int()> chamada;
};

const std::vector<Chamada>& Chamadas() {
  static const std::vector<Chamada> chamadas = {
      {"NumeroSerie", "Retorno", [] {
         char serie[32] = {};
         return Kestro_FI_NumeroSerie(serie);
       }},
      {"VerificaEstadoImpressora", "Retorno", [] {
         int16_t a = 0, s1 = 0, s2 = 0;
         return Kestro_FI_VerificaEstadoImpressora(&a, &s1, &s2);
       }},
      {"RetornoImpressora", "Retorno", [] {
         int32_t a = 0, s1 = 0, s2 = 0;
         return Kestro_FI_RetornoImpressora(&a, &s1, &s2);
       }},
      {"MonitoramentoPapel", "Retorno", [] {
         int32_t tipo = 0;
         return Kestro_FI_MonitoramentoPapel(&tipo);
       }},
      {"LeituraMemoriaFiscalSerial", "Retorno", [] { return Kestro_FI_LeituraMemoriaFiscalSerialReducao("1", "1"); }},
      {"NumeroSerie com Status", "Status", [] {
         char serie[32] = {};
         return Kestro_FI_NumeroSerie(serie);
       }},
  };
  return chamadas;
}

const Chamada* ChamadaDoFilho() {
  const char* nome = std::getenv("KESTRO_CASO");
  if (nome == nullptr) return nullptr;
  for (const Chamada& c : Chamadas())
    if (c.nome == std::string(nome)) return &c;
  return nullptr;
}

// A full disk at every file of a call: -8, the earlier file whole, nothing hidden left.
TEST_F(FiArquivosSaida, ACutWriteAnswersMinus8AndKeepsTheEarlierFile) {
  if (PastaDoFilho() != nullptr) {
    const Chamada* c = ChamadaDoFilho();
    ASSERT_NE(c, nullptr);
    RodaNoFilho(c->chamada, c->ajuste);
    return;
  }
  struct Caso {
    const char* chamada;
    const char* corte;  // the file that fills the disk, and the bytes it may take
  };
  const Caso casos[] = {
      {"NumeroSerie", "RETORNO.TXT:2"},
      {"VerificaEstadoImpressora", "RETORNO.TXT:2"},
      {"RetornoImpressora", "RETORNO.TXT:2"},
      {"MonitoramentoPapel", "RETORNO.TXT:0"},
      {"LeituraMemoriaFiscalSerial", "RETORNO.TXT:10"},
      {"NumeroSerie com Status", "STATUS.TXT:1"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.chamada) + " " + caso.corte);
    WriteFile("RETORNO.TXT", "resposta anterior");
    WriteFile("STATUS.TXT", "ant");
    fs::remove("resultado.txt");
    const int estado = RodaFilho("FiArquivosSaida.ACutWriteAnswersMinus8AndKeepsTheEarlierFile",
                                 std::string("KESTRO_CASO='") + caso.chamada + "' KESTRO_DISCO_CHEIO=" + caso.corte);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado << ReadFile("filho.out");
    EXPECT_EQ(ReadFile("resultado.txt"), "-8") << ReadFile("filho.out");
    EXPECT_EQ(ReadFile("RETORNO.TXT"), "resposta anterior");
    EXPECT_EQ(ReadFile("STATUS.TXT"), "ant");
    EXPECT_EQ(HiddenTemporaries("."), std::vector<std::string>{});
  }
  // Nothing cut: the same calls give their files (the control of the cases above).
  Ecf(FakeModel::QM190, "QM190");
  Kestro_Registry_AlteraRegistry("Status", "1");
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  char serie[32] = {};
  EXPECT_EQ(Kestro_FI_NumeroSerie(serie), 1);
  EXPECT_EQ(File("RETORNO.TXT"), std::string("000000000012345\0", 16));
  EXPECT_EQ(File("STATUS.TXT"), std::string("\x06\0\0", 3));
}

// A call killed while it writes its file (on a file system without unnamed files) leaves a
// hidden file beside it; the next call that writes in that folder, of the same file or
// another, removes it, and leaves every user's file of a like name.
TEST_F(FiArquivosSaida, TheNextWriteSweepsWhatAKilledCallLeft) {
  if (PastaDoFilho() != nullptr) {
    const Chamada* c = ChamadaDoFilho();
    ASSERT_NE(c, nullptr);
    RodaNoFilho(c->chamada, c->ajuste);
    ADD_FAILURE() << "not killed";
    return;
  }
  struct Caso {
    const char* morta;      // the call killed at its file
    const char* arquivo;    // that file
    const char* seguinte;   // the next call in the folder
  };
  const Caso casos[] = {
      {"NumeroSerie", "RETORNO.TXT", "NumeroSerie"},
      {"NumeroSerie", "RETORNO.TXT", "NumeroSerie com Status"},
      {"NumeroSerie com Status", "STATUS.TXT", "RetornoImpressora"},
      {"LeituraMemoriaFiscalSerial", "RETORNO.TXT", "LeituraMemoriaFiscalSerial"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(std::string(caso.morta) + " -> " + caso.seguinte);
    for (const std::string& h : HiddenTemporaries(".")) fs::remove(h);
    const int estado = RodaFilho("FiArquivosSaida.TheNextWriteSweepsWhatAKilledCallLeft",
                                 std::string("KESTRO_CASO='") + caso.morta + "' KESTRO_SO_NOMEADOS=1 KESTRO_INTERROMPE=" +
                                     caso.arquivo + ":KILL");
    ASSERT_TRUE(MortoPorKill(estado)) << estado << ReadFile("filho.out");
    const std::vector<std::string> deixados = HiddenTemporaries(".");
    ASSERT_EQ(deixados.size(), 1u);
    EXPECT_EQ(fs::path(deixados[0]).filename().string().rfind(std::string(".") + caso.arquivo + ".", 0), 0u)
        << deixados[0];
    const LiveProcess vivo;
    const auto nomes = SweepCases(caso.arquivo, vivo);
    for (const auto& n : nomes) WriteFile(n.name, "do usuario");

    const Chamada* seguinte = nullptr;
    for (const Chamada& c : Chamadas())
      if (c.nome == std::string(caso.seguinte)) seguinte = &c;
    ASSERT_NE(seguinte, nullptr);
    Ecf(FakeModel::QM190, "QM190");
    FiscalRegisters r = fiscal().registers();
    r.raw[Esc(0xD1, "S")] = "LEITURA DA MEMORIA FISCAL\r\nCRZ 0001\r\n\xFF\r";
    fiscal().SetRegisters(r);
    Kestro_Registry_AlteraRegistry(seguinte->ajuste, "1");
    EXPECT_EQ(seguinte->chamada(), 1);
    EXPECT_FALSE(fs::exists(deixados[0]));
    for (const auto& n : nomes) {
      EXPECT_EQ(fs::exists(n.name), !n.swept) << n.name;
      if (!n.swept) EXPECT_EQ(ReadFile(n.name), "do usuario") << n.name;
      fs::remove(n.name);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace testkit
