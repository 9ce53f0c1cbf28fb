// The decode run on the real driver and engine libraries, bound by name as the start-up
// binds them, over a sample capture set made by the test kit's writer; the reader and the
// scanner are stand-ins (the window tests bring their libraries).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "main/bibliotecas.h"
#include "main/decode_run.h"
#include "main/linha_comando.h"
#include "main/resultado_decodificacao.h"
#include "testing/capture_writer_rz.h"
#include "testing/chave_rsa.h"
#include "testing/conjunto_completo.h"
#include "testing/filho_preload.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/ordalix_falsos.h"
#include "testing/other_user.h"
#include "testing/pfd_encoder.h"

namespace kestro::ordalix {
namespace {

namespace fs = std::filesystem;
using testkit::JanelaFalsa;

const char kConjunto[] = "QM510_12345678";
const char kPasta[] = "Saida/QM510/12345678";

class DecodeRunE2E : public testing::Test {
 protected:
  void SetUp() override {
    testkit::Install(".", {"KestroDec.so", "KestroD.so"}, true);
    testkit::Install(".", {"Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    for (const char* p : {"mfd", "temp", "Saida"}) fs::create_directories(p);
    std::string erro;
    driver_ = DriverKestroDec::Carrega(false, erro);
    ASSERT_TRUE(driver_) << erro;
    motor_ = MotorKestroD::Carrega(false, thread_, erro);
    ASSERT_TRUE(motor_) << erro;
    leitor_.SetCallbackFuncion(&DecodeRun::CallbackLeitura);
    scanner_.SetCallbackFunction(&DecodeRun::CallbackScanner);
  }

  // Runs with the choices of the window to the end of the run.
  void Corre(const EscolhasTela& e) { Corre(e, janela_); }
  void Corre(const EscolhasTela& e, JanelaFalsa& janela) {
    DecodeRun::Ajustes ajustes;
    ajustes.versoes = MontaVersoes("/opt/kestro/Ordalix");
    DecodeRun run(Componentes{leitor_, *driver_, *motor_, thread_, scanner_}, janela, ajustes);
    OpcoesRun o;
    o.arquivo = e.arquivo;
    o.tipoArquivo = e.tipoArquivo;
    o.pdf = e.pdf;
    o.uf = e.uf;
    o.tela = VerificaRun(e);
    o.legenda = "Kestro Ordalix v" + VersaoArquivo().substr(0, 8);
    ASSERT_TRUE(run.Inicia(o));
    ASSERT_TRUE(janela.EsperaFim(std::chrono::seconds(60)));
    run.Aguarda();
    base_ = run.registro().base;
  }

  static EscolhasTela Arquivo(const char* tipo, int uf) {
    EscolhasTela e;
    e.arquivo = kConjunto;
    e.tipoArquivo = tipo;
    e.ckNFP = uf >= 0;
    e.uf = uf;
    return e;
  }

  std::string Saida(const std::string& prefixo, const std::string& extensao) const {
    return std::string(kPasta) + "/" + prefixo + base_ + "." + extensao;
  }

  // A warning line of the run: shown in the warning colour, kept in the log file.
  void ConfereAviso(const std::string& pasta, const std::string& linha) const {
    int vezes = 0;
    for (const auto& [tipo, texto] : janela_.Mensagens())
      if (texto.ends_with("]\r\n" + linha + "\r\n")) {
        EXPECT_EQ(tipo, kAviso);
        ++vezes;
      }
    EXPECT_EQ(vezes, 1) << janela_.Texto();
    EXPECT_NE(testkit::ReadFile(pasta + "/LOG_" + base_ + ".txt").find("]\r\n" + linha + "\r\n"), std::string::npos);
  }

  ThreadMotor thread_;
  std::unique_ptr<DriverKestroDec> driver_;
  std::unique_ptr<MotorKestroD> motor_;
  testkit::LeitorFalso leitor_;
  testkit::ScannerFalso scanner_;
  JanelaFalsa janela_;
  std::string base_;
};

TEST_F(DecodeRunE2E, SampleSetToEveryOutputOfAStateProgrammeRun) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 3 2";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  Corre(Arquivo("TDM", IndiceUF("SP")));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();

  const auto gerados = janela_.Grade(kGradeGerados);
  std::map<std::string, std::string> arquivos;  // type -> file
  for (const auto& l : gerados) arquivos[l.tipo] = l.arquivo;
  for (const char* tipo : {"Espelho MF", "Ato Cotepe", "TDM Fisco"}) {
    ASSERT_TRUE(arquivos.count(tipo)) << tipo;
    testkit::ConfereEAD(chave, std::string(kPasta) + "/" + arquivos[tipo]);
  }
  EXPECT_EQ(arquivos["Espelho MF"], "EMF_" + base_ + ".txt");
  EXPECT_EQ(arquivos["Banco MFD"], "MFD_" + base_ + ".mdb");
  EXPECT_EQ(arquivos["MFD Indice"], "MFD_000_" + base_ + ".txt");
  EXPECT_EQ(arquivos["MFD parte 001"], "MFD_001_" + base_ + ".txt");
  // The run's record file is the TDM file: the fiscal memory's E01, marked "TDM".
  const std::string ctp = testkit::ReadFile(Saida("CTP_", "txt"));
  EXPECT_EQ(ctp, testkit::ReadFile(std::string(kPasta) + "/" + arquivos["TDM Fisco"]));
  EXPECT_EQ(ctp.substr(112, 3), "TDM");
  EXPECT_NE(ctp.find("\r\nE14"), std::string::npos);

  // Three days of reductions: three signed per-day files.
  const auto dias = janela_.Grade(kGradeNF);
  ASSERT_EQ(dias.size(), 3u) << janela_.Texto();
  for (const auto& d : dias) {
    EXPECT_EQ(d.arquivo.substr(0, 3), "QZ1");
    EXPECT_EQ(d.status, "Assinado");
    testkit::ConfereEAD(chave, std::string(kPasta) + "/" + d.arquivo);
  }
  EXPECT_EQ(dias[0].tipo, "10/12/2010");
  // A whole set: no warning, every step green.
  EXPECT_FALSE(janela_.Contem("ATENCAO")) << janela_.Texto();
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(janela_.leds()[i], Led::Feito) << i;

  // The log file and the history record, which gives the run back.
  EXPECT_EQ(testkit::ReadFile(Saida("LOG_", "txt")), janela_.resultado().log);
  const auto registro = AbreResultado(".\\Saida\\QM510\\12345678\\Dec_" + base_ + ".bin");
  ASSERT_TRUE(registro.has_value());
  EXPECT_EQ(registro->gerados, gerados);
  EXPECT_EQ(registro->notas, dias);
  EXPECT_EQ(registro->nf, "SP - Nota Fiscal Paulista");
  EXPECT_EQ(registro->tipoSaida, "TDM");
  EXPECT_EQ(registro->log, janela_.resultado().log);
}

TEST_F(DecodeRunE2E, WithoutTheKeyEveryFileSaysSoAndTheRunEnds) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 1 1";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  Corre(Arquivo("TDM", -1));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  int naoAssinados = 0;
  for (const auto& l : janela_.Grade(kGradeGerados))
    if (l.tipo == "Espelho MF" || l.tipo == "Ato Cotepe" || l.tipo == "TDM Fisco") {
      EXPECT_EQ(l.status, "Erro 1") << l.tipo;
      ++naoAssinados;
    }
  EXPECT_EQ(naoAssinados, 3);
  EXPECT_EQ(testkit::ReadFile(Saida("CTP_", "txt")).find("EAD"), std::string::npos);
}

// A key that is there but signs nothing (others may change it, or it holds no key): each
// signed output is a failed write, so the earlier signed files stay, and the run fails with
// the key's fault and each file's in its log.
TEST_F(DecodeRunE2E, AKeyThatSignsNothingFailsTheRunAndKeepsTheSignedFiles) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 2 2";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  Corre(Arquivo("TDM", IndiceUF("SP")));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  const auto conteudos = [] {
    std::map<std::string, std::string> c;
    for (const auto& e : fs::directory_iterator(kPasta)) c[e.path().filename().string()] = testkit::ReadFile(e.path());
    return c;
  };
  const auto assinados = conteudos();
  const std::string chaveBoa = testkit::ReadFile("rsa_priv.txt");
  const std::string nome = fs::absolute("rsa_priv.txt").lexically_normal().string();
  const struct {
    const char* caso;
    std::string conteudo;
    fs::perms modo;
    std::string causa;
  } casos[] = {
      {"others may change it", chaveBoa, fs::perms(0666), " pode ser alterada por outros usuários (modo 0666)"},
      {"no key in it", "nada\n", fs::perms(0600), " não assinou: não contém uma chave RSA de 1024 bits"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    testkit::WriteFile("rsa_priv.txt", c.conteudo);
    fs::permissions("rsa_priv.txt", c.modo);
    JanelaFalsa janela;
    Corre(Arquivo("TDM", IndiceUF("SP")), janela);
    const std::string linha = "Assinatura recusada: a chave de assinatura " + nome + c.causa;
    const std::string log = testkit::ReadFile(Saida("LOG_", "txt"));
    EXPECT_NE(log.find(linha), std::string::npos) << log;
    EXPECT_NE(log.find("Erro ao gravar EMF_" + base_ + ".txt (" + std::to_string(EKEYREJECTED) +
                       "): chave de assinatura recusada."),
              std::string::npos)
        << log;
    EXPECT_EQ(janela.leds()[7], Led::Erro);
    for (const auto& [arquivo, bytes] : conteudos()) {
      if (assinados.count(arquivo) != 0) {
        EXPECT_EQ(bytes, assinados.at(arquivo)) << arquivo;
      } else {
        EXPECT_TRUE(arquivo.starts_with("LOG_") || arquivo.starts_with("Dec_")) << "placed unsigned: " << arquivo;
      }
    }
    const auto registro = AbreResultado(".\\Saida\\QM510\\12345678\\Dec_" + base_ + ".bin");
    ASSERT_TRUE(registro.has_value());
    EXPECT_NE(registro->log.find(linha), std::string::npos);
  }
}

// A set whose first stream was cut at its half: every output of a whole set is delivered
// (signed, the per-day files too), the line names the member and the offset of the cut, and
// the detail tape's step is amber.
TEST_F(DecodeRunE2E, ACutCaptureSetDeliversEveryOutputAndWarns) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 3 5";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const std::string um = testkit::ReadFile(std::string("mfd/") + kConjunto + ".1");
  testkit::WriteFile(std::string("mfd/") + kConjunto + ".1", um.substr(0, um.size() / 2));
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  testing::internal::CaptureStderr();
  Corre(Arquivo("TDM", IndiceUF("SP")));
  const std::string console = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  ConfereAviso(kPasta, "ATENCAO: captura cortada em QM510_12345678.1, byte " + std::to_string(um.size() / 2));
  // The engine's own warning (on standard error) names the member too, never the work files.
  EXPECT_NE(console.find("ATENCAO: captura cortada em QM510_12345678.1, byte " + std::to_string(um.size() / 2) +
                         ": o registro incompleto foi descartado."),
            std::string::npos)
      << console;
  for (const char* trabalho : {"MFD1.", "MFD2.", "mfd1.", "mfd2."}) {
    EXPECT_FALSE(janela_.Contem(trabalho)) << trabalho;
    EXPECT_EQ(console.find(trabalho), std::string::npos) << console;
  }
  // The image holds the reductions of the days the cut took; the cut is named once.
  ConfereAviso(kPasta,
               "ATENCAO: a memoria fiscal traz as reducoes Z CRZ 000006 (COO 000118, 11/12/2010), CRZ 000007 (COO "
               "000127, 12/12/2010) que a MFD nao traz");
  EXPECT_EQ(janela_.leds()[8], Led::Aviso);
  for (size_t i : {6u, 7u}) EXPECT_EQ(janela_.leds()[i], Led::Feito) << i;
  // The day the cut took the reduction of has no day file: told, with its documents.
  EXPECT_TRUE(janela_.Contem("ATENÇÃO: sem arquivo do dia 11/12/2010: a MFD lida termina sem a reducao Z do dia; "
                             "os documentos COO 000110 a 000113 ficam no arquivo CTP e no banco."))
      << janela_.Texto();
  EXPECT_EQ(janela_.leds()[9], Led::Aviso);

