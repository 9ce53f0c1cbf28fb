// The decode run on stand-ins for the four libraries, with a window that has a thread of
// its own: every outcome is what the run told the window and what it left on disk.
#include "main/decode_run.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <stdexcept>
#include <utility>

#include "main/linha_comando.h"
#include "main/resultado_decodificacao.h"
#include "platform/msgbox.h"
#include "platform/work_lock.h"
#include "testing/files.h"
#include "testing/ordalix_falsos.h"
#include "testing/other_user.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::JanelaFalsa;

const char kConjunto[] = "QM510_12345678";
const char kPasta[] = "Saida/QM510/12345678";

// A record line of the given type and length, blank-filled, with fields at their offsets.
std::string Linha(const std::string& tipo, size_t tamanho,
                  std::initializer_list<std::pair<size_t, std::string>> campos = {}) {
  std::string l(tamanho, ' ');
  l.replace(0, tipo.size(), tipo);
  for (const auto& [pos, valor] : campos) l.replace(pos, valor.size(), valor);
  return l + "\r\n";
}

// A joined record file of reductions 10 to 13 from 24 to 26 December 2010 (two on the 25th).
std::string AtoDeQuatroReducoes(const std::string& primeiraData = "20101224") {
  std::string ato = Linha("E01", 166, {{3, "QM051000000012345678"}, {51, "QM510 ECF"}, {115, "000010"},
                                       {121, "000013"}, {127, primeiraData}, {135, "20101226"}});
  ato += Linha("E02", 272);
  for (const char* crz : {"000010", "000011", "000012", "000013"}) ato += Linha("E12", 80, {{46, crz}});
  return ato;
}

std::vector<std::string> QuatroReducoes() {
  return {"00009900000000000009", "00010020101224000010", "00020020101225000011", "00030020101225000012",
          "00040020101226000013"};
}

// The disk fills up from the moment Enche is called: no file may grow beyond the bytes
// given (a write past them fails with EFBIG) until the end of the test's scope.
class DiscoCheio {
 public:
  DiscoCheio() { getrlimit(RLIMIT_FSIZE, &antes_); }
  ~DiscoCheio() {
    setrlimit(RLIMIT_FSIZE, &antes_);
    if (cheio_) std::signal(SIGXFSZ, tratador_);
  }
  void Enche(rlim_t bytes) {
    tratador_ = std::signal(SIGXFSZ, SIG_IGN);
    cheio_ = true;
    rlimit limite = antes_;
    limite.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limite);
  }
  // Room again, as before Enche.
  void Esvazia() { setrlimit(RLIMIT_FSIZE, &antes_); }

 private:
  rlimit antes_{};
  void (*tratador_)(int) = SIG_DFL;
  bool cheio_ = false;
};

class DecodeRunTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"mfd", "temp", "Saida"}) fs::create_directories(p);
    for (const char* t : {"Template_Z.mdb", "Template_MFD.mdb", "Template_Ato_COTEPE_17.mdb"})
      testkit::WriteFile(t, std::string("modelo ") + t);
    testkit::WriteFile("rsa_priv.txt", "chave");
    testkit::PreparaMotor(thread_, motor_);
    leitor_.SetCallbackFuncion(&DecodeRun::CallbackLeitura);
    scanner_.SetCallbackFunction(&DecodeRun::CallbackScanner);
  }

  static void Conjunto(const std::string& nome, std::initializer_list<const char*> partes = {".1", ".2", ".4"}) {
    testkit::GravaConjunto(nome, partes);
  }

  DecodeRun& Run(JanelaFalsa& janela) {
    DecodeRun::Ajustes ajustes;
    ajustes.versoes = MontaVersoes("/opt/kestro/Ordalix");
    ajustes.pulsoMFD = ajustes.pulsoRZ = 5ms;
    run_ = std::make_unique<DecodeRun>(Componentes{leitor_, driver_, motor_, thread_, scanner_}, janela, ajustes);
    return *run_;
  }

  static OpcoesRun Opcoes(EscolhasTela e) {
    OpcoesRun o;
    o.porta = e.porta;
    o.arquivo = e.arquivo;
    o.tipoArquivo = e.tipoArquivo;
    o.pdf = e.pdf;
    o.uf = e.uf;
    o.tela = VerificaRun(e);
    o.intervalo.inicio = "1";
    o.intervalo.fim = "999999";
    o.legenda = "Kestro Ordalix v01.00.00";
    return o;
  }
  static OpcoesRun Arquivo(const std::string& tipo, int uf = -1) {
    EscolhasTela e;
    e.arquivo = kConjunto;
    e.tipoArquivo = tipo;
    e.ckNFP = uf >= 0;
    e.uf = uf;
    return Opcoes(e);
  }
  static OpcoesRun Porta() {
    EscolhasTela e;
    e.porta = "COM1";
    return Opcoes(e);
  }

  // Runs to the end; false when the window did not hear of it in time.
  bool Corre(JanelaFalsa& janela, const OpcoesRun& o) {
    if (!run_) Run(janela);
    if (!run_->Inicia(o)) return false;
    const bool fim = janela.EsperaFim();
    run_->Aguarda();
    return fim;
  }

  // A stored set of four reductions run for the state's files (uf), the disk full from step X
  // until the window hears the text `esvazia`.
  bool CorreComDiscoCheioNaEtapaX(JanelaFalsa& janela, const char* uf, const char* esvazia) {
    Conjunto(kConjunto, {".1", ".2"});
    motor_.reducoes = QuatroReducoes();
    motor_.ato = AtoDeQuatroReducoes();
    DiscoCheio disco;
    janela.aoReceber = [&disco, esvazia](int, const std::string& texto) {
      if (texto.find("Etapa X") != std::string::npos) disco.Enche(100);
      if (texto.find(esvazia) != std::string::npos) disco.Esvazia();
    };
    const bool fim = Corre(janela, Arquivo("MFD", IndiceUF(uf)));
    janela.aoReceber = nullptr;  // it holds the disk limit, which ends here
    return fim;
  }

  static std::vector<std::string> Arquivos(const std::string& prefixo) {
    std::vector<std::string> r;
    if (!fs::is_directory(kPasta)) return r;
    for (const auto& e : fs::directory_iterator(kPasta))
      if (e.path().filename().string().rfind(prefixo, 0) == 0) r.push_back(e.path().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  // Files of the output folder whose name begins with a dot: a temporary file left behind.
  static int Ocultos() {
    int n = 0;
    if (fs::is_directory(kPasta))
      for (const auto& e : fs::directory_iterator(kPasta)) n += e.path().filename().string()[0] == '.';
    return n;
  }

  static bool Assinado(const std::string& arquivo) {
    const std::string c = testkit::ReadFile(arquivo);
    return c.size() > 261 && c.substr(c.size() - 261) == "EAD" + std::string(256, 'A') + "\r\n";
  }

  ThreadMotor thread_;
  testkit::LeitorFalso leitor_;
  testkit::DriverFalso driver_;
  testkit::MotorFalso motor_;
  testkit::ScannerFalso scanner_;
  std::unique_ptr<DecodeRun> run_;
};

TEST_F(DecodeRunTest, StoredSetToEverySignedOutputAndItsHistoryRecord) {
  Conjunto(kConjunto);
  // Damaged records: the report waits for the end of the run.
  testkit::WriteFile(std::string("mfd/") + kConjunto + ".3",
                     std::string("\x00\x84\x00\x00", 4) + std::string(48, '\0'));
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  const std::string log = janela.Texto();
  EXPECT_NE(log.find("Etapas I a VI já realizadas."), std::string::npos);
  EXPECT_NE(log.find("Decodificação RZ não disponível."), std::string::npos);
  EXPECT_NE(log.find("DECODIFICAÇÃO: Arquivo (QM510_12345678)\r\n         TIPO: TDM\r\n    INTERVALO: do arquivo\r\n"
                     "           NF: Não\r\n ASS. DIGITAL: Sim\r\n"),
            std::string::npos)
      << log;
  EXPECT_LT(log.find("ATENÇÃO!!! MFD COM PERDA DE DADOS!"), log.find("***** FIM DA DECODIFICAÇÃO *****"));
  EXPECT_EQ(janela.leds()[9], Led::Feito);
  EXPECT_EQ(janela.leds()[8], Led::Aviso) << "the detail tape the capture itself reports damaged";

  const std::vector<LinhaGrade> esperado = {
      {"Espelho MF", "EMF_" + run_->registro().base + ".txt", "Assinado"},
      {"Banco MFD", "MFD_" + run_->registro().base + ".mdb", "Não Aplicável"},
      {"Ato Cotepe", "CTP_" + run_->registro().base + ".txt", "Assinado"},
      {"TDM Fisco", fs::path(Arquivos("TDM").at(0)).filename().string(), "Assinado"},
      {"MFD Indice", "MFD_000_" + run_->registro().base + ".txt", "Não Aplicável"},
      {"MFD parte 001", "MFD_001_" + run_->registro().base + ".txt", "Não Aplicável"},
      {"Arquivo de Log", "LOG_" + run_->registro().base + ".txt", "Não Aplicável"},
  };
  EXPECT_EQ(janela.Grade(kGradeGerados), esperado);
  for (const char* prefixo : {"EMF_", "CTP_", "TDM"}) EXPECT_TRUE(Assinado(Arquivos(prefixo).at(0))) << prefixo;
  // The interval of the fiscal-memory records comes from the stream header.
  // The interval of step VIII; the check of the tape against the image asks for every reduction.
  ASSERT_EQ(driver_.campos1_.size(), 2u);
  EXPECT_EQ(driver_.campos1_[0], std::string("2\0" "01122010\0" "31122010\0", 20));
  EXPECT_EQ(driver_.campos1_[1][0], '3');
  EXPECT_EQ(driver_.tipoModelo_, 1);
  // The record files of each step end up in efiles.
  EXPECT_TRUE(fs::exists("temp/efiles/E14.txt"));
  EXPECT_FALSE(fs::exists("temp/E14.txt"));
  EXPECT_TRUE(motor_.TodasNaThreadDoSetup());

  // The log file holds the log; the history record gives the result window back.
  EXPECT_EQ(testkit::ReadFile(Arquivos("LOG_").at(0)).find("***** INÍCIO DA DECODIFICAÇÃO *****"), 16u);
  const auto registro = AbreResultado(".\\Saida\\QM510\\12345678\\Dec_" + run_->registro().base + ".bin");
  ASSERT_TRUE(registro.has_value());
  EXPECT_EQ(registro->gerados, esperado);
  EXPECT_EQ(registro->serie, "12345678");
  EXPECT_EQ(registro->entrada, "Arquivo (QM510_12345678)");
  EXPECT_EQ(registro->legenda, "Kestro Ordalix v01.00.00");
  EXPECT_EQ(registro->log, janela.resultado().log);
  EXPECT_TRUE(janela.mostrouResultado());
}

TEST_F(DecodeRunTest, CaptureResultsThatGoOnAndThatEnd) {
  Conjunto(kConjunto);
  leitor_.conjunto = kConjunto;
  leitor_.roteiro = {{0, "Etapa I - Leitura da MF"}, {0, "Etapa IV - Lendo os dados da MFD..."}};
  const struct {
    int resultado;
    bool continua;
  } casos[] = {{0x8402, true}, {0x8200, true}, {5, false}, {0x8001, false}};
  JanelaFalsa janela;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resultado);
    janela.Reinicia();
    leitor_.resultado = c.resultado;
    ASSERT_TRUE(Corre(janela, Porta()));
    EXPECT_EQ(leitor_.porta_, "COM1");
    EXPECT_EQ(leitor_.inicio_, "000001");
    EXPECT_EQ(leitor_.fim_, "999999");
    EXPECT_EQ(leitor_.opcoes_, 0);
    EXPECT_EQ(janela.Contem("***** FIM DA DECODIFICAÇÃO *****"), c.continua);
    // The reader's step IV is the run's step V, and lights its indicator.
    EXPECT_TRUE(janela.Contem("]\r\nEtapa V - Lendo os dados da MFD...\r\n"));
    const auto etapas = janela.Etapas();
    EXPECT_NE(std::find(etapas.begin(), etapas.end(), 5), etapas.end());
    if (!c.continua) {
      EXPECT_EQ(janela.leds()[4], Led::Erro);
    }
  }
}