  std::map<std::string, std::string> arquivos;  // type -> file
  for (const auto& l : janela_.Grade(kGradeGerados)) arquivos[l.tipo] = l.arquivo;
  for (const char* tipo : {"Banco MFD", "MFD Indice", "MFD parte 001", "Arquivo de Log"})
    EXPECT_TRUE(fs::is_regular_file(std::string(kPasta) + "/" + arquivos[tipo])) << tipo;
  for (const char* tipo : {"Espelho MF", "Ato Cotepe", "TDM Fisco"}) {
    ASSERT_TRUE(arquivos.count(tipo)) << tipo;
    testkit::ConfereEAD(chave, std::string(kPasta) + "/" + arquivos[tipo]);
  }
  EXPECT_NE(testkit::ReadFile(Saida("CTP_", "txt")).find("\r\nE14"), std::string::npos);
  const auto dias = janela_.Grade(kGradeNF);
  ASSERT_EQ(dias.size(), 2u) << janela_.Texto();
  testkit::ConfereEAD(chave, std::string(kPasta) + "/" + dias[0].arquivo);
  EXPECT_EQ(dias[1].tipo, "11/12/2010");
  EXPECT_EQ(dias[1].arquivo, "Sem reducao Z");
  EXPECT_TRUE(AbreResultado(".\\Saida\\QM510\\12345678\\Dec_" + base_ + ".bin").has_value());
}

// A set read by COO and cut before the reading's last COO, between two records and before any
// reduction the reading holds: the image's later reduction shows the COO was issued, and the
// run says what is missing and where the member ends.
TEST_F(DecodeRunE2E, ASetReadByCooCutBeforeItsLastCooIsAWarning) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 3 5";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  std::string um = testkit::ReadFile(std::string("mfd/") + kConjunto + ".1");
  const std::string dois = testkit::ReadFile(std::string("mfd/") + kConjunto + ".2");
  const size_t intervalo = um.find("0000010100999999");
  ASSERT_NE(intervalo, std::string::npos);
  um.replace(intervalo, 16, "0000011000000117");
  // The second day's management report (COO 117, before its reduction, COO 118): the set ends
  // where its mark starts, and its texts where that mark says.
  size_t gerencial = std::string::npos;
  for (size_t i = um.find("\x16\x16\x16", 7), vistos = 0; i != std::string::npos; i = um.find("\x16\x16\x16", i + 7))
    if (um.compare(i + 7, 3, "045") == 0 && ++vistos == 2) {
      gerencial = i;
      break;
    }
  ASSERT_NE(gerencial, std::string::npos);
  uint32_t textos = 0;
  for (int i = 3; i >= 0; --i) textos = textos << 8 | static_cast<unsigned char>(um[gerencial + 3 + i]);
  testkit::WriteFile(std::string("mfd/") + kConjunto + ".1", um.substr(0, gerencial));
  testkit::WriteFile(std::string("mfd/") + kConjunto + ".2", dois.substr(0, textos));
  Corre(Arquivo("TDM", -1));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  ConfereAviso(kPasta, "ATENCAO: captura cortada em QM510_12345678.1, byte " + std::to_string(gerencial) +
                           ": o COO 000117 da leitura nao esta na MFD, e a memoria fiscal traz a reducao Z CRZ 000006 "
                           "(COO 000118, 11/12/2010) emitida depois dele");
  EXPECT_EQ(janela_.leds()[8], Led::Aviso);
}