TEST_F(DecodeRunTest, AFiscalMemoryOnlyCaptureSkipsThreeSteps) {
  Conjunto(kConjunto, {".4"});
  leitor_.conjunto = kConjunto;
  leitor_.roteiro = {{0, "Apenas leitura da memória fiscal\r\nEtapas II a V não serão realizadas"}};
  EscolhasTela e;
  e.porta = "COM3";
  e.ckMFDd = false;
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Opcoes(e)));
  EXPECT_EQ(leitor_.inicio_, "000000");
  EXPECT_TRUE(janela.Contem("Etapa IV - Procura de Eventos da MFD (não realizada)\r\n"));
  EXPECT_FALSE(janela.Contem("Apenas leitura"));
  EXPECT_TRUE(janela.Contem("Decodificação MFD não disponível."));
  EXPECT_EQ(Arquivos("CTP_").size(), 1u);  // the fiscal-memory records are the run's file
  ASSERT_EQ(driver_.campos1_.size(), 1u);
  EXPECT_EQ(driver_.campos1_[0][0], '3');
}

// A download without decoding lists the capture's files and decodes nothing.
TEST_F(DecodeRunTest, ADownloadWithoutTextListsTheCaptureFiles) {
  Conjunto(kConjunto);
  leitor_.conjunto = kConjunto;
  EscolhasTela e;
  e.porta = "COM1";
  e.ckMFt = e.ckMFDt = false;
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Opcoes(e)));
  const auto gerados = janela.Grade(kGradeGerados);
  ASSERT_EQ(gerados.size(), 4u);
  EXPECT_EQ(gerados[0], (LinhaGrade{"BINÁRIO MFD", "QM510_12345678.1", "Não Aplicável"}));
  EXPECT_EQ(gerados[1], (LinhaGrade{"BINÁRIO MFD", "QM510_12345678.2", "Não Aplicável"}));
  EXPECT_EQ(gerados[2], (LinhaGrade{"BINÁRIO MF", "QM510_12345678.4", "Não Aplicável"}));
  EXPECT_EQ(gerados[3].tipo, "Arquivo de Log");
  EXPECT_TRUE(janela.Contem("Decodificação MF não solicitada."));
  EXPECT_TRUE(janela.Contem("Decodificação MFD não solicitada."));
  EXPECT_TRUE(janela.Contem("Geração de Arquivos NF não disponível."));
  EXPECT_EQ(driver_.Chamadas("LeituraConversaoMF") + motor_.Chamadas("DecodificaMFD"), 0);
}

// "Parar" while the reader's worker sits in its callback and the window insists on
// showing each line first: the abort runs off the window's thread, the run ends in
// bounded time, and "Decodificar" stays off until the run's thread has ended.
TEST_F(DecodeRunTest, StopWhileTheReaderBlocksInItsCallback) {
  leitor_.roteiro = {{0, "Etapa I - Leitura da MF"}};
  leitor_.repete = true;
  JanelaFalsa janela(true);
  DecodeRun& run = Run(janela);
  std::atomic<bool> reinicio{true};
  janela.aoReceber = [&](int, const std::string& texto) {
    if (texto.find("Lendo bloco 3\r\n") == std::string::npos) return;
    run.Para();
    reinicio = run.Inicia(Porta());  // still running: refused
  };
  const auto antes = testkit::Relogio::now();
  ASSERT_TRUE(run.Inicia(Porta()));
  ASSERT_TRUE(janela.EsperaFim(10s));
  run.Aguarda();
  EXPECT_LT(testkit::Relogio::now() - antes, 5s);
  EXPECT_FALSE(reinicio);
  EXPECT_FALSE(janela.esperaEstourou());
  EXPECT_TRUE(leitor_.retornou_);
  EXPECT_LE(leitor_.quandoRetornou_, janela.quandoFim());
  EXPECT_TRUE(janela.Contem("Abortando decodificação...\r\n"));
  EXPECT_TRUE(janela.Contem("Leitura abortada!\r\n"));
  EXPECT_FALSE(janela.Contem("Etapa VII"));
  EXPECT_FALSE(fs::exists("Saida/QM510"));
}

// The window here takes each line before the run goes on, so "Parar" comes while the
// step is under way.
TEST_F(DecodeRunTest, StopInStepEightEndsTheRunAfterIt) {
  Conjunto(kConjunto);
  JanelaFalsa janela(true);
  DecodeRun& run = Run(janela);
  janela.aoReceber = [&](int, const std::string& texto) {
    if (texto.find("Etapa VIII") != std::string::npos) run.Para();
  };
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  const std::string log = janela.Texto();
  EXPECT_NE(log.find("Abortando decodificação..."), std::string::npos);
  EXPECT_NE(log.find("]\r\nDecodificação Abortada!\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Etapa IX"), std::string::npos);
  EXPECT_EQ(motor_.Chamadas("DecodificaMFD") + motor_.Chamadas("DecAbort"), 0);
  EXPECT_FALSE(janela.mostrouResultado());
  EXPECT_EQ(janela.leds()[7], Led::Erro);
}

TEST_F(DecodeRunTest, StopInStepNineReachesTheDecodeBetweenItems) {
  Conjunto(kConjunto);
  motor_.itens = 100000;  // far longer than the test waits
  JanelaFalsa janela(true);
  DecodeRun& run = Run(janela);
  janela.aoReceber = [&](int, const std::string& texto) {
    if (texto.find("Decodificando...   [ 40% ]") != std::string::npos) run.Para();
  };
  ASSERT_TRUE(Corre(janela, Arquivo("MFD")));
  EXPECT_EQ(motor_.Chamadas("DecAbort"), 1);
  EXPECT_GE(motor_.Chamadas("DecStatus"), 1);
  EXPECT_TRUE(motor_.TodasNaThreadDoSetup());
  EXPECT_TRUE(janela.Contem("Decodificação Abortada!"));
  EXPECT_FALSE(janela.Contem("Gerando Arquivos..."));
}