// The documents' records of the run's joined file: every line but the header's, the one
// stamped with the run's time and the signature.
std::string Documentos(const std::string& arquivo) {
  std::istringstream f(testkit::ReadFile(arquivo));
  std::string linhas;
  for (std::string l; std::getline(f, l);)
    if (l.compare(0, 3, "E01") != 0 && l.compare(0, 3, "E11") != 0 && l.compare(0, 3, "EAD") != 0) linhas += l + "\n";
  return linhas;
}

// An image the readers cannot take, beside a whole detail tape: the fiscal-memory step makes
// nothing and says why, amber; the tape's outputs are the ones it makes without an image.
// Alone, the image is refused. A sound image puts right a header rate or a reduction's day it
// contradicts before any document takes it.
TEST_F(DecodeRunE2E, TheImageIsCheckedBeforeTheFiscalMemoryStep) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 2 3";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const std::string membro = std::string("mfd/") + kConjunto;
  const std::string um = testkit::ReadFile(membro + ".1"), dois = testkit::ReadFile(membro + ".2"),
                    imagem = testkit::ReadFile(membro + ".4");
  ASSERT_EQ(imagem.size(), 0x100000u);
  // The rates of the header: a kind digit and four, from byte 72.
  ASSERT_EQ(um.substr(72, 10), "1180010700");
  const auto corre = [this](const char* tipo, JanelaFalsa& janela) {
    fs::remove_all("Saida");
    fs::create_directories("Saida");
    Corre(Arquivo(tipo, -1), janela);
  };
  const auto arquivos = [](const JanelaFalsa& janela) {
    std::map<std::string, std::string> a;  // type -> file
    for (const auto& l : janela.Grade(kGradeGerados)) a[l.tipo] = l.arquivo;
    return a;
  };
  JanelaFalsa sa;
  fs::remove(membro + ".4");
  corre("MFD", sa);
  ASSERT_TRUE(sa.Contem("***** FIM DA DECODIFICAÇÃO *****")) << sa.Texto();
  const std::string semImagem = Documentos(std::string(kPasta) + "/" + arquivos(sa)["Ato Cotepe"]);
  ASSERT_NE(semImagem.find("E15"), std::string::npos);

  struct Caso {
    const char* nome;
    const char* tipo;
    std::string um, quatro;
    std::string linha;  // the run's line
    bool aviso;         // amber, the tape delivered; else the run fails
  };
  const std::string semUso = ": a MF nao sera decodificada e as reducoes Z da MFD nao serao conferidas com ela";
  std::string rate = um;
  rate[76] = '1';
  // The first reduction's movement day read a day later (its time stamp after its mark, type,
  // sub-code, moment and COO).
  size_t reducao = um.find("\x16\x16\x16");
  while (reducao != std::string::npos && um.compare(reducao + 7, 5, "00201") != 0) reducao = um.find("\x16\x16\x16", reducao + 1);
  ASSERT_NE(reducao, std::string::npos);
  std::string movimento = um;
  ASSERT_EQ(movimento[reducao + 28 + 4], '2');
  movimento[reducao + 28 + 4] = '3';
  const std::vector<Caso> casos = {
      {"cut", "TDM", um, imagem.substr(0, 1000),
       "ATENCAO: Imagem QM510_12345678.4 de tamanho invalido (1000 bytes; esperado 1048576)" + semUso, true},
      {"one byte long", "TDM", um, imagem + '\0',
       "ATENCAO: Imagem QM510_12345678.4 de tamanho invalido (1048577 bytes; esperado 1048576)" + semUso, true},
      {"zeros", "TDM", um, std::string(imagem.size(), '\0'),
       "ATENCAO: Imagem QM510_12345678.4 sem numero de fabricacao valido" + semUso, true},
      {"cut, alone", "MF", "", imagem.substr(0, 1000),
       "Imagem QM510_12345678.4 de tamanho invalido (1000 bytes; esperado 1048576).", false},
      {"a header rate", "TDM", rate, imagem,
       "ATENCAO: aliquota 01 lida como T18,01% em QM510_12345678.1, byte 76, onde a memoria fiscal traz T18,00%: "
       "os documentos foram gravados com a aliquota da memoria fiscal",
       true},
      {"a reduction's movement day", "TDM", movimento, imagem,
       "ATENCAO: reducao Z CRZ 000005 com data do movimento lida como 11/12/2010 em QM510_12345678.1, byte " +
           std::to_string(reducao + 32) + ", onde a memoria fiscal traz 10/12/2010: gravada com a data da memoria fiscal",
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const char* m : {".1", ".2"}) fs::remove(membro + m);
    if (!c.um.empty()) {
      testkit::WriteFile(membro + ".1", c.um);
      testkit::WriteFile(membro + ".2", dois);
    }
    testkit::WriteFile(membro + ".4", c.quatro);
    JanelaFalsa janela;
    corre(c.tipo, janela);
    int vezes = 0;
    for (const auto& [tipo, texto] : janela.Mensagens())
      if (texto.ends_with("]\r\n" + c.linha + "\r\n")) {
        EXPECT_EQ(tipo, c.aviso ? kAviso : kErro);
        ++vezes;
      }
    EXPECT_EQ(vezes, 1) << janela.Texto();
    if (!c.aviso) {
      EXPECT_FALSE(janela.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela.Texto();
      EXPECT_EQ(arquivos(janela).count("Espelho MF"), 0u);
      continue;
    }
    ASSERT_TRUE(janela.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela.Texto();
    const auto a = arquivos(janela);
    const bool rateCase = c.quatro.size() == imagem.size() && c.quatro == imagem;
    EXPECT_EQ(janela.leds()[rateCase ? 8 : 7], Led::Aviso);
    // Nothing is made from a damaged image; the tape's records are the printer's.
    EXPECT_EQ(a.count("Espelho MF"), rateCase ? 1u : 0u);
    EXPECT_EQ(a.count("TDM Fisco"), rateCase ? 1u : 0u);
    ASSERT_EQ(a.count("Ato Cotepe"), 1u) << janela.Texto();
    const std::string documentos = Documentos(std::string(kPasta) + "/" + a.at("Ato Cotepe"));
    if (!rateCase) {
      EXPECT_EQ(documentos, semImagem);
      continue;
    }
    // Beside the image the joined file holds its records too; the tape's are the sound ones.
    std::istringstream f(semImagem);
    for (std::string l; std::getline(f, l);) {
      if (l.compare(0, 3, "E14") >= 0) {
        EXPECT_NE(documentos.find(l), std::string::npos) << l;
      }
    }
    EXPECT_EQ(documentos.find("T1801"), std::string::npos);
    EXPECT_EQ(testkit::ReadFile(membro + ".1"), c.um) << "the member the user has is never written";
  }
}

// A fabrication number damaged in the image, which the tape's serial and the set's name
// outvote: told amber once, and every file of the run, the fiscal memory's too, carries the
// tape's serial.
TEST_F(DecodeRunE2E, AFabricationNumberTheTapeOutvotesIsNotWritten) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 2 3";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const std::string membro = std::string("mfd/") + kConjunto;
  std::string imagem = testkit::ReadFile(membro + ".4");
  ASSERT_EQ(imagem.substr(144, 20), "QM051000000012345678");
  imagem[144 + 15] = '5';
  testkit::WriteFile(membro + ".4", imagem);
  fs::create_directories("Saida");
  Corre(Arquivo("TDM", -1));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  const std::string linha =
      "ATENCAO: numero de fabricacao 'QM051000000012355678' em QM510_12345678.4, byte 159, onde QM510_12345678.2 e o "
      "nome da captura trazem QM051000000012345678: mantido o da MFD, a memoria fiscal pode estar danificada";
  ConfereAviso(kPasta, linha);
  std::map<std::string, std::string> arquivos;
  for (const auto& l : janela_.Grade(kGradeGerados)) arquivos[l.tipo] = l.arquivo;
  for (const char* tipo : {"Espelho MF", "Ato Cotepe", "TDM Fisco"}) {
    ASSERT_EQ(arquivos.count(tipo), 1u) << tipo << "\n" << janela_.Texto();
    const std::string texto = testkit::ReadFile(std::string(kPasta) + "/" + arquivos[tipo]);
    EXPECT_EQ(texto.find("QM051000000012355678"), std::string::npos) << tipo;
    EXPECT_NE(texto.find("QM051000000012345678"), std::string::npos) << tipo;
  }
}

// The image checked against the tape's header as Quadrel does: the tape's GT encoding giving
// one letter to two digits leaves the image's, naming the tape's byte; a CNPJ digit where both
// CNPJs fail their check digits names both places and blames neither.
TEST_F(DecodeRunE2E, TheImageAgainstTheTapesHeaderKeepsTheSideInItsForm) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 2 3";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const std::string membro = std::string("mfd/") + kConjunto;
  std::string dois = testkit::ReadFile(membro + ".2");
  const size_t gt = dois.find(std::string("ABCDEFGHIJ") + '\xFF');
  const size_t cnpj = dois.find(std::string("12345678000199") + '\xFF');
  ASSERT_LT(gt, 400u);
  ASSERT_LT(cnpj, 400u);
  dois[gt + 1] = 'C';
  dois[cnpj + 2] = '2';
  testkit::WriteFile(membro + ".2", dois);
  fs::create_directories("Saida");
  Corre(Arquivo("TDM", -1));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  ConfereAviso(kPasta, "ATENCAO: codificacao do GT 'ACCDEFGHIJ' em QM510_12345678.2, byte " + std::to_string(gt + 1) +
                           ", onde a memoria fiscal traz ABCDEFGHIJ: mantido o da memoria fiscal");
  ConfereAviso(kPasta, "ATENCAO: CNPJ do usuario 1 '12.345.678/0001-99' em QM510_12345678.4, byte 4109, onde "
                       "QM510_12345678.2, byte " + std::to_string(cnpj + 2) +
                           ", traz 12.245.678/0001-99: nada mostra qual dos dois esta danificado, CNPJ deixado em "
                           "branco nos registros");
}