TEST_F(DecodeRunTest, ProgressOfTheDetailTapeDecode) {
  Conjunto(kConjunto);
  motor_.itens = 200;
  motor_.porItem = 1ms;
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("MFD")));
  const auto mensagens = janela.Mensagens();
  int progresso = 0, cem = 0, gerando = 0;
  for (const auto& [tipo, texto] : mensagens) {
    progresso += tipo == 3 && texto == "Decodificando...   [ 40% ]\r\n";
    cem += texto == "Decodificando...   [ 100% ]\r\n";
    gerando += texto.find("Gerando Arquivos...") != std::string::npos;
  }
  EXPECT_GE(progresso, 1);
  EXPECT_EQ(cem, 1);
  EXPECT_EQ(gerando, 1);
  EXPECT_TRUE(motor_.TodasNaThreadDoSetup());
  // Progress lines replace each other in the log: one stays.
  const std::string log = testkit::ReadFile(Arquivos("LOG_").at(0));
  EXPECT_EQ(log.find("[ 40% ]"), log.rfind("[ 40% ]"));
}

TEST_F(DecodeRunTest, DriverFailuresOfTheFiscalMemoryStep) {
  Conjunto(kConjunto, {".4"});
  const struct {
    const char* nome;
    int listagem, registros, juncao, causa;
    const char* linha;
  } casos[] = {
      {"listing", 0, 1, 1, 0, "Erro ao decodificar MF (1)."},
      {"records", 1, -2, 1, 0, "Erro ao decodificar MF (2)."},
      // The join's -52 (target not opened) is a failure, not a success.
      {"join", 1, 1, -52, 0, "Erro ao decodificar MF (3)."},
      // A disk that would not take them is no image that could not be decoded.
      {"listing, full disk", 0, 1, 1, ENOSPC, "Erro ao gravar EMF_"},
      // A call that throws: the box's text is in the log too.
      {"listing throws", testkit::DriverFalso::kLanca, 1, 1, 0, "Erro ao decodificar MF (1)."},
      {"records, full disk", 1, 0, 1, EDQUOT, "Erro ao gravar os registros da MF em .\\temp\\ (122): cota de disco "
                                              "esgotada."},
  };
  JanelaFalsa janela;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    janela.Reinicia();
    driver_.listagem = c.listagem;
    driver_.registros = c.registros;
    driver_.juncao = c.juncao;
    driver_.causa = c.causa;
    ASSERT_TRUE(Corre(janela, Arquivo("MF")));
    const auto m = janela.Mensagens();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().first, kErro);
    EXPECT_NE(m.back().second.find(c.linha), std::string::npos) << m.back().second;
    if (c.causa == ENOSPC) {
      EXPECT_NE(m.back().second.find(".txt (28): disco cheio."), std::string::npos) << m.back().second;
    }
    EXPECT_FALSE(janela.Contem("***** FIM"));
    if (c.listagem == testkit::DriverFalso::kLanca) {
      EXPECT_EQ(janela.Caixas().back(), "Erro TxtMF: listagem recusada");
      EXPECT_TRUE(janela.Contem("]\r\nErro TxtMF: listagem recusada\r\n")) << janela.Texto();
    }
  }
}

// The engine's failure has no text of its own: the step fails, the run ends after it.
// Frames no block of which could be decoded: the step fails with the driver's reason (the
// member and the byte), and the Z-report decode is not run on streams of nothing.
TEST_F(DecodeRunTest, FramesThatCannotBeDecompressedAreSaidWithTheirPlace) {
  std::string fluxo2;
  for (int i = 1; i < 64; ++i) fluxo2 += "T\xFF";
  driver_.fluxo1 = "10058000000";
  driver_.fluxo2 = fluxo2 + "ABC123\xFF";
  driver_.pfdFalha = 2;  // the scan's own check passes; the decode's fails
  driver_.erroPfd = "quadros danificados em QM510_USB_ABC123.5, bytes 1 a 2: bloco de 32767 bytes (de 1 a 8500)";
  scanner_.quadros = std::string(900, '\x01');
  EscolhasTela e;
  e.pdf = "Ler Bitmap RZ com Scanner";
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Opcoes(e)));
  EXPECT_TRUE(janela.Contem("Descompactação RZ: " + driver_.erroPfd)) << janela.Texto();
  EXPECT_EQ(motor_.Chamadas("DecodificaRZ"), 0);
  for (const auto& l : janela.Grade(kGradeGerados)) EXPECT_NE(l.tipo, "Banco RZ");
}

TEST_F(DecodeRunTest, AnEngineFailureEndsTheRunAfterItsStep) {
  Conjunto(kConjunto);
  motor_.resultadoMFD = 2;
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  const auto m = janela.Mensagens();
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m.back().second.find("]\r\nErro na Decodificação!\r\n"), std::string::npos);
  EXPECT_EQ(janela.leds()[8], Led::Erro);
  for (const auto& l : janela.Grade(kGradeGerados)) EXPECT_NE(l.tipo, "Banco MFD");
  EXPECT_FALSE(janela.Contem("Gerando Arquivos..."));
  EXPECT_FALSE(janela.Contem("Etapa X"));
}