// The header's user number read as another: the image's only user registered at the moment the
// header states is the header's own, put right before the decode and told naming the header's byte.
TEST_F(DecodeRunE2E, TheImagesUsersPutRightTheHeadersUserNumber) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 2 3";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const std::string membro = std::string("mfd/") + kConjunto;
  std::string um = testkit::ReadFile(membro + ".1");
  constexpr size_t kUsuario = 7 + 178;  // after the version mark and 178 digits, then its moment
  ASSERT_EQ(um.substr(kUsuario, 16), "0101012010080000");
  um[kUsuario + 1] = '0';
  testkit::WriteFile(membro + ".1", um);
  fs::create_directories("Saida");
  Corre(Arquivo("TDM", -1));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  ConfereAviso(kPasta, "ATENCAO: numero do usuario '00' em QM510_12345678.1, byte " + std::to_string(kUsuario + 1) +
                           ", onde a memoria fiscal traz 01, o usuario cadastrado no momento que o cabecalho traz: "
                           "mantido o da memoria fiscal");
  EXPECT_EQ(janela_.leds()[8], Led::Aviso);
}

// A reduction whose movement date was damaged into one no printer writes (2042): the reduction
// is withdrawn as damage, its day gets no file, an amber line says where, and the other day is
// delivered.
TEST_F(DecodeRunE2E, AReductionDatedBeyondTheDayFileNamesIsAWarning) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  const auto& z = sa.Primeiro(2);
  std::string um = sa.um;
  ASSERT_EQ(um[z.inicio1 + 28], '0');  // the movement day's time stamp, after the COO
  um[z.inicio1 + 28] = '1';
  testkit::WriteFile(std::string("mfd/") + kConjunto + ".1", um);
  testkit::WriteFile(std::string("mfd/") + kConjunto + ".2", sa.dois);
  Corre(Arquivo("MFD", IndiceUF("SP")));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  // No printer writes that date: the reduction is damage, withdrawn, and its day has no file,
  // which is told with the day's documents.
  ConfereAviso(kPasta, "ATENCAO: data alem de 2031 em QM510_12345678.1, byte " + std::to_string(z.inicio1 + 28) +
                           " (registro 002)");
  EXPECT_EQ(janela_.leds()[8], Led::Aviso);
  const auto dias = janela_.Grade(kGradeNF);
  ASSERT_EQ(dias.size(), 2u) << janela_.Texto();
  EXPECT_EQ(dias[0].tipo, "11/12/2010");
  EXPECT_EQ(dias[0].arquivo, "QZ145678.BCA");
  EXPECT_TRUE(fs::is_regular_file(std::string(kPasta) + "/QZ145678.BCA"));
  EXPECT_EQ(dias[1].tipo, "10/12/2010");
  EXPECT_EQ(dias[1].arquivo, "Sem reducao Z");
  EXPECT_TRUE(janela_.Contem("ATENÇÃO: sem arquivo do dia 10/12/2010: a reducao Z do dia foi perdida com o dano "
                             "avisado; os documentos COO 000101 a 000112 ficam no arquivo CTP e no banco."));
  EXPECT_EQ(janela_.leds()[9], Led::Aviso);
}

// A Z report read by the scanner: frames made by the reference encoder from the Z-report
// writer's streams, decompressed by the real driver and named after what they carry. Its
// stream cut right after a record's type inside whole frames: the report as far as it was
// whole, the line naming the frames member the stream came from and its bytes that hold the
// cut record's block as damaged, and the Z step amber.
TEST_F(DecodeRunE2E, ScannedZReportToItsDatabaseAndSignedRecordFile) {
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  const std::string pasta = "Saida/QM510/QM051000000012345678";
  for (const bool cortado : {false, true}) {
    SCOPED_TRACE(cortado ? "cut" : "whole");
    janela_.Reinicia();
    testkit::CaptureWriterRZ w;
    w.Cabecalho(testkit::CabecalhoRZ{});
    w.ReducaoZ(345283200);
    if (cortado) w.Tipo(3);
    namespace enc = testkit::pfd;
    const std::string bloco1 = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000);
    scanner_.quadros = enc::Frames(bloco1 + enc::EncodeStream(2, 0x02, w.Fluxos().fluxo2(), 3000));
    EscolhasTela e;
    e.pdf = "Ler Bitmap RZ com Scanner";
    testing::internal::CaptureStderr();
    Corre(e);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
    EXPECT_EQ(janela_.pdf(), "QM510_QM051000000012345678");
    EXPECT_EQ(testkit::ReadFile("mfd/QM510_QM051000000012345678.5"), scanner_.quadros);
    const auto gerados = janela_.Grade(kGradeGerados);
    ASSERT_GE(gerados.size(), 2u);
    EXPECT_EQ(gerados[0].tipo, "Banco RZ");
    EXPECT_TRUE(fs::is_regular_file(pasta + "/" + gerados[0].arquivo));
    EXPECT_EQ(gerados[1].tipo, "Ato Cotepe");
    EXPECT_EQ(gerados[1].status, "Assinado");
    testkit::ConfereEAD(chave, pasta + "/" + gerados[1].arquivo);
    EXPECT_EQ(testkit::ReadFile(pasta + "/" + gerados[1].arquivo).find("20000101"), std::string::npos);
    EXPECT_TRUE(janela_.Contem("Decodificação MF não disponível."));
    if (cortado) {
      // Stream 1 is one block, the frames file's bytes 1 (past the first frame's sequence byte)
      // to its last.
      const size_t ultimo = (bloco1.size() - 1) / 899 * 900 + 1 + (bloco1.size() - 1) % 899;
      const std::string lugar = "QM510_QM051000000012345678.5, bytes 1 a " + std::to_string(ultimo);
      ConfereAviso(pasta, "ATENCAO: quadros danificados em " + lugar);
      EXPECT_NE(console.find("ATENCAO: quadros danificados em " + lugar + ": o registro incompleto foi descartado."),
                std::string::npos)
          << console;
      for (const char* trabalho : {"MFD1.", "MFD2.", "mfd1.", "mfd2."}) {
        EXPECT_FALSE(janela_.Contem(trabalho)) << trabalho;
        EXPECT_EQ(console.find(trabalho), std::string::npos) << console;
      }
    } else {
      EXPECT_FALSE(janela_.Contem("ATENCAO")) << janela_.Texto();
    }
    EXPECT_EQ(janela_.leds()[6], cortado ? Led::Aviso : Led::Feito);
    EXPECT_EQ(janela_.leds()[9], Led::Feito);
  }
}

// A record file of the Z report that meets a full disk: the engine's line names the step and
// the system's cause, and the run's log keeps it. The preload's full disk is for the child.
TEST_F(DecodeRunE2E, AZReportRecordFileOnAFullDiskIsInTheLogWithItsCause) {
  const std::string pasta = "Saida/QM510/QM051000000012345678";
  if (testkit::PastaDoFilho() != nullptr) {
    ASSERT_TRUE(testkit::EntraNaPastaDoPai());
    testkit::CaptureWriterRZ w;
    w.Cabecalho(testkit::CabecalhoRZ{});
    w.ReducaoZ(345283200);
    namespace enc = testkit::pfd;
    scanner_.quadros = enc::Frames(enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) +
                                   enc::EncodeStream(2, 0x02, w.Fluxos().fluxo2(), 3000));
    EscolhasTela e;
    e.pdf = "Ler Bitmap RZ com Scanner";
    Corre(e);
    EXPECT_EQ(janela_.leds()[6], Led::Erro);
    return;
  }
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  const int estado = testkit::RodaFilho("DecodeRunE2E.AZReportRecordFileOnAFullDiskIsInTheLogWithItsCause",
                                        "KESTRO_DISCO_CHEIO=E1.txt:10");
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << testkit::ReadFile("filho.out");
  std::vector<fs::path> logs;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().filename().string().rfind("LOG_", 0) == 0) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = testkit::ReadFile(logs[0].string());
  EXPECT_NE(log.find("Z_Ato (4): Device I/O error: No space left on device"), std::string::npos) << log;
}

// A file of the fiscal memory's step that cannot be created (the listing in the output
// folder, the joined records in the work folder), whatever the system's reason: the run's
// line and its log name the file and the cause in words; nothing cut is left.
TEST_F(DecodeRunE2E, AFileOfTheFiscalMemoryStepThatCannotBeCreatedIsNamedWithItsCause) {
  const struct {
    const char* falha;  // the preload's: the file's text and the errno
    const char* linha;  // a regular expression
  } casos[] = {
      {"EMF_:13", R"(Erro ao decodificar MF \(1\): EMF_12345678_\d{12}\.txt \(13\): permissão negada\.)"},
      {"EMF_:24", R"(Erro ao decodificar MF \(1\): EMF_12345678_\d{12}\.txt \(24\): arquivos abertos demais\.)"},
      {"MF.txt:13", R"(Erro ao decodificar MF \(3\): \.\\temp\\MF\.txt \(13\): permissão negada\.)"},
      {"MF.txt:24", R"(Erro ao decodificar MF \(3\): \.\\temp\\MF\.txt \(24\): arquivos abertos demais\.)"},
  };
  if (testkit::PastaDoFilho() != nullptr) {
    ASSERT_TRUE(testkit::EntraNaPastaDoPai());
    Corre(Arquivo("MF", -1));
    const char* falha = std::getenv("KESTRO_FALHA_CRIA");
    for (const auto& c : casos)
      if (falha != nullptr && std::string(falha) == c.falha) {
        const auto m = janela_.Mensagens();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back().first, kErro);
        EXPECT_TRUE(std::regex_search(m.back().second, std::regex(c.linha))) << m.back().second;
      }
    EXPECT_FALSE(janela_.Contem("***** FIM")) << janela_.Texto();
    return;
  }
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 1 1";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.falha);
    fs::remove_all("Saida");
    fs::create_directories("Saida");
    const int estado = testkit::RodaFilho(
        "DecodeRunE2E.AFileOfTheFiscalMemoryStepThatCannotBeCreatedIsNamedWithItsCause",
        std::string("KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_CRIA='") + c.falha + "'");
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << testkit::ReadFile("filho.out");
    std::vector<std::string> logs;
    for (const auto& e : fs::directory_iterator(kPasta)) {
      const std::string nome = e.path().filename().string();
      EXPECT_NE(nome[0], '.') << "a temporary file left: " << nome;
      EXPECT_NE(nome.rfind("CTP_", 0), 0u) << nome;
      if (nome.rfind("EMF_", 0) == 0) testkit::ConfereEAD(chave, e.path().string());
      if (nome.rfind("LOG_", 0) == 0) logs.push_back(e.path().string());
    }
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = testkit::ReadFile(logs[0]);
    EXPECT_TRUE(std::regex_search(log, std::regex(c.linha))) << log;
  }
}