// A decode that failed, or was stopped once its files were written, delivers none of its
// listing parts: they may end mid-document. Its record lists none of them.
TEST_F(DecodeRunTest, AFailedOrStoppedDecodeDeliversNoPartOfItsListing) {
  Conjunto(kConjunto);
  const struct {
    const char* nome;
    int32_t resultado;
    bool para;
  } casos[] = {{"engine failure", 2, false}, {"stopped", 0, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all("Saida");
    fs::create_directories("Saida");
    run_.reset();
    JanelaFalsa janela;
    DecodeRun& run = Run(janela);
    motor_.resultadoMFD = c.resultado;
    motor_.aoTerminar = [&] {
      if (c.para) run.Para();
    };
    ASSERT_TRUE(Corre(janela, Arquivo("MFD")));
    EXPECT_EQ(janela.leds()[8], Led::Erro);
    EXPECT_TRUE(Arquivos("MFD_0").empty()) << Arquivos("MFD_0").front();
    EXPECT_TRUE(Arquivos("CTP_").empty());
    EXPECT_EQ(Ocultos(), 0);
    ASSERT_EQ(Arquivos("Dec_").size(), 1u);
    const auto registro = LeResultado(Arquivos("Dec_")[0]);
    ASSERT_TRUE(registro);
    for (const auto& l : registro->gerados) EXPECT_EQ(l.tipo.rfind("MFD ", 0), std::string::npos) << l.tipo;
    EXPECT_EQ(Arquivos("LOG_").size(), 1u);
  }
  motor_.aoTerminar = nullptr;
}

// The engine tells its failure in a box: the run's log keeps what the box said.
TEST_F(DecodeRunTest, AnEngineFailureIsInTheLogWithItsCause) {
  Conjunto(kConjunto);
  motor_.resultadoMFD = 2;
  const std::string causa =
      "Banco MFD 126: Erro ao gravar a listagem .\\temp\\MFDsplit\\MFD_001.txt: No space left on device (888)";
  platform::SetMessageBoxHandler([](std::string_view, std::string_view, unsigned) { return platform::kIdOk; });
  motor_.aoTerminar = [&] { platform::ShowMessageBox("\r\n" + causa + "\r\n", "KestroD", platform::kMbIconError); };
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("MFD")));
  platform::SetMessageBoxHandler({});
  motor_.aoTerminar = nullptr;
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  const std::string log = testkit::ReadFile(Arquivos("LOG_")[0]);
  EXPECT_NE(log.find(causa + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Erro na Decodificação!"), std::string::npos) << log;
}

TEST_F(DecodeRunTest, RunsInOneSecondNeverShareTheirNames) {
  Conjunto(kConjunto, {".4"});
  const std::time_t agora = std::time(nullptr);
  std::vector<std::string> ocupados;
  fs::create_directories(kPasta);
  for (int s = 0; s < 3; ++s) {
    const std::time_t t = agora + s;
    std::tm tm{};
    localtime_r(&t, &tm);
    char carimbo[16];
    std::strftime(carimbo, sizeof carimbo, "%y%m%d%H%M%S", &tm);
    ocupados.push_back(std::string("12345678_") + carimbo);
    testkit::WriteFile(std::string(kPasta) + "/LOG_" + ocupados.back() + ".txt", "run anterior");
  }
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("MF")));
  const std::string base = run_->registro().base;
  EXPECT_EQ(std::find(ocupados.begin(), ocupados.end(), base), ocupados.end()) << base;
  for (const auto& o : ocupados) EXPECT_EQ(testkit::ReadFile(std::string(kPasta) + "/LOG_" + o + ".txt"), "run anterior");
  EXPECT_EQ(Arquivos("LOG_").size(), 4u);
}

// Names that become paths: a capture set chosen by name, and the serial number a scanned
// Z report carries.
TEST_F(DecodeRunTest, NamesFromOutsideNeverLeaveTheirFolders) {
  JanelaFalsa janela;
  OpcoesRun o = Arquivo("MF");
  o.arquivo = "QM510_../../x";
  ASSERT_TRUE(Corre(janela, o));
  EXPECT_TRUE(janela.Contem("Nome de arquivo inválido (QM510_../../x)."));

  std::string fluxo2;
  for (int i = 1; i < 64; ++i) fluxo2 += "T\xFF";
  driver_.fluxo1 = "10058000000";
  const struct {
    std::string serie;
    const char* resultado;  // the member's name, or the error
  } casos[] = {
      {"../x", "Erro no Binário RZ [08] (0)"},
      {"12345", "Erro no Binário RZ [08] (0)"},
      {"AB/123456", "Erro no Binário RZ [08] (0)"},
      {"  ABC123  ", "QM510_USB_ABC123"},
  };
  EscolhasTela e;
  e.pdf = "Ler Bitmap RZ com Scanner";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.serie);
    janela.Reinicia();
    driver_.fluxo2 = fluxo2 + c.serie + "\xFF";
    scanner_.quadros = std::string(900, '\x01');
    ASSERT_TRUE(Corre(janela, Opcoes(e)));
    if (std::string(c.resultado).rfind("Erro", 0) == 0) {
      EXPECT_TRUE(janela.Contem(c.resultado));
    } else {
      EXPECT_EQ(janela.pdf(), c.resultado);
      EXPECT_EQ(testkit::ReadFile(std::string("mfd/") + c.resultado + ".5"), scanner_.quadros);
      EXPECT_TRUE(janela.Contem("***** FIM DA DECODIFICAÇÃO *****"));
      EXPECT_EQ(janela.Grade(kGradeGerados).at(0).tipo, "Banco RZ");
      EXPECT_EQ(janela.Grade(kGradeGerados).at(1).status, "Assinado");
      EXPECT_TRUE(fs::exists("Saida/QM510_USB/ABC123"));
    }
  }
  // Only the good member was stored, in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator("mfd"), fs::directory_iterator()), 1);
  // A scan cancelled without frames ends the run, whatever an earlier scan left.
  janela.Reinicia();
  scanner_.quadros.clear();
  ASSERT_TRUE(Corre(janela, Opcoes(e)));
  EXPECT_FALSE(janela.Contem("Etapa VII"));
}

TEST_F(DecodeRunTest, StateProgrammeFilesPerDayAndSingle) {
  Conjunto(kConjunto, {".1", ".2"});
  motor_.reducoes = QuatroReducoes();
  motor_.ato = AtoDeQuatroReducoes();
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("MFD", IndiceUF("SP"))));
  EXPECT_TRUE(janela.Contem("Etapa X - Arquivos Nota Fiscal Paulista..."));
  const auto dias = janela.Grade(kGradeNF);
  ASSERT_EQ(dias.size(), 3u);
  const char* datas[] = {"24/12/2010", "25/12/2010", "26/12/2010"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dias[i].tipo, datas[i]);
    EXPECT_EQ(dias[i].status, "Assinado");
    EXPECT_TRUE(Assinado(std::string(kPasta) + "/" + dias[i].arquivo)) << dias[i].arquivo;
  }
  EXPECT_EQ(dias[1].arquivo, "QZ145678.PCA");
  EXPECT_EQ(motor_.Chamadas("SetupNFP 0"), 1);
  EXPECT_TRUE(motor_.TodasNaThreadDoSetup());

  // RJ: one copied file; its period spans one month of one year, else it is "Inválida".
  const struct {
    const char* primeira;
    const char* ultima;
    const char* periodo;
  } casos[] = {{"20101215", "20101226", "15-26/12/2010"},
               {"20101215", "20111220", "Inválida"},  // same month, another year
               {"20101130", "20101202", "Inválida"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.periodo);
    janela.Reinicia();
    motor_.ato = AtoDeQuatroReducoes(c.primeira);
    motor_.reducoes.back().replace(6, 8, c.ultima);
    ASSERT_TRUE(Corre(janela, Arquivo("MFD", IndiceUF("RJ"))));
    const auto linhas = janela.Grade(kGradeNF);
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].tipo, c.periodo);
    EXPECT_EQ(linhas[0].arquivo.substr(0, 9), "MFD345678");
    EXPECT_EQ(linhas[0].status, "Assinado");
  }
}

// "Parar" during the state-programme files ends the split between two lines: none of its day
// files is put in place (an earlier run's stay as they were), and the run ends as a stopped
// one, its record marked failed.
TEST_F(DecodeRunTest, StopInStepTenEndsTheSplitAndTheRun) {
  Conjunto(kConjunto, {".1", ".2"});
  motor_.reducoes = QuatroReducoes();
  motor_.ato = AtoDeQuatroReducoes();
  JanelaFalsa anterior;
  ASSERT_TRUE(Corre(anterior, Arquivo("MFD", IndiceUF("SP"))));
  std::map<std::string, std::string> dias;
  for (const auto& f : Arquivos("QZ")) dias[f] = testkit::ReadFile(f);
  ASSERT_EQ(dias.size(), 3u);

  run_.reset();
  JanelaFalsa janela(true);
  DecodeRun& run = Run(janela);
  janela.aoReceber = [&](int, const std::string& texto) {
    if (texto.find("Etapa X") != std::string::npos) run.Para();
  };
  const auto registros = Arquivos("Dec_");
  ASSERT_TRUE(Corre(janela, Arquivo("MFD", IndiceUF("SP"))));
  const std::string log = janela.Texto();
  EXPECT_NE(log.find("Abortando decodificação..."), std::string::npos);
  EXPECT_NE(log.find("Decodificação Abortada!"), std::string::npos) << log;
  EXPECT_EQ(log.find("***** FIM"), std::string::npos) << log;
  EXPECT_EQ(janela.leds()[9], Led::Erro);
  EXPECT_TRUE(janela.Grade(kGradeNF).empty());
  EXPECT_TRUE(janela.Caixas().empty());
  for (const auto& [f, bytes] : dias) EXPECT_EQ(testkit::ReadFile(f), bytes) << f;
  EXPECT_EQ(Ocultos(), 0);
  std::vector<std::string> novos;
  for (const auto& f : Arquivos("Dec_"))
    if (std::find(registros.begin(), registros.end(), f) == registros.end()) novos.push_back(f);
  ASSERT_EQ(novos.size(), 1u);
  const auto registro = LeResultado(novos[0]);
  ASSERT_TRUE(registro);
  EXPECT_NE(registro->legenda.find(" - Decodificação com erro"), std::string::npos) << registro->legenda;
}

TEST_F(DecodeRunTest, StateProgrammeFailures) {
  Conjunto(kConjunto, {".1", ".2"});
  motor_.reducoes = QuatroReducoes();
  motor_.ato = AtoDeQuatroReducoes();
  // A GetRZ error in the middle of the list is no entry: the step fails.
  motor_.falhaGetRZ = 3;
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("MFD", IndiceUF("SP"))));
  EXPECT_EQ(janela.Caixas(), std::vector<std::string>{"Erro ao ler RZs"});
  EXPECT_TRUE(janela.Contem("]\r\nErro ao ler RZs\r\n")) << janela.Texto();
  EXPECT_TRUE(janela.Contem("Erro ao gerar Arquivos NF!"));
  EXPECT_EQ(janela.leds()[9], Led::Erro);
  EXPECT_TRUE(janela.Grade(kGradeNF).empty());
  EXPECT_EQ(motor_.Chamadas("SetupNFP 0"), 1);  // the database is closed again

  janela.Reinicia();
  ASSERT_TRUE(Corre(janela, Arquivo("MFD", IndiceUF("AC"))));
  EXPECT_TRUE(janela.Contem("Geração de Arquivos para AC não disponível."));
  EXPECT_TRUE(janela.Contem("***** FIM DA DECODIFICAÇÃO *****"));
}

// A single state file that does not fit: the box's text, with its file and cause in words,
// is in the run's log file and record too, not only on the screen.
TEST_F(DecodeRunTest, AStateFileThatDoesNotFitIsInTheLogWithItsCause) {
  JanelaFalsa janela(true);
  ASSERT_TRUE(CorreComDiscoCheioNaEtapaX(janela, "RJ", "Erro ao copiar Ato.txt"));
  ASSERT_EQ(janela.Caixas().size(), 1u);
  const std::string caixa = janela.Caixas()[0];
  EXPECT_EQ(caixa.rfind("Erro ao copiar Ato.txt para MFD345678_", 0), 0u) << caixa;
  EXPECT_NE(caixa.find(".TXT (27): arquivo grande demais."), std::string::npos) << caixa;
  EXPECT_EQ(janela.leds()[9], Led::Erro);
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  const std::string log = testkit::ReadFile(Arquivos("LOG_")[0]);
  EXPECT_NE(log.find(caixa + "\r\n"), std::string::npos) << log;
  EXPECT_LT(log.find(caixa), log.find("Erro ao gerar Arquivos NF!"));
  ASSERT_EQ(Arquivos("Dec_").size(), 1u);
  const auto registro = LeResultado(Arquivos("Dec_")[0]);
  ASSERT_TRUE(registro);
  EXPECT_NE(registro->log.find(caixa), std::string::npos);
  EXPECT_TRUE(Arquivos("MFD345678").empty());
}