// Links placed in the work folder at the names of the run's work files: each is made afresh
// in the folder, and no file they point to is written.
TEST_F(DecodeRunE2E, WorkFilesReplaceLinksAndNeverWriteWhereTheyPoint) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 1 2";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("rsa_priv.txt");
  fs::create_directories("fora");
  fs::create_directories("temp/efiles");
  fs::create_directories("temp/NFP");
  const char* const nomes[] = {"MF.bin", "MF.txt", "TDM.txt", "mfd1.bin", "mfd2.bin", "Ato.txt", "Dec.bin",
                               "E1.txt", "efiles/E2.txt", "NFP/E1.txt"};
  int n = 0;
  for (const char* nome : nomes) {
    const std::string alvo = "fora/vitima" + std::to_string(n++);
    testkit::WriteFile(alvo, "keep me");
    fs::create_symlink(fs::absolute(alvo), fs::path("temp") / nome);
  }
  Corre(Arquivo("TDM", IndiceUF("SP")));
  ASSERT_TRUE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****")) << janela_.Texto();
  for (int i = 0; i < n; ++i) EXPECT_EQ(testkit::ReadFile("fora/vitima" + std::to_string(i)), "keep me") << nomes[i];
  EXPECT_EQ(testkit::ReadFile("temp/MF.bin"), testkit::ReadFile(std::string("mfd/") + kConjunto + ".4"));
  testkit::ConfereEAD(chave, Saida("CTP_", "txt"));
}

// An installation others may write in, sticky or not, is refused before its work folder is
// made, with the way to close it.
TEST_F(DecodeRunE2E, AnInstallationOthersMayWriteInIsRefused) {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 1 1";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  const auto modo = fs::status(".").permissions();
  const std::string instalacao = fs::canonical(".").string();
  fs::remove_all("temp");
  for (const auto& [aberta, texto] : {std::pair{fs::perms::all, "0777"}, {fs::perms::all | fs::perms::sticky_bit, "1777"}}) {
    SCOPED_TRACE(texto);
    janela_.Reinicia();
    fs::permissions(".", aberta);
    Corre(Arquivo("TDM", -1));
    fs::permissions(".", modo);
    EXPECT_TRUE(janela_.Contem("A pasta de instalação " + instalacao + " pode ser alterada por outros usuários ("))
        << janela_.Texto();
    EXPECT_TRUE(janela_.Contem(std::string(", modo ") + texto + "); restrinja-a: chmod go-w " + instalacao + "."))
        << janela_.Texto();
    EXPECT_FALSE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****"));
    EXPECT_FALSE(fs::exists("temp"));
    EXPECT_FALSE(fs::exists("Saida/QM510"));
  }
}

// A work folder that leads to another user's folder ends the run before anything is written
// through it, named with where it leads and how to close it.
TEST_F(DecodeRunE2E, AWorkFolderLinkedToAnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " mfd " + kConjunto + " 1 1";
  ASSERT_EQ(std::system(comando.c_str()), 0);
  fs::create_directories("fora");
  testkit::WriteFile("fora/Ato.txt", "keep me");
  ASSERT_EQ(::chown("fora", testkit::kOtherUser, testkit::kOtherUser), 0);
  fs::remove_all("temp");
  fs::create_directory_symlink(fs::absolute("fora"), "temp");
  Corre(Arquivo("TDM", -1));
  const std::string temp = fs::absolute("temp").string();
  EXPECT_TRUE(janela_.Contem("A pasta de trabalho " + temp + ", link para " + fs::canonical("fora").string() +
                             ", pode ser alterada por outros usuários (dono 12345, modo 0755); remova o link: rm " +
                             temp + "."))
      << janela_.Texto();
  EXPECT_FALSE(janela_.Contem("***** FIM DA DECODIFICAÇÃO *****"));
  EXPECT_EQ(testkit::ReadFile("fora/Ato.txt"), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator("fora"), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace kestro::ordalix