// A day file that cannot be written fails step X and the run, as in the console program:
// its row and the log name it with its cause, and no cut day file is left.
TEST_F(DecodeRunTest, ADayFileThatCannotBeWrittenFailsTheRun) {
  JanelaFalsa janela(true);
  ASSERT_TRUE(CorreComDiscoCheioNaEtapaX(janela, "SP", "QZ145678"));
  EXPECT_EQ(janela.leds()[9], Led::Erro);
  EXPECT_TRUE(janela.Contem("Erro ao gerar Arquivos NF!")) << janela.Texto();
  const auto dias = janela.Grade(kGradeNF);
  ASSERT_FALSE(dias.empty());
  EXPECT_NE(dias[0].arquivo.find("arquivo grande demais"), std::string::npos) << dias[0].arquivo;
  EXPECT_TRUE(Arquivos("QZ145678").empty());
  ASSERT_EQ(Arquivos("Dec_").size(), 1u);
  const auto registro = LeResultado(Arquivos("Dec_")[0]);
  ASSERT_TRUE(registro);
  EXPECT_EQ(registro->legenda.substr(registro->legenda.size() - 25), " - Decodificação com erro");
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  EXPECT_NE(testkit::ReadFile(Arquivos("LOG_")[0]).find("arquivo grande demais"), std::string::npos);
}

// A disk that fills up while the detail tape's outputs are copied: the part that does not
// fit is an error of the step, said with its file and its cause in words, and nothing of it
// is left, under its name or another. The failed run leaves its log and a history record
// that says it failed and lists what it put in place, so "Excluir" can take it all.
TEST_F(DecodeRunTest, AnOutputCutShortOnDiskFailsTheStepAndLeavesNothing) {
  Conjunto(kConjunto);
  DiscoCheio disco;
  motor_.parte001 = std::string(11 * 1024, 'C');
  motor_.aoTerminar = [&disco] { disco.Enche(8 * 1024); };
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  const std::string base = run_->registro().base;
  const std::string linha = "Erro ao copiar MFD_001.txt para MFD_001_" + base + ".txt (27): arquivo grande demais.";
  EXPECT_TRUE(janela.Contem("]\r\n" + linha + "\r\n")) << janela.Texto();
  EXPECT_TRUE(janela.Contem("Erro na Decodificação!"));
  for (int etapa = 0; etapa < 10; ++etapa) EXPECT_EQ(janela.leds()[etapa] == Led::Erro, etapa == 8) << etapa;
  EXPECT_TRUE(Arquivos("MFD_001_").empty());
  EXPECT_EQ(Arquivos("CTP_").size(), 1u) << "what fitted, whole";
  EXPECT_EQ(Ocultos(), 0);
  EXPECT_FALSE(janela.mostrouResultado());
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  EXPECT_NE(testkit::ReadFile(Arquivos("LOG_")[0]).find(linha), std::string::npos);
  ASSERT_EQ(Arquivos("Dec_").size(), 1u);
  const auto registro = LeResultado(Arquivos("Dec_")[0]);
  ASSERT_TRUE(registro);
  EXPECT_EQ(registro->legenda.substr(registro->legenda.size() - 25), " - Decodificação com erro");
  std::vector<std::string> listados;
  for (const auto& l : registro->gerados) listados.push_back(l.tipo);
  // The listing is one output: its part that did not fit takes the index along.
  EXPECT_EQ(listados, (std::vector<std::string>{"Espelho MF", "Banco MFD", "Ato Cotepe", "TDM Fisco", "Arquivo de Log"}));
  EXPECT_TRUE(Arquivos("MFD_000_").empty());
  EXPECT_NE(registro->log.find(linha), std::string::npos);
}

// Something unforeseen that ends the run after files took their names (here the window's
// grid throws): the files get the log and the record of a failed run, with the cause.
TEST_F(DecodeRunTest, AnUnexpectedErrorAfterFilesWerePlacedLeavesTheFailedRunsLog) {
  Conjunto(kConjunto);
  JanelaFalsa janela;
  bool lancou = false;
  janela.aoAdicionar = [&lancou](int, const LinhaGrade& l) {
    if (l.tipo == "Ato Cotepe" && !std::exchange(lancou, true)) throw std::runtime_error("grade recusada");
  };
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  EXPECT_TRUE(janela.Contem("Erro inesperado: grade recusada")) << janela.Texto();
  ASSERT_EQ(Arquivos("LOG_").size(), 1u);
  EXPECT_NE(testkit::ReadFile(Arquivos("LOG_")[0]).find("Erro inesperado: grade recusada"), std::string::npos);
  ASSERT_EQ(Arquivos("Dec_").size(), 1u);
  const auto registro = LeResultado(Arquivos("Dec_")[0]);
  ASSERT_TRUE(registro);
  EXPECT_EQ(registro->legenda.substr(registro->legenda.size() - 25), " - Decodificação com erro");
  EXPECT_FALSE(janela.mostrouResultado());
}

// The log and the history record are written at the very end: one that does not fit is
// said, with its file, and no empty or cut record is left for the history to list. With no
// log, nothing would say where the run's files come from: they are taken back.
TEST_F(DecodeRunTest, ALogOrHistoryRecordThatCannotBeWrittenIsSaid) {
  Conjunto(kConjunto, {".4"});
  DiscoCheio disco;
  JanelaFalsa janela(true);
  janela.aoReceber = [&disco](int, const std::string& texto) {
    if (texto.find("***** FIM") != std::string::npos) disco.Enche(64);
  };
  ASSERT_TRUE(Corre(janela, Arquivo("MF")));
  const std::string base = run_->registro().base;
  EXPECT_TRUE(janela.Contem("Erro ao gravar LOG_" + base + ".txt (27): arquivo grande demais.")) << janela.Texto();
  EXPECT_TRUE(janela.Contem("Erro ao gravar Dec_" + base + ".bin (27): arquivo grande demais."));
  EXPECT_TRUE(janela.Contem("Arquivos desta decodificação retirados (2): sem o log, nada diria de onde vêm."));
  EXPECT_TRUE(fs::is_empty(kPasta)) << fs::directory_iterator(kPasta)->path();
  EXPECT_EQ(Ocultos(), 0);
  // Every step succeeded, but the run did not end well: its last step is marked, and no
  // result window says otherwise.
  for (int etapa = 0; etapa < 10; ++etapa) EXPECT_EQ(janela.leds()[etapa] == Led::Erro, etapa == 9) << etapa;
  EXPECT_FALSE(janela.mostrouResultado());
}

// Only one of the two cannot be written (its name taken by a folder). A record that failed
// is a line of the log written after it, which never says the run ended well; a log that
// failed takes the run's files back, the record written before it among them.
TEST_F(DecodeRunTest, TheLogOrTheRecordAloneThatCannotBeWrittenFailsTheRun) {
  Conjunto(kConjunto, {".4"});
  for (const char* prefixo : {"LOG_", "Dec_"}) {
    SCOPED_TRACE(prefixo);
    fs::remove_all(kPasta);
    const std::string extensao = std::string(prefixo) == "LOG_" ? ".txt" : ".bin";
    JanelaFalsa janela(true);
    DecodeRun& run = Run(janela);
    const auto ocupa = [&] {
      fs::create_directories(std::string(kPasta) + "/" + prefixo + run.registro().base + extensao + "/x");
    };
    janela.aoReceber = [&](int, const std::string& texto) {
      if (texto.find("***** FIM") != std::string::npos) ocupa();
    };
    ASSERT_TRUE(Corre(janela, Arquivo("MF")));
    const std::string linha = "Erro ao gravar " + std::string(prefixo) + run.registro().base + extensao + " (";
    EXPECT_TRUE(janela.Contem(linha)) << janela.Texto();
    for (int etapa = 0; etapa < 10; ++etapa) EXPECT_EQ(janela.leds()[etapa] == Led::Erro, etapa == 9) << etapa;
    EXPECT_FALSE(janela.mostrouResultado());
    EXPECT_EQ(Ocultos(), 0);
    if (std::string(prefixo) == "LOG_") {
      EXPECT_TRUE(janela.Contem("Arquivos desta decodificação retirados (3): sem o log, nada diria de onde vêm."));
      std::vector<std::string> restantes;
      for (const auto& e : fs::directory_iterator(kPasta)) restantes.push_back(e.path().filename().string());
      EXPECT_EQ(restantes, std::vector<std::string>{"LOG_" + run.registro().base + extensao}) << "only the folder";
    } else {
      EXPECT_TRUE(Arquivos("EMF_").size() == 1 && Arquivos("CTP_").size() == 1);
      ASSERT_EQ(Arquivos("LOG_").size(), 1u);
      const std::string log = testkit::ReadFile(Arquivos("LOG_")[0]);
      EXPECT_NE(log.find(linha), std::string::npos) << log;
      EXPECT_LT(log.find("***** FIM"), log.find(linha)) << "the record's line follows the end line";
    }
    run_.reset();
  }
}

// One run at a time in an installation: another that holds the work folder (Quadrel, a
// second Ordalix) refuses this one before it touches anything.
TEST_F(DecodeRunTest, AnotherRunInTheInstallationRefusesThisOne) {
  Conjunto(kConjunto);
  testkit::WriteFile("temp/Ato.txt", "do outro run");
  platform::WorkFolderLock outro;
  ASSERT_TRUE(outro.TryLock("temp"));
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  EXPECT_TRUE(janela.Contem("Outra decodificação em andamento nesta instalação."));
  EXPECT_EQ(testkit::ReadFile("temp/Ato.txt"), "do outro run");
  EXPECT_FALSE(fs::exists("Saida/QM510"));
  outro.Unlock();
  janela.Reinicia();
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  EXPECT_TRUE(janela.Contem("***** FIM DA DECODIFICAÇÃO *****"));
}

// The capture sets are read and a scanned Z report stored only in a folder no one else may
// fill: an mfd/ that leads to another user's folder is refused, named with where it leads and
// how to close it, before anything is read from it or written into it.
TEST_F(DecodeRunTest, ACaptureFolderLinkedToAnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  Conjunto(kConjunto);
  fs::rename("mfd", "capturas");
  fs::create_directory_symlink(fs::absolute("capturas"), "mfd");
  ASSERT_EQ(::chown("capturas", testkit::kOtherUser, testkit::kOtherUser), 0);
  const std::string mfd = fs::absolute("mfd").string();
  const std::string recusa = "A pasta de capturas " + mfd + ", link para " + fs::canonical("capturas").string() +
                             ", pode ser alterada por outros usuários (dono 12345, modo 0755); remova o link: rm " +
                             mfd + ".";
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("TDM")));
  EXPECT_TRUE(janela.Contem(recusa));
  EXPECT_FALSE(fs::exists("Saida/QM510"));

  janela.Reinicia();
  std::string fluxo2;
  for (int i = 1; i < 64; ++i) fluxo2 += "T\xFF";
  driver_.fluxo1 = "10058000000";
  driver_.fluxo2 = fluxo2 + "ABC123\xFF";
  scanner_.quadros = std::string(900, '\x01');
  EscolhasTela e;
  e.pdf = "Ler Bitmap RZ com Scanner";
  const auto antes = std::distance(fs::directory_iterator("capturas"), fs::directory_iterator());
  ASSERT_TRUE(Corre(janela, Opcoes(e)));
  EXPECT_TRUE(janela.Contem(recusa));
  EXPECT_EQ(std::distance(fs::directory_iterator("capturas"), fs::directory_iterator()), antes);
}

// A first stream without its second: only the fiscal memory is decoded, with a warning.
TEST_F(DecodeRunTest, ASetWithoutItsSecondStreamIsAWarning) {
  Conjunto(kConjunto, {".1", ".4"});
  JanelaFalsa janela;
  ASSERT_TRUE(Corre(janela, Arquivo("MF")));
  EXPECT_TRUE(janela.Contem("ATENÇÃO: conjunto incompleto: QM510_12345678.2 não encontrado; a MFD não será decodificada."));
  EXPECT_TRUE(janela.Contem("***** FIM DA DECODIFICAÇÃO *****"));
  EXPECT_EQ(janela.leds()[8], Led::Aviso);
}

TEST_F(DecodeRunTest, TheRecoveryModeAsksFirst) {
  Conjunto(kConjunto, {".4"});
  JanelaFalsa janela;
  janela.respostaCaixa = platform::kIdNo;
  OpcoesRun o = Arquivo("MF");
  o.recuperacao = true;
  EXPECT_FALSE(Run(janela).Inicia(o));
  ASSERT_EQ(janela.Caixas().size(), 1u);
  EXPECT_NE(janela.Caixas()[0].find("* Odralix RMF *"), std::string::npos);
  janela.respostaCaixa = platform::kIdYes;
  EXPECT_TRUE(Corre(janela, o));
}

}  // namespace
}  // namespace kestro::ordalix
