// Quadrel end to end: the real program and libraries copied into an installation folder
// of the test's own, run as a separate process on capture sets made by the test kit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/whole_file.h"
#include "platform/work_lock.h"
#include "testing/chave_rsa.h"
#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/other_user.h"
#include "testing/preload.h"
#include "testing/pty.h"
#include "testing/quadrel_e2e.h"
#include "testing/sample_images.h"

namespace {

using testkit::SemMarcas;
using testkit::TipoSemMarcas;

namespace fs = std::filesystem;
using testkit::CooDaLinha;
using testkit::LinhasDosDocumentos;
using testkit::LinhasPorArquivo;

class QuadrelE2E : public testkit::QuadrelE2EBase {
 protected:
  // The sample set of three days run once with the key: the earlier signed outputs that the
  // test's next run would replace.
  void AmostraJaAssinada(const testkit::ChaveRsa& chave) {
    Amostra("QM510_12345678", 3, 5);
    chave.Grava("inst/rsa_priv.txt");
    ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  }

  // Runs Quadrel on a disk that fills up for the files whose names hold `alvo`, after
  // `bytes` of each.
  int RodaComDiscoCheio(const std::string& alvo, int bytes, const std::string& argumentos) {
    return RodaComando("KESTRO_DISCO_CHEIO='" + alvo + ":" + std::to_string(bytes) + "' " +
                       testkit::PreloadNoComando() + "inst/Quadrel " + argumentos + " </dev/null 2>&1");
  }

  // Every file of the output folder with its bytes.
  static std::map<std::string, std::string> Conteudos() {
    std::map<std::string, std::string> c;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      c[e.path().filename().string()] = testkit::ReadFile(e.path().string());
    return c;
  }

  // The run's line matching `padrao`, on the console and in its one log.
  void EsperaNaSaidaENoLog(const std::string& padrao) {
    const std::regex linha(padrao);
    EXPECT_TRUE(std::regex_search(saida, linha)) << saida;
    const auto logs = Arquivos("LOG_");
    ASSERT_EQ(logs.size(), 1u) << saida;
    const std::string log = testkit::ReadFile(logs[0].string());
    EXPECT_TRUE(std::regex_search(log, linha)) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex(R"(: \r\n)"))) << "a cause left out: " << log;
  }
};

// The signed file's last line is "EAD", 256 hexadecimal characters and CR LF, and the
// signature verifies the rest of the file.
void ConfereAssinatura(const testkit::ChaveRsa& chave, const fs::path& arquivo) {
  const std::string conteudo = testkit::ReadFile(arquivo.string());
  ASSERT_GT(conteudo.size(), 261u) << arquivo;
  const std::string linha = conteudo.substr(conteudo.size() - 261);
  EXPECT_TRUE(std::regex_match(linha, std::regex("EAD[0-9A-F]{256}\r\n"))) << arquivo;
  EXPECT_TRUE(chave.Verifica(conteudo.substr(0, conteudo.size() - 261), linha.substr(3, 256))) << arquivo;
}

TEST_F(QuadrelE2E, FiscalMemoryOnlySetGivesSignedListingAndRecords) {
  testkit::SampleImageThreeUsers().Save("inst/mfd/QM510_12345678.4");
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");

  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  EXPECT_NE(saida.find("Decodificacao MFD nao disponivel"), std::string::npos) << saida;
  EXPECT_NE(saida.find("Geracao de NF nao disponivel"), std::string::npos) << saida;
  for (const char* prefixo : {"EMF_", "CTP_"}) {
    const auto achados = Arquivos(prefixo);
    ASSERT_EQ(achados.size(), 1u) << prefixo;
    ConfereAssinatura(chave, achados.front());
  }
  const auto ctp = Arquivos("CTP_");
  EXPECT_EQ(testkit::ReadFile(ctp.front().string()).rfind("E01", 0), 0u);
  const auto log = Arquivos("LOG_");
  ASSERT_EQ(log.size(), 1u);
  const std::string textoLog = testkit::ReadFile(log.front().string());
  EXPECT_NE(textoLog.find("Arquivo Log"), std::string::npos);
  EXPECT_NE(textoLog.find("\tAss. Dig.: SIM\r\n"), std::string::npos);
}

TEST_F(QuadrelE2E, MissingKeyLeavesFilesUnsignedWithAWarning) {
  testkit::SampleImageThreeUsers().Save("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(Roda("QM510_12345678"), 2) << saida;
  // Said once, with the place where the key is looked for; the output folder by its path.
  const std::string instalacao = fs::canonical("inst").string();
  const std::string aviso = "ATENCAO: Chave de assinatura nao encontrada: " + instalacao + "/rsa_priv.txt";
  EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
  EXPECT_EQ(saida.find(aviso), saida.rfind(aviso)) << saida;
  EXPECT_NE(saida.find("\t  Pasta: " + instalacao + "/Saida/QM510/12345678/"), std::string::npos) << saida;
  const auto ctp = Arquivos("CTP_");
  ASSERT_EQ(ctp.size(), 1u);
  EXPECT_EQ(testkit::ReadFile(ctp.front().string()).find("EAD"), std::string::npos);
  EXPECT_NE(testkit::ReadFile(Arquivos("LOG_").front().string()).find("Erro 1"), std::string::npos);
}

// A key file of another user signs nothing: the refusal names the file's owner once, and the
// outputs that were to be signed are failed writes, so the run fails.
TEST_F(QuadrelE2E, AKeyOfAnotherUserSignsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
  testkit::SampleImageThreeUsers().Save("inst/mfd/QM510_12345678.4");
  testkit::ChaveRsa(1024).Grava("inst/rsa_priv.txt");
  ASSERT_EQ(::chown("inst/rsa_priv.txt", testkit::kOtherUser, testkit::kOtherUser), 0);
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 3) << saida;
  const std::string recusa = "ATENCAO: a chave de assinatura " + fs::canonical("inst").string() +
                             "/rsa_priv.txt pertence a 12345, nao a root: assinatura recusada";
  EXPECT_NE(saida.find(recusa), std::string::npos) << saida;
  EXPECT_EQ(saida.find(recusa), saida.rfind(recusa)) << saida;
  for (const char* prefixo : {"EMF_", "CTP_"}) EXPECT_TRUE(Arquivos(prefixo).empty()) << prefixo;
  EXPECT_NE(testkit::ReadFile(Arquivos("LOG_").front().string())
                .find("Assinatura recusada: a chave de assinatura " + fs::canonical("inst").string() +
                      "/rsa_priv.txt pertence a 12345, nao a root"),
            std::string::npos);
}

TEST_F(QuadrelE2E, CommandLinesAndExitCodes) {
  EXPECT_EQ(Roda("/?"), 1);
  EXPECT_NE(saida.find("* Retorno do aplicativo:"), std::string::npos);
  EXPECT_EQ(Roda("QM510_99999999"), 3);
  EXPECT_NE(saida.find("[QM510_99999999] nao encontrado!"), std::string::npos) << saida;
  EXPECT_EQ(Roda("ABCDEFGH -DOS"), 3);
  EXPECT_NE(saida.find("Erro ao ler arquivos DOS [ABCDEFGH]! (1)"), std::string::npos) << saida;
  // A set holding only a Z report: nothing to decode, the log and exit code 0.
  testkit::WriteFile("inst/mfd/QM510_12345678.5", std::string(900, '\0'));
  EXPECT_EQ(Roda("QM510_12345678"), 0) << saida;
  EXPECT_NE(saida.find("Decodificacao MF nao disponivel"), std::string::npos);
  EXPECT_EQ(Arquivos("LOG_").size(), 1u);
  // A set name no file name here may hold is refused, and said so, on standard error too.
  for (const char* nome : {"'QM510_AB CD1234'", "QM510_\xC3\x87\xC3\x83O12345"}) {
    EXPECT_EQ(RodaComando(std::string("LC_ALL=C.UTF-8 inst/Quadrel ") + nome + " </dev/null 2>&1 >/dev/null"), 1);
    EXPECT_NE(saida.find("Nome de conjunto invalido: "), std::string::npos) << saida;
  }
  EXPECT_NE(saida.find("Nome de conjunto invalido: QM510_\xC3\x87\xC3\x83O12345 (apenas letras, digitos e _)"),
            std::string::npos)
      << saida;
  // A state the table does not hold is a bad argument: said, the usage shown, nothing run.
  fs::remove_all("inst/Saida");
  for (const char* uf : {"-NFzz", "-NF", "-nfS"}) {
    EXPECT_EQ(RodaComando(std::string("inst/Quadrel QM510_12345678 ") + uf + " </dev/null 2>&1 >/dev/null"), 1) << uf;
    EXPECT_NE(saida.find(std::string("Estado invalido: ") + uf + " (-NF e a sigla de um estado, como -NFSP)"),
              std::string::npos)
        << saida;
  }
  EXPECT_FALSE(fs::exists("inst/Saida"));
}

// A DOS set whose member cannot be copied into the work folder: a full disk is a failed
// write of the named file, with its cause, not a failed read.
TEST_F(QuadrelE2E, ADosSetThatCannotBeCopiedNamesTheFileAndTheCause) {
  Amostra("QM510_12345678", 1, 1);
  for (const char* m : {".1", ".2", ".3", ".4"})
    if (fs::exists(std::string("inst/mfd/QM510_12345678") + m))
      fs::copy_file(std::string("inst/mfd/QM510_12345678") + m, std::string("inst/mfd/CURTO123") + m);
  testkit::WriteFile("inst/mfd/CURTO123.0", "QM510_12345678");
  EXPECT_EQ(RodaComDiscoCheio("QM510_12345678.1", 100, "CURTO123 -dos -nfsp"), 3) << saida;
  const std::string destino = fs::absolute("inst/temp/DOS/QM510_12345678.1").lexically_normal().string();
  EXPECT_NE(saida.find("Erro ao gravar arquivos DOS [CURTO123] em " + destino + ": " + std::strerror(ENOSPC)),
            std::string::npos)
      << saida;
  EXPECT_FALSE(fs::exists("inst/temp/DOS/QM510_12345678.1"));
}

TEST_F(QuadrelE2E, SampleSetGivesEveryOutputSignedAndSplitPerDay) {
  Amostra("QM510_12345678", 2, 3);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");

  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  for (const char* prefixo : {"EMF_", "CTP_", "TDM"}) {
    const auto achados = Arquivos(prefixo);
    ASSERT_EQ(achados.size(), 1u) << prefixo << "\n" << saida;
    ConfereAssinatura(chave, achados.front());
  }
  EXPECT_EQ(Arquivos("MFD_").size(), 3u) << "database, index part and one listing part";
  EXPECT_EQ(Arquivos("LOG_").size(), 1u);
  // The TDM file joins both memories under the fiscal memory's E01 marked "TDM".
  const std::string tdm = testkit::ReadFile(Arquivos("TDM").front().string());
  EXPECT_EQ(tdm.substr(112, 3), "TDM");
  // The work folder keeps the merged file in the joined file's place, and no other Ato file.
  EXPECT_EQ(testkit::ReadFile("inst/temp/Ato.txt").substr(112, 3), "TDM");
  for (const auto& e : fs::directory_iterator("inst/temp"))
    EXPECT_TRUE(e.path().filename() == "Ato.txt" || e.path().filename().string().rfind("Ato", 0) != 0) << e.path();
  // Two days of reductions: two per-day files for the state programme, each signed.
  const auto dias = Arquivos("QZ145678.");
  ASSERT_EQ(dias.size(), 2u) << saida;
  for (const auto& dia : dias) {
    ConfereAssinatura(chave, dia);
    EXPECT_EQ(testkit::ReadFile(dia.string()).rfind("E01", 0), 0u);
  }
}

TEST_F(QuadrelE2E, AFailedStateProgrammeStepEndsWithError) {
  Amostra("QM510_12345678", 1, 1);
  // A folder where the day's file must go: the file cannot be created.
  fs::create_directories("inst/Saida/QM510/12345678/QZ145678.ACA");
  EXPECT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 3) << saida;
  EXPECT_NE(saida.find("Erro ao criar"), std::string::npos) << saida;
  EXPECT_EQ(Arquivos("CTP_").size(), 1u) << "the other steps' files stay";
}

// The sample is one printer on one timeline: every record of the joined file names the
// same serial number and model, and each Z reduction of the detail tape is a reduction of
// the fiscal memory with the same CRZ, COO and date.
TEST_F(QuadrelE2E, TheSampleIsOnePrinter) {
  Amostra("QM510_12345678", 3, 2);
  ASSERT_EQ(Roda("QM510_12345678 -ad0"), 0) << saida;
  const auto ctp = Arquivos("CTP_");
  ASSERT_EQ(ctp.size(), 1u);
  const std::string texto = testkit::ReadFile(ctp.front().string());
  std::vector<std::string> linhas;
  for (size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  ASSERT_GT(linhas.size(), 20u);
  std::vector<std::string> reducoes, reducoesDaFita;
  for (const std::string& l : linhas) {
    ASSERT_GE(l.size(), 44u) << l;
    EXPECT_EQ(l.substr(3, 20), "QM051000000012345678") << l;
    // E01 keeps its model after the ECF type and the brand.
    EXPECT_EQ(l.substr(l.rfind("E01", 0) == 0 ? 51 : 24, 20), "QM510               ") << l;
    if (l.rfind("E12", 0) == 0) reducoes.push_back(l.substr(46, 6) + l.substr(52, 6) + l.substr(64, 8));
    // E16 "RZ": the Z reduction of the detail tape, its CRZ, COO and date.
    if (l.rfind("E16", 0) == 0 && l.substr(74, 2) == "RZ")
      reducoesDaFita.push_back(l.substr(68, 6) + l.substr(46, 6) + l.substr(76, 8));
  }
  EXPECT_EQ(reducoes.size(), 3u);
  EXPECT_EQ(reducoes, reducoesDaFita);
}

// A capture set whose detail-tape members were cut short: the run writes every document
// before the cut, none of a cut one (no coupon of zero value), names the member and the offset
// in its output and its log, and ends with exit code 2.
TEST_F(QuadrelE2E, ACutOrDamagedCaptureKeepsTheWholeDocumentsAndWarns) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  struct Caso {
    const char* nome;
    std::string um, dois;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {".1 cut at its half", um.substr(0, um.size() / 2), dois,
       "ATENCAO: captura cortada em QM510_12345678.1, byte " + std::to_string(um.size() / 2)},
      {".2 short by one byte", um, dois.substr(0, dois.size() - 1),
       "ATENCAO: captura cortada em QM510_12345678.2, byte " + std::to_string(dois.size() - 1)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    testkit::WriteFile("inst/mfd/QM510_12345678.1", c.um);
    testkit::WriteFile("inst/mfd/QM510_12345678.2", c.dois);
    fs::remove_all("inst/Saida");
    EXPECT_EQ(Roda("QM510_12345678 -ad0"), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    ASSERT_EQ(Arquivos("LOG_").size(), 1u);
    EXPECT_NE(testkit::ReadFile(Arquivos("LOG_").front().string()).find(c.aviso), std::string::npos);
    ASSERT_EQ(Arquivos("CTP_").size(), 1u) << saida;
    const std::string ctp = testkit::ReadFile(Arquivos("CTP_").front().string());
    size_t cupons = 0;
    for (size_t inicio = 0, fim; (fim = ctp.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
      if (ctp.compare(inicio, 3, "E14") != 0) continue;
      EXPECT_NE(ctp.substr(inicio + 108, 14), std::string(14, '0')) << ctp.substr(inicio, fim - inicio);
      ++cupons;
    }
    EXPECT_GT(cupons, 0u);
  }
}

// A damaged run's lines against the sound run's (referencia) and those of the run on the set
// cut where the damaged document starts (antes): every line is one of either, and every line
// of the cut run that the sound run has is there.
void ConfereLinhasEntre(const std::set<std::string>& linhas, const std::set<std::string>& referencia,
                        const std::set<std::string>& antes) {
  for (const std::string& l : linhas)
    EXPECT_TRUE(referencia.count(l) != 0 || antes.count(l) != 0) << "a line of neither run: " << l;
  for (const std::string& l : antes)
    if (referencia.count(l) != 0) {
      EXPECT_EQ(linhas.count(l), 1u) << "a line before the damage lost: " << l;
    }
}

// The database's reason for a coupon withdrawn because records lost after it may have
// reversed one of its payments.
const std::string kPorEstornoPerdido = "pode ter sido alterado por um estorno de pagamento perdido";

// Takes the last fiscal coupon's lines out of a run's lines (the records lost after it may
// have reversed one of its payments) and gives its COO.
std::string TiraUltimoCupom(std::set<std::string>& linhas) {
  std::string coo;
  for (const std::string& l : linhas) {
    const std::string sem = l.substr(l.find('|') == std::string::npos ? 0 : l.find('|') + 1);
    if (sem.rfind("E14", 0) == 0) coo = std::max(coo, CooDaLinha(l));
  }
  std::erase_if(linhas, [&coo](const std::string& l) { return CooDaLinha(l) == coo; });
  return coo;
}

// A run that lost the records after a coupon: none of that coupon's lines is written, and the
// run tells why.
void ConfereCupomRetirado(const std::set<std::string>& linhas, const std::string& coo, const std::string& saida) {
  ASSERT_FALSE(coo.empty());
  for (const std::string& l : linhas) EXPECT_NE(CooDaLinha(l), coo) << "the coupon a lost reversal could change written: " << l;
  EXPECT_NE(saida.find("podem conter um estorno de pagamento: o ultimo cupom fiscal antes deles e retirado"),
            std::string::npos)
      << saida;
  // No reversal of it was read: it is not told as changed by one withdrawn.
  EXPECT_EQ(saida.find("Banco MFD " + std::to_string(std::stoi(coo)) +
                       ": documento retirado: o estorno de pagamento que o alterou foi retirado"),
            std::string::npos)
      << saida;
}

// Damage other than a cut, one case each, in a set of two days holding every kind of
// document, each day opened by the printer's data: the run ends with the warning (exit 2,
// never 3), names the member and the byte, and writes only the printer's documents: every
// line is the sound run's or that of the run on the set cut where the damaged document
// starts, and every line of that cut run which the sound run has is there. Damage that cost
// no document costs no line; damage that did costs the rest of its day, and the next day,
// whose printer-data record states the counters again, is whole.
TEST_F(QuadrelE2E, DamageOtherThanACutWritesOnlyThePrintersDocuments) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const auto roda = [this](const std::string& um, const std::string& dois) {
    const int rc = RodaMembros(um, dois);
    return std::make_pair(rc, LinhasDosDocumentos());
  };
  const auto [rcSa, referencia] = roda(sa.um, sa.dois);
  ASSERT_EQ(rcSa, 0) << saida;
  const auto dia2 = [&referencia] {
    std::set<std::string> d;
    for (const std::string& l : referencia)
      if (l.rfind("QZ", 0) == 0 && l.find(".B") != std::string::npos) d.insert(l);
    return d;
  }();
  ASSERT_FALSE(dia2.empty());

  const auto& cupom = sa.Primeiro(26);
  const auto& leitura = sa.Primeiro(48);
  const auto& reducao = sa.Primeiro(2);
  const auto& ultimaReducao = sa.Primeiro(2, 1);
  const std::string membro1 = "QM510_12345678.1, byte ", membro2 = "QM510_12345678.2, byte ";
  struct Caso {
    const char* nome;
    std::string um, dois;
    const testkit::DocumentoCapturado* danificado;  // the run on the set cut where it starts
    std::string aviso;
    bool semPerda = false;   // every line of the sound run
    bool diaSeguinte = true; // the next day whole
    int cupomRetirado = 0;   // a coupon a reversal lost in a cut could reach
  };
  std::vector<Caso> casos;
  const auto com = [](std::string s, size_t i, char c) {
    s[i] = c;
    return s;
  };
  casos.push_back({"a flipped bit in a mark", com(sa.um, cupom.inicio1, '\x17'), sa.dois, &cupom,
                   "ATENCAO: marca de sincronismo danificada em " + membro1 + std::to_string(cupom.inicio1), true});
  // The mark after the supply, whose one text ends where the mark should point.
  casos.push_back({"a flipped bit in a mark's offset", com(sa.um, cupom.inicio1 + 3, sa.um[cupom.inicio1 + 3] ^ 1),
                   sa.dois, &cupom,
                   "ATENCAO: marca de sincronismo com deslocamento divergente em " + membro1 +
                       std::to_string(cupom.inicio1),
                   true});
  // Far off, near the end of the capture, few marks ahead: the texts read on in step to the next
  // mark, which agrees, so the damage is in the mark alone.
  const auto& ultimoCancelamento = sa.Primeiro(29, 1);
  for (const auto& [byte, bit] : {std::pair{3, 7}, std::pair{4, 0}})
    casos.push_back({"a flipped bit far off in the last cancellation's mark offset",
                     com(sa.um, ultimoCancelamento.inicio1 + byte,
                         static_cast<char>(sa.um[ultimoCancelamento.inicio1 + byte] ^ (1 << bit))),
                     sa.dois, &ultimoCancelamento,
                     "ATENCAO: marca de sincronismo com deslocamento divergente em " + membro1 +
                         std::to_string(ultimoCancelamento.inicio1),
                     true});
  casos.push_back({"a flipped bit in a type digit", com(sa.um, cupom.inicio1 + 7, '1'), sa.dois, &cupom,
                   "ATENCAO: tipo de registro desconhecido '126' em " + membro1 + std::to_string(cupom.inicio1 + 7)});
  // The opening's time stamp: mark, type, sub-code, then ten digits.
  casos.push_back({"a coupon's date digit made a non-digit", com(sa.um, cupom.inicio1 + 14, '$'), sa.dois, &cupom,
                   "ATENCAO: dado nao numerico em " + membro1 + std::to_string(cupom.inicio1 + 14) +
                       " (registro 026)"});
  // The reduction's COO: mark, type, sub-code 01, the ten-digit time stamp, then its six digits.
  casos.push_back({"a counter's digit made a non-digit", com(sa.um, reducao.inicio1 + 7 + 3 + 2 + 10 + 3, ' '), sa.dois,
                   &reducao,
                   "ATENCAO: dado nao numerico em " + membro1 + std::to_string(reducao.inicio1 + 25) +
                       " (registro 002)"});
  // Inside the coupon's first text (the consumer's CPF) and at the end of its last one. The
  // mark after it is right (the next one agrees with it): the coupon or its texts were
  // damaged, named as the stretch it spans in either member; its last text's end lost, in
  // stream 2 alone.
  const std::string textosCupom = "ATENCAO: registro 026 retirado: dano em QM510_12345678.1, bytes " +
                                  std::to_string(cupom.inicio1 + 7) + " a " + std::to_string(cupom.fim1 - 1) +
                                  ", ou em QM510_12345678.2, bytes " + std::to_string(cupom.inicio2) + " a ";
  casos.push_back({"a text end made in stream 2", sa.um, com(sa.dois, cupom.inicio2 + 3, '\xFF'), &cupom,
                   textosCupom + std::to_string(cupom.fim2 - 1)});
  casos.push_back({"a text end lost in stream 2", sa.um, com(sa.dois, cupom.fim2 - 1, 'X'), &cupom,
                   "ATENCAO: registro 026 retirado: dano em QM510_12345678.2, bytes " + std::to_string(cupom.inicio2) +
                       " a "});
  // Stream 1 ends where the last reduction's mark starts: no record is cut, but the image
  // lists the reduction.
  casos.push_back({"a cut just before the last reduction", sa.um.substr(0, ultimaReducao.inicio1), sa.dois,
                   &ultimaReducao,
                   "ATENCAO: captura cortada em " + membro1 + std::to_string(ultimaReducao.inicio1) +
                       ": a memoria fiscal traz a reducao Z CRZ 000006",
                   false, false});
  // The X reading cut in its last field (the count of coupons not issued, four digits): what
  // was lost after it may have reversed a payment of the coupon before it.
  casos.push_back({"the X reading cut in its last field", sa.um.substr(0, leitura.fim1 - 2), sa.dois, &leitura,
                   "ATENCAO: captura cortada em " + membro1 + std::to_string(leitura.fim1 - 2), false, false,
                   cupom.coo});

  std::map<const testkit::DocumentoCapturado*, std::set<std::string>> cortes;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto& antes = cortes[c.danificado];
    if (antes.empty()) antes = roda(sa.um.substr(0, c.danificado->inicio1), sa.dois.substr(0, c.danificado->inicio2)).second;
    const auto [rc, linhas] = roda(c.um, c.dois);
    EXPECT_EQ(rc, 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    if (c.cupomRetirado != 0) {
      char coo[8];
      std::snprintf(coo, sizeof coo, "%06d", c.cupomRetirado);
      // A coupon's line states its COO after its counter; its items and payments right after the printer's fields.
      const auto doCupom = [&coo](const std::string& l) {
        return (l.rfind("E14", 0) == 0 && l.substr(52, 6) == coo) ||
               ((l.rfind("E15", 0) == 0 || l.rfind("E21", 0) == 0) && l.substr(46, 6) == coo);
      };
      std::set<std::string> semCupom;
      for (const std::string& l : antes)
        if (!doCupom(l)) semCupom.insert(l);
      for (const std::string& l : linhas) EXPECT_FALSE(doCupom(l)) << "the coupon a lost reversal could reach written: " << l;
      ConfereLinhasEntre(linhas, referencia, semCupom);
    } else {
      ConfereLinhasEntre(linhas, referencia, antes);
    }
    if (c.semPerda) {
      EXPECT_EQ(linhas, referencia);
    }
    if (c.diaSeguinte) {
      for (const std::string& l : dia2) EXPECT_EQ(linhas.count(l), 1u) << "the next day lost: " << l;
    }
  }
}

// A payment reversal withdrawn (damaged in a value, misread as a withdrawal with its marks
// agreeing, or naming a COO ahead of its own) takes the coupon it reversed along: that coupon
// was written before it, and without the reversal it is not what the printer recorded.
TEST_F(QuadrelE2E, AWithdrawnPaymentReversalTakesTheCouponItReversed) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  // The Z reports of the listing: their totals are summed from the documents kept, and a day
  // that lost one says so once.
  const auto marcasNaListagem = [] {
    std::string texto;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      if (e.path().filename().string().rfind("MFD_001_", 0) == 0) texto = testkit::ReadFile(e.path().string());
    EXPECT_NE(texto.find("MOVIMENTO DO DIA: "), std::string::npos);
    size_t n = 0;
    for (size_t i = 0; (i = texto.find("TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:\r\n", i)) != std::string::npos; ++i) ++n;
    return n;
  };
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  EXPECT_EQ(marcasNaListagem(), 0u);
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const testkit::DocumentoCapturado& estorno = sa.Primeiro(43);
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : sa.documentos)
    if (d.tipo == 26 && d.coo < estorno.coo) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  char cooCupom[8];
  std::snprintf(cooCupom, sizeof cooCupom, "%06d", cupom->coo);
  // Mark, type, time stamp (10), duration (7), the COO it names (6), the amount (12).
  const uint64_t tipo = estorno.inicio1 + 7, nomeado = tipo + 3 + 10 + 7, valor = nomeado + 6;
  const auto com = [](std::string s, uint64_t i, char c) {
    s[i] = c;
    return s;
  };
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;
  };
  const std::string membro1 = "QM510_12345678.1, byte ";
  const Caso casos[] = {
      {"a non-digit in its amount", com(sa.um, valor + 4, 'A'),
       "dado nao numerico em " + membro1 + std::to_string(valor + 4) + " (registro 043)"},
      {"its type read as a withdrawal after a power failure", com(sa.um, tipo + 2, '2'),
       "retorno de energia anterior ao registro anterior (registro 042) em " + membro1 + std::to_string(nomeado)},
      {"the COO it names read ahead of its own", com(sa.um, nomeado + 1, '1'), "que nao lhe e anterior"},
      // Digits into digits: the builder finds no payment by the means it names.
      {"the means it gives back misread", com(sa.um, valor + 12 + 1, '0'), "o estorno nao foi aplicado"},
      {"the COO it names misread as an earlier one", com(sa.um, nomeado + 3, '0'),
       "nomeia o COO 000004, que nao e o do ultimo cupom fiscal do dia (COO " + std::string(cooCupom) + ") em " + membro1 +
           std::to_string(nomeado)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, sa.dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find("Banco MFD " + std::to_string(cupom->coo) + ": documento retirado: o estorno de pagamento"),
              std::string::npos)
        << saida;
    EXPECT_EQ(marcasNaListagem(), 1u) << "the day of the coupon withdrawn";
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      // The coupon's own lines and its payments name its COO after the printer's fields.
      if (l.find("E14", 0) == 0 || l.rfind("E21", 0) == 0 || l.find("E15") == 0)
        EXPECT_EQ(l.substr(l.find("E21") == 0 ? 46 : 52, 6) == cooCupom, false) << "the reversed coupon written: " << l;
    }
    size_t outrosCupons = 0;
    for (const std::string& l : referencia)
      if (l.find("E14") == 0 && l.substr(52, 6) != cooCupom) {
        ++outrosCupons;
        EXPECT_EQ(linhas.count(l), 1u) << "another coupon lost: " << l;
      }
    EXPECT_GT(outrosCupons, 0u);
  }
}

// A payment reversal whose own type is lost (read as none or as a withdrawal), or read out of
// step as itself, takes the day's last coupon before the damage along: the coupon would be
// written un-reversed. A count that agrees later does not show the lost record was no
// reversal, nor does one that disagrees. The record before it read past its end does not
// swallow it: reading picks up at its mark. That record, a withdrawal, is shown one by its
// stretch's form and the reduction's count: the reversal read after it stays, and so does the
// coupon, reversed as the printer recorded it.
TEST_F(QuadrelE2E, AReversalLostWithItsTypeTakesTheLastCouponBeforeItAlong) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const testkit::DocumentoCapturado& estorno = sa.Primeiro(43);
  const testkit::DocumentoCapturado* cupom = nullptr;
  const testkit::DocumentoCapturado* anterior = nullptr;
  for (const auto& d : sa.documentos) {
    if (d.tipo == 26 && d.coo < estorno.coo) cupom = &d;
    if (d.inicio1 < estorno.inicio1 && (anterior == nullptr || d.inicio1 > anterior->inicio1)) anterior = &d;
  }
  ASSERT_NE(cupom, nullptr);
  ASSERT_NE(anterior, nullptr);
  char cooCupom[8];
  std::snprintf(cooCupom, sizeof cooCupom, "%06d", cupom->coo);
  const auto com = [](std::string s, uint64_t i, char c) {
    s[i] = c;
    return s;
  };
  const uint64_t tipo = estorno.inicio1 + 7;
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;
    bool cupomFica = false;
  };
  const std::string perdido = " e seguintes podem conter um estorno de pagamento";
  const std::string antesLido = com(sa.um, anterior->inicio1 + 9, static_cast<char>(sa.um[anterior->inicio1 + 9] ^ 1));
  const Caso casos[] = {
      {"its type read as none", com(sa.um, tipo, '1'), perdido},
      {"its type read as a withdrawal", com(sa.um, tipo + 2, '1'), perdido},
      {"a digit inserted in the COO it names", std::string(sa.um).insert(tipo + 3 + 10 + 7 + 5, 1, '7'), perdido},
      {"the record before it read on through it", antesLido,
       "registro " + antesLido.substr(anterior->inicio1 + 7, 3) +
           " retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
           std::to_string(anterior->inicio1 + 7) + " e " + std::to_string(estorno.inicio1 - 1),
       true},
  };
  ASSERT_EQ(anterior->tipo, 41);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, sa.dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("Banco MFD " + std::to_string(cupom->coo) + ": documento retirado") != std::string::npos,
              !c.cupomFica)
        << saida;
    size_t doCupom = 0;
    for (const std::string& l : LinhasDosDocumentos()) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      if (l.find("E14") == 0 || l.find("E15") == 0 || l.find("E21") == 0) {
        const bool deste = l.substr(l.find("E21") == 0 ? 46 : 52, 6) == cooCupom;
        doCupom += deste;
        if (!c.cupomFica) EXPECT_FALSE(deste) << "the coupon written un-reversed: " << l;
      }
    }
    if (c.cupomFica) EXPECT_GT(doCupom, 0u);
  }
}

// A stream cut inside a record, or between two with texts left in stream 2, lost the records
// after the last one read: the cancellation of the document before them, or a payment reversal
// of the day's last coupon, may be among them. The documents they could reach are withdrawn
// with a warning; those they could not (before a coupon or a reduction read, even cut) stay.
TEST_F(QuadrelE2E, ACutTakesTheDocumentsALostCancellationOrReversalCouldReach) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const testkit::DocumentoCapturado& voucher = sa.Primeiro(38);
  const testkit::DocumentoCapturado& cancelamento = sa.Primeiro(39);
  const testkit::DocumentoCapturado& sangria = sa.Primeiro(41);
  const testkit::DocumentoCapturado& estorno = sa.Primeiro(43);
  const testkit::DocumentoCapturado* cupom = nullptr;     // the coupon the reversal reverses
  const testkit::DocumentoCapturado* seguinte = nullptr;  // the next coupon after the reversal
  for (const auto& d : sa.documentos) {
    if (d.tipo == 26 && d.coo < estorno.coo) cupom = &d;
    if (d.tipo == 26 && d.coo > estorno.coo && seguinte == nullptr) seguinte = &d;
  }
  ASSERT_NE(cupom, nullptr);
  ASSERT_NE(seguinte, nullptr);
  const auto coo = [](int n) {
    char t[8];
    std::snprintf(t, sizeof t, "%06d", n);
    return std::string(t);
  };
  struct Caso {
    const char* nome;
    std::string um, dois;
    const testkit::DocumentoCapturado& perdido;  // the first record lost
    std::vector<int> retirados;                  // the COOs withdrawn
    bool estorno = true;                         // the coupon for a reversal that may be lost
    bool perdidos = true;                        // ... among records lost unseen (".1" not whole)
  };
  // The coupon withdrawn alone for an item's price that does not add up: the last of its day
  // still, a reversal lost after it reaches no coupon before it.
  std::string precoErrado = sa.um;
  precoErrado[sa.um.find("00001250", cupom->inicio1 + 7) + 3] = '1';
  const Caso casos[] = {
      {".1 cut between a voucher and its cancellation", sa.um.substr(0, cancelamento.inicio1), sa.dois, cancelamento,
       {voucher.coo, cupom->coo}},
      {".1 cut right before the reversal", sa.um.substr(0, estorno.inicio1), sa.dois, estorno, {cupom->coo}},
      {".1 cut inside the record before the reversal", sa.um.substr(0, sangria.inicio1 + 12), sa.dois, sangria,
       {cupom->coo}},
      // ".1" whole shows the reversal itself, withdrawn for its texts: no record is lost unseen.
      {".2 cut where the reversal's texts start", sa.um, sa.dois.substr(0, estorno.inicio2), estorno, {cupom->coo},
       true, false},
      {".1 cut inside a later coupon", sa.um.substr(0, seguinte->inicio1 + 20), sa.dois, *seguinte, {}, false},
      {".1 cut right before the reversal of a coupon withdrawn for a value", precoErrado.substr(0, estorno.inicio1),
       sa.dois, estorno, {cupom->coo}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Both streams cut at the record lost: a run that cannot see the cut.
    RodaMembros(sa.um.substr(0, c.perdido.inicio1), sa.dois.substr(0, c.perdido.inicio2));
    const std::set<std::string> antes = LinhasDosDocumentos();
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    EXPECT_NE(saida.find("captura cortada"), std::string::npos) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    std::set<std::string> retirados;
    for (const int n : c.retirados) retirados.insert(coo(n));
    for (const std::string& l : linhas) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_EQ(retirados.count(CooDaLinha(l)), 0u) << "a document the lost records could reach written: " << l;
    }
    for (const std::string& l : antes)
      if (referencia.count(l) != 0 && retirados.count(CooDaLinha(l)) == 0) {
        EXPECT_EQ(linhas.count(l), 1u) << "a document before the cut lost: " << l;
      }
    const bool voucherRetirado = retirados.count(coo(voucher.coo)) != 0;
    EXPECT_EQ(saida.find("documento COO " + coo(voucher.coo) + " retirado: a captura foi cortada depois dele") !=
                  std::string::npos,
              voucherRetirado)
        << saida;
    EXPECT_EQ(saida.find("Banco MFD " + std::to_string(cupom->coo) + ": documento retirado") != std::string::npos,
              c.estorno)
        << saida;
    EXPECT_EQ(saida.find(" e seguintes podem conter um estorno de pagamento") != std::string::npos,
              c.estorno && c.perdidos)
        << saida;
    // A reversal only feared lost is not told as one read and withdrawn.
    EXPECT_EQ(saida.find(": documento retirado: o estorno") != std::string::npos, c.estorno && !c.perdidos) << saida;
    EXPECT_EQ(saida.find(": documento retirado: " + kPorEstornoPerdido) != std::string::npos, c.estorno && c.perdidos)
        << saida;
  }
}

// A non-fiscal voucher misread with its marks agreeing: a digit inserted shifts its fields up
// to its mark, which its lines may meet again, and a digit of its date turned into another
// moves it to another day, its cancellation after it. A sub-code the voucher has not, or a
// time stamp out of the days of the records around it, shows it: the voucher is withdrawn and
// nothing else of its day is written changed.
TEST_F(QuadrelE2E, AVoucherMisreadWithItsMarksAgreeingIsWithdrawn) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const testkit::DocumentoCapturado& voucher = sa.Primeiro(38);
  char coo[8];
  std::snprintf(coo, sizeof coo, "%06d", voucher.coo);
  // Mark, type, the opening's sub-code, then its time stamp (10) and the item's sub-code.
  const uint64_t carimbo = voucher.inicio1 + 7 + 3 + 2;
  const auto inserido = [&](uint64_t onde) { return std::string(sa.um).insert(onde, 1, '7'); };
  std::string dataMudada = sa.um;
  dataMudada[carimbo + 2] = static_cast<char>(dataMudada[carimbo + 2] + 3);  // a year on
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;
  };
  const Caso casos[] = {
      {"a digit inserted in its time stamp", inserido(carimbo + 2), "desconhecido no registro 038"},
      {"a digit inserted in its item's sub-code", inserido(carimbo + 10 + 1), "desconhecido no registro 038"},
      {"its date moved, its cancellation after it", dataMudada,
       "documento COO " + std::string(coo) + " retirado: data fora dos dias"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, sa.dois), 2) << saida;
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    size_t doVoucher = 0;
    for (const std::string& l : referencia)
      if ((l.find("E19") == 0 || l.find("E20") == 0) && l.substr(46, 6) == coo) ++doVoucher;
    EXPECT_GT(doVoucher, 0u);
    for (const std::string& l : LinhasDosDocumentos()) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      if (l.find("E19") == 0 || l.find("E20") == 0) EXPECT_NE(l.substr(46, 6), coo) << "the voucher written: " << l;
    }
  }
}

// A cancellation whose type is misread as another valid type lets its document go on that type;
// the record then proves misread (it does not end at its mark), so the document it may have
// cancelled is withdrawn after all, rather than written as not cancelled.
TEST_F(QuadrelE2E, ACancellationMisreadAsAnotherTypeTakesItsDocumentAlong) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const auto anterior = [&sa](const testkit::DocumentoCapturado& d) {
    const testkit::DocumentoCapturado* a = nullptr;
    for (const auto& o : sa.documentos)
      if (o.coo != 0 && o.coo < d.coo && o.inicio1 < d.inicio1) a = &o;
    return a;
  };
  struct Caso {
    const char* nome;
    const testkit::DocumentoCapturado& cancelamento;
    size_t digito;  // of the type
    char lido;
  };
  const Caso casos[] = {
      {"a voucher's cancellation read as 019", sa.Primeiro(39), 1, '1'},
      {"a voucher's cancellation read as 038", sa.Primeiro(39), 2, '8'},
      {"a coupon's cancellation read as 009", sa.Primeiro(29), 1, '0'},
      {"a coupon's cancellation read as 028", sa.Primeiro(29), 2, '8'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const testkit::DocumentoCapturado* documento = anterior(c.cancelamento);
    ASSERT_NE(documento, nullptr);
    std::string um = sa.um;
    um[c.cancelamento.inicio1 + 7 + c.digito] = c.lido;
    EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    char aviso[96];
    std::snprintf(aviso, sizeof aviso, "documento COO %06d retirado: o registro seguinte, mal lido, pode ser o seu cancelamento",
                  documento->coo);
    EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
    char coo[8];
    std::snprintf(coo, sizeof coo, "%06d", documento->coo);
    for (const std::string& l : LinhasDosDocumentos()) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      // The document's own line (a coupon's E14, a voucher's E19) states its COO after the
      // printer's fields and its counter.
      if (l.rfind("E14", 0) == 0 || l.rfind("E19", 0) == 0)
        EXPECT_NE(l.substr(l.rfind("E14", 0) == 0 ? 52 : 46, 6), coo) << "the document written: " << l;
    }
  }
}

std::vector<std::string> LinhasDaListagem();

// Whether a listing line is one of the sound listing's with one of its figures (a run of
// characters holding a digit) left out: a number listed as unknown.
bool SemUmNumero(const std::string& l, const std::vector<std::string>& som) {
  const auto fimSemBrancos = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  for (const std::string& s : som)
    for (size_t i = 0; i < s.size();) {
      if (s[i] == ' ') {
        ++i;
        continue;
      }
      size_t f = s.find(' ', i);
      if (f == std::string::npos) f = s.size();
      const std::string campo = s.substr(i, f - i);
      if (campo.find_first_of("0123456789") != std::string::npos) {
        std::string branco = s;
        branco.replace(i, f - i, f - i, ' ');
        if (branco == l || fimSemBrancos(branco) == l) return true;
      }
      i = f;
    }
  return false;
}

// A record whose type is read as that of a longer one reads on past its own mark, into the
// records after it, and takes the texts of stream 2 up to its end: that end is not the input's.
// The record goes alone, named from its type to the next mark, and reading picks up at that
// mark; what it may have counted leaves the count in doubt up to the day's reduction, and the
// next day, opened by the printer's data, is whole. Every line written is the sound run's.
TEST_F(QuadrelE2E, ARecordReadAsALongerOnePicksUpAtTheNextMark) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(3);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto referencia = LinhasPorArquivo();
  const std::set<std::string> todas = LinhasDosDocumentos();
  const std::vector<std::string> listagem = LinhasDaListagem();
  const std::set<std::string> linhasListagem(listagem.begin(), listagem.end());
  struct Caso {
    const char* nome;
    const testkit::DocumentoCapturado& registro;
    std::set<std::string> inteiros;  // day files as the sound run's
    bool cortada = false;  // the input cut after the record that follows it: it runs to the end
    bool inserido = false;  // a digit inserted inside it, its type as written
  };
  const testkit::DocumentoCapturado* ultimoCupom = nullptr;
  for (const auto& d : sa.documentos)
    if (d.tipo == 26 && d.dia == 2) ultimoCupom = &d;
  ASSERT_NE(ultimoCupom, nullptr);
  // A withdrawal (041) read as printer data (001), four times as long and reading texts.
  const Caso casos[] = {
      {"on the middle day", sa.Primeiro(41, 1), {"QZ145678.ACA", "QZ145678.CCA"}},
      {"on the last day", sa.Primeiro(41, 2), {"QZ145678.ACA", "QZ145678.BCA"}},
      {"the input cut after the next record", sa.Primeiro(41, 1), {"QZ145678.ACA"}, true},
      // The last coupon before the last reduction, its lines read out of step: it takes the
      // texts up to the end, its fields end short of the reduction's mark.
      {"a digit inserted inside the last coupon", *ultimoCupom, {"QZ145678.ACA", "QZ145678.BCA"}, false, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string um = sa.um;
    if (c.inserido) {
      um.insert(c.registro.inicio1 + 81, 1, '7');
      EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
      EXPECT_NE(saida.find("registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                           std::to_string(c.registro.inicio1 + 7) + " e " + std::to_string(c.registro.fim1)),
                std::string::npos)
          << saida;
      EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
      const auto linhas = LinhasPorArquivo();
      for (const std::string& dia : c.inteiros) {
        ASSERT_EQ(linhas.count(dia), 1u) << dia;
        EXPECT_EQ(linhas.at(dia), referencia.at(dia)) << dia;
      }
      continue;
    }
    ASSERT_EQ(um.substr(c.registro.inicio1 + 7, 3), "041");
    um[c.registro.inicio1 + 8] = '0';
    size_t corte = um.size();
    if (c.cortada) {
      for (const auto& d : sa.documentos)
        if (d.inicio1 == c.registro.fim1) corte = d.fim1;
      const auto& dados = sa.Primeiro(1, 1);
      ASSERT_LT(corte, c.registro.inicio1 + (dados.fim1 - dados.inicio1)) << "the record read runs past the end";
      um.resize(corte);
    }
    EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    if (c.cortada)
      EXPECT_NE(saida.find("captura cortada em QM510_12345678.1, byte " + std::to_string(corte)), std::string::npos)
          << saida;
    EXPECT_NE(saida.find("registro 001 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                         std::to_string(c.registro.inicio1 + 7) + " e " + std::to_string(c.registro.fim1 - 1)),
              std::string::npos)
        << saida;
    if (!c.cortada) EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
    const auto linhas = LinhasPorArquivo();
    for (const auto& [nome, deste] : linhas)
      for (const std::string& l : deste)
        EXPECT_EQ(todas.count(nome == "CTP" ? l : nome + "|" + l), 1u) << "a line of no sound run: " << nome << " " << l;
    for (const std::string& dia : c.inteiros) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), referencia.at(dia)) << dia;
    }
    // The withdrawal, shown one by its stretch, costs itself only: its day's reduction stays,
    // its totals summed from the documents kept, and the listing says so there.
    std::vector<std::string> outras;
    for (const std::string& l : LinhasDaListagem())
      if (linhasListagem.count(l) == 0) outras.push_back(l);
    const bool nota = std::find(outras.begin(), outras.end(), "TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:") !=
                      outras.end();
    for (const std::string& l : outras)
      EXPECT_TRUE(nota && (l == "TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:" ||
                           l == "DOCUMENTO DO DIA RETIRADO NA DECODIFICACAO" || l.rfind("Total", 0) == 0 ||
                           l.rfind("Comprovante", 0) == 0))
          << "a listing line of no sound run: " << l;
  }
  // A byte lost inside the first reduction: it reads into the next day's first mark, which is
  // where reading picks up. The next day's coupons are written, every line the sound run's.
  const auto& primeiraReducao = sa.Primeiro(2, 0);
  EXPECT_EQ(RodaMembros(std::string(sa.um).erase(primeiraReducao.inicio1 + 200, 1), sa.dois), 2) << saida;
  EXPECT_NE(saida.find("registro 002 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                       std::to_string(primeiraReducao.inicio1 + 7) + " e " + std::to_string(primeiraReducao.fim1 - 2)),
            std::string::npos)
      << saida;
  char cooCupom[8];
  std::snprintf(cooCupom, sizeof cooCupom, "%06d", sa.Primeiro(26, 1).coo);
  size_t doCupom = 0;
  for (const auto& [nome, deste] : LinhasPorArquivo())
    for (const std::string& l : deste) {
      EXPECT_EQ(todas.count(nome == "CTP" ? l : nome + "|" + l), 1u) << "a line of no sound run: " << nome << " " << l;
      if (nome == "CTP" && l.rfind("E14", 0) == 0 && l.substr(52, 6) == cooCupom) ++doCupom;
    }
  EXPECT_EQ(doCupom, 1u) << "the next day's first coupon written";
  // A reduction's type read as 000 (its last digit lost), which opens no record: the decode
  // never goes back to a mark inside the record before it, and ends.
  const auto& reducao = sa.Primeiro(2, 0);
  std::string semTipo = sa.um;
  semTipo.erase(reducao.inicio1 + 9, 1);
  ASSERT_EQ(semTipo.substr(reducao.inicio1 + 7, 3), "000");
  EXPECT_EQ(RodaMembros(semTipo, sa.dois), 2) << saida;
}

// A coupon misread (a digit inserted inside it) may read a sub-code that changes how the next
// coupons' item lines are laid out: withdrawn, it changes nothing after it. Every listing line is
// the sound run's, the next day's coupons included.
TEST_F(QuadrelE2E, AWithdrawnCouponLeavesTheNextCouponsLinesAsPrinted) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::vector<std::string> listagem = LinhasDaListagem();
  const std::set<std::string> linhasListagem(listagem.begin(), listagem.end());
  const auto& cupom = sa.Primeiro(26);
  // Inside its second item: read on from there, the tax column's width is read as changed.
  const std::string um = std::string(sa.um).insert(cupom.inicio1 + 146, 1, '7');
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                       std::to_string(cupom.inicio1 + 7) + " e "),
            std::string::npos)
      << saida;
  const std::vector<std::string> linhas = LinhasDaListagem();
  // The count the day's reduction states shows the coupon was the one document lost: the rest
  // of its day is kept. The grand total is unknown up to that reduction (each footer's is left
  // blank), so is a counter the consumer hands back only to a record it was handed in step
  // (listed without its number), and the day's totals are summed from the documents kept.
  const bool nota = std::find(linhas.begin(), linhas.end(), "TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:") != linhas.end();
  EXPECT_TRUE(nota);
  std::set<std::string> rodapes;
  for (const std::string& l : listagem)
    if (l.size() > 28) rodapes.insert(l.substr(28));
  size_t dia2 = 0;
  bool naReducao = false;
  for (const std::string& l : linhas) {
    if (l.find("R_E_D_U_") != std::string::npos) naReducao = nota;
    if (l.find("BITMAP") != std::string::npos) naReducao = false;
    const bool semGT = l.size() > 28 && l.compare(0, 28, std::string(28, ' ')) == 0 && rodapes.count(l.substr(28)) != 0;
    if (!naReducao && !semGT && !SemUmNumero(l, listagem))
      EXPECT_EQ(linhasListagem.count(l), 1u) << "a listing line of no sound run: " << l;
    if (l.find("11/12/2010") != std::string::npos) ++dia2;
  }
  EXPECT_GT(dia2, 0u) << "the next day listed";
}

// Damage on the middle day of three withdraws the rest of that day, its Z reduction with it:
// the documents of that day before the damage stay in the joined file but belong to no day
// file, and each day file holds exactly the documents of its own day.
TEST_F(QuadrelE2E, DamageOnAMiddleDayLeavesEachDayFileWithItsOwnDocuments) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(3);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const auto roda = [this](const std::string& um, const std::string& dois) {
    const int rc = RodaMembros(um, dois);
    return std::make_pair(rc, LinhasPorArquivo());
  };
  const auto [rcSa, referencia] = roda(sa.um, sa.dois);
  ASSERT_EQ(rcSa, 0) << saida;
  ASSERT_EQ(referencia.size(), 4u) << "the joined file and three day files";
  // The middle day's reduction, its GNF misread: it is withdrawn, and its day has no file.
  const testkit::DocumentoCapturado& reducao = sa.Primeiro(2, 1);
  const auto antes = roda(sa.um.substr(0, reducao.inicio1), sa.dois.substr(0, reducao.inicio2)).second;
  const auto [rc, linhas] = roda(testkit::BitVirado(sa.um, reducao.inicio1 + 7 + 39, 0), sa.dois);
  EXPECT_EQ(rc, 2) << saida;
  EXPECT_NE(saida.find("ATENCAO: sem arquivo do dia"), std::string::npos) << saida;
  std::set<std::string> dias;
  for (const auto& [nome, deste] : linhas)
    if (nome != "CTP") dias.insert(nome);
  EXPECT_EQ(dias, (std::set<std::string>{"QZ145678.ACA", "QZ145678.CCA"})) << "no file for the day without its reduction";
  for (const std::string& nome : dias) {
    ASSERT_EQ(referencia.count(nome), 1u) << nome;
    EXPECT_EQ(linhas.at(nome), referencia.at(nome)) << nome;
  }
  // The middle day's documents before the damage are in the joined file.
  ASSERT_EQ(linhas.count("CTP"), 1u);
  size_t doDiaDoMeio = 0;
  for (const std::string& l : antes.at("CTP")) {
    if (referencia.at("CTP").count(l) == 0 || referencia.at("QZ145678.BCA").count(l) == 0) continue;
    ++doDiaDoMeio;
    EXPECT_EQ(linhas.at("CTP").count(l), 1u) << "a line before the damage lost: " << l;
  }
  EXPECT_GT(doDiaDoMeio, 0u);
}

// Positions of the records of a detail-tape member: where each sync mark starts and the type
// after it.
struct RegistroNaFita {
  size_t marca;
  std::string tipo;
};
std::vector<RegistroNaFita> RegistrosDaFita(const std::string& um) {
  std::vector<RegistroNaFita> r;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7))
    r.push_back({i, um.substr(i + 7, 3)});
  return r;
}

// Damage on captures shaped as users have them (the test kit's sample: no printer-data
// record in a day) and on the full fixture, through the real program. A value damaged inside
// a record whose marks agree costs that document only: its day's reduction and day file stay,
// without the day's totals counted from the documents (E17, E18), which would lack it; after
// bytes skipped or a type read as none what follows is kept once the next
// reduction's COO and CRZ show the count was right, and withdrawn up to it when they show
// documents were lost; counting then goes on from the numbers the reduction states. A record
// lost or misread leaves the CCF, GNF, GRG and CDC unknown: each document numbered with one of
// them is withdrawn until that counter is shown again. The reduction states the GNF and ends
// with the CDC at zero; every document steps the COO and at most one of CCF and GNF, so when
// the COO lost as many as the GNF no coupon was lost, and when the GNF lost none no report
// was; what no record shows stays unknown up to a printer-data record, which the sample never
// has. A document withdrawn only for such a counter costs itself: its day keeps its reduction
// and file, without the day's totals. Every line written is the sound run's, and the days named
// whole are line for line the sound run's.
TEST_F(QuadrelE2E, DamageCostsItsDocumentAndWhatTheCountCannotShowRight) {
  struct Caso {
    const char* nome;
    std::string um, dois;
    std::vector<std::string> avisos;
    std::set<std::string> inteiros;  // day files as the sound run's
    std::set<std::string> ausentes;  // day files not written
    std::set<std::string> incompletos = {};  // day files without a document and the day's totals
    std::set<std::string> escritos = {};     // COOs of documents written
    std::set<std::string> retirados = {};    // ... and of documents not written
  };
  // The COO of a document's record line (E14 a coupon's, E16 another document's).
  const auto cooDaLinha = [](const std::string& l) {
    if (l.rfind("E14", 0) == 0 && l.size() >= 58) return l.substr(52, 6);
    if (l.rfind("E16", 0) == 0 && l.size() >= 52) return l.substr(46, 6);
    return std::string();
  };
  const auto com = [](std::string s, size_t i, const std::string& bytes) { return s.replace(i, bytes.size(), bytes); };
  const std::string m1 = "QM510_12345678.1, byte ";
  const auto roda = [this](const Caso& c, const std::set<std::string>& referencia) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    for (const std::string& a : c.avisos) EXPECT_NE(saida.find("ATENCAO: " + a), std::string::npos) << a << "\n" << saida;
    EXPECT_EQ(saida.find("nao contem"), std::string::npos) << saida;
    const auto linhas = LinhasPorArquivo();
    for (const auto& [nome, deste] : linhas)
      for (const std::string& l : deste)
        EXPECT_EQ(referencia.count(nome == "CTP" ? l : nome + "|" + l), 1u) << "a line of no sound run: " << nome << " " << l;
    return linhas;
  };

  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto amostra = LinhasPorArquivo();
  const std::set<std::string> todas = LinhasDosDocumentos();
  ASSERT_EQ(amostra.size(), 4u);
  const auto r = RegistrosDaFita(um);
  const auto enesimo = [&r](const char* tipo, int n) {
    for (const auto& x : r)
      if (x.tipo == tipo && n-- == 0) return x.marca;
    return std::string::npos;
  };
  // Day 2 opens at its 1058 (the sixteenth record), its coupons follow the supply.
  const size_t cupomDia2 = enesimo("026", 5), reducao1 = enesimo("002", 0), gerencial1 = enesimo("045", 0);
  const size_t cupom1 = enesimo("026", 0), cupom2 = enesimo("026", 1), sangria1 = enesimo("041", 0);
  const size_t reducao2 = enesimo("002", 1), reducao3 = enesimo("002", 2), suprimento1 = enesimo("570", 0);
  ASSERT_NE(reducao1, std::string::npos);
  // The reductions state their CRZ (5 to 7); the header's CRZ is its sixteenth digit field,
  // after the mark, the model, the seven flags, the ECF number, five six-digit counters and
  // the CRO.
  const size_t crzCabecalho = 7 + 5 + 7 + 3 + 5 * 6 + 4;
  ASSERT_EQ(um.substr(crzCabecalho, 4), "0004");
  const size_t cooCabecalho = 7 + 5 + 7 + 3, gnfCabecalho = cooCabecalho + 6;
  ASSERT_EQ(um.substr(cooCabecalho, 6), "000100");
  ASSERT_EQ(um.substr(gnfCabecalho, 6), "000010");
  // The reduction's GNF: after the mark, its type, the sub-code, two time stamps, the COO, the
  // CRZ and four digits.
  ASSERT_EQ(um.substr(reducao1 + 46, 6), "000013");
  const std::vector<Caso> casos = {
      {"a non-digit in a coupon's time stamp", com(um, cupomDia2 + 14, "$"), dois,
       {"dado nao numerico em " + m1 + std::to_string(cupomDia2 + 14) + " (registro 026)"},
       {"QZ145678.ACA", "QZ145678.CCA"}, {}, {"QZ145678.BCA"}},
      // A coupon whose type reads as none: its bytes between the two marks are a coupon's
      // whole but for the type (its lines, its closing at the mark, its texts), so it stepped
      // one COO and one CCF. Only it goes; its day keeps its reduction and file, without the
      // day's totals, and the next day is whole.
      {"a type digit near the start", com(um, cupomDia2 + 7, "1"), dois,
       {"tipo de registro desconhecido '126' em " + m1 + std::to_string(cupomDia2 + 7)},
       {"QZ145678.ACA", "QZ145678.CCA"}, {}, {"QZ145678.BCA"}, {"000110", "000112", "000119", "000120", "000124"},
       {"000111"}},
      // The same with the type one byte short: its bytes up to the next mark are a coupon's
      // whole, its opening one place nearer, so it too stepped one COO and one CCF, and only it
      // goes.
      {"a type digit lost near the start", std::string(um).erase(cupomDia2 + 7, 1), dois,
       {"tipo de registro desconhecido '260' em " + m1 + std::to_string(cupomDia2 + 7),
        "1 registros retirados apos o dano; contagem conferida na reducao Z em " + m1 + std::to_string(reducao2 + 6)},
       {"QZ145678.ACA", "QZ145678.CCA"}, {}, {"QZ145678.BCA"}, {"000110", "000112", "000119", "000120", "000124"},
       {"000111"}},
      // Day 2's first record, a time stamp, lost as a type read as none: it stepped no counter,
      // and the reduction's COO shows it was no document, so the counters it could have stepped
      // are known again and every day is whole.
      {"the type of a record that counts nothing", com(um, enesimo(":58", 1) + 7, "?"), dois,
       {"tipo de registro desconhecido '?58' em " + m1 + std::to_string(enesimo(":58", 1) + 7),
        "1 registros retirados apos o dano; contagem conferida na reducao Z em " + m1},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // The first coupon read as an X reading, which steps the COO as it does: its bytes up to
      // the next mark are a coupon's whole but for the type, so it stepped the CCF too. The
      // reduction's COO and GNF agree: only that coupon goes, its day without the day's totals.
      {"a coupon's type read as a reading's", com(um, cupom1 + 8, std::string(1, um[cupom1 + 8] ^ 2)), dois,
       {"registro 006 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
            std::to_string(cupom1 + 7),
        "1 registros retirados apos o dano; contagem conferida na reducao Z em " + m1 + std::to_string(reducao1 + 7)},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"},
       {"000103", "000107", "000108", "000110", "000111", "000116", "000117", "000120"}, {"000102"}},
      // Bytes between a coupon and the next mark, none a digit (no record's field), the coupon's
      // texts ending where the mark says: the reduction's count shows nothing was lost, and
      // nothing is.
      {"bytes inserted between two records", um.substr(0, cupom2) + "x\x01y" + um.substr(cupom2), dois,
       {"registros ignorados em QM510_12345678.1: 3 bytes danificados a partir do byte " + std::to_string(cupom2)},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // Digits there may be the coupon's own, its fields shifted on by bytes inserted inside it:
      // it is withdrawn. It stepped the COO and the CCF, its bytes took texts and are no
      // document that steps the COO alone, and the reduction's COO and GNF agree: it was the
      // one document lost, the CCF is known again, its day keeps its reduction and file
      // (without the day's totals), and the next days are whole.
      {"digits inserted after a record", um.substr(0, cupom2) + "777" + um.substr(cupom2), dois,
       {"registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
        std::to_string(cupom1 + 7) + " e " + std::to_string(cupom2 + 2)},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"}},
      // One digit inserted inside the first coupon: read on shifted, it met its opening again.
      // One record, it stepped the COO and the CCF once, and the reduction's COO and GNF agree:
      // it was the one document lost. Its day keeps its file without it and the day's totals,
      // the next days are whole, and none is written with a CCF one higher.
      {"a digit inserted inside a coupon", um.substr(0, cupom1 + 133) + "7" + um.substr(cupom1 + 133), dois,
       {"registro 026 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
        std::to_string(cupom1 + 7) + " e "},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"}, {"000103", "000111"}, {"000102"}},
      // One digit inserted before the last of the last reduction's: the bytes left where a mark
      // was due, at the end of the member, are its own. It is withdrawn, and its day has no file.
      {"a digit inserted in the last record", um.substr(0, um.size() - 1) + "7" + um.substr(um.size() - 1), dois,
       {"registro 002 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
        std::to_string(reducao3 + 7) + " e " + std::to_string(um.size())},
       {"QZ145678.ACA", "QZ145678.BCA"}, {"QZ145678.CCA"}},
      // One digit inserted before the last of the withdrawal's amount: the amount read shifted
      // (50,07 for 50,00) is never written. Read as a voucher, it stepped the COO and the GNF
      // as one does, and its bytes are no report's: the next days are whole. Its day's
      // reduction states the count and stays, without the day's totals.
      {"a digit inserted inside a withdrawal", um.substr(0, sangria1 + 38) + "7" + um.substr(sangria1 + 38), dois,
       {"registro 041 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
        std::to_string(sangria1 + 7) + " e " + std::to_string(sangria1 + 39)},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"}, {"000108"}, {"000107"}},
      // The header's CRZ one digit off: the first reduction, its COO the count, states another
      // CRZ and the next one counted on from it agrees: the header's is put right, nothing lost.
      {"the header's CRZ damaged", com(um, crzCabecalho + 2, "1"), dois,
       {"CRZ 0014 do cabecalho corrigido para 0004 pelas duas primeiras reducoes Z em " + m1 +
        std::to_string(crzCabecalho + 2)},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // The header's COO one digit off: the first two reductions agree with each other and not
      // with it, every record before them was read in step, so the header's count is the one
      // damaged and is corrected; nothing is lost.
      {"the header's COO damaged", com(um, cooCabecalho, "1"), dois,
       {"COO 100100 do cabecalho corrigido para 000100 pelas duas primeiras reducoes Z em " + m1 +
        std::to_string(cooCabecalho)},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // The same with the second day's first record lost: nothing shows which of the header and
      // the first reduction is right, and the first day's records go.
      {"the header's COO damaged and the next day not read whole",
       com(com(um, cooCabecalho, "1"), enesimo(":58", 1) + 7, "?"), dois,
       {"reducao Z com COO 000109 onde a contagem chegou a 100109 em " + m1 + std::to_string(reducao1 + 7) +
        ": retirados os registros desde o cabecalho"},
       {"QZ145678.BCA", "QZ145678.CCA"}, {"QZ145678.ACA"}},
      // The management report before them ends where its texts do: held, and kept once the
      // reduction's COO shows nothing was lost.
      {"bytes skipped before a reduction whose COO agrees", um.substr(0, reducao1) + "x\x01" + um.substr(reducao1), dois,
       {"registros ignorados em QM510_12345678.1: 2 bytes danificados a partir do byte " + std::to_string(reducao1)},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // The management report's mark lost: it is skipped with the withdrawal before it.
      {"bytes skipped before a reduction whose COO disagrees", com(um, gerencial1, "777"), dois,
       {"reducao Z com COO 000109 onde a contagem chegou a 000108 em " + m1},
       {}, {"QZ145678.ACA"}, {"QZ145678.BCA", "QZ145678.CCA"}},
      // The day's first record, a time stamp that counts no document, lost with it: the
      // reduction's count shows no document was.
      {"the first mark after the header", com(um, r.front().marca, "777"), dois,
       {"registros ignorados em QM510_12345678.1: "},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // A supply lost unseen: its stretch between two sound marks is of a voucher's length with
      // one text, counted as one; the reduction's COO and GNF agree, so it was a voucher and no
      // coupon, and only it is lost: its day stays, without the day's totals. Its bytes neither
      // open nor end as a management report's (the one record that steps the GRG), so the GRG
      // is known too, and the next days are whole.
      {"a voucher lost unseen", com(um, suprimento1 + 8, "?"), dois,
       {"tipo de registro desconhecido '5?0' em " + m1 + std::to_string(suprimento1 + 7)},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"},
       {"000102", "000106", "000107", "000108", "000111", "000115", "000117", "000120", "000125", "000126"},
       {"000101"}},
      // The same with the withdrawal read as a type of its length that counts nothing.
      {"a withdrawal's type misread", com(um, sangria1 + 8, "5"), dois,
       {"registro 051 retirado: nao termina na marca seguinte; dano em " + std::string("QM510_12345678.1") +
        " entre os bytes " + std::to_string(sangria1 + 7)},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"}, {"000106", "000108", "000117", "000126"},
       {"000107"}},
      // The management report lost so: whether the record lost was one only its bytes show,
      // and they do, whole but for the type: it counted the GRG as a report does, and the
      // reduction's count keeps the next days whole with their reports.
      {"a report's type misread", com(um, gerencial1 + 8, "5"), dois,
       {"registro 055 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
            std::to_string(gerencial1 + 7),
        "1 registros retirados apos o dano; contagem conferida na reducao Z em " + m1 + std::to_string(reducao1 + 7)},
       {"QZ145678.BCA", "QZ145678.CCA"}, {}, {"QZ145678.ACA"}, {"000107", "000109", "000117", "000126"},
       {"000108"}},
      // The first reduction's own COO one digit off, the header right: the second reduction
      // agrees with the count from the header. That reduction alone goes; its day's documents
      // stay, and the next days are whole.
      {"the first reduction's COO damaged", com(um, reducao1 + 7 + 3 + 2 + 10, "1"), dois,
       {"reducao Z com COO 100109 onde a contagem chegou a 000109, confirmada pela reducao Z seguinte em " + m1 +
        std::to_string(reducao1 + 7) + ": reducao retirada, os documentos do seu dia ficam"},
       {"QZ145678.BCA", "QZ145678.CCA"}, {"QZ145678.ACA"}, {}, {"000101", "000102", "000106", "000107", "000108"}},
      // The header's GNF one digit off: the first two reductions state a GNF as much off the
      // count as each other, and it is corrected; nothing is lost.
      {"the header's GNF damaged", com(um, gnfCabecalho + 4, "2"), dois,
       {"GNF 000020 do cabecalho corrigido para 000010 pelas duas primeiras reducoes Z em " + m1 +
        std::to_string(gnfCabecalho)},
       {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}, {}},
      // The first reduction's own GNF one digit off: the second agrees with the count. That
      // reduction alone goes.
      {"the first reduction's GNF damaged", com(um, reducao1 + 46 + 4, "5"), dois,
       {"reducao Z com GNF 000053 onde a contagem chegou a 000013, confirmada pela reducao Z seguinte em " + m1 +
        std::to_string(reducao1 + 46 + 4) + ": reducao retirada, os documentos do seu dia ficam"},
       {"QZ145678.BCA", "QZ145678.CCA"}, {"QZ145678.ACA"}, {}, {"000101", "000107", "000108"}},
      // The header's GNF off and the second day's first record lost: nothing shows which of the
      // header and the first reduction is right. The documents the GNF numbered up to it go,
      // with it; its coupons stay, and counting goes on from the GNF it states.
      {"the header's GNF damaged and the next day not read whole",
       com(com(um, gnfCabecalho + 4, "2"), enesimo(":58", 1) + 7, "?"), dois,
       {"reducao Z com GNF 000013 onde a contagem chegou a 000023 em " + m1 + std::to_string(reducao1 + 7) +
        ": retirados a reducao e os documentos numerados pelo GNF desde o cabecalho"},
       {"QZ145678.BCA", "QZ145678.CCA"}, {"QZ145678.ACA"}, {}, {"000102", "000106"}, {"000101", "000107", "000108"}},
      // A later reduction's own COO one digit off, nothing damaged before it: which of its
      // number and the count is right only the next reduction shows. The withdrawn reduction's
      // number never becomes the count, and the next day's documents wait for that: the next
      // reduction agrees with the count, so they stay, each under its own COO.
      {"a later reduction's COO damaged", com(um, reducao2 + 22, "1"), dois,
       {"reducao Z com COO 100118 onde a contagem chegou a 000118 em " + m1 + std::to_string(reducao2 + 7) +
        ": reducao retirada"},
       {"QZ145678.ACA", "QZ145678.CCA"}, {"QZ145678.BCA"}, {}, {"000110", "000117", "000119", "000125"}, {"000118"}},
      // A coupon's date one day on, and one a day back: it lies outside the days of the records
      // around it. It goes alone; its day keeps its reduction, without the day's totals.
      {"a coupon dated a day on", com(um, cupomDia2 + 7 + 3 + 2 + 4, std::string(1, um[cupomDia2 + 16] + 1)), dois,
       {"documento COO 000111 retirado: data fora dos dias dos registros que o cercam em " + m1 +
        std::to_string(cupomDia2 + 12)},
       {"QZ145678.ACA", "QZ145678.CCA"}, {}, {"QZ145678.BCA"}, {"000110", "000112"}, {"000111"}},
      {"a coupon dated a day back", com(um, cupomDia2 + 7 + 3 + 2 + 4, std::string(1, um[cupomDia2 + 16] - 1)), dois,
       {"documento COO 000111 retirado: data fora dos dias dos registros que o cercam em " + m1 +
        std::to_string(cupomDia2 + 12)},
       {"QZ145678.ACA", "QZ145678.CCA"}, {}, {"QZ145678.BCA"}, {"000110", "000112"}, {"000111"}},
  };
  for (const Caso& c : casos) {
    const auto linhas = roda(c, todas);
    std::set<std::string> coos;
    if (linhas.count("CTP") != 0)
      for (const std::string& l : linhas.at("CTP")) coos.insert(cooDaLinha(l));
    for (const std::string& coo : c.escritos) EXPECT_EQ(coos.count(coo), 1u) << c.nome << " COO " << coo;
    for (const std::string& coo : c.retirados) EXPECT_EQ(coos.count(coo), 0u) << c.nome << " COO " << coo;
    for (const std::string& dia : c.inteiros) {
      ASSERT_EQ(linhas.count(dia), 1u) << c.nome << " " << dia;
      EXPECT_EQ(linhas.at(dia), amostra.at(dia)) << c.nome << " " << dia;
    }
    for (const std::string& dia : c.ausentes) EXPECT_EQ(linhas.count(dia), 0u) << c.nome << " " << dia;
    for (const std::string& dia : c.incompletos) {
      ASSERT_EQ(linhas.count(dia), 1u) << c.nome << " " << dia;
      EXPECT_LT(linhas.at(dia).size(), amostra.at(dia).size()) << c.nome << " " << dia;
      for (const std::string& l : linhas.at(dia))
        EXPECT_TRUE(l.rfind("E17", 0) != 0 && l.rfind("E18", 0) != 0) << c.nome << " " << l;
      // Its reduction is the printer's and stays.
      const size_t reducao = dia == "QZ145678.ACA" ? reducao1 : dia == "QZ145678.BCA" ? reducao2 : reducao3;
      EXPECT_EQ(saida.find("reducao Z retirada em " + m1 + std::to_string(reducao + 7)), std::string::npos)
          << c.nome << "\n" << saida;
    }
  }

  // The full fixture opens each day with the printer's data: after a count that disagreed,
  // the next day is whole again.
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto completo = LinhasPorArquivo();
  // The payment reversal of day 1 names coupon 104, paid in cash: the cash payment is the one
  // reversed and the card takes it, on that coupon, not on the voucher read last (105).
  const std::string meios = "E21QM051000000012345678 QM510               01000104000052000000";
  EXPECT_EQ(completo.at("CTP").count(meios + "Dinheiro       0000000002600S0000000002600"), 1u);
  EXPECT_EQ(completo.at("CTP").count(meios + "CARTAO         0000000002600N0000000000000"), 1u);
  for (const std::string& l : completo.at("CTP"))
    EXPECT_TRUE(l.rfind("E21", 0) != 0 || l.find("01000105000000000012CARTAO") == std::string::npos) << l;
  // The management report lost as a type read as none: its bytes are a report's but for the
  // type, so it is counted as one, and the reduction's count keeps its day.
  const auto& gerencial = sa.Primeiro(45);
  const Caso c{"a document lost unseen in the full fixture", com(sa.um, gerencial.inicio1 + 7, "?"), sa.dois,
               {"tipo de registro desconhecido '?45' em " + m1 + std::to_string(gerencial.inicio1 + 7),
                "1 registros retirados apos o dano; contagem conferida na reducao Z"},
               {"QZ145678.BCA"}, {}};
  const std::set<std::string> todasCompleto = LinhasDosDocumentos();
  const auto linhas = roda(c, todasCompleto);
  ASSERT_EQ(linhas.count("QZ145678.BCA"), 1u);
  EXPECT_EQ(linhas.at("QZ145678.BCA"), completo.at("QZ145678.BCA"));
  ASSERT_EQ(linhas.count("QZ145678.ACA"), 1u);
  EXPECT_LT(linhas.at("QZ145678.ACA").size(), completo.at("QZ145678.ACA").size());

  // A record that changes an earlier document is not applied to another when that document
  // was withdrawn: the payment reversal names coupon 104, the cancellation follows coupon 110.
  // Both withdrawn for a value, their day keeps its reduction.
  const auto cupom = [&sa](int coo) {
    for (const auto& d : sa.documentos)
      if (d.tipo == 26 && d.coo == coo) return d;
    return testkit::DocumentoCapturado{};
  };
  const auto cupom104 = cupom(104), cupom110 = cupom(110);
  const auto documento = [&sa](int tipo, int coo) {
    for (const auto& d : sa.documentos)
      if (d.tipo == tipo && d.coo == coo) return d;
    return testkit::DocumentoCapturado{};
  };
  const auto cancela106 = documento(39, 106), cancela111 = documento(29, 111);
  ASSERT_NE(cancela106.inicio1, 0u);
  ASSERT_NE(cancela111.inicio1, 0u);
  ASSERT_NE(cupom104.inicio1, 0u);
  ASSERT_NE(cupom110.inicio1, 0u);
  const std::vector<Caso> alteram = {
      {"the coupon a payment reversal names withdrawn", com(sa.um, cupom104.inicio1 + 14, "$"), sa.dois,
       {"registro 043 retirado: altera o documento COO 000104, que foi retirado em " + m1}, {"QZ145678.BCA"}, {},
       {"QZ145678.ACA"}},
      {"a cancelled coupon withdrawn", com(sa.um, cupom110.inicio1 + 14, "$"), sa.dois,
       {"dado nao numerico em " + m1 + std::to_string(cupom110.inicio1 + 14) + " (registro 026)"}, {"QZ145678.BCA"},
       {}, {"QZ145678.ACA"}},
      // A document whose cancellation is withdrawn would be written as not cancelled: it goes
      // with it.
      {"a voucher's cancellation withdrawn", com(sa.um, cancela106.inicio1 + 14, "$"), sa.dois,
       {"dado nao numerico em " + m1 + std::to_string(cancela106.inicio1 + 14) + " (registro 039)",
        "documento COO 000105 retirado: o seu cancelamento foi retirado em " + m1 + std::to_string(cancela106.inicio1 + 7)},
       {"QZ145678.BCA"}, {}, {"QZ145678.ACA"}},
      {"a coupon's cancellation withdrawn", com(sa.um, cancela111.inicio1 + 14, "$"), sa.dois,
       {"dado nao numerico em " + m1 + std::to_string(cancela111.inicio1 + 14) + " (registro 029)",
        "documento COO 000110 retirado: o seu cancelamento foi retirado em " + m1 + std::to_string(cancela111.inicio1 + 7)},
       {"QZ145678.BCA"}, {}, {"QZ145678.ACA"}},
  };
  for (const Caso& k : alteram) {
    const auto deste = roda(k, todasCompleto);
    EXPECT_EQ(saida.find("nao foi aplicado"), std::string::npos) << k.nome << "\n" << saida;
    ASSERT_EQ(deste.count("QZ145678.BCA"), 1u) << k.nome;
    EXPECT_EQ(deste.at("QZ145678.BCA"), completo.at("QZ145678.BCA")) << k.nome;
    ASSERT_EQ(deste.count("QZ145678.ACA"), 1u) << k.nome;
    EXPECT_LT(deste.at("QZ145678.ACA").size(), completo.at("QZ145678.ACA").size()) << k.nome;
    EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << k.nome << "\n" << saida;
  }

  // The cancellation's type lost: the record lost may have been it, and the voucher before it
  // is not written as not cancelled. (The reduction's count then withdraws the day's records
  // since the damage.)
  EXPECT_EQ(RodaMembros(com(sa.um, cancela106.inicio1 + 7, "1"), sa.dois), 2) << saida;
  EXPECT_NE(saida.find("tipo de registro desconhecido '139' em " + m1), std::string::npos) << saida;
  const auto semTipo = LinhasPorArquivo();
  for (const std::string& l : semTipo.at("CTP"))
    EXPECT_TRUE(l.find("QM510               0100010500") == std::string::npos) << "voucher 105 written: " << l;
  // The coupon's cancellation read as a voucher's: one of the two types was misread, and the
  // coupon is not written as not cancelled.
  EXPECT_EQ(RodaMembros(com(sa.um, cancela111.inicio1 + 8, "3"), sa.dois), 2) << saida;
  EXPECT_NE(saida.find("documento COO 000110 retirado: o cancelamento seguinte e de outro tipo de documento em " + m1 +
                       std::to_string(cancela111.inicio1 + 7)),
            std::string::npos)
      << saida;
  const auto outroTipo = LinhasPorArquivo();
  for (const std::string& l : outroTipo.at("CTP"))
    EXPECT_TRUE(l.rfind("E14", 0) != 0 || l.substr(52, 6) != "000110") << "coupon 110 written: " << l;
}

// The printer data opening the full fixture restates the counters the header gave: one that
// disagrees is damage. The COO is weighed against the day's reduction (which shows the printer
// data's own COO damaged: every line as the sound run writes it); the CCF against the next
// day's printer data and the GNF against the day's reduction, which agree with the count from
// the header: the field is the record's own damage, named at its byte, and every line stays.
// An ECF number other than the header's is told.
TEST_F(QuadrelE2E, APrinterDataCounterThatDisagreesWithTheCountIsDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  ASSERT_EQ(sadio.count("QZ145678.ACA"), 1u);
  ASSERT_EQ(sadio.count("QZ145678.BCA"), 1u);
  const size_t tipo = sa.Primeiro(1).inicio1 + 7;
  // After the type, the time stamp and the flags: the ECF number, the COO, the GNF, the GRG, the CCF.
  constexpr size_t kECF = 20, kCOO = 23, kGNF = 29, kCCF = 41;
  ASSERT_EQ(sa.um.substr(tipo, 3), "001");
  ASSERT_EQ(sa.um.substr(tipo + kECF, 3), "001");
  ASSERT_EQ(sa.um.substr(tipo + kGNF, 6), "000010");
  ASSERT_EQ(sa.um.substr(tipo + kCOO, 6), "000100");
  ASSERT_EQ(sa.um.substr(tipo + kCCF, 6), "000050");
  const auto com = [&sa](size_t i, char c) { return std::string(sa.um).replace(i, 1, 1, c); };
  const auto em = [](size_t byte) { return " em QM510_12345678.1, byte " + std::to_string(byte); };
  struct Caso {
    const char* nome;
    std::string um, aviso;
  };
  const std::vector<Caso> casos = {
      {"its COO", com(tipo + kCOO + 4, '1'),
       "dados da impressora com COO 000110 onde a contagem chegou a 000100, confirmada pela reducao Z seguinte" +
           em(tipo + kCOO + 4) + ": vale a contagem"},
      {"its ECF number", com(tipo + kECF + 1, '1'),
       "dados da impressora com ECF 011 onde os registros anteriores dizem ECF 001" + em(tipo)},
      {"its CCF", com(tipo + kCCF, '1'),
       "dados da impressora com CCF 100050 onde a contagem chegou a 000050" + em(tipo + kCCF) + ": vale a contagem"},
      {"its GNF", com(tipo + kGNF, '1'),
       "dados da impressora com GNF 100010 onde a contagem chegou a 000010" + em(tipo + kGNF) + ": vale a contagem"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, sa.dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("documentos numerados por"), std::string::npos) << saida;
    EXPECT_EQ(LinhasPorArquivo(), sadio);
  }
}

// A later printer data (the second day's) restates what the records before it counted: a value
// that disagrees is never taken. Its COO other than the count keeps the count, and the day's
// reduction shows which was right: agreeing with the count, every document stands as the sound
// run writes it; agreeing with the printer data (documents lost unseen before it), the records
// since it go, none renumbered. A zero states no counter; an ECF number or a CRZ that disagrees
// is told and the one held stays, in the listing and in the files' E01 too.
TEST_F(QuadrelE2E, ALaterPrinterDataValueThatDisagreesIsNotTaken) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const auto linhasE01 = [] {
    std::vector<std::string> e01;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      const std::string texto = testkit::ReadFile(e.path().string());
      for (size_t i = texto.find("E01"); i != std::string::npos; i = texto.find("\r\nE01", i + 1))
        e01.push_back(e.path().filename().string().substr(0, 3) + texto.substr(i, texto.find("\r\n", i + 3) - i));
    }
    std::sort(e01.begin(), e01.end());
    return e01;
  };
  const auto listagem = [] {
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      if (e.path().filename().string().rfind("MFD_001", 0) == 0) return testkit::ReadFile(e.path().string());
    return std::string();
  };
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  const auto e01Sadio = linhasE01();
  ASSERT_EQ(sadio.count("QZ145678.BCA"), 1u);
  const size_t tipo = sa.Primeiro(1, 1).inicio1 + 7;
  const size_t reducao = sa.Primeiro(2, 1).inicio1 + 7;
  // After the type, the time stamp and the flags: the ECF number, the COO, the GNF, the GRG,
  // the CCF, the CFD, the CRO and the CRZ.
  constexpr size_t kECF = 20, kCOO = 23, kGRG = 35, kCRZ = 57;
  ASSERT_EQ(sa.um.substr(tipo, 3), "001");
  ASSERT_EQ(sa.um.substr(tipo + kECF, 3), "001");
  ASSERT_EQ(sa.um.substr(tipo + kCOO, 6), "000113");
  ASSERT_EQ(sa.um.substr(tipo + kGRG, 6), "000001");
  ASSERT_EQ(sa.um.substr(tipo + kCRZ, 4), "0005");
  ASSERT_EQ(sa.um.substr(reducao, 3), "002");
  constexpr size_t kCOOReducao = 15;  // after the type, the sub-code and the time stamp
  ASSERT_EQ(sa.um.substr(reducao + kCOOReducao, 6), "000126");
  const auto com = [&sa](std::initializer_list<std::pair<size_t, char>> trocas) {
    std::string um = sa.um;
    for (const auto& [i, c] : trocas) um[i] = c;
    return um;
  };
  const std::string onde = " em QM510_12345678.1, byte " + std::to_string(tipo);
  enum Efeito { kInteira, kSemODia };
  struct Caso {
    const char* nome;
    std::string um;
    int rc;
    std::string aviso;  // none when empty
    Efeito efeito;
  };
  const std::vector<Caso> casos = {
      {"its COO, the reduction agreeing with the count", com({{tipo + kCOO, '1'}}), 2,
       "dados da impressora com COO 100113 onde a contagem chegou a 000113, confirmada pela reducao Z seguinte em "
       "QM510_12345678.1, byte " +
           std::to_string(tipo + kCOO) + ": vale a contagem",
       kInteira},
      {"its COO, the reduction agreeing with it", com({{tipo + kCOO + 2, '1'}, {reducao + kCOOReducao + 2, '1'}}), 2,
       "dados da impressora com COO 001113 onde a contagem chegou a 000113" + onde +
           ": vale a contagem ate a reducao Z seguinte",
       kSemODia},
      {"its GRG read as zero", com({{tipo + kGRG + 5, '0'}}), 0, "", kInteira},
      {"its ECF number", com({{tipo + kECF, '1'}}), 2,
       "dados da impressora com ECF 101 onde os registros anteriores dizem ECF 001" + onde + ": vale o anterior",
       kInteira},
      {"its CRZ", com({{tipo + kCRZ + 2, '1'}}), 2,
       "dados da impressora com CRZ 0015 onde a contagem chegou a 0005" + onde + ": vale a contagem", kInteira},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, sa.dois), c.rc) << saida;
    if (!c.aviso.empty()) EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    const auto linhas = LinhasPorArquivo();
    EXPECT_EQ(listagem().find("ECF:101"), std::string::npos);
    if (c.efeito == kInteira) {
      EXPECT_EQ(linhas, sadio);
      EXPECT_EQ(linhasE01(), e01Sadio);
      continue;
    }
    // Nothing renumbered: every line is the sound run's, and the second day's coupons are gone.
    for (const auto& [nome, deste] : linhas) {
      ASSERT_EQ(sadio.count(nome), 1u) << nome;
      for (const std::string& l : deste) EXPECT_EQ(sadio.at(nome).count(l), 1u) << nome << ": " << l;
    }
    if (linhas.count("QZ145678.BCA") != 0)
      for (const std::string& l : linhas.at("QZ145678.BCA")) EXPECT_NE(l.rfind("E14", 0), 0u) << l;
  }
}

// The detail tape's check against the fiscal-memory image takes the image's reductions inside
// the tape's reading interval, whether it was read by COO, by date or by CRZ: a tape cut just
// before its last reduction is a warning each way, with every document before the cut written
// as the whole tape writes it; so is a tape read by COO cut before the reading's last COO where
// the image shows later COOs issued; a whole tape read up to a COO or a CRZ before the image's
// last reduction is none. After damage the decode reported, the missing reduction is named without
// a second, false cut.
TEST_F(QuadrelE2E, TheImageCheckTakesTheReductionsOfTheReadingInterval) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const size_t intervalo = sa.um.find("0000010100999999");
  ASSERT_NE(intervalo, std::string::npos);
  const auto lendo = [&](const char* ini, const char* fim, size_t corte) {
    std::string um = sa.um;
    um.replace(intervalo, 16, std::string(ini) + fim);
    return um.substr(0, corte);
  };
  const auto& ultima = sa.Primeiro(2, 1);
  const testkit::DocumentoCapturado* doc116 = nullptr;
  for (const auto& d : sa.documentos)
    if (d.coo == 116) doc116 = &d;
  ASSERT_NE(doc116, nullptr);
  const std::string falta = "a memoria fiscal traz a reducao Z CRZ 000006 (COO 000126, 11/12/2010) que a MFD nao traz";
  // Cut after COO 116, inside a reading by COO that ends before the next reduction.
  const std::string cortadaEm116 = "ATENCAO: captura cortada em QM510_12345678.1, byte " + std::to_string(doc116->fim1) +
                                   ": os COO 000117 a 000120 da leitura nao estao na MFD, e a memoria fiscal traz a "
                                   "reducao Z CRZ 000006 (COO 000126, 11/12/2010) emitida depois deles";
  const std::string cortada = "ATENCAO: captura cortada em QM510_12345678.1, byte " + std::to_string(ultima.inicio1) + ": " + falta;
  struct Caso {
    const char* nome;
    std::string um, dois;
    int rc;
    std::string aviso;  // none when empty
    std::string inteira;  // the whole tape of the same reading, for a tape cut before its last reduction
  };
  const auto inteira = [&](const char* ini, const char* fim) { return lendo(ini, fim, std::string::npos); };
  const std::vector<Caso> casos = {
      {"read by date, cut before the last reduction", lendo("20101210", "20101211", ultima.inicio1), sa.dois, 2,
       cortada, inteira("20101210", "20101211")},
      {"read by COO, cut before the last reduction", lendo("00000101", "00999999", ultima.inicio1), sa.dois, 2,
       cortada, inteira("00000101", "00999999")},
      {"read by CRZ, cut before the last reduction", lendo("30000005", "30000006", ultima.inicio1), sa.dois, 2,
       cortada, inteira("30000005", "30000006")},
      {"read by COO 114 to 120, cut after 116", lendo("00000114", "00000120", doc116->fim1),
       sa.dois.substr(0, doc116->fim2), 2, cortadaEm116, ""},
      {"read by COO 101 to 120, cut after 116", lendo("00000101", "00000120", doc116->fim1),
       sa.dois.substr(0, doc116->fim2), 2, cortadaEm116, ""},
      {"read by COO 114 to 116, ending at 116", lendo("00000114", "00000116", doc116->fim1),
       sa.dois.substr(0, doc116->fim2), 0, "", ""},
      {"read by COO up to 115, whole", lendo("00000101", "00000115", std::string::npos), sa.dois, 0, "", ""},
      {"read by COO up to 115, ending at 115", lendo("00000101", "00000115", doc116->inicio1),
       sa.dois.substr(0, doc116->inicio2), 0, "", ""},
      {"read by CRZ up to 5, ending at its reduction", lendo("30000005", "30000005", ultima.inicio1),
       sa.dois.substr(0, ultima.inicio2), 0, "", ""},
      {"read by CRZ up to 5, whole", lendo("30000005", "30000005", std::string::npos), sa.dois, 0, "", ""},
      // The reduction reads no text: it is kept, and the image finds no reduction missing.
      {"stream 2 cut before the last reduction", sa.um, sa.dois.substr(0, ultima.inicio2 - 1), 2,
       "ATENCAO: captura cortada em QM510_12345678.2, byte " + std::to_string(ultima.inicio2 - 1), ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::map<std::string, std::set<std::string>> referencia;
    if (!c.inteira.empty()) {
      ASSERT_EQ(RodaMembros(c.inteira, sa.dois), 0) << saida;
      referencia = LinhasPorArquivo();
      ASSERT_EQ(referencia.count("QZ145678.ACA"), 1u);
    }
    EXPECT_EQ(RodaMembros(c.um, c.dois), c.rc) << saida;
    if (c.aviso.empty()) {
      EXPECT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
    } else {
      EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
      EXPECT_EQ(saida.find("memoria fiscal traz"), saida.rfind("memoria fiscal traz")) << saida;
      if (c.aviso.find(".2, byte") != std::string::npos) EXPECT_EQ(saida.find("memoria fiscal traz"), std::string::npos) << saida;
    }
    if (c.rc == 2 && c.aviso.rfind("ATENCAO: a memoria", 0) == 0) {
      EXPECT_EQ(saida.find("QM510_12345678.1, byte " + std::to_string(c.um.size())), std::string::npos) << saida;
    }
    if (!c.inteira.empty()) {
      // The first day whole, as the whole tape writes it; nothing the whole tape does not write.
      const auto linhas = LinhasPorArquivo();
      ASSERT_EQ(linhas.count("QZ145678.ACA"), 1u);
      EXPECT_EQ(linhas.at("QZ145678.ACA"), referencia.at("QZ145678.ACA"));
      EXPECT_EQ(linhas.count("QZ145678.BCA"), 0u);
      ASSERT_EQ(linhas.count("CTP"), 1u);
      for (const std::string& l : linhas.at("CTP")) EXPECT_EQ(referencia.at("CTP").count(l), 1u) << l;
      for (const std::string& l : referencia.at("QZ145678.ACA"))
        if (referencia.at("CTP").count(l) != 0) {
          EXPECT_EQ(linhas.at("CTP").count(l), 1u) << l;
        }
    }
  }
}

// A reading by COO that starts anywhere in a day: each day file holds the day's documents of
// the reading, as the whole reading's day file has them, and nothing else; the day whose
// reduction lies before the start gets no file.
TEST_F(QuadrelE2E, AReadingStartingMidDayKeepsEachDaysDocumentsInItsFile) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(3);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const size_t intervalo = sa.um.find("0000010100999999");
  ASSERT_NE(intervalo, std::string::npos);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto inteira = LinhasPorArquivo();
  ASSERT_EQ(inteira.size(), 4u) << "the joined file and three day files";
  const int z1 = sa.Primeiro(2, 0).coo, z2 = sa.Primeiro(2, 1).coo;
  int primeiro = 0;
  for (const auto& d : sa.documentos)
    if (primeiro == 0) primeiro = d.coo;
  ASSERT_GT(primeiro, 0);
  const struct {
    const char* nome;
    int inicio;
  } kCasos[] = {{"second document of the first day", primeiro + 1},
                {"right after the first reduction", z1 + 1},
                {"second document of the second day", z1 + 2},
                {"last document of the second day", z2 - 1},
                {"third document of the third day", z2 + 3}};
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    char inicio[9];
    std::snprintf(inicio, sizeof inicio, "%08d", c.inicio);
    std::string um = sa.um;
    um.replace(intervalo, 8, inicio);
    ASSERT_EQ(RodaMembros(um, sa.dois), 0) << saida;
    const auto linhas = LinhasPorArquivo();
    ASSERT_EQ(linhas.count("CTP"), 1u);
    // A coupon (E14) is written into its day file with some fields blanked: known there by its
    // numbers and date.
    const auto chave = [](const std::string& l) { return l.rfind("E14", 0) == 0 ? l.substr(0, 66) : l; };
    std::set<std::string> ctp;
    for (const std::string& l : linhas.at("CTP")) ctp.insert(chave(l));
    size_t documentos = 0;
    for (const auto& [nome, doDia] : inteira) {
      if (nome == "CTP") continue;
      std::set<std::string> esperado;
      for (const std::string& l : doDia)
        if (ctp.count(chave(l)) != 0) esperado.insert(l);
      bool reducao = false;  // the day's reduction lies in the reading
      for (const std::string& l : esperado) {
        documentos += l.rfind("E14", 0) == 0 || l.rfind("E16", 0) == 0;
        reducao = reducao || l.rfind("E12", 0) == 0;
      }
      if (!reducao) {
        EXPECT_EQ(linhas.count(nome), 0u) << nome;
      } else {
        ASSERT_EQ(linhas.count(nome), 1u) << nome;
        EXPECT_EQ(linhas.at(nome), esperado) << nome;
      }
    }
    EXPECT_GT(documentos, 0u);
  }
}

// Every line that tells of damage names the member the user has and the byte in it: the
// engine's warning (a line of its own) as the program's own report (after the time), never
// the work files the decode read.
TEST_F(QuadrelE2E, DamageLinesNameTheMemberTheUserHas) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const auto& cupom = sa.Primeiro(26);
  const auto& leitura = sa.Primeiro(48);
  std::string digito = sa.um;
  digito[cupom.inicio1 + 14] = '$';  // in its time stamp
  const std::string m1 = "QM510_12345678.1, byte ";
  const auto trocado = [&sa](size_t i, char c) {
    std::string um = sa.um;
    um[i] = c;
    return um;
  };
  const auto& voucher = sa.Primeiro(38);
  const auto& gerencial = sa.Primeiro(45);
  const std::string misread = "registro 039 retirado: nao termina na marca seguinte; dano em QM510_12345678.1 entre os bytes " +
                              std::to_string(voucher.inicio1 + 7) + " e " + std::to_string(voucher.fim1 - 1);
  const std::string subcodigo =
      "subcodigo 11 desconhecido no registro 045 em " + m1 + std::to_string(gerencial.inicio1 + 10);
  const struct {
    const char* nome;
    std::string um, dois;
    std::vector<std::string> motor;  // the engine's lines
    std::vector<std::string> relato;  // the program's own, told once: by the box when it told it
  } casos[] = {
      {"a non-digit", digito, sa.dois,
       {"dado nao numerico em " + m1 + std::to_string(cupom.inicio1 + 14) + " (registro 026)"},
       {"dado nao numerico em " + m1 + std::to_string(cupom.inicio1 + 14) + " (registro 026)"}},
      {"stream 1 cut inside a record", sa.um.substr(0, leitura.inicio1 + 20), sa.dois,
       {"captura cortada em " + m1 + std::to_string(leitura.inicio1 + 20) + ": o registro incompleto foi descartado."},
       {"captura cortada em " + m1 + std::to_string(leitura.inicio1 + 20)}},
      {"stream 2 cut inside a coupon", sa.um, sa.dois.substr(0, cupom.inicio2 + 3),
       {"captura cortada em QM510_12345678.2, byte " + std::to_string(cupom.inicio2 + 3) +
        ": 16 registros que levam textos alem dele foram retirados."},
       {"captura cortada em QM510_12345678.2, byte " + std::to_string(cupom.inicio2 + 3)}},
      {"bytes skipped", sa.um.substr(0, leitura.inicio1) + "x\x01" + sa.um.substr(leitura.inicio1), sa.dois,
       {"registros ignorados em " + std::string("QM510_12345678.1: 2 bytes danificados a partir do byte ") +
        std::to_string(leitura.inicio1) + "."},
       {"registros ignorados em " + std::string("QM510_12345678.1: 2 bytes danificados a partir do byte ") +
        std::to_string(leitura.inicio1)}},
      // Where a byte cannot be known, the stretch that holds it: the voucher read as another
      // type ends before the mark after it.
      {"a type read as another", trocado(voucher.inicio1 + 9, '9'), sa.dois, {misread}, {misread}},
      // The management report's opening sub-code read as another: where the opening is due.
      {"a sub-code read as another", trocado(gerencial.inicio1 + 10, '1'), sa.dois, {subcodigo}, {subcodigo}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    for (const std::string& l : c.motor) EXPECT_NE(saida.find("ATENCAO: " + l), std::string::npos) << l << "\n" << saida;
    for (const std::string& l : c.relato) {
      const size_t i = saida.find("ATENCAO: " + l);
      EXPECT_NE(i, std::string::npos) << l << "\n" << saida;
      EXPECT_EQ(saida.find("ATENCAO: " + l, i + 1), std::string::npos) << l << "\n" << saida;
    }
    for (const char* trabalho : {"MFD1.", "MFD2.", "mfd1.", "mfd2."}) EXPECT_EQ(saida.find(trabalho), std::string::npos) << saida;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      if (e.path().filename().string().rfind("LOG_", 0) == 0) {
        EXPECT_EQ(testkit::ReadFile(e.path().string()).find("MFD1."), std::string::npos);
      }
  }
}

// A text end added to the management report before a reduction: the reduction, which reads no
// text, states on its own mark the offset the report's mark gave, so that mark was right and the
// report's texts damaged. The report alone goes; the reduction is the printer's, ends its day and
// stays, and the next days' totals are their own.
TEST_F(QuadrelE2E, ATextEndAddedToTheReportBeforeAReductionCostsTheReportAlone) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  const std::set<std::string> todas = testkit::LinhasDosDocumentos();
  const std::set<int> coosSom = testkit::Coos(todas);
  ASSERT_EQ(sadio.count("QZ145678.BCA"), 1u);
  const auto r = RegistrosDaFita(um);
  size_t gerencial = std::string::npos, reducao = std::string::npos;
  for (const auto& x : r) {
    if (x.tipo == "045" && gerencial == std::string::npos) gerencial = x.marca;
    if (x.tipo == "002" && reducao == std::string::npos) reducao = x.marca;
  }
  ASSERT_NE(gerencial, std::string::npos);
  ASSERT_NE(reducao, std::string::npos);
  // The report's texts start where its mark says; a text end put inside its first one.
  uint32_t textos = 0;
  for (int i = 3; i >= 0; --i) textos = textos << 8 | static_cast<unsigned char>(um[gerencial + 3 + i]);
  std::string danificado = dois;
  ASSERT_GT(danificado.size(), textos + 24u);
  danificado[textos + 24] = '\xFF';
  EXPECT_EQ(RodaMembros(um, danificado), 2) << saida;
  EXPECT_NE(saida.find("ATENCAO: registro 045 retirado: dano em QM510_12345678.2, bytes " + std::to_string(textos)),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
  // Supply 101, coupons 102 to 106, withdrawal 107, the report 108, the reduction 109.
  testkit::SoOPerdido(coosSom, todas, sadio, 108, "QZ145678.ACA");
}

// A first-day record misread, the day's reduction withdrawn with it or not: the next days,
// read whole, keep every line, their reductions' totals (E17, E18) too.
TEST_F(QuadrelE2E, ADayWhoseReductionWentCostsNoOtherDayItsTotals) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(3);
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
    ASSERT_EQ(sadio.count(dia), 1u) << dia;
    size_t totais = 0;
    for (const std::string& l : sadio.at(dia)) totais += l.rfind("E17", 0) == 0 || l.rfind("E18", 0) == 0;
    ASSERT_GT(totais, 0u) << dia;
  }
  const struct {
    const char* nome;
    int tipo;       // of the first day's document damaged
    size_t byte;    // after its mark
    char novo;
    bool reducaoRetirada;
  } kCasos[] = {{"the day's reduction with its COO's first digit read as 9", 2, 22, '9', true},
                // A voucher's or a coupon's bytes show it one whatever its type reads: its day
                // stays.
                {"a voucher read as type 028", 38, 8, '2', false},
                {"a coupon read as type 126", 26, 7, '1', false}};
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    std::string um = sa.um;
    um[sa.Primeiro(c.tipo, 0).inicio1 + c.byte] = c.novo;
    EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    const auto linhas = LinhasPorArquivo();
    EXPECT_EQ(linhas.count("QZ145678.ACA"), c.reducaoRetirada ? 0u : 1u);
    for (const char* dia : {"QZ145678.BCA", "QZ145678.CCA"}) {
      ASSERT_EQ(linhas.count(dia), 1u) << dia;
      EXPECT_EQ(linhas.at(dia), sadio.at(dia)) << dia;
    }
  }
}

// A cancellation that names a COO at or above its own cannot say which document it cancelled:
// it is withdrawn, and so is the document of its kind right before it (a voucher, a coupon),
// which it most likely cancelled, rather than written as not cancelled. Nothing else is
// written otherwise than the sound run writes it, and the next day is whole.
TEST_F(QuadrelE2E, ACancellationNamingNoEarlierCooTakesTheDocumentBeforeIt) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  const struct {
    int tipo;
    const char* proprio;
    const char* anterior;
  } casos[] = {{39, "000106", "000105"}, {29, "000111", "000110"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    const auto& cancelamento = sa.Primeiro(c.tipo);
    // Mark, type, time stamp, duration and the cancelled document's GNF or CCF, then its COO.
    const size_t referencia = cancelamento.inicio1 + 7 + 3 + 10 + 7 + 6;
    ASSERT_EQ(sa.um.substr(referencia, 6), c.anterior);
    std::string um = sa.um;
    um[referencia + 1] = '1';
    const std::string nomeado = std::string(c.anterior).replace(1, 1, "1");
    EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    for (const std::string& aviso :
         {"ATENCAO: registro 0" + std::to_string(c.tipo) + " retirado: COO " + c.proprio + " nomeia o COO " + nomeado +
              ", que nao lhe e anterior em QM510_12345678.1, byte " + std::to_string(cancelamento.inicio1 + 7) +
              "; o documento anterior do seu tipo sai com ele",
          "ATENCAO: documento COO " + std::string(c.anterior) + " retirado: o seu cancelamento foi retirado"})
      EXPECT_NE(saida.find(aviso), std::string::npos) << aviso << "\n" << saida;
    EXPECT_EQ(saida.find("o cancelamento nao foi aplicado"), std::string::npos) << saida;
    const auto linhas = LinhasPorArquivo();
    ASSERT_EQ(linhas.count("CTP"), 1u);
    for (const std::string& l : linhas.at("CTP")) {
      EXPECT_EQ(sadio.at("CTP").count(l), 1u) << "a line of no sound run: " << l;
      // The COO of E14 (a coupon) after its CCF, of the others right after the user number.
      const std::string coo = l.compare(0, 3, "E14") == 0 ? l.substr(52, 6) : l.substr(46, 6);
      if (l.compare(0, 3, "E14") == 0 || l.compare(0, 3, "E16") == 0 || l.compare(0, 3, "E19") == 0) {
        EXPECT_NE(coo, c.anterior) << l;
        EXPECT_NE(coo, c.proprio) << l;
      }
    }
    ASSERT_EQ(linhas.count("QZ145678.BCA"), 1u);
    EXPECT_EQ(linhas.at("QZ145678.BCA"), sadio.at("QZ145678.BCA"));
  }
}

// A model code the header's table does not hold is damage: the run says where and ends with a
// warning; every document is written as the sound capture writes it, the model field of the
// tape's records blank rather than a guessed model.
TEST_F(QuadrelE2E, AnUnknownModelCodeIsDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  constexpr size_t kModelo = 24, kLargura = 20;
  const size_t codigo = sa.um.find("10053");
  ASSERT_EQ(codigo, 7u);
  // Two digits off the name's model: nothing proves which model it is.
  std::string um = sa.um;
  um[codigo + 1] = '1';
  um[codigo + 2] = '1';
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("ATENCAO: codigo de modelo desconhecido '11153' em QM510_12345678.1, byte 7"),
            std::string::npos)
      << saida;
  const auto linhas = LinhasPorArquivo();
  ASSERT_EQ(linhas.size(), sadio.size());
  for (const auto& [nome, deste] : linhas) {
    SCOPED_TRACE(nome);
    ASSERT_EQ(sadio.count(nome), 1u);
    EXPECT_EQ(deste.size(), sadio.at(nome).size());
    size_t semModelo = 0;
    for (std::string l : deste) {
      if (l.size() > kModelo + kLargura && l.compare(kModelo, kLargura, std::string(kLargura, ' ')) == 0) {
        l.replace(kModelo, kLargura, "QM510" + std::string(kLargura - 5, ' '));
        ++semModelo;
      }
      EXPECT_EQ(sadio.at(nome).count(l), 1u) << l;
    }
    EXPECT_GT(semModelo, 0u);
  }
}

// Header fields that something else in the capture contradicts, in the shape the project ships:
// the code of another known model where the capture's name gives the model (the name's stands,
// every line as the sound run's), a tax rate of no kind. Each is a warning naming the byte.
TEST_F(QuadrelE2E, AHeaderFieldContradictedOrOfNoFormIsDamage) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto sadio = LinhasPorArquivo();
  constexpr size_t kModelo = 7, kAliquotas = 72;
  ASSERT_EQ(um.substr(kModelo, 5), "10053");
  ASSERT_EQ(um.substr(kAliquotas, 5), "11800");
  const auto com = [&um](size_t i, char c) { return std::string(um).replace(i, 1, 1, c); };
  struct Caso {
    const char* nome;
    std::string um, aviso;
    bool inteira;  // every line as the sound run's
  };
  const std::vector<Caso> casos = {
      {"another model's code", com(kModelo + 4, '2'),
       "codigo de modelo '10052' (QM3310) onde o nome da captura diz QM510: vale o nome em QM510_12345678.1, byte 7",
       true},
      {"a rate of no kind", com(kAliquotas, '3'), "tipo de aliquota desconhecido '31800' em QM510_12345678.1, byte 72",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    if (c.inteira) EXPECT_EQ(LinhasPorArquivo(), sadio);
  }
}

// The run's first listing part, cut into its documents (a document ends with blank lines).
std::vector<std::string> DocumentosDaListagem() {
  std::string texto;
  for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
    if (e.path().filename().string().rfind("MFD_001_", 0) == 0) texto = testkit::ReadFile(e.path().string());
  std::vector<std::string> documentos;
  for (size_t i = 0; i < texto.size();) {
    while (texto.compare(i, 2, "\r\n") == 0) i += 2;
    if (i >= texto.size()) break;
    const size_t fim = std::min(texto.find("\r\n\r\n\r\n\r\n", i), texto.size());
    documentos.push_back(texto.substr(i, fim - i));
    i = fim;
  }
  return documentos;
}

// A document as listed with its counters unknown: each "CON:" and its four digits blank.
std::string SemContadores(std::string d) {
  static const std::regex con("CON:[0-9]{4}");
  return std::regex_replace(d, con, "        ");
}

// The same with each footer's grand total blank, as it is listed after a coupon lost, up to
// the next record that states it.
std::string SemGT(const std::string& d) {
  static const std::regex gt("(\n)[A-J]{18}( {10}[0-9]{2}/)");
  return std::regex_replace(d, gt, "$1                  $2");
}

// Whether every document of `parte` is one of `todos`, in the same order. Readings and
// reductions list the day's totals the engine sums from the documents kept: not compared. A
// counter that records lost before it left unknown may be listed blank, and so may the grand
// total after a coupon lost.
bool EmOrdemEntre(const std::vector<std::string>& parte, const std::vector<std::string>& todos) {
  size_t j = 0;
  for (const std::string& d : parte) {
    if (d.find("VENDA BRUTA") != std::string::npos || d.find("TOTAIS ACIMA SOMADOS") != std::string::npos) continue;
    while (j < todos.size() && todos[j] != d && SemContadores(todos[j]) != d && SemGT(todos[j]) != d &&
           SemGT(SemContadores(todos[j])) != d)
      ++j;
    if (j == todos.size()) return false;
    ++j;
  }
  return true;
}

// The listing takes back what the record files withdraw: after damage its documents are the
// sound run's, in order, the withdrawn ones left out (never listed renumbered), and every
// document before the damage is there.
TEST_F(QuadrelE2E, TheListingLeavesOutWhatTheRecordFilesWithdraw) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sa0 = DocumentosDaListagem();
  ASSERT_GT(sa0.size(), 10u);
  const auto com = [](std::string s, size_t i, const std::string& bytes) { return s.replace(i, bytes.size(), bytes); };
  const auto& cupom = sa.Primeiro(26);
  const auto& gerencial = sa.Primeiro(45);
  const auto& suprimento = sa.Primeiro(57, 1);
  // The record whose mark was lost did not end where a mark confirms it: it goes too.
  const testkit::DocumentoCapturado* antesDoGerencial = nullptr;
  for (const auto& d : sa.documentos)
    if (d.fim1 == gerencial.inicio1) antesDoGerencial = &d;
  ASSERT_NE(antesDoGerencial, nullptr);
  struct Caso {
    const char* nome;
    std::string um;
    const testkit::DocumentoCapturado* danificado;
    const testkit::DocumentoCapturado* primeiroRetirado;  // the run on the set cut where it starts
    bool podiaSerEstorno;  // the lost record could have reversed the last coupon before it
  };
  const std::vector<Caso> casos = {
      {"a coupon's date digit made a non-digit", com(sa.um, cupom.inicio1 + 14, "$"), &cupom, &cupom, false},
      {"a coupon's type read as unknown", com(sa.um, cupom.inicio1 + 7, "1"), &cupom, &cupom, false},
      {"a document lost unseen", com(sa.um, gerencial.inicio1, "777"), &gerencial, antesDoGerencial, true},
      // Its last field then takes the mark's first byte: withdrawn after its heading was listed
      // and let go with it, which leaves too.
      {"a byte of a supply's time stamp removed", std::string(sa.um).erase(suprimento.inicio1 + 7 + 3 + 7, 1),
       &suprimento, &suprimento, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto* corte = c.primeiroRetirado;
    ASSERT_EQ(RodaMembros(sa.um.substr(0, corte->inicio1), sa.dois.substr(0, corte->inicio2)), 2) << saida;
    auto antes = DocumentosDaListagem();
    if (c.podiaSerEstorno) {
      const auto ultimoCupom = std::find_if(antes.rbegin(), antes.rend(),
                                            [](const std::string& d) { return d.find("CCF:") != std::string::npos; });
      ASSERT_NE(ultimoCupom, antes.rend());
      antes.erase(std::next(ultimoCupom).base());
    }
    EXPECT_EQ(RodaMembros(c.um, sa.dois), 2) << saida;
    if (c.podiaSerEstorno) EXPECT_NE(saida.find("podem conter um estorno de pagamento"), std::string::npos) << saida;
    const auto docs = DocumentosDaListagem();
    EXPECT_TRUE(EmOrdemEntre(docs, sa0)) << "a document of no sound run";
    EXPECT_LT(docs.size(), sa0.size());
    char coo[16];
    std::snprintf(coo, sizeof coo, "COO:%06d", c.danificado->coo);
    for (const std::string& d : docs) EXPECT_EQ(d.find(coo), std::string::npos) << "the withdrawn document listed:\n" << d;
    ASSERT_FALSE(antes.empty());
    ASSERT_LE(antes.size(), docs.size());
    for (size_t i = 0; i < antes.size(); ++i) EXPECT_EQ(docs[i], antes[i]) << "a document before the damage lost";
  }

  // The old layout holds records until their texts are shown in place: those withdrawn when
  // the texts cannot be aligned, or when the next type shows one misread, are not listed.
  std::string antigo;
  size_t marcas = 0;
  for (size_t i = 0, m; i < sa.um.size(); i = m + 7) {
    m = std::min(sa.um.find("\x16\x16\x16", i), sa.um.size());
    antigo += sa.um.substr(i, m - i);
    if (m < sa.um.size() && m < sa.Primeiro(48).inicio1) ++marcas;
  }
  const auto& leitura = sa.Primeiro(48);
  const size_t tipoLeitura = leitura.inicio1 + 7 - 7 * (marcas + 1);
  ASSERT_EQ(antigo.substr(tipoLeitura, 3), "048");
  ASSERT_EQ(RodaMembros(antigo.substr(0, tipoLeitura), sa.dois.substr(0, leitura.inicio2)), 2) << saida;
  auto antesDaLeitura = DocumentosDaListagem();
  // The rest of .1 is ignored after the damage: a reversal in it could have changed the last
  // coupon before it, which goes too.
  const auto ultimoCupom = std::find_if(antesDaLeitura.rbegin(), antesDaLeitura.rend(),
                                        [](const std::string& d) { return d.find("CCF:") != std::string::npos; });
  ASSERT_NE(ultimoCupom, antesDaLeitura.rend());
  antesDaLeitura.erase(std::next(ultimoCupom).base());
  const struct {
    const char* nome;
    std::string um, dois;
    const std::vector<std::string>* antes;
  } antigos[] = {
      {"old layout: a text end lost in a coupon", antigo, com(sa.dois, sa.dois.find('\xFF', cupom.inicio2), "X"), nullptr},
      {"old layout: a reading's type read as printer data", com(antigo, tipoLeitura, "001"), sa.dois, &antesDaLeitura},
  };
  for (const auto& c : antigos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    const auto docs = DocumentosDaListagem();
    EXPECT_TRUE(EmOrdemEntre(docs, sa0)) << "a document of no sound run";
    EXPECT_LT(docs.size(), sa0.size());
    if (c.antes == nullptr) continue;
    ASSERT_LE(c.antes->size(), docs.size());
    for (size_t i = 0; i < c.antes->size(); ++i) EXPECT_EQ(docs[i], (*c.antes)[i]) << "a document before the damage lost";
  }

  // The test kit's sample (no printer-data record): a type digit near the start withdraws what
  // the count cannot show right, and the listing leaves out the same.
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto amostra = DocumentosDaListagem();
  const auto r = RegistrosDaFita(um);
  size_t cupomDia2 = std::string::npos;
  for (int n = 5; const auto& x : r)
    if (x.tipo == "026" && n-- == 0) cupomDia2 = x.marca;
  ASSERT_NE(cupomDia2, std::string::npos);
  for (const auto& [nome, danificado] : {std::pair<const char*, std::string>{"a type digit", com(um, cupomDia2 + 7, "1")},
                                         {"a non-digit in a time stamp", com(um, cupomDia2 + 14, "$")}}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    const auto docs = DocumentosDaListagem();
    EXPECT_TRUE(EmOrdemEntre(docs, amostra)) << "a document of no sound run";
    EXPECT_LT(docs.size(), amostra.size());
    EXPECT_GT(docs.size(), 5u);
  }
}

// A capture set in the shapes users have, its members' bytes: the sample the project ships (no
// printer-data record per day, written into inst/mfd) and the full set (every kind of
// document, each day opened by printer data); `sa`, the sound run's exit.
struct Forma {
  const char* nome;
  std::string um, dois, quatro;
  int sa = 0;
};
std::vector<Forma> AmostraECompleto() {
  const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " inst/mfd QM510_12345678 3 5";
  EXPECT_EQ(std::system(comando.c_str()), 0);
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  return {{"sample", testkit::ReadFile("inst/mfd/QM510_12345678.1"), testkit::ReadFile("inst/mfd/QM510_12345678.2"),
           testkit::ReadFile("inst/mfd/QM510_12345678.4")},
          {"full set", sa.um, sa.dois, sa.quatro}};
}

// A text end lost or made among the header's texts before its serial, in the shape the project
// ships (no printer-data record), in the full set and in the old layout: the first mark (without
// marks, the serial read a text early or late) shows where the header's texts end, so every
// document stands; of the header's fields only those that may have moved are blanked, and none
// holds another field's text (the trade name where the company name belongs).
TEST_F(QuadrelE2E, AHeaderTextEndLostOrMadeBlanksOnlyTheFieldsThatMayHaveMoved) {
  const auto e02 = [] {
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
      if (e.path().filename().string().rfind("CTP_", 0) != 0) continue;
      const std::string texto = testkit::ReadFile(e.path().string());
      const size_t i = texto.find("\r\nE02");
      if (i != std::string::npos) return texto.substr(i + 2, texto.find("\r\n", i + 2) - i - 2);
    }
    return std::string();
  };
  const auto apara = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
  std::vector<Forma> formas = AmostraECompleto();
  // The old layout gives its own warning on a sound run.
  for (size_t i = 0, n = formas.size(); i < n; ++i) {
    const Forma& f = formas[i];
    formas.push_back({i == 0 ? "sample, old layout" : "full set, old layout", SemMarcas(f.um), f.dois, f.quatro, 2});
  }
  for (const Forma& f : formas) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    // The documents' lines; the printer's description (E05 to E08) holds header fields.
    const auto linhasDocumentos = [] {
      std::set<std::string> d;
      for (const std::string& l : LinhasDosDocumentos()) {
        const std::string tipo = l.substr(l.find('|') == std::string::npos ? 0 : l.find('|') + 1, 3);
        if (tipo < "E05" || tipo > "E08") d.insert(l);
      }
      return d;
    };
    ASSERT_EQ(RodaMembros(f.um, f.dois), f.sa) << f.nome << saida;
    const auto documentos = linhasDocumentos();
    const std::string sao = e02();
    ASSERT_GT(sao.size(), 232u) << f.nome;
    // The end of the header's n-th text (counted from 0).
    const auto fimTexto = [&f](size_t n) {
      size_t p = f.dois.find('\xFF');
      while (n-- > 0) p = f.dois.find('\xFF', p + 1);
      return p;
    };
    struct Caso {
      const char* nome;
      std::string dois;
      const char* aviso;
    };
    const auto com = [&f](size_t i, char c) {
      std::string s = f.dois;
      s[i] = c;
      return s;
    };
    const Caso casos[] = {
        {"the operator's text end lost", com(fimTexto(0), 'X'), "fim de texto perdido nos textos do cabecalho"},
        {"the address's text end lost", com(fimTexto(4), 'X'), "fim de texto perdido nos textos do cabecalho"},
        {"a text end made in the company name", com(fimTexto(1) + 4, '\xFF'), "fim de texto a mais nos textos do cabecalho"},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(f.nome) + ": " + c.nome);
      EXPECT_EQ(RodaMembros(f.um, c.dois), 2) << saida;
      EXPECT_NE(saida.find(std::string("ATENCAO: ") + c.aviso + " em QM510_12345678.2, byte "), std::string::npos)
          << saida;
      EXPECT_NE(saida.find(" campos apagados"), std::string::npos) << saida;
      // Every document stands; a blanked payment name may cost its day's payment total line.
      const auto linhas = linhasDocumentos();
      for (const std::string& l : linhas) EXPECT_EQ(documentos.count(l), 1u) << "a line of no sound run: " << l;
      for (const std::string& l : documentos)
        if (l.find("E14") != std::string::npos || l.find("E16") != std::string::npos) {
          EXPECT_EQ(linhas.count(l), 1u) << "a document lost: " << l;
        }
      // The company name and the address: the printer's, or blank.
      const std::string linha = e02();
      ASSERT_EQ(linha.size(), sao.size()) << linha;
      for (const auto [inicio, largura] : {std::pair<size_t, size_t>{72, 40}, {112, 120}}) {
        const std::string campo = apara(linha.substr(inicio, largura));
        EXPECT_TRUE(campo.empty() || campo == apara(sao.substr(inicio, largura))) << linha;
      }
      EXPECT_EQ(linha.substr(0, 72), sao.substr(0, 72));
    }
  }
}

// A text end lost or made at or after the header's serial: the first mark shows where the
// header's texts end, the serial's, the CNPJ's and the state code's set forms show where two
// texts were merged, and a serial split in two takes its lost byte from the number the capture
// is named by. Every document stands, with the printer's serial and CNPJ.
TEST_F(QuadrelE2E, AHeaderTextSlipAtOrAfterTheSerialKeepsEveryDocumentAndTheSerial) {
  for (const Forma& f : AmostraECompleto()) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    ASSERT_EQ(RodaMembros(f.um, f.dois), 0) << f.nome << saida;
    const auto documentos = LinhasDosDocumentos();
    // The end of the header's n-th text (counted from 0): 63 the detail tape's serial, 64 the
    // printer's, 65 the CNPJ, 70 the last.
    const auto fimTexto = [&f](size_t n) {
      size_t p = f.dois.find('\xFF');
      while (n-- > 0) p = f.dois.find('\xFF', p + 1);
      return p;
    };
    const auto com = [&f](size_t i, char c) {
      std::string s = f.dois;
      s[i] = c;
      return s;
    };
    struct Caso {
      const char* nome;
      std::string dois;
      const char* aviso;
    };
    const Caso casos[] = {
        {"the detail tape's serial's end lost", com(fimTexto(63), 'X'), "fim de texto perdido"},
        {"the serial's end lost", com(fimTexto(64), 'X'), "fim de texto perdido"},
        {"the CNPJ's end lost", com(fimTexto(65), 'X'), "fim de texto perdido"},
        {"the last header text's end lost", com(fimTexto(70), 'X'), "fim de texto perdido"},
        {"a text end made inside the serial", com(fimTexto(64) - 3, '\xFF'), "fim de texto a mais"},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(f.nome) + ": " + c.nome);
      EXPECT_EQ(RodaMembros(f.um, c.dois), 2) << saida;
      EXPECT_NE(saida.find(std::string("ATENCAO: ") + c.aviso + " nos textos do cabecalho em QM510_12345678.2, byte "),
                std::string::npos)
          << saida;
      EXPECT_NE(saida.find(" 0 campos apagados"), std::string::npos) << saida;
      EXPECT_EQ(LinhasDosDocumentos(), documentos);
    }
    EXPECT_NE(saida.find("numero de serie tomado pelo nome da captura"), std::string::npos) << saida;
  }
}

// Bytes lost or inserted among the header's stream-1 fields: the first record's mark stands
// that many bytes early or late. Read from the start the fields are right up to the damage,
// read back from the mark after it; the fields both readings prove stand, the others are told
// in doubt, and every document stands (before, no output at all).
TEST_F(QuadrelE2E, BytesLostOrInsertedAmongTheHeaderFieldsKeepEveryDocument) {
  for (const Forma& f : AmostraECompleto()) {
    testkit::WriteFile("inst/mfd/QM510_12345678.4", f.quatro);
    ASSERT_EQ(RodaMembros(f.um, f.dois), 0) << f.nome << saida;
    const auto documentos = LinhasDosDocumentos();
    struct Caso {
      const char* nome;
      std::string um;
      const char* aviso;
    };
    const Caso casos[] = {
        {"a digit inserted among the tax rates", f.um.substr(0, 100) + "7" + f.um.substr(100),
         "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 7 e 220"},
        {"two digits inserted", f.um.substr(0, 150) + "07" + f.um.substr(150),
         "cabecalho com 2 bytes a mais em QM510_12345678.1 entre os bytes 7 e 221"},
        {"a byte lost among the tax rates", f.um.substr(0, 100) + f.um.substr(101),
         "cabecalho com 1 byte a menos em QM510_12345678.1 entre os bytes 7 e 218"},
        {"a digit inserted in the software's time", f.um.substr(0, 180) + "7" + f.um.substr(180),
         "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 7 e 220"},
        // The COO and the CRZ the first reductions state (or the printer data, in the full
        // set) leave one place for the slip.
        {"a digit inserted in the COO", f.um.substr(0, 24) + "7" + f.um.substr(24),
         "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 7 e 220"},
        {"a digit inserted after the CRZ", f.um.substr(0, 60) + "7" + f.um.substr(60),
         "cabecalho com 1 byte a mais em QM510_12345678.1 entre os bytes 7 e 220"},
        // Not the old layout: the first record's mark shows where the header starts.
        {"the version mark's first byte lost", f.um.substr(1),
         "marca de versao danificada em QM510_12345678.1, bytes 0 a 5"},
        {"a byte inserted before the version mark", "7" + f.um, "marca de versao danificada em QM510_12345678.1, bytes 0 a 7"},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(f.nome) + ": " + c.nome);
      EXPECT_EQ(RodaMembros(c.um, f.dois), 2) << saida;
      EXPECT_NE(saida.find(std::string("ATENCAO: ") + c.aviso), std::string::npos) << saida;
      EXPECT_EQ(saida.find("versao antiga"), std::string::npos) << saida;
      EXPECT_EQ(LinhasDosDocumentos(), documentos);
    }
  }
}

// A run's listing files and record files by name, the run's time taken out of the names: each
// listing whole, each record file as its lines in order but for those that tell of the run
// (E01, E02, E11 and the signature).
std::map<std::string, std::vector<std::string>> SaidasDaDecodificacao() {
  std::map<std::string, std::vector<std::string>> saidas;
  for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
    std::string nome = e.path().filename().string();
    const bool listagem = nome.rfind("MFD_", 0) == 0 && e.path().extension() == ".txt";
    const bool registros = nome.rfind("CTP_", 0) == 0 || nome.rfind("QZ", 0) == 0;
    if (!listagem && !registros) continue;
    if (nome.rfind("QZ", 0) != 0) nome = nome.substr(0, nome.rfind('_'));  // the run's time
    if (listagem) nome = nome.substr(0, nome.rfind('_'));                    // the serial
    auto& linhas = saidas[nome];
    const std::string texto = testkit::ReadFile(e.path().string());
    for (size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
      const std::string l = texto.substr(inicio, fim - inicio);
      if (registros && (l.rfind("E01", 0) == 0 || l.rfind("E02", 0) == 0 || l.rfind("E11", 0) == 0 ||
                        l.rfind("EAD", 0) == 0))
        continue;
      linhas.push_back(l);
    }
  }
  return saidas;
}

// A sound capture of the old layout decodes as the same capture with its marks: the listing
// with every reading's and reduction's totals and the supply's counter the engine hands back,
// the record files and the day files, line for line. Only the old layout's warning is added.
TEST_F(QuadrelE2E, ASoundCaptureOfTheOldLayoutDecodesAsTheSameCaptureWithMarks) {
  const auto compara = [this](const std::string& um, const std::string& dois) {
    ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
    const auto marcada = SaidasDaDecodificacao();
    ASSERT_EQ(RodaMembros(SemMarcas(um), dois), 2) << saida;
    EXPECT_NE(saida.find("Arquivos de entrada gerados em versao antiga."), std::string::npos) << saida;
    const auto antiga = SaidasDaDecodificacao();
    ASSERT_EQ(marcada.count("MFD_001"), 1u);
    const auto& listagem = marcada.at("MFD_001");
    EXPECT_NE(std::find_if(listagem.begin(), listagem.end(),
                           [](const std::string& l) { return l.rfind("Total ICMS:", 0) == 0; }),
              listagem.end());
    EXPECT_EQ(antiga.size(), marcada.size());
    for (const auto& [nome, linhas] : marcada) {
      ASSERT_EQ(antiga.count(nome), 1u) << nome;
      EXPECT_EQ(antiga.at(nome), linhas) << nome;
    }
  };
  {
    SCOPED_TRACE("the full fixture");
    const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    compara(sa.um, sa.dois);
  }
  {
    SCOPED_TRACE("the test kit's sample");
    Amostra("QM510_12345678", 3, 5);
    compara(testkit::ReadFile("inst/mfd/QM510_12345678.1"), testkit::ReadFile("inst/mfd/QM510_12345678.2"));
  }
}

// The old layout cut where a cancellation or a payment reversal may have been lost: the
// documents they could reach are withdrawn, the coupons before them stay.
TEST_F(QuadrelE2E, ACutOnTheOldLayoutTakesTheDocumentsALostCancellationOrReversalCouldReach) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const std::string antigo = SemMarcas(sa.um);
  const auto tipo = [&sa](const testkit::DocumentoCapturado& d) { return TipoSemMarcas(sa, d); };
  const auto& voucher = sa.Primeiro(38);
  const auto& cancelamento = sa.Primeiro(39);
  const auto& estorno = sa.Primeiro(43);
  const testkit::DocumentoCapturado* cupom = nullptr;
  for (const auto& d : sa.documentos)
    if (d.tipo == 26 && d.coo < estorno.coo) cupom = &d;
  ASSERT_NE(cupom, nullptr);
  const auto coo = [](int n) {
    char t[8];
    std::snprintf(t, sizeof t, "%06d", n);
    return std::string(t);
  };
  struct Caso {
    const char* nome;
    std::string um, dois;
    std::vector<int> retirados;
  };
  const Caso casos[] = {
      {".1 cut between a voucher and its cancellation", antigo.substr(0, tipo(cancelamento)), sa.dois,
       {voucher.coo, cupom->coo}},
      {".1 cut right before the reversal", antigo.substr(0, tipo(estorno)), sa.dois, {cupom->coo}},
      {".2 cut where the reversal's texts start", antigo, sa.dois.substr(0, estorno.inicio2), {cupom->coo}},
      // Read as a voucher, it shows misread further on: the rest of .1 is lost with it.
      {"the voucher's cancellation read as a voucher", antigo.substr(0, tipo(cancelamento) + 2) + "8" +
           antigo.substr(tipo(cancelamento) + 3), sa.dois, {voucher.coo, cupom->coo}},
  };
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> referencia = LinhasDosDocumentos();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    for (const std::string& l : LinhasDosDocumentos()) EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
    std::set<std::string> retirados;
    for (const int n : c.retirados) retirados.insert(coo(n));
    size_t escritos = 0;
    for (const std::string& l : LinhasDosDocumentos()) {
      EXPECT_EQ(retirados.count(CooDaLinha(l)), 0u) << "a document the lost records could reach written: " << l;
      escritos += l.rfind("E14", 0) == 0;
    }
    EXPECT_GT(escritos, 0u) << saida;
  }
}

// A cancellation of the old layout withdrawn (it names another document, or its amount is not
// that of the document before it) takes the document it could have cancelled along, and only
// it: its day's reduction goes (its totals counted that document), the next day is written
// whole, totals included.
TEST_F(QuadrelE2E, AWithdrawnCancellationOnTheOldLayoutTakesItsDocumentAndKeepsTheNextDay) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const std::string antigo = SemMarcas(sa.um);
  const auto coo = [](int n) {
    char t[8];
    std::snprintf(t, sizeof t, "%06d", n);
    return std::string(t);
  };
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const auto arquivos = LinhasPorArquivo();
  ASSERT_GE(arquivos.size(), 3u);
  const std::string segundoDia = std::prev(arquivos.end())->first;  // the day files sort after "CTP"
  ASSERT_EQ(segundoDia.rfind("QZ", 0), 0u) << segundoDia;
  const auto com = [](std::string s, size_t i, char c) {
    s[i] = c;
    return s;
  };
  struct Caso {
    const char* nome;
    int cancelamento;  // its type, the first of the first day
    size_t desvio;     // from the COO it names, the digit made '0'
  };
  const Caso casos[] = {
      {"a coupon's cancellation names another COO", 29, 3},
      {"a coupon's cancellation states another amount", 29, 6 + 9},
      {"a voucher's cancellation names another COO", 39, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const testkit::DocumentoCapturado& cancelamento = sa.Primeiro(c.cancelamento);
    const auto anterior = std::find_if(sa.documentos.begin(), sa.documentos.end(),
                                       [&](const auto& d) { return d.fim1 == cancelamento.inicio1; });
    ASSERT_NE(anterior, sa.documentos.end());
    const size_t tipo = TipoSemMarcas(sa, cancelamento);
    const size_t nomeado = antigo.find(coo(anterior->coo), tipo);
    ASSERT_LT(nomeado, tipo + 40);
    ASSERT_NE(antigo[nomeado + c.desvio], '0');
    EXPECT_EQ(RodaMembros(com(antigo, nomeado + c.desvio, '0'), sa.dois), 2) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
      EXPECT_NE(CooDaLinha(l), coo(anterior->coo)) << "the document a withdrawn cancellation could cancel written: " << l;
    }
    // Every other document of the sound run stands in the record files, the next day's
    // reduction and totals too (the day file of the first day goes with its reduction).
    for (const std::string& l : referencia) {
      const std::string doc = CooDaLinha(l);
      if (doc.empty() || l.find('|') != std::string::npos || doc == coo(anterior->coo) || doc == coo(cancelamento.coo) ||
          doc == coo(sa.Primeiro(2).coo))
        continue;
      EXPECT_EQ(linhas.count(l), 1u) << "a document of the sound run lost: " << l;
    }
    for (const std::string& l : arquivos.at(segundoDia))
      EXPECT_EQ(linhas.count(segundoDia + "|" + l), 1u) << "a line of the next day lost: " << l;
  }
}

// The old layout whose first printer data states a COO misread: the day's reduction states the
// COO the count reaches from the header, which shows the count right. The count stands, told
// with the misread byte, and every document is written under its own number.
TEST_F(QuadrelE2E, APrinterDataCOOMisreadOnTheOldLayoutRenumbersNoDocument) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  std::string antigo = SemMarcas(sa.um);
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const size_t dados = TipoSemMarcas(sa, sa.documentos.front());
  ASSERT_EQ(antigo.substr(dados, 3), "001");
  const size_t coo = dados + 23;  // the COO it states, the one before the day's first document
  ASSERT_EQ(antigo.substr(coo, 6), "000100");
  antigo[coo + 1] = '1';
  EXPECT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("dados da impressora com COO 010100 onde a contagem chegou a 000100 em QM510_12345678.1, byte " +
                       std::to_string(coo + 1) + ": vale a contagem"),
            std::string::npos)
      << saida;
  EXPECT_EQ(LinhasDosDocumentos(), referencia);
}

// Damage on the old (unmarked) layout, one case each: the run ends with exit code 2 and the
// warning, and writes only the printer's documents (every line is the sound run's or that of
// the run on the set cut where the damaged document starts, and every line of that cut run the
// sound run has is there, unless the texts could not be aligned: then every document that took
// texts is withdrawn). A record read as printer data ends where no type stands and goes with
// the damage; a text end lost in stream 2 shows as a consumer's CPF that is another field's
// text. (A record the database cannot store: ADocumentTheDatabaseRefusesCostsThatDocumentOnly.)
TEST_F(QuadrelE2E, DamageOnTheOldLayoutWritesOnlyThePrintersDocuments) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  // The old layout: the same records without their sync marks (the version mark included).
  const std::string antigo = SemMarcas(sa.um);
  const auto tipo = [&sa](const testkit::DocumentoCapturado& d) { return TipoSemMarcas(sa, d); };
  ASSERT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const auto documentos = DocumentosDaListagem();
  const auto com = [](std::string s, size_t i, const std::string& bytes) { return s.replace(i, bytes.size(), bytes); };
  const auto& voucher = sa.Primeiro(38);
  const auto& leitura = sa.Primeiro(48);
  const auto& cupom = sa.Primeiro(26);
  const auto& sangria = sa.Primeiro(41);
  const auto& suprimento = sa.Primeiro(57);
  ASSERT_EQ(antigo.substr(tipo(suprimento), 3), "057");
  // The day's second coupon: its third item and its payment, where a byte lost shifts the rest
  // of its fields.
  const auto segundo = std::find_if(std::next(std::find_if(sa.documentos.begin(), sa.documentos.end(),
                                                           [](const auto& d) { return d.tipo == 26; })),
                                    sa.documentos.end(), [](const auto& d) { return d.tipo == 26; });
  ASSERT_NE(segundo, sa.documentos.end());
  const size_t item = antigo.find("020100000000000000001450", tipo(*segundo));
  const size_t pagamento = antigo.find("1001000000002600", tipo(*segundo));
  ASSERT_LT(pagamento, tipo(*(segundo + 1)));
  ASSERT_LT(item, pagamento);
  const auto sem = [](std::string s, size_t i) { return s.erase(i, 1); };
  // A coupon's cancellation and the coupon right before it.
  const auto cancelamento = std::find_if(sa.documentos.begin(), sa.documentos.end(),
                                         [](const auto& d) { return d.tipo == 29; });
  ASSERT_NE(cancelamento, sa.documentos.begin());
  ASSERT_EQ((cancelamento - 1)->tipo, 26);
  ASSERT_EQ(antigo.substr(tipo(*cancelamento), 3), "029");
  ASSERT_EQ(antigo.substr(tipo(voucher), 3), "038");
  ASSERT_EQ(antigo.substr(tipo(leitura), 3), "048");
  ASSERT_EQ(antigo.substr(tipo(sangria), 3), "041");
  // The document right before the voucher.
  const auto antesDoVoucher = std::find_if(sa.documentos.begin(), sa.documentos.end(),
                                           [&voucher](const auto& d) { return d.inicio1 == voucher.inicio1; });
  ASSERT_NE(antesDoVoucher, sa.documentos.begin());
  const testkit::DocumentoCapturado& anterior = *(antesDoVoucher - 1);
  struct Caso {
    const char* nome;
    std::string um, dois;
    const testkit::DocumentoCapturado* danificado;  // nullptr: the texts could not be aligned
    std::vector<std::string> avisos;
    bool restoPerdido = false;  // the rest of .1 is lost: the day's last coupon before it goes too
  };
  const std::vector<Caso> casos = {
      {"a reading's type read as printer data", com(antigo, tipo(leitura), "001"), sa.dois, &leitura,
       {"o registro anterior foi retirado"}, true},
      // A record that lists a document header and hands no item, then a register read from the
      // withdrawal's tail: both go with the damage after them, and list nothing.
      // Read as a register whose field is damaged: it may be the tail of the document before
      // it misread, which goes with it.
      {"a voucher's type read as a register", com(antigo, tipo(voucher) + 1, "2"), sa.dois, &anterior,
       {"registros anteriores retirados: so registros de programacao os separam do dano"}},
      {"a withdrawal's type read as a record of no item", com(antigo, tipo(sangria), "040"), sa.dois, &sangria,
       {"os 2 registros anteriores foram retirados (so registros de programacao os separam do dano)"}, true},
      // Read as an interrupted fiscal-memory reading: its power came back before the record
      // before it was written.
      {"a supply's type read as an interrupted reading", com(antigo, tipo(suprimento) + 1, "4"), sa.dois, &suprimento,
       {"retorno de energia anterior ao registro anterior (registro 047)"}},
      // Read as a short additional coupon, which ends inside the cancellation's zeros: read as
      // types up to a record that is damaged. The coupon it cancels goes with it.
      {"a coupon's cancellation read as an additional coupon", com(antigo, tipo(*cancelamento) + 2, "8"), sa.dois,
       &*(cancelamento - 1), {"2 registros anteriores retirados: so registros de programacao ou zeros os separam do dano"}},
      // A byte lost in a coupon: it ends on a sub-code that ends no coupon, and goes alone.
      {"a byte lost in a coupon's item", sem(antigo, item + 23), sa.dois, &*segundo,
       {"ATENCAO: subcodigo 60 desconhecido no registro 026 em QM510_12345678.1, byte "}},
      {"a byte lost in a coupon's payment", sem(antigo, pagamento + 10), sa.dois, &*segundo,
       {"ATENCAO: subcodigo 30 desconhecido no registro 026 em QM510_12345678.1, byte "}},
      {"a text end lost in a coupon", antigo, com(sa.dois, sa.dois.find('\xFF', cupom.inicio2), "X"), nullptr,
       {"ATENCAO: textos de QM510_12345678.2 nao puderam ser alinhados, dano entre os bytes ",
        "registros retirados (o CPF/CNPJ do consumidor le "}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::set<std::string> antes;
    if (c.danificado != nullptr) {
      ASSERT_EQ(RodaMembros(antigo.substr(0, tipo(*c.danificado)), sa.dois.substr(0, c.danificado->inicio2)), 2);
      antes = LinhasDosDocumentos();
    }
    const std::string cupomPerdido = c.restoPerdido ? TiraUltimoCupom(antes) : std::string();
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    for (const std::string& a : c.avisos) EXPECT_NE(saida.find(a), std::string::npos) << a << "\n" << saida;
    ConfereLinhasEntre(LinhasDosDocumentos(), referencia, antes);
    if (c.restoPerdido) ConfereCupomRetirado(LinhasDosDocumentos(), cupomPerdido, saida);
    EXPECT_TRUE(EmOrdemEntre(DocumentosDaListagem(), documentos)) << "a document of no sound run";
  }
}

// A misread record of the old layout that reads as the printer's serial: the serial is the
// printer's for the whole capture, so every record line keeps the header's and the run warns.
TEST_F(QuadrelE2E, ASerialReadMidCaptureIsDamageAndTheRecordsKeepTheHeadersSerial) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  std::string antigo = SemMarcas(sa.um);
  const testkit::DocumentoCapturado& cancelamento = sa.Primeiro(39, 1);
  size_t marcas = 0;
  for (size_t i = sa.um.find("\x16\x16\x16"); i != std::string::npos && i <= cancelamento.inicio1;
       i = sa.um.find("\x16\x16\x16", i + 7))
    ++marcas;
  const size_t tipo = cancelamento.inicio1 + 7 - 7 * marcas;
  ASSERT_EQ(antigo.substr(tipo, 3), "039");
  antigo[tipo + 1] = '1';  // read as the serial record 019
  EXPECT_EQ(RodaMembros(antigo, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("difere do numero de serie QM051000000012345678 da captura: mal lido, ignorado"),
            std::string::npos)
      << saida;
  size_t linhas = 0;
  for (const auto& [nome, deste] : LinhasPorArquivo())
    for (const std::string& l : deste) {
      ++linhas;
      EXPECT_EQ(l.substr(3, 20), "QM051000000012345678") << nome << ": " << l;
    }
  EXPECT_GT(linhas, 0u);
}

// The same on the test kit's sample (no printer-data record in a day), whose records a misread
// turns into others that read on in step for a while: a record read with fields it did not have
// is withdrawn with the damage it shows (a time more than a day before the last record's, a
// date past 2031, a reversal of a document never issued), as is a record a stream cut ends
// inside; every document before the damaged
// one is written as in the sound run, no line of neither run and no document of no sound run is
// listed. A text end lost or added among the header's texts shows in those of set form (the GT
// table, the CNPJ, the state code): no document is read, and the E02 line carries each field
// as the sound run has it or blank, never another field's text.
TEST_F(QuadrelE2E, DamageOnTheOldLayoutOfTheSampleWritesOnlyThePrintersDocuments) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string antigo = SemMarcas(um);
  ASSERT_EQ(RodaMembros(antigo, dois), 2) << saida;  // the old layout's own warning
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const auto documentos = DocumentosDaListagem();
  const auto e02 = [this] {
    const std::string ctp = testkit::ReadFile(Arquivos("CTP_").front().string());
    return ctp.substr(ctp.find("E02"), ctp.find("\r\n", ctp.find("E02")) - ctp.find("E02"));
  };
  const std::string e02Sa = e02();
  const auto r = RegistrosDaFita(um);
  // Where a record's type stands without marks (the version mark and those before it taken
  // out), and where its texts start in stream 2.
  const auto semMarcas = [&r](size_t i) { return r[i].marca + 7 - 7 * (i + 2); };
  const auto texto = [&um, &r](size_t i) {
    uint32_t v = 0;
    std::memcpy(&v, um.data() + r[i].marca + 3, 4);
    return static_cast<size_t>(v);
  };
  size_t cupom = 0, gerencial = 0, sangria = 0, ultimoCupom = 0, penultimoCupom = 0;
  std::vector<size_t> aberturas;  // the records that open each day
  while (r[cupom].tipo != "026") ++cupom;
  while (r[sangria].tipo != "041") ++sangria;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].tipo == "045") gerencial = i;
    if (r[i].tipo == "026") penultimoCupom = std::exchange(ultimoCupom, i);
    if (r[i].tipo == ":58") aberturas.push_back(i);
  }
  ASSERT_EQ(aberturas.size(), 3u);
  ASSERT_GT(penultimoCupom, aberturas[2]);
  ASSERT_EQ(antigo.substr(semMarcas(cupom), 3), "026");
  ASSERT_EQ(antigo.substr(semMarcas(gerencial), 3), "045");
  const auto com = [](std::string s, size_t i, const std::string& bytes) { return s.replace(i, bytes.size(), bytes); };
  // The header's third text end (after the corporate name), and a byte inside its 20th text.
  size_t nome = 0, tabelas = 0;
  for (int n = 0; n < 3; ++n) nome = dois.find('\xFF', nome + (n > 0));
  for (int n = 0; n < 19; ++n) tabelas = dois.find('\xFF', tabelas + (n > 0));
  ASSERT_EQ(dois.substr(nome - 4, 4), "LTDA");
  constexpr size_t kNenhum = std::string::npos;
  struct Caso {
    const char* nome;
    std::string um, dois;
    size_t danificado;  // the record whose documents are lost from its start on (kNenhum: all)
    std::string aviso;
    bool restoPerdido = false;  // the records after it are lost: the day's last coupon before them goes too
  };
  const std::vector<Caso> casos = {
      {"a coupon's type read as an X reading", com(antigo, semMarcas(cupom) + 1, "0"), dois, cupom,
       "ATENCAO: data anterior a do registro anterior em QM510_12345678.1, byte "},
      {"a coupon's type read as dropped fields, then printer data", com(antigo, semMarcas(cupom) + 1, "3"), dois, cupom,
       "ATENCAO: data alem de 2031 em QM510_12345678.1, byte "},
      {"a withdrawal's type read as a payment reversal", com(antigo, semMarcas(sangria) + 2, "3"), dois, sangria,
       "ATENCAO: registro 043 altera o documento COO 000000, que nao foi emitido antes em QM510_12345678.1, byte ", true},
      {"the last text end of .2 lost", antigo, com(dois, dois.size() - 1, "X"), gerencial,
       "ATENCAO: captura cortada em QM510_12345678.2, byte ", true},
      // Read as a record that takes other texts: stream 2 ends before the records do. The texts
      // were shown in place last by the item bar codes of the coupon before it: the documents
      // up to that coupon are kept, the days before whole.
      {"the last coupon read as a record of other texts", com(antigo, semMarcas(ultimoCupom) + 1, "3"), dois,
       penultimoCupom, "ATENCAO: textos de QM510_12345678.2 nao puderam ser alinhados, dano entre os bytes "},
      // The day before ended with a reduction whose COO and CRZ agreed with the count: read in
      // step to its end, it is not the record misread before the damage, and its day stays.
      {"the type of a day's opening damaged", com(antigo, semMarcas(aberturas[1]), ";"), dois, aberturas[1],
       "ATENCAO: tipo de registro desconhecido ';58' em QM510_12345678.1, byte " +
           std::to_string(semMarcas(aberturas[1])) + "\r\n"},
      // Slipped before the serial, which shows where the header's texts end: read back in place.
      {"the corporate name's text end lost", antigo, com(dois, nome, "X"), kNenhum,
       "ATENCAO: fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte "},
      {"a text end added in the corporate name", antigo, com(dois, nome - 4, "\xFF"), kNenhum,
       "ATENCAO: fim de texto a mais nos textos do cabecalho em QM510_12345678.2, byte "},
      {"a text end lost after the GT table", antigo, com(dois, tabelas, "X"), kNenhum,
       "ATENCAO: fim de texto perdido nos textos do cabecalho em QM510_12345678.2, byte "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::set<std::string> antes;
    if (c.danificado != kNenhum) {
      ASSERT_EQ(RodaMembros(antigo.substr(0, semMarcas(c.danificado)), dois.substr(0, texto(c.danificado))), 2);
      antes = LinhasDosDocumentos();
    }
    const std::string cupomPerdido = c.restoPerdido ? TiraUltimoCupom(antes) : std::string();
    EXPECT_EQ(RodaMembros(c.um, c.dois), 2) << saida;
    if (c.restoPerdido) ConfereCupomRetirado(LinhasDosDocumentos(), cupomPerdido, saida);
    // Serial, model, CNPJ, IE, name and address: the sound run's or blank.
    const std::string linha = e02();
    ASSERT_EQ(linha.size(), e02Sa.size());
    size_t campo = 3;
    for (size_t largura : {20, 1, 20, 14, 14, 40, 120}) {
      const std::string v = linha.substr(campo, largura);
      EXPECT_TRUE(v == e02Sa.substr(campo, largura) || v == std::string(largura, ' ')) << "E02 from " << campo << ": " << v;
      campo += largura;
    }
    EXPECT_NE(saida.find(c.aviso), std::string::npos) << saida;
    ConfereLinhasEntre(LinhasDosDocumentos(), referencia, antes);
    // A header read back in place keeps every document; the listing's own header lines then
    // show the fields blanked: each line the sound one's, or it with texts blanked.
    if (c.aviso.find("nos textos do cabecalho") != std::string::npos) {
      const auto lidos = DocumentosDaListagem();
      ASSERT_EQ(lidos.size(), documentos.size());
      const auto linhas = [](const std::string& d) {
        std::vector<std::string> v;
        for (size_t i = 0, f; i <= d.size(); i = f + 2) {
          f = std::min(d.find("\r\n", i), d.size());
          v.push_back(d.substr(i, f - i));
        }
        return v;
      };
      // Without blanks, the line is the sound line's text with parts taken out.
      const auto apagadoDe = [](const std::string& l, const std::string& sa) {
        size_t j = 0;
        for (char ch : l) {
          if (ch == ' ') continue;
          while (j < sa.size() && sa[j] != ch) ++j;
          if (j++ >= sa.size()) return false;
        }
        return true;
      };
      for (size_t d = 0; d < lidos.size(); ++d) {
        if (documentos[d].find("VENDA BRUTA") != std::string::npos) continue;
        // A line blanked whole is not listed: the others follow the sound ones in order.
        const auto l = linhas(lidos[d]), sa = linhas(documentos[d]);
        size_t j = 0;
        for (const std::string& linha : l) {
          while (j < sa.size() && !apagadoDe(linha, sa[j])) ++j;
          EXPECT_LT(j++, sa.size()) << "a text of no sound line: " << linha;
        }
      }
    } else
      EXPECT_TRUE(EmOrdemEntre(DocumentosDaListagem(), documentos)) << "a document of no sound run";
  }
}

// The lines of the first listing part, in order.
std::vector<std::string> LinhasDaListagem() {
  std::vector<std::string> linhas;
  const fs::path pasta = "inst/Saida/QM510/12345678";
  if (!fs::is_directory(pasta)) return linhas;
  for (const auto& e : fs::directory_iterator(pasta)) {
    if (e.path().filename().string().rfind("MFD_001", 0) != 0) continue;
    const std::string texto = testkit::ReadFile(e.path().string());
    for (size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      linhas.push_back(texto.substr(inicio, fim - inicio));
  }
  return linhas;
}

// A listing line without its figures: a reduction's total keeps its label and place.
std::string SemAlgarismos(const std::string& l) {
  std::string r;
  for (char c : l)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',' && c != '.' && c != ' ') r += c;
  return r;
}

// The listing of a run that lost a day's document against the sound listing less it: the
// day's reduction says its totals were summed from the documents kept and differs from the
// sound one in its figures alone (from its COO line to its bitmap); every other line is the
// sound run's.
void EsperaListagemSemORetirado(std::vector<std::string> listagem, const std::vector<std::string>& esperada,
                                int cooReducao) {
  const auto nota = std::find_if(listagem.begin(), listagem.end(), [](const std::string& l) {
    return l.find("TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS") != std::string::npos;
  });
  ASSERT_NE(nota, listagem.end());
  ASSERT_NE(nota + 1, listagem.end());
  EXPECT_NE((nota + 1)->find("DOCUMENTO DO DIA RETIRADO"), std::string::npos);
  listagem.erase(nota, nota + 2);
  ASSERT_EQ(listagem.size(), esperada.size());
  char reducao[16];
  std::snprintf(reducao, sizeof reducao, "COO:%06d", cooReducao);
  bool naReducao = false;
  for (size_t i = 0; i < esperada.size(); ++i) {
    if (esperada[i].find(reducao) != std::string::npos) naReducao = true;
    if (esperada[i].find("BITMAP") != std::string::npos) naReducao = false;
    if (listagem[i] == esperada[i]) continue;
    EXPECT_TRUE(naReducao) << "line " << i << ": " << listagem[i] << " | sound: " << esperada[i];
    EXPECT_EQ(SemAlgarismos(listagem[i]), SemAlgarismos(esperada[i])) << "line " << i;
  }
}

// A digit of a non-fiscal voucher's payment means read as another, past the means' table, on
// the marked and on the old layout. Marked, it is told as it is read, with its byte, and the
// voucher goes with the cancellation right after it (which changes it); without marks the
// decoder cannot tell it and the database refuses the voucher alone. Either way a warning
// names its COO on the error output and in the log as well, and every later document the
// printer recorded is written as in the sound run (the reduction's totals by payment means,
// E18, are the builder's sums and lose the voucher with it). The listing is the sound run's
// without what was withdrawn, its day's reduction printing the builder's totals and saying
// so; the day's totals (E17, E18) are not written, as they lack the voucher.
TEST_F(QuadrelE2E, APaymentMeansReadPastItsTableCostsTheVoucherAndItsCancellationOnly) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const std::string antigo = SemMarcas(sa.um);
  const auto& voucher = sa.Primeiro(38);
  const size_t marcasAntes = [&] {
    size_t n = 0;
    for (size_t i = sa.um.find("\x16\x16\x16"); i != std::string::npos && i <= voucher.inicio1;
         i = sa.um.find("\x16\x16\x16", i + 7))
      ++n;
    return n;
  }();
  // Mark and offset, then 83 bytes into the record from its type: the first digit of its
  // payment's means, 0 read as 4 (its amounts still add up).
  const size_t digito = voucher.inicio1 + 7 + 83;
  char coo[8], cooCancelamento[8];
  std::snprintf(coo, sizeof coo, "%06d", voucher.coo);
  std::snprintf(cooCancelamento, sizeof cooCancelamento, "%06d", sa.Primeiro(39).coo);
  struct Caso {
    const char* nome;
    std::string um;
    size_t byte;  // the damaged byte in it
    int rcSa;     // the sound run: the old layout warns that it is one
    bool marcado;
  };
  const std::vector<Caso> casos = {{"marked layout", sa.um, digito, 0, true},
                                   {"old layout", antigo, digito - 7 * marcasAntes, 2, false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(RodaMembros(c.um, sa.dois), c.rcSa) << saida;
    const auto referencia = LinhasDosDocumentos();
    const auto listagemSa = LinhasDaListagem();
    std::string um = c.um;
    um[c.byte] = static_cast<char>(um[c.byte] ^ 4);
    testkit::WriteFile("inst/mfd/QM510_12345678.1", um);
    fs::remove_all("inst/Saida");
    // The error output alone.
    EXPECT_EQ(RodaComando("inst/Quadrel QM510_12345678 -nfsp -ad0 2>&1 >/dev/null </dev/null"), 2) << saida;
    const std::string aviso =
        c.marcado ? "COO " + std::string(coo) +
                        ": Registro 038 com indice de meio de pagamento fora da tabela: 41 em QM510_12345678.1, byte " +
                        std::to_string(c.byte)
                  : "ATENCAO: Banco MFD " + std::to_string(voucher.coo) + ": ";
    EXPECT_NE(saida.find(aviso), std::string::npos) << saida;
    EXPECT_NE(saida.find(c.marcado ? "registro 039 retirado: altera o documento COO " + std::string(coo)
                                   : std::string("documento retirado")),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("os seguintes nao foram lidos"), std::string::npos) << saida;
    // Given once, as it happened, not again in the damage report.
    const std::string retirado = c.marcado ? "fora da tabela: 41" : "documento retirado";
    EXPECT_EQ(saida.find(retirado), saida.rfind(retirado)) << saida;
    ASSERT_EQ(Arquivos("LOG_").size(), 1u);
    const std::string log = testkit::ReadFile(Arquivos("LOG_").front().string());
    EXPECT_NE(log.find(aviso), std::string::npos);
    EXPECT_EQ(log.find(retirado), log.rfind(retirado)) << log;
    const auto linhas = LinhasDosDocumentos();
    // A reduction's totals state its CRZ after the printer's fields; the voucher's day is the first.
    const auto totaisDoDia = [](const std::string& l) {
      const size_t registro = l.find('|') == std::string::npos ? 0 : l.find('|') + 1;
      return l.compare(registro, 3, "E17") == 0 || l.compare(registro, 3, "E18") == 0 ? l.substr(registro + 46, 6)
                                                                                        : std::string();
    };
    std::string primeiroDia = "999999";
    for (const std::string& l : referencia)
      if (!totaisDoDia(l).empty()) primeiroDia = std::min(primeiroDia, totaisDoDia(l));
    for (const std::string& l : linhas) {
      EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
      EXPECT_NE(totaisDoDia(l), primeiroDia) << "the day's totals without the voucher: " << l;
    }
    for (const std::string& l : referencia) {
      if (linhas.count(l) != 0 || !totaisDoDia(l).empty()) continue;
      EXPECT_TRUE(l.find(coo) != std::string::npos || (c.marcado && l.find(cooCancelamento) != std::string::npos))
          << "a line of another document lost: " << l;
    }
    EXPECT_EQ(Arquivos("QZ").size(), 2u) << "both day files";

    // The sound listing less the voucher (marked, and its cancellation): from the voucher's COO
    // line up to the next document's (the owner's header lines between documents repeat alike).
    const std::string daqui = std::string("COO:") + coo;
    const auto doVoucher = std::find_if(listagemSa.begin(), listagemSa.end(),
                                        [&](const std::string& l) { return l.find(daqui) != std::string::npos; });
    ASSERT_NE(doVoucher, listagemSa.end());
    const auto proximo = [&](std::vector<std::string>::const_iterator de) {
      return std::find_if(de + 1, listagemSa.end(), [](const std::string& l) { return l.find(" COO:") != std::string::npos; });
    };
    const auto cancelamento = proximo(doVoucher);
    ASSERT_NE(cancelamento, listagemSa.end());
    ASSERT_NE(cancelamento->find(cooCancelamento), std::string::npos) << *cancelamento;
    const auto seguinte = c.marcado ? proximo(cancelamento) : cancelamento;
    std::vector<std::string> esperada(listagemSa.begin(), doVoucher);
    esperada.insert(esperada.end(), seguinte, listagemSa.end());
    ASSERT_LT(esperada.size(), listagemSa.size());
    EsperaListagemSemORetirado(LinhasDaListagem(), esperada, sa.Primeiro(2).coo);
  }
}

// A payment reversal lost to a damaged value takes the coupon it changed out of the record
// files: the listing loses that coupon too, in a short capture and in one whose listing ran on
// for days before it. The listing is the sound run's without the coupon and the reversal, the
// day's reduction printing the builder's totals and saying so.
TEST_F(QuadrelE2E, ACouponTakenBackForItsLostReversalLeavesTheListingToo) {
  for (const int dias : {2, 8}) {
    SCOPED_TRACE(dias);
    const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto(dias);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
    ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
    const auto listagemSa = LinhasDaListagem();
    const auto& estorno = sa.Primeiro(43, dias - 1);
    char coo[8];
    std::snprintf(coo, sizeof coo, "%06d", estorno.coo);
    // The coupon it reversed, as the sound listing names it.
    const std::string rotulo = "COO do documento estornado:";
    const auto nomeado = std::find_if(listagemSa.rbegin(), listagemSa.rend(),
                                      [&](const std::string& l) { return l.rfind(rotulo, 0) == 0; });
    ASSERT_NE(nomeado, listagemSa.rend());
    const std::string cupom = nomeado->substr(nomeado->size() - 6);
    std::string um = sa.um;
    um[estorno.inicio1 + 7 + 3 + 12] = '$';  // in its closing time
    ASSERT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: Banco MFD " + std::to_string(std::stoi(cupom)) + ": documento retirado"),
              std::string::npos)
        << saida;
    // The sound listing less the two documents: from each one's COO line up to the next
    // document's (the owner's header lines between documents repeat alike).
    std::vector<std::string> esperada = listagemSa;
    for (const std::string& qual : {cupom, std::string(coo)}) {
      const auto daqui = std::find_if(esperada.begin(), esperada.end(), [&](const std::string& l) {
        return l.find(" COO:" + qual) != std::string::npos && l.find('/') == 2;
      });
      ASSERT_NE(daqui, esperada.end()) << qual;
      const auto seguinte = std::find_if(daqui + 1, esperada.end(),
                                         [](const std::string& l) { return l.find(" COO:") != std::string::npos; });
      esperada.erase(daqui, seguinte);
    }
    const auto listagem = LinhasDaListagem();
    for (const std::string& l : listagem)
      EXPECT_EQ(l.find(" COO:" + cupom), std::string::npos) << "the coupon withdrawn: " << l;
    EsperaListagemSemORetirado(listagem, esperada, sa.Primeiro(2, dias - 1).coo);
  }
}

// Counters the printer printed and the decoder cannot know are not listed: a withdrawal held in
// doubt after a lost printer-data record lists no CON where the builder's count comes too late.
// A reduction whose type alone is damaged is proved one by its fields: it started the reports'
// per-day counter again, and the next day's report lists it as the printer did. Every CER and
// CON listed is the sound run's.
TEST_F(QuadrelE2E, CountersThePrinterPrintedAndTheDecoderCannotKnowAreNotListed) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  // No image: it would put the reduction's type right before the decode.
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto listagemSa = LinhasDaListagem();
  const std::set<std::string> linhasSa(listagemSa.begin(), listagemSa.end());
  struct Caso {
    const char* nome;
    size_t byte;           // its type's first digit made a '1'
    int documento;         // the COO of a document listed after the damage
    std::string esperada;  // the line after its COO line
  };
  const std::vector<Caso> casos = {
      {"the first day's reduction", sa.Primeiro(2, 0).inicio1 + 7, sa.Primeiro(45, 1).coo,
       "GRG:000002                 CER:0001"},
      // No report was counted yet: a reduction lost there would have left the counter as it is.
      {"the first printer data", sa.Primeiro(1, 0).inicio1 + 7, sa.Primeiro(45, 0).coo,
       "GRG:000001                 CER:0001"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string um = sa.um;
    um[c.byte] ^= 1;
    ASSERT_EQ(RodaMembros(um, sa.dois), 2) << saida;
    const auto listagem = LinhasDaListagem();
    char coo[16];
    std::snprintf(coo, sizeof coo, " COO:%06d", c.documento);
    const auto cabecalho = std::find_if(listagem.begin(), listagem.end(),
                                        [&](const std::string& l) { return l.find(coo) != std::string::npos; });
    ASSERT_NE(cabecalho, listagem.end()) << "kept: " << coo;
    ASSERT_NE(cabecalho + 1, listagem.end());
    EXPECT_EQ(c.esperada, *(cabecalho + 1));
    for (const std::string& l : listagem)
      if (l.find("CER:") != std::string::npos || l.find("CON:") != std::string::npos)
        EXPECT_EQ(1u, linhasSa.count(l)) << l;
  }
}

// On the shipped shape nothing restates the CCF, GRG or CDC: a counter a lost record left
// unknown is listed by the later reductions without its number, never with the count's; one
// the lost record's bytes show again is listed as the sound run does.
TEST_F(QuadrelE2E, ACounterALostRecordLeftUnknownIsListedWithoutItsNumber) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto sadia = LinhasDaListagem();
  const std::set<std::string> linhasSa(sadia.begin(), sadia.end());
  const auto r = RegistrosDaFita(um);
  const auto primeiro = [&r](const char* tipo) {
    for (const auto& x : r)
      if (x.tipo == tipo) return x.marca;
    return std::string::npos;
  };
  const std::string rotulos[] = {"Geral de Relatório Gerencial:", "Contador de Cupom Fiscal:",
                                 "Comprovante de Crédito ou Débito:", "Geral de Operação Não-Fiscal:"};
  struct Caso {
    const char* nome;
    size_t byte;                         // its type's second digit made a '5'
    size_t fechamento;                   // and there, if any, its closing sub-code made a 14
    std::map<std::string, size_t> sem;   // label: lines listed without a number
  };
  const size_t relatorio = primeiro("045"), sangria = primeiro("041");
  ASSERT_NE(relatorio, std::string::npos);
  ASSERT_NE(sangria, std::string::npos);
  size_t depoisDoRelatorio = std::string::npos;
  for (size_t i = 0; i + 1 < r.size(); ++i)
    if (r[i].marca == relatorio) depoisDoRelatorio = r[i + 1].marca;
  ASSERT_NE(depoisDoRelatorio, std::string::npos);
  ASSERT_EQ(um.substr(depoisDoRelatorio - 9, 2), "13");
  // The report's closing damaged too: its bytes no longer show it was a report, nor that it
  // was not, so the GRG it may have stepped stays unknown.
  const std::vector<Caso> casos = {
      {"the first report", relatorio + 8, depoisDoRelatorio - 8, {{"Geral de Relatório Gerencial:", 2}}},
      {"the first withdrawal", sangria + 8, std::string::npos, {{"Geral de Relatório Gerencial:", 0}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificada = um;
    danificada[c.byte] = '5';
    if (c.fechamento != std::string::npos) danificada[c.fechamento] = '4';
    ASSERT_EQ(RodaMembros(danificada, dois), 2) << saida;
    std::map<std::string, size_t> sem;
    for (const std::string& l : LinhasDaListagem())
      for (const std::string& rotulo : rotulos) {
        if (l.rfind(rotulo, 0) != 0) continue;
        if (l == rotulo) ++sem[rotulo];
        else EXPECT_EQ(1u, linhasSa.count(l)) << "a count the sound run does not list: " << l;
      }
    for (const auto& [rotulo, n] : c.sem) EXPECT_EQ(sem[rotulo], n) << rotulo;
  }
}

// A digit of an amount read as another digit: a document whose amounts do not add up (an
// item's total against price x quantity, the subtotal against the items, payments below the
// total, a cancellation against the document it names) costs that document only, on the
// shipped shape (no printer-data record), on the full fixture and on the old layout: exit 2, a
// warning naming its COO, the member and the byte where the line's amounts start; every line
// written is the sound run's, every document but it (and what it changes) is written, and the
// listing leaves it out.
TEST_F(QuadrelE2E, AmountsThatDoNotAddUpCostTheirDocumentOnly) {
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;              // after "ATENCAO: COO "
    std::set<std::string> retirados;  // COOs not written
  };
  // inteiro: every other document's lines are written (the old layout checks the rest apart).
  const auto roda = [this](const std::string& um, const std::string& dois, const std::vector<Caso>& casos,
                           bool inteiro) {
    ASSERT_EQ(RodaMembros(um, dois) & ~2, 0) << saida;
    const auto referencia = LinhasDosDocumentos();
    const auto listagem = DocumentosDaListagem();
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
      EXPECT_NE(saida.find("ATENCAO: COO " + c.aviso), std::string::npos) << saida;
      // A document's COO in its record line (E14 after the CCF; E15, E16, E21 first).
      const auto cooDe = [](const std::string& l) {
        const size_t e = l.find('|') == std::string::npos ? 0 : l.find('|') + 1;
        if (l.compare(e, 3, "E14") == 0) return l.substr(e + 52, 6);
        for (const char* r : {"E15", "E16", "E21"})
          if (l.compare(e, 3, r) == 0) return l.substr(e + 46, 6);
        return std::string();
      };
      const auto linhas = LinhasDosDocumentos();
      std::set<std::string> coos;
      for (const std::string& l : linhas) {
        EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
        coos.insert(cooDe(l));
      }
      for (const std::string& l : referencia) {
        const bool totais = l.find("E17") != std::string::npos || l.find("E18") != std::string::npos;
        if (inteiro && !totais && c.retirados.count(cooDe(l)) == 0)
          EXPECT_EQ(linhas.count(l), 1u) << "a line of another document lost: " << l;
      }
      for (const std::string& coo : c.retirados) EXPECT_EQ(coos.count(coo), 0u) << "COO " << coo << " written";
      const auto docs = DocumentosDaListagem();
      EXPECT_TRUE(EmOrdemEntre(docs, listagem)) << "a document of no sound run";
      if (inteiro) EXPECT_EQ(docs.size() + c.retirados.size(), listagem.size());
      for (const std::string& d : docs)
        for (const std::string& coo : c.retirados)
          EXPECT_EQ(d.find("COO:" + coo + "\r\n"), std::string::npos) << "the withdrawn document listed:\n" << d;
      // A reading or reduction whose totals lack the withdrawn document says so.
      if (inteiro)
        for (const std::string& d : docs)
          if (d.find("VENDA BRUTA") != std::string::npos && std::find(listagem.begin(), listagem.end(), d) == listagem.end())
            EXPECT_NE(d.find("TOTAIS ACIMA SOMADOS DOS DOCUMENTOS MANTIDOS:"), std::string::npos) << d;
    }
  };
  const auto com = [](std::string s, size_t i, char c) {
    s[i] = c;
    return s;
  };
  const std::string m1 = " em QM510_12345678.1, byte ";

  // The full fixture: coupon 102 sells 12,50 and 13,50 (its own discount of 1,00), takes 0,50
  // off the subtotal of 25,00 and is paid 10,00 in cash and 14,50 by card.
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  const auto& cupom = sa.Primeiro(26);
  const size_t tipo = cupom.inicio1 + 7;
  const size_t preco = sa.um.find("00001250", tipo), subtotal = sa.um.find("08000000002500", tipo) + 2;
  const size_t dinheiro = sa.um.find("1001000000001000", tipo) + 4, fecho = sa.um.find("130000035", tipo) + 2;
  const size_t cartao = sa.um.find("1002000000001450", tipo) + 2;
  // The second item's rate index ("02"), then its adjustment and price.
  const size_t indice = sa.um.find("02" "1" "00000000100" "00001350", tipo);
  const size_t cancela = sa.Primeiro(29).inicio1 + 7, total29 = sa.um.find("000110000000001250", cancela) + 6;
  ASSERT_EQ(sa.um.substr(tipo, 3), "026");
  ASSERT_NE(indice, std::string::npos);
  ASSERT_EQ(sa.um.substr(cartao - 2, 4), "1002");
  const std::vector<Caso> completo = {
      {"an item's price", com(sa.um, preco + 3, '1'),
       "000102: total do item 001 nao confere com preco x quantidade e ajuste" + m1 + std::to_string(tipo + 19),
       {"000102"}},
      {"the subtotal", com(sa.um, subtotal + 9, '6'), "000102: subtotal nao confere com a soma dos itens" + m1 +
                                                          std::to_string(subtotal), {"000102"}},
      {"a payment read lower", com(sa.um, dinheiro + 8, '0'), "000102: pagamentos abaixo do total" + m1 +
                                                                 std::to_string(fecho), {"000102"}},
      // Read higher, the first payment covers the total: the card's after it cannot be.
      {"a payment read higher", com(sa.um, dinheiro + 2, '1'), "000102: pagamento depois de pago o total" + m1 +
                                                                  std::to_string(cartao), {"000102"}},
      // Slot 03 of the header's rates is not programmed.
      {"an item's rate index", com(sa.um, indice + 1, '3'),
       "000102: item 002 na aliquota 03, que a impressora nao tem programada" + m1 + std::to_string(indice),
       {"000102"}},
      // The cancellation goes, and with it the coupon it cancelled.
      {"a coupon cancellation's total", com(sa.um, total29 + 9, '3'),
       "000111: registro 029 nao confere com o COO 000110 que nomeia" + m1 + std::to_string(total29 - 6),
       {"000110", "000111"}},
  };
  roda(sa.um, sa.dois, completo, true);

  // The old layout: the same damage, the offsets without the marks before it.
  const auto semMarcas = [&sa](size_t i) {
    size_t marcas = 0;
    for (size_t m = sa.um.find("\x16\x16\x16"); m != std::string::npos && m < i; m = sa.um.find("\x16\x16\x16", m + 7))
      ++marcas;
    return i - 7 * marcas;
  };
  const std::string antigo = SemMarcas(sa.um);
  std::vector<Caso> antigos;
  for (const Caso& c : completo) {
    // A cancellation withdrawn there does not yet take its coupon along.
    if (c.retirados.size() > 1) continue;
    const size_t danificado = [&] {
      for (size_t i = 0; i < sa.um.size(); ++i)
        if (sa.um[i] != c.um[i]) return i;
      return std::string::npos;
    }();
    const size_t byte = std::stoul(c.aviso.substr(c.aviso.rfind(' ') + 1));
    std::string aviso = c.aviso.substr(0, c.aviso.rfind(' ') + 1) + std::to_string(semMarcas(byte));
    antigos.push_back({c.nome, com(antigo, semMarcas(danificado), c.um[danificado]), aviso, c.retirados});
  }
  roda(antigo, sa.dois, antigos, false);

  // The shipped shape: the first coupon of day 2 sells 12,50 and 13,50 and is paid 27,00.
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  size_t cupomDia2 = std::string::npos;
  for (int n = 5; const auto& x : RegistrosDaFita(um))
    if (x.tipo == "026" && n-- == 0) cupomDia2 = x.marca;
  ASSERT_NE(cupomDia2, std::string::npos);
  const size_t valor = um.find("0000000135008", cupomDia2 + 7);  // the second item's total, then the subtotal's
  ASSERT_NE(valor, std::string::npos);
  const size_t indiceDia2 = um.find("02" "0" "00000000000" "00001350", cupomDia2 + 7);
  ASSERT_NE(indiceDia2, std::string::npos);
  roda(um, dois,
       {{"an item's total in the sample", com(um, valor + 7, '2'),
         "000111: total do item 002 nao confere com preco x quantidade e ajuste", {"000111"}},
        {"an item's rate index in the sample", com(um, indiceDia2 + 1, '3'),
         "000111: item 002 na aliquota 03, que a impressora nao tem programada", {"000111"}}},
       true);
}

// A reduction lost to a damaged type, proved one by its fields, started the day's
// cancelled-document counters again: the next day's X reading and reduction list them as the
// sound run does, not the first day's counts carried on. What came before the damage lists
// them as the sound run does.
TEST_F(QuadrelE2E, DayCountersAfterAReductionLostToItsTypeAreTheSoundRuns) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  // No image: it would put the reduction's type right before the decode.
  const std::string rotulos[] = {"Cupom Fiscal Cancelado:", "Geral Oper. Não-Fiscal Canc.:"};
  const auto contadores = [](const std::vector<std::string>& listagem, const std::string& rotulo) {
    std::vector<std::string> linhas;
    for (const std::string& l : listagem)
      if (l.rfind(rotulo, 0) == 0) linhas.push_back(l);
    return linhas;
  };
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadia = LinhasDaListagem();
  std::string um = sa.um;
  um[sa.Primeiro(2, 0).inicio1 + 7] ^= 1;
  ASSERT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  const auto danificada = LinhasDaListagem();
  for (const std::string& rotulo : rotulos) {
    SCOPED_TRACE(rotulo);
    const auto antes = contadores(sadia, rotulo), depois = contadores(danificada, rotulo);
    // Sound: each day's X reading and reduction. Damaged: the first day's reduction is gone;
    // the second day's X reading and reduction count from zero as the printer did.
    ASSERT_EQ(antes.size(), 4u);
    ASSERT_EQ(depois.size(), 3u);
    EXPECT_NE(antes[1].find("0001"), std::string::npos) << antes[1];
    EXPECT_EQ(depois[0], antes[0]);
    EXPECT_EQ(depois[1], antes[2]);
    EXPECT_EQ(depois[2], antes[3]);
  }
  // The day after the lost reduction opens with printer data read whole: its file is the
  // sound run's, line for line.
  EXPECT_EQ(saida.find("reducao Z retirada"), std::string::npos) << saida;
  const auto dias = LinhasPorArquivo();
  EXPECT_EQ(dias.count("QZ145678.ACA"), 0u);
  ASSERT_EQ(dias.count("QZ145678.BCA"), 1u);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  EXPECT_EQ(dias.at("QZ145678.BCA"), LinhasPorArquivo().at("QZ145678.BCA"));
}

// A digit of the header's rate table is read in every item of the capture and nothing on the
// tape restates it; the fiscal-memory image names the rate programmed at each position, and the
// printer never reprograms one. A header rate the image contradicts is put right before any
// document takes it: a warning naming the member and the byte, and the record files the
// printer's (those of the sound set), whether or not printer data restate the table later.
// The sound sets with their image run clean.
TEST_F(QuadrelE2E, AHeaderTaxRateTheImageContradictsIsPutRightFromTheImage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  Amostra("QM510_12345678", 2, 3);
  const std::string amostra[3] = {testkit::ReadFile("inst/mfd/QM510_12345678.1"),
                                  testkit::ReadFile("inst/mfd/QM510_12345678.2"),
                                  testkit::ReadFile("inst/mfd/QM510_12345678.4")};
  // After the mark, the model, the flags, the ECF number and the counters: 16 rates of a kind
  // digit and four.
  constexpr size_t kAliquotas = 72;
  // The documents' records: every line but the header's, the one stamped with the run's time
  // and the signature.
  const auto documentos = [this] {
    std::string linhas;
    const auto ctp = Arquivos("CTP_");
    if (ctp.size() != 1) return std::string("no CTP file");
    std::istringstream f(testkit::ReadFile(ctp.front().string()));
    for (std::string l; std::getline(f, l);)
      if (l.compare(0, 3, "E01") != 0 && l.compare(0, 3, "E11") != 0 && l.compare(0, 3, "EAD") != 0)
        linhas += l + "\n";
    return linhas;
  };
  struct Caso {
    const char* nome;
    const std::string &um, &dois, &quatro;
    size_t byte;  // 0: the sound set
    char novo;
    std::string aviso;  // none: exit 0
  };
  const std::string corrigida = ": os documentos foram gravados com a aliquota da memoria fiscal";
  const std::vector<Caso> casos = {
      {"full, sound", sa.um, sa.dois, sa.quatro, 0, 0, ""},
      {"sample, sound", amostra[0], amostra[1], amostra[2], 0, 0, ""},
      // The printer data right after the header restate the table.
      {"full, last digit of the first rate", sa.um, sa.dois, sa.quatro, kAliquotas + 4, '1',
       "aliquota 01 lida como T18,01% em QM510_12345678.1, byte 76, onde a memoria fiscal traz T18,00%" + corrigida},
      {"sample, last digit of the first rate", amostra[0], amostra[1], amostra[2], kAliquotas + 4, '1',
       "aliquota 01 lida como T18,01% em QM510_12345678.1, byte 76, onde a memoria fiscal traz T18,00%" + corrigida},
      {"sample, first digit of the second rate", amostra[0], amostra[1], amostra[2], kAliquotas + 6, '1',
       "aliquota 02 lida como T17,00% em QM510_12345678.1, byte 78, onde a memoria fiscal traz T07,00%" + corrigida},
      {"sample, kind of the first rate", amostra[0], amostra[1], amostra[2], kAliquotas, '2',
       "aliquota 01 lida como S18,00% em QM510_12345678.1, byte 72, onde a memoria fiscal traz T18,00%" + corrigida},
  };
  std::map<const std::string*, std::string> sas;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(c.um.substr(kAliquotas, 10), "1180010700");
    std::string um = c.um;
    if (c.byte != 0) um[c.byte] = c.novo;
    testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
    EXPECT_EQ(RodaMembros(um, c.dois), c.aviso.empty() ? 0 : 2) << saida;
    if (c.aviso.empty()) {
      EXPECT_EQ(saida.find("aliquota"), std::string::npos) << saida;
      sas[&c.um] = documentos();
      continue;
    }
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    // Said once: the check after the decode finds the tape and the image agree.
    EXPECT_EQ(saida.find("ATENCAO: aliquota", saida.find("ATENCAO: aliquota") + 1), std::string::npos) << saida;
    ASSERT_TRUE(sas.count(&c.um));
    EXPECT_EQ(documentos(), sas[&c.um]);
    // The member the user has is read, never written.
    EXPECT_EQ(testkit::ReadFile("inst/mfd/QM510_12345678.1"), um);
  }
}

// A sample capture (no printer-data record per day) cut where its first reduction starts: the
// header record states a reading interval that holds (first CRZ and date not past the last, no
// zero end date), and the image check names every reduction the image has that the tape lost.
TEST_F(QuadrelE2E, AfterALossTheHeaderStatesAnIntervalThatHolds) {
  Amostra("QM510_12345678", 3, 5);
  const std::string um = testkit::ReadFile("inst/mfd/QM510_12345678.1");
  size_t reducao = std::string::npos;
  for (size_t i = um.find("\x16\x16\x16"); i != std::string::npos; i = um.find("\x16\x16\x16", i + 3))
    if (um.compare(i + 7, 3, "002") == 0) {
      reducao = i;
      break;
    }
  ASSERT_NE(reducao, std::string::npos);
  testkit::WriteFile("inst/mfd/QM510_12345678.1", um.substr(0, reducao));
  ASSERT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 2) << saida;
  ASSERT_EQ(Arquivos("CTP_").size(), 1u) << saida;
  const std::string ctp = testkit::ReadFile(Arquivos("CTP_").front().string());
  const std::string e01 = ctp.substr(0, ctp.find("\r\n"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(e01, m, std::regex("TDM([0-9]{6})([0-9]{6})([0-9]{8})([0-9]{8})"))) << e01;
  EXPECT_NE(m[2].str(), "000000") << e01;
  EXPECT_LE(m[1].str(), m[2].str()) << e01;
  EXPECT_NE(m[4].str(), "00000000") << e01;
  EXPECT_LE(m[3].str(), m[4].str()) << e01;
  EXPECT_NE(saida.find("a memoria fiscal traz as reducoes Z CRZ 000005"), std::string::npos) << saida;
  EXPECT_NE(saida.find(", CRZ 000006 ("), std::string::npos) << saida;
  EXPECT_NE(saida.find(", CRZ 000007 ("), std::string::npos) << saida;
}

// A reduction's movement date damaged into a date no printer writes (a digit of its time
// stamp: 2042): the reduction is damage and withdrawn, that day gets no file and the run says
// where, with the warning; the other day and the joined file are written.
TEST_F(QuadrelE2E, AReductionDatedBeyondTheDayFileNamesIsAWarning) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  const auto& z = sa.Primeiro(2);
  std::string um = sa.um;
  // Mark, type, sub-code, time stamp and COO, then the movement day's time stamp.
  ASSERT_EQ(um[z.inicio1 + 28], '0');
  um[z.inicio1 + 28] = '1';
  // No image: it would put the day right before the decode.
  EXPECT_EQ(RodaMembros(um, sa.dois), 2) << saida;
  EXPECT_NE(saida.find("ATENCAO: data alem de 2031 em QM510_12345678.1, byte " + std::to_string(z.inicio1 + 28) +
                       " (registro 002)"),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("Erro ao criar"), std::string::npos) << saida;
  EXPECT_EQ(Arquivos("CTP_").size(), 1u);
  EXPECT_EQ(Arquivos("QZ").size(), 1u);
  EXPECT_TRUE(fs::exists("inst/Saida/QM510/12345678/QZ145678.BCA"));
}

// A set name typed in lower case, as in the usage's example: the model is known, and the
// output goes to the printer's one folder.
TEST_F(QuadrelE2E, ALowerCaseSetNameDecodesIntoThePrintersFolder) {
  Amostra("qm510_12345678", 1, 1);
  ASSERT_EQ(Roda("qm510_12345678 -nfsp -ad0"), 0) << saida;
  EXPECT_EQ(Arquivos("EMF_").size(), 1u);
  EXPECT_EQ(Arquivos("TDM").size(), 1u);
  EXPECT_EQ(Arquivos("QZ145678.").size(), 1u);
  EXPECT_FALSE(fs::exists("inst/Saida/qm510")) << "one folder per printer";
}

// A model missing from the table cannot have its fiscal memory read: refused before any
// step, with no output folder left behind.
TEST_F(QuadrelE2E, AnUnknownModelIsRefusedBeforeAnyStep) {
  testkit::SampleImageThreeUsers().Save("inst/mfd/ABCD_123.4");
  EXPECT_EQ(Roda("ABCD_123"), 3) << saida;
  EXPECT_NE(saida.find("[ABCD_123] modelo desconhecido!"), std::string::npos) << saida;
  EXPECT_FALSE(fs::exists("inst/Saida")) << saida;
}

// The long name of a DOS set ends at its first zero byte or line end.
TEST_F(QuadrelE2E, ADosSetWhoseLongNameIsPadded) {
  Amostra("ABCDEFGH", 1, 1);
  for (const std::string& nome : {std::string("QM510_12345678\0\0\0\0\0\0", 20), std::string("QM510_12345678\r\n")}) {
    testkit::WriteFile("inst/mfd/ABCDEFGH.0", nome);
    fs::remove_all("inst/Saida");
    EXPECT_EQ(Roda("ABCDEFGH -DOS -ad0"), 0) << saida;
    EXPECT_EQ(Arquivos("CTP_").size(), 1u) << testing::PrintToString(nome);
  }
}

// On a terminal the error is shown in colour, and the terminal's own colours are back when
// the program ends.
TEST_F(QuadrelE2E, TheTerminalsColoursAreBackAtTheEnd) {
  testkit::PseudoTerminal terminal;
  EXPECT_EQ(RodaComando("inst/Quadrel QM510_99999999 </dev/null >" + terminal.slavePath() + " 2>&1"), 3);
  std::string tela;
  for (std::string parte; !(parte = terminal.Read(4096, testkit::Millis{200})).empty();) tela += parte;
  EXPECT_NE(tela.find("\x1b[0;91;107m"), std::string::npos) << testkit::Hex(tela);
  EXPECT_EQ(tela.find("\x1b[0;37;49m"), std::string::npos) << "no grey left behind";
  const size_t ultima = tela.rfind("\x1b[");
  ASSERT_NE(ultima, std::string::npos);
  EXPECT_EQ(tela.substr(ultima, 4), "\x1b[0m");
}

// Failures the real engine does not show on demand, through a stand-in engine library: an
// exception ends the run with its message and exit code 3, never an abort; a reduction
// table cut short fails the state-programme step.
TEST_F(QuadrelE2E, EngineFailuresEndTheRunWithError) {
  Amostra("QM510_12345678", 1, 1);
  fs::remove("inst/mfd/QM510_12345678.4");  // the detail tape alone
  fs::copy_file(KESTRO_KESTROD_FALSO, "inst/lib/KestroD.so", fs::copy_options::overwrite_existing);

  EXPECT_EQ(RodaComando("KESTROD_FALSO=excecao inst/Quadrel QM510_12345678 -ad0 </dev/null 2>&1"), 3) << saida;
  EXPECT_NE(saida.find("Erro na Decodificacao: falha simulada"), std::string::npos) << saida;

  EXPECT_EQ(RodaComando("KESTROD_FALSO=rz_curto inst/Quadrel QM510_12345678 -nfsp -ad0 </dev/null 2>&1"), 3)
      << saida;
  EXPECT_NE(saida.find("Erro ao ler RZs"), std::string::npos) << saida;
  EXPECT_TRUE(Arquivos("QZ").empty());

  // The engine's box ("-MSG1"), in a console program, is an error line, on standard error too.
  EXPECT_EQ(RodaComando("KESTROD_FALSO=caixa inst/Quadrel QM510_12345678 -ad0 -msg1 </dev/null 2>&1 >/dev/null"), 3);
  EXPECT_NE(saida.find("Banco MFD 0: Tipo de Documento (COD = 22977) nao suportado."), std::string::npos) << saida;
}

// The detail-tape step's input copies are made together; a failed one is reported as its
// own, and the copies after it are not left behind.
TEST_F(QuadrelE2E, AFailedInputCopyIsReportedAndTheLaterOnesAreGone) {
  Amostra("QM510_12345678", 1, 1);
  fs::remove("inst/Template_MFD.mdb");
  EXPECT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 3) << saida;
  EXPECT_NE(saida.find("Erro ao copiar MFD BD!"), std::string::npos) << saida;
  EXPECT_TRUE(fs::exists("inst/temp/qm510/mfd/mfd2.bin"));
  EXPECT_FALSE(fs::exists("inst/temp/qm510/mfd/MFD.mdb"));
  EXPECT_FALSE(fs::exists("inst/temp/qm510/mfd/AtoCotep/AtoCotep_MFD.mdb"));
}

// Links placed in the work folder at the names of the work files: every work file is made
// afresh in the folder, and no file they point to is written.
TEST_F(QuadrelE2E, WorkFilesReplaceLinksAndNeverWriteWhereTheyPoint) {
  Amostra("QM510_12345678", 1, 2);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  fs::create_directories("inst/temp/efiles");
  fs::create_directories("inst/temp/NFP");
  const char* const nomes[] = {"MF.bin", "MF.txt", "TDM.txt", "mfd1.bin", "mfd2.bin", "Ato.txt",
                               "E1.txt", "E14.txt", "efiles/E2.txt", "NFP/E1.txt"};
  int n = 0;
  for (const char* nome : nomes) {
    const std::string alvo = "vitima" + std::to_string(n++) + ".txt";
    testkit::WriteFile(alvo, "keep me");
    fs::create_symlink(fs::absolute(alvo), fs::path("inst/temp") / nome);
  }
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  for (int i = 0; i < n; ++i) EXPECT_EQ(testkit::ReadFile("vitima" + std::to_string(i) + ".txt"), "keep me") << nomes[i];
  EXPECT_EQ(testkit::ReadFile("inst/temp/MF.bin"), testkit::ReadFile("inst/mfd/QM510_12345678.4"));
  ConfereAssinatura(chave, Arquivos("CTP_").front());
}

// An installation others may write in, sticky or not, is refused before a library is loaded
// from it or its work folder is made, with the way to close it; a group-write bit of the
// user's private group lets no one else in. A work folder of the user's own that others may
// write in is made private.
TEST_F(QuadrelE2E, AnInstallationOthersMayChangeIsRefusedStickyOrNot) {
  Amostra("QM510_12345678", 1, 1);
  const std::string instalacao = fs::canonical("inst").string();
  const auto privada = fs::status("inst").permissions();
  for (const auto& [modo, texto] : {std::pair{fs::perms::all, "0777"}, {fs::perms::all | fs::perms::sticky_bit, "1777"}}) {
    SCOPED_TRACE(texto);
    fs::permissions("inst", modo);
    EXPECT_EQ(Roda("QM510_12345678 -ad0"), 3) << saida;
    EXPECT_NE(saida.find("Pasta de instalacao " + instalacao + " pode ser alterada por outros usuarios ("),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find(std::string(", modo ") + texto + "); restrinja-a: chmod go-w " + instalacao),
              std::string::npos)
        << saida;
    EXPECT_FALSE(fs::exists("inst/temp"));
    EXPECT_FALSE(fs::exists("inst/Saida"));
  }
  fs::permissions("inst", privada);
  if (const auto grupo = testkit::PrivateGroup()) {
    ASSERT_EQ(::chown("inst", static_cast<uid_t>(-1), *grupo), 0);
    fs::permissions("inst", privada | fs::perms::group_write);
    EXPECT_EQ(Roda("QM510_12345678 -ad0"), 0) << "umask 002 with a private group: " << saida;
    fs::permissions("inst", privada);
  }

  ASSERT_EQ(Roda("QM510_12345678 -ad0"), 0) << saida;
  fs::permissions("inst/temp", fs::perms::all);
  ASSERT_EQ(Roda("QM510_12345678 -ad0"), 0) << saida;
  EXPECT_EQ(fs::status("inst/temp").permissions(), fs::perms::owner_all);

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another group needs root to make";
  ASSERT_EQ(::chown("inst", 0, testkit::kOtherUser), 0);
  fs::permissions("inst", privada | fs::perms::group_write);
  EXPECT_EQ(Roda("QM510_12345678 -ad0"), 3) << saida;
  EXPECT_NE(saida.find("Pasta de instalacao " + instalacao + " pode ser alterada por outros usuarios (dono root, modo 0775)"),
            std::string::npos)
      << saida;
  fs::permissions("inst", privada);
}

// A work folder of another user is theirs to fill with links at any time, whatever its mode
// says: refused, named with its owner and how to close it, before anything is written through
// the link they placed there.
TEST_F(QuadrelE2E, AWorkFolderOfAnotherUserIsRefusedWhateverItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  Amostra("QM510_12345678", 1, 1);
  fs::create_directory("vitima");
  for (const char* nome : {"E1.txt", "E2.txt", "notas.txt"}) testkit::WriteFile(std::string("vitima/") + nome, "ORIGINAL");
  fs::create_directory("inst/temp");
  fs::create_directory_symlink(fs::absolute("vitima"), "inst/temp/efiles");
  ASSERT_EQ(::lchown("inst/temp/efiles", testkit::kOtherUser, testkit::kOtherUser), 0);
  ASSERT_EQ(::chown("inst/temp", testkit::kOtherUser, testkit::kOtherUser), 0);
  fs::permissions("inst/temp", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const std::string temp = fs::canonical("inst/temp").string();
  EXPECT_EQ(Roda("QM510_12345678 -ad0"), 3) << saida;
  EXPECT_NE(saida.find("Pasta de trabalho " + temp + " pode ser alterada por outros usuarios (dono 12345, modo 0755); "
                       "restrinja-a: chown root " + temp + "; chmod go-w " + temp),
            std::string::npos)
      << saida;
  for (const char* nome : {"E1.txt", "E2.txt", "notas.txt"})
    EXPECT_EQ(testkit::ReadFile(std::string("vitima/") + nome), "ORIGINAL") << nome;
  EXPECT_EQ(std::distance(fs::directory_iterator("vitima"), fs::directory_iterator{}), 3);
  EXPECT_FALSE(fs::exists("inst/Saida"));
}

// The capture set is read only from a folder no one else may fill: a link at mfd/ that leads
// to another user's folder is refused, named with where it leads and how to close it, before
// anything is decoded; the user's own link to a folder of theirs is the user's choice.
TEST_F(QuadrelE2E, ACaptureFolderLinkedToAnotherUsersFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  Amostra("QM510_12345678", 1, 1);
  fs::rename("inst/mfd", "capturas");
  fs::create_directory_symlink(fs::absolute("capturas"), "inst/mfd");
  ASSERT_EQ(::chown("capturas", testkit::kOtherUser, testkit::kOtherUser), 0);
  const std::string mfd = fs::absolute("inst/mfd").lexically_normal().string();
  EXPECT_EQ(Roda("QM510_12345678 -ad0"), 3) << saida;
  EXPECT_NE(saida.find("Pasta de capturas " + mfd + ", link para " + fs::canonical("capturas").string() +
                       ", pode ser alterada por outros usuarios (dono 12345, modo 0755); remova o link: rm " + mfd),
            std::string::npos)
      << saida;
  EXPECT_FALSE(fs::exists("inst/Saida"));
  ASSERT_EQ(::chown("capturas", 0, 0), 0);
  EXPECT_EQ(Roda("QM510_12345678 -ad0"), 0) << saida;
}

// Another user of an installation others may write in, sticky or not, adds a library under a
// name the programs need from the system (libsqlite3.so.0), a signing key of theirs and a link
// at the work folder's name to a folder of the owner's: the run is refused before any of it
// is used. Their library never runs (its constructor would leave a marker), nothing is signed
// and the owner's folder keeps every file as it was.
TEST_F(QuadrelE2E, AnotherUserCannotTurnAnOpenInstallationAgainstItsOwner) {
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "acting as another user needs root";
  Amostra("QM510_12345678", 1, 2);
  const std::string marca = fs::absolute("marca").string();
  // The library would run if loaded.
  fs::copy_file(KESTRO_SQLITE_MARCADORA, "marcadora.so");
  ASSERT_EQ(std::system(("KESTRO_MARCA=" + marca + " LD_PRELOAD=" + fs::absolute("marcadora.so").string() +
                         " " + testkit::AsanComPreload() + " /bin/true").c_str()),
            0);
  ASSERT_TRUE(fs::exists(marca));
  fs::remove(marca);
  testkit::ChaveRsa(1024).Grava("chave_alheia.txt");
  fs::permissions("chave_alheia.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory("dono");
  for (const char* nome : {"MF.bin", "Ato.txt", "E1.txt"})
    testkit::WriteFile(std::string("dono/") + nome, std::string("ORIGINAL ") + nome);
  const std::string dono = fs::absolute("dono").string();
  const std::string instalacao = fs::canonical("inst").string();
  fs::permissions("inst", fs::perms::all | fs::perms::sticky_bit);
  testkit::OtherUser outro([&dono] {
    std::error_code ec;
    fs::copy_file("marcadora.so", "inst/libsqlite3.so.0", ec);
    if (ec) return 1;
    fs::copy_file("chave_alheia.txt", "inst/rsa_priv.txt", ec);
    if (ec) return 2;
    return ::symlink(dono.c_str(), "inst/temp") == 0 ? 0 : 3;
  });
  ASSERT_EQ(outro.Wait(), 0);
  for (const fs::perms modo : {fs::perms::all | fs::perms::sticky_bit, fs::perms::all}) {
    SCOPED_TRACE((modo & fs::perms::sticky_bit) != fs::perms::none ? "sticky" : "open");
    fs::permissions("inst", modo);
    EXPECT_EQ(RodaComando("KESTRO_MARCA=" + marca + " inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1"), 3)
        << saida;
    EXPECT_NE(saida.find("Pasta de instalacao " + instalacao + " pode ser alterada por outros usuarios"),
              std::string::npos)
        << saida;
    EXPECT_FALSE(fs::exists(marca)) << "the other user's library ran as the owner";
    EXPECT_FALSE(fs::exists("inst/Saida"));
    EXPECT_EQ(saida.find("Assinado"), std::string::npos) << saida;
    for (const char* nome : {"MF.bin", "Ato.txt", "E1.txt"})
      EXPECT_EQ(testkit::ReadFile(std::string("dono/") + nome), std::string("ORIGINAL ") + nome) << nome;
    EXPECT_EQ(std::distance(fs::directory_iterator("dono"), fs::directory_iterator{}), 3);
  }
  fs::permissions("inst", fs::perms::owner_all);
}

// The loader looks in lib/ for every library the program's body needs, the system's too: a
// library another user could add there or write over, or a lib/ they could exchange in an
// installation open to them, would run as the owner before the body's first line. The program
// checks the installation folder, lib/ and every library in it before it loads anything of
// ours: the run is refused, naming what is open and how to close it, and their code never runs.
TEST_F(QuadrelE2E, NothingAnotherUserAddsToTheLibrariesRunsAsTheOwner) {
  if (!testkit::CanActAsOtherUser()) GTEST_SKIP() << "acting as another user needs root";
  fs::copy_file(KESTRO_SQLITE_MARCADORA, "marcadora.so");
  const std::string marca = fs::absolute("marca").string();
  const struct {
    const char* caso;
    std::function<void()> abre;
    std::function<int()> planta;
    const char* aberta;  // what the refusal names, beneath the installation
  } casos[] = {
      {"a library added to a lib/ open to all", [] { fs::permissions("inst/lib", fs::perms::all | fs::perms::sticky_bit); },
       [] {
         std::error_code ec;
         return fs::copy_file("marcadora.so", "inst/lib/libsqlite3.so.0", ec) ? 0 : 1;
       },
       "Erro ao carregar 'libquadrel.so' - pasta /lib"},
      {"lib/ exchanged in an installation open to all", [] { fs::permissions("inst", fs::perms::all); },
       [] {
         std::error_code ec;
         fs::rename("inst/lib", "inst/lib.dono", ec);
         if (ec) return 1;
         fs::copy("inst/lib.dono", "inst/lib", ec);
         if (ec) return 2;
         return fs::copy_file("marcadora.so", "inst/lib/libsqlite3.so.0", ec) ? 0 : 3;
       },
       "Pasta de instalacao "},
      {"a library left open to all written over", [] { fs::permissions("inst/lib/KestroD.so", fs::perms::all); },
       [] {
         std::ofstream("inst/lib/KestroD.so", std::ios::binary | std::ios::trunc)
             << std::ifstream("marcadora.so", std::ios::binary).rdbuf();
         return testkit::ReadFile("inst/lib/KestroD.so") == testkit::ReadFile("marcadora.so") ? 0 : 1;
       },
       "Erro ao carregar 'libquadrel.so' - biblioteca /lib/KestroD.so"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    fs::remove_all("inst");
    SetUp();
    c.abre();
    testkit::OtherUser outro(c.planta);
    ASSERT_EQ(outro.Wait(), 0);
    EXPECT_EQ(RodaComando("KESTRO_MARCA=" + marca + " inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1"), 3)
        << saida;
    std::string aberta = c.aberta;
    if (const size_t barra = aberta.find('/'); barra != std::string::npos)
      aberta.insert(barra, fs::canonical("inst").string());
    else
      aberta += fs::canonical("inst").string();
    EXPECT_EQ(saida.rfind(aberta + " pode ser alterada por outros usuarios (dono ", 0), 0u) << saida;
    EXPECT_NE(saida.find("restrinja-a: "), std::string::npos) << saida;
    EXPECT_FALSE(fs::exists(marca)) << "the other user's library ran as the owner";
    EXPECT_FALSE(fs::exists("inst/Saida"));
  }
}

// A disk that fills up while the outputs are written: the run ends with error 3, the file
// and its cause on standard error and never under "CONCLUIDA"; nothing is left under a
// final name or a temporary one, the signed day files of the earlier run stay as they were,
// byte for byte, and the run's log file holds the cause.
TEST_F(QuadrelE2E, AWriteCutShortLeavesNoFileAndTheEarlierOnesWhole) {
  const testkit::ChaveRsa chave(1024);
  ASSERT_NO_FATAL_FAILURE(AmostraJaAssinada(chave));
  const struct {
    const char* alvo;
    const char* mensagem;  // then ": No space left on device"
    bool diasRefeitos;     // the run got past the split: the day files are its own, whole
  } casos[] = {
      {"QZ145678.BCA", "Erro ao gravar QZ145678.BCA", false},
      {"MFD_12345678_", "Erro ao copiar MFD.mdb para MFD_12345678_", false},
      {"CTP_", "Erro ao copiar Ato.txt para CTP_12345678_", false},
      {"LOG_", "Erro ao gravar LOG_12345678_", false},  // the run's files taken back
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    const auto anteriores = Conteudos();
    EXPECT_EQ(RodaComando("KESTRO_DISCO_CHEIO='" + std::string(c.alvo) + ":1000' " + testkit::PreloadNoComando() +
                          "inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1 >/dev/null"),
              3)
        << saida;
    const std::regex linha(std::string(c.mensagem) + "[^\n]*: No space left on device");
    EXPECT_TRUE(std::regex_search(saida, linha)) << "standard error: " << saida;
    const auto agora = Conteudos();
    std::string log;
    for (const auto& [nome, bytes] : agora) {
      EXPECT_NE(nome[0], '.') << "a temporary file left: " << nome;
      if (nome.find(c.alvo) != std::string::npos && nome.rfind("QZ", 0) != 0) {
        EXPECT_EQ(anteriores.count(nome), 1u) << "a file under the name that failed: " << nome;
      }
      if (nome.rfind("LOG_", 0) == 0 && anteriores.count(nome) == 0) log = bytes;
    }
    if (std::string(c.alvo) != "LOG_") {
      EXPECT_TRUE(std::regex_search(log, linha)) << "the failed run's log: " << log;
      EXPECT_NE(log.find("DECODIFICACAO COM ERRO"), std::string::npos) << log;
      EXPECT_EQ(log.find("DECODIFICACAO CONCLUIDA"), std::string::npos) << log;
    }
    for (const char* dia : {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"}) {
      if (c.diasRefeitos || (c.alvo[0] == 'Q' && std::string(dia) != c.alvo))
        ConfereAssinatura(chave, fs::path("inst/Saida/QM510/12345678") / dia);
      else
        EXPECT_EQ(agora.at(dia), anteriores.at(dia)) << dia;
    }
  }
  // On the console too, a run that ends 3 is not "CONCLUIDA".
  EXPECT_EQ(RodaComDiscoCheio("QZ145678.BCA", 1000, "QM510_12345678 -nfsp"), 3) << saida;
  EXPECT_EQ(saida.find("DECODIFICACAO CONCLUIDA"), std::string::npos) << saida;
  EXPECT_NE(saida.find("DECODIFICACAO COM ERRO"), std::string::npos) << saida;
  EXPECT_NE(saida.find("\t * 11/12/2010\tErro ao gravar QZ145678.BCA: No space left on device"), std::string::npos)
      << saida;
}

// A signature line that cannot be appended (a full disk): the file is a failed write, not
// an unsigned output; the earlier signed file of its name stays and the run fails with the
// cause. (A missing key is another case: the files go unsigned with a warning.)
TEST_F(QuadrelE2E, AFileWhoseSignatureCannotBeWrittenIsNotPutInPlace) {
  const testkit::ChaveRsa chave(1024);
  ASSERT_NO_FATAL_FAILURE(AmostraJaAssinada(chave));
  const struct {
    const char* alvo;
    const char* mensagem;  // then ": No space left on device"
  } casos[] = {
      {"QZ145678.BCA", "Erro ao gravar QZ145678.BCA"},
      {"CTP_", "Erro ao gravar CTP_12345678_"},
      {"EMF_", "Erro ao gravar EMF_12345678_"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    const auto anteriores = Conteudos();
    EXPECT_EQ(RodaComando(std::string("KESTRO_SO_NOMEADOS=1 KESTRO_ANEXO_CHEIO=") + c.alvo + " " +
                          testkit::PreloadNoComando() + "inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1 >/dev/null"),
              3)
        << saida;
    const std::regex linha(std::string(c.mensagem) + "[^\n]*: No space left on device");
    EXPECT_TRUE(std::regex_search(saida, linha)) << "standard error: " << saida;
    std::string log;
    for (const auto& [nome, bytes] : Conteudos()) {
      EXPECT_NE(nome[0], '.') << "a temporary file left: " << nome;
      if (anteriores.count(nome) == 0) {
        EXPECT_EQ(nome.find(c.alvo), std::string::npos) << "put in place unsigned: " << nome;
        if (nome.rfind("LOG_", 0) == 0) log = bytes;
      } else if (nome.find(c.alvo) != std::string::npos) {
        EXPECT_EQ(bytes, anteriores.at(nome)) << nome;
      }
    }
    EXPECT_TRUE(std::regex_search(log, linha)) << "the failed run's log: " << log;
    EXPECT_NE(log.find("DECODIFICACAO COM ERRO"), std::string::npos) << log;
    for (const char* dia : {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"})
      ConfereAssinatura(chave, fs::path("inst/Saida/QM510/12345678") / dia);
  }
}

// The fiscal file holds the same bytes as the records file, signature and all: they are
// written once and given both names (where the file system has hard links; a copy of the
// signed file where not), and the two go together: a failure of either leaves neither new
// name, and the earlier pair as it was. (Where the group's files are synced with their whole
// file system, writes lost fail its sync and so the whole group, named by its first file.)
TEST_F(QuadrelE2E, TheFiscalFileIsTheRecordsFileWrittenOnceAndTheTwoGoTogether) {
  const testkit::ChaveRsa chave(1024);
  ASSERT_NO_FATAL_FAILURE(AmostraJaAssinada(chave));
  const auto no = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return std::pair<ino_t, nlink_t>(st.st_ino, st.st_nlink);
  };
  const struct {
    const char* ambiente;
    int codigo;
    const char* mensagem;  // of a failed run, then ": " and the cause
    const char* causa;
    bool ligados;          // one file under both names
  } casos[] = {
      {"", 0, nullptr, nullptr, true},
      {"KESTRO_SEM_LINK=1", 0, nullptr, nullptr, false},
      {"KESTRO_SEM_LINK=1 KESTRO_DISCO_CHEIO='TDM345678_:1000'", 3, "Erro ao copiar Ato.txt para TDM345678_",
       "No space left on device", false},
      {"KESTRO_SO_NOMEADOS=1 KESTRO_ANEXO_CHEIO=CTP_", 3, "Erro ao gravar CTP_12345678_", "No space left on device",
       false},
      // The shared bytes fail to reach the disk: neither name, though a later sync through
      // the second name would report nothing.
      {"KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_SYNC=CTP_", 3, "Erro ao copiar Ato.txt para CTP_12345678_",
       "Input/output error", false},
      // The second file fails after the first was ready: the first does not take its name.
      {"KESTRO_SEM_LINK=1 KESTRO_FALHA_SYNC=TDM345678_", 3, "Erro ao copiar Ato.txt para TDM345678_",
       "Input/output error", false},
      // One file under two names is synced once, through the first.
      {"KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_SYNC=TDM345678_", 0, nullptr, nullptr, true},
  };
  const auto par = [](const std::string& nome) { return nome.rfind("CTP_", 0) == 0 || nome.rfind("TDM", 0) == 0; };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ambiente);
    // The names carry the second a run starts in: each run's pair under names of its own.
    for (const std::time_t antes = std::time(nullptr); std::time(nullptr) == antes;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto anteriores = Conteudos();
    std::map<std::string, std::pair<ino_t, nlink_t>> nos;
    for (const auto& [nome, bytes] : anteriores)
      if (par(nome)) nos[nome] = no(fs::path("inst/Saida/QM510/12345678") / nome);
    EXPECT_EQ(RodaComando(std::string(c.ambiente) + " " + testkit::PreloadNoComando() +
                          "inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1 >/dev/null"),
              c.codigo)
        << saida;
    std::vector<fs::path> novos;
    for (const auto& [nome, bytes] : Conteudos()) {
      EXPECT_NE(nome[0], '.') << "a temporary file left: " << nome;
      if (!par(nome)) continue;
      if (anteriores.count(nome) != 0) {
        // The earlier pairs as they were.
        EXPECT_EQ(bytes, anteriores.at(nome)) << nome;
        EXPECT_EQ(no(fs::path("inst/Saida/QM510/12345678") / nome), nos.at(nome)) << nome;
      } else {
        novos.push_back(fs::path("inst/Saida/QM510/12345678") / nome);
      }
    }
    // The run's log lists the two in place, or neither.
    std::string log;
    for (const auto& [nome, bytes] : Conteudos())
      if (nome.rfind("LOG_", 0) == 0 && anteriores.count(nome) == 0) log = bytes;
    for (const char* rotulo : {"Ato Cotepe", "TDM Fisco"})
      EXPECT_EQ(log.find(rotulo) != std::string::npos, c.mensagem == nullptr) << rotulo << "\n" << log;
    if (c.mensagem != nullptr) {
      const bool doGrupo = std::string(c.causa) == "Input/output error" && platform::FolderSyncsWholeFileSystem("inst/Saida/QM510/12345678");
      EXPECT_TRUE(std::regex_search(saida, std::regex(std::string(doGrupo ? "Erro ao copiar " : c.mensagem) +
                                                      "[^\n]*: " + c.causa)))
          << saida;
      EXPECT_TRUE(novos.empty()) << novos.front();
      continue;
    }
    ASSERT_EQ(novos.size(), 2u) << saida;
    for (const fs::path& p : novos) ConfereAssinatura(chave, p);
    EXPECT_EQ(testkit::ReadFile(novos[0].string()), testkit::ReadFile(novos[1].string()));
    const auto a = no(novos[0]), b = no(novos[1]);
    if (c.ligados) {
      EXPECT_EQ(a.first, b.first) << "the same bytes written twice";
      EXPECT_EQ(a.second, 2u);
    } else {
      EXPECT_NE(a.first, b.first);
    }
  }
}

// A key that is there but signs nothing (others may change it, or it holds no key) makes
// every signed output a failed write: the earlier signed files stay, the key's fault and the
// file's are in the log, exit 3. With the fiscal memory's step off the detail tape's files
// are the first to fail.
TEST_F(QuadrelE2E, AKeyThatSignsNothingFailsTheRunAndKeepsTheSignedFiles) {
  const testkit::ChaveRsa chave(1024);
  ASSERT_NO_FATAL_FAILURE(AmostraJaAssinada(chave));
  const auto assinados = Conteudos();
  const std::string nome = fs::canonical("inst").string() + "/rsa_priv.txt";
  const std::string chaveBoa = testkit::ReadFile("inst/rsa_priv.txt");
  const struct {
    const char* caso;
    std::string conteudo;
    fs::perms modo;
    const char* opcoes;
    std::string causa, primeiro;
  } casos[] = {
      {"others may change it", chaveBoa, fs::perms(0666), "", " pode ser alterada por outros usuarios (modo 0666)",
       "EMF_"},
      {"no key in it", "nada\n", fs::perms(0600), " -mf0", " nao assinou: nao contem uma chave RSA de 1024 bits",
       "CTP_"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    testkit::WriteFile("inst/rsa_priv.txt", c.conteudo);
    fs::permissions("inst/rsa_priv.txt", c.modo);
    EXPECT_EQ(Roda(std::string("QM510_12345678 -nfsp") + c.opcoes), 3) << saida;
    const std::string linha = "Assinatura recusada: a chave de assinatura " + nome + c.causa;
    const std::regex falha("Erro ao gravar " + c.primeiro + "12345678_[0-9]+\\.txt: chave de assinatura recusada");
    std::string log;
    for (const auto& [arquivo, bytes] : Conteudos()) {
      if (assinados.count(arquivo) != 0) {
        EXPECT_EQ(bytes, assinados.at(arquivo)) << arquivo;
      } else if (arquivo.starts_with("LOG_")) {
        log = bytes;
      } else {
        // The detail tape's listing parts and database are not signed.
        EXPECT_TRUE(arquivo.starts_with("MFD_")) << "put in place unsigned: " << arquivo;
      }
    }
    for (const std::string* texto : {&saida, &log}) {
      EXPECT_NE(texto->find(linha), std::string::npos) << *texto;
      EXPECT_TRUE(std::regex_search(*texto, falha)) << *texto;
    }
    EXPECT_NE(log.find("DECODIFICACAO COM ERRO"), std::string::npos) << log;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      if (e.path().filename().string().starts_with("LOG_")) fs::remove(e.path());
  }
}

// One run at a time in an installation: while another holds the work folder, a run is
// refused before it touches anything; two real runs never mix their captures.
TEST_F(QuadrelE2E, TwoRunsOnOneInstallationNeverMix) {
  Amostra("QM510_12345678", 20, 10);
  Amostra("QM510_87654321", 1, 1);
  fs::create_directories("inst/temp");
  testkit::WriteFile("inst/temp/Ato.txt", "do outro run");
  {
    platform::WorkFolderLock outro;
    ASSERT_TRUE(outro.TryLock("inst/temp"));
    EXPECT_EQ(Roda("QM510_87654321 -ad0"), 3) << saida;
    EXPECT_NE(saida.find("Outra decodificacao em andamento nesta instalacao"), std::string::npos) << saida;
    EXPECT_EQ(testkit::ReadFile("inst/temp/Ato.txt"), "do outro run");
    EXPECT_FALSE(fs::exists("inst/Saida"));
  }
  // The first run holds the folder from before its first line to its end; the second,
  // started after that line, is refused or (the first already done) runs on its own.
  FILE* primeiro = popen("inst/Quadrel QM510_12345678 -ad0 </dev/null 2>&1", "r");
  ASSERT_NE(primeiro, nullptr);
  std::string linhas;
  char linha[4096];
  while (linhas.find("INICIO DA DECODIFICACAO") == std::string::npos && std::fgets(linha, sizeof linha, primeiro))
    linhas += linha;
  const int segundo = Roda("QM510_87654321 -ad0");
  while (std::fgets(linha, sizeof linha, primeiro)) linhas += linha;
  const int estado = pclose(primeiro);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0) << linhas;
  if (segundo == 3) EXPECT_NE(saida.find("Outra decodificacao em andamento nesta instalacao"), std::string::npos);
  else EXPECT_EQ(segundo, 0) << saida;
  // And once more on its own, so that both folders hold outputs however the two met.
  EXPECT_EQ(Roda("QM510_87654321 -ad0"), 0) << saida;
  // Each output holds its own printer's records only.
  for (const char* serie : {"12345678", "87654321"}) {
    const fs::path pasta = fs::path("inst/Saida/QM510") / serie;
    ASSERT_TRUE(fs::exists(pasta)) << pasta;
    int ctps = 0;
    for (const auto& e : fs::directory_iterator(pasta)) {
      if (e.path().filename().string().rfind("CTP_", 0) != 0) continue;
      ++ctps;
      const std::string texto = testkit::ReadFile(e.path().string());
      for (size_t i = 0; i < texto.size(); i = texto.find("\r\n", i) + 2) {
        EXPECT_EQ(texto.substr(i + 3, 20), std::string("QM0510000000") + serie) << e.path();
        if (texto.find("\r\n", i) == std::string::npos) break;
      }
    }
    EXPECT_GE(ctps, 1) << pasta;
  }
}

// Damage the capture reports, a set cut short and an image beside a detail tape that the
// readers cannot take are warnings (2); a set that cannot be decoded is an error (3); either way the lines are on standard error, however the
// console's output is sent elsewhere.
TEST_F(QuadrelE2E, WarningsAndErrorsGoToStandardErrorWithTheirExitCodes) {
  const std::string status = [] {
    std::string s(52, '\0');
    s[1] = '\x81';  // flags 0x8100: memory damaged, partial files
    return s;
  }();
  const struct {
    const char* nome;
    std::function<void()> prepara;
    int codigo;
    const char* linha;
  } casos[] = {
      {"damage", [&] { testkit::WriteFile("inst/mfd/QM510_12345678.3", status); }, 2,
       "ATENCAO!!! MFD DANIFICADA."},
      {"no .2", [] { fs::remove("inst/mfd/QM510_12345678.2"); }, 2,
       "ATENCAO: conjunto incompleto: .\\mfd\\QM510_12345678.2 nao encontrado"},
      {"blank image", [] { testkit::WriteFile("inst/mfd/QM510_12345678.4", std::string(0x100000, '\0')); }, 2,
       "ATENCAO: Imagem QM510_12345678.4 sem numero de fabricacao valido: a MF nao sera decodificada"},
      {"short image", [] { testkit::WriteFile("inst/mfd/QM510_12345678.4", std::string(1000, '\xFF')); }, 2,
       "ATENCAO: Imagem QM510_12345678.4 de tamanho invalido (1000 bytes; esperado 1048576): a MF nao sera "
       "decodificada"},
      {"short image alone",
       [] {
         for (const char* m : {".1", ".2", ".3"}) fs::remove(std::string("inst/mfd/QM510_12345678") + m);
         testkit::WriteFile("inst/mfd/QM510_12345678.4", std::string(1000, '\xFF'));
       },
       3, "Imagem QM510_12345678.4 de tamanho invalido (1000 bytes; esperado 1048576)"},
      {"short .1", [] { testkit::WriteFile("inst/mfd/QM510_12345678.1", "curto"); }, 2,
       "ATENCAO: captura cortada em QM510_12345678.1, byte 5: cabecalho incompleto, nenhum documento pode ser gravado."},
      {"missing set", [] { fs::remove_all("inst/mfd"); fs::create_directories("inst/mfd"); }, 3,
       "[QM510_12345678] nao encontrado!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all("inst/mfd");
    fs::remove_all("inst/Saida");
    Amostra("QM510_12345678", 1, 1);
    c.prepara();
    EXPECT_EQ(RodaComando("inst/Quadrel QM510_12345678 -ad0 </dev/null 2>&1 >/dev/null"), c.codigo) << saida;
    EXPECT_NE(saida.find(c.linha), std::string::npos) << saida;
    if (c.codigo == 3 && std::string(c.nome).find("image") != std::string::npos) {
      EXPECT_FALSE(fs::exists("inst/Saida")) << "refused before any step";
    }
  }
}

// An image the readers cannot take, beside a whole detail tape: the tape's outputs are the
// ones it makes without an image, nothing is made from the image, and the run says why.
TEST_F(QuadrelE2E, ADamagedImageCostsOnlyWhatIsMadeFromIt) {
  Amostra("QM510_12345678", 3, 5);
  const std::string imagem = testkit::ReadFile("inst/mfd/QM510_12345678.4");
  ASSERT_EQ(imagem.size(), 0x100000u);
  fs::remove("inst/mfd/QM510_12345678.4");
  fs::remove_all("inst/Saida");
  ASSERT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 0) << saida;
  const auto semImagem = LinhasPorArquivo();
  ASSERT_EQ(semImagem.size(), 4u) << "the joined file and three day files";
  const struct {
    const char* nome;
    std::string quatro;
    const char* causa;
  } kCasos[] = {
      {"cut", imagem.substr(0, 1000), "de tamanho invalido (1000 bytes; esperado 1048576)"},
      {"one byte long", imagem + '\0', "de tamanho invalido (1048577 bytes; esperado 1048576)"},
      {"zeros", std::string(imagem.size(), '\0'), "sem numero de fabricacao valido"},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
    fs::remove_all("inst/Saida");
    EXPECT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: Imagem QM510_12345678.4 " + std::string(c.causa) +
                         ": a MF nao sera decodificada e as reducoes Z da MFD nao serao conferidas com ela"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find(".\\mfd\\"), std::string::npos) << saida;
    EXPECT_EQ(LinhasPorArquivo(), semImagem);
    EXPECT_TRUE(Arquivos("EMF_").empty());
    EXPECT_TRUE(Arquivos("TDM").empty());
  }
}

// An installation under a folder whose name is not plain ASCII: the folder is shown as it
// is named, and the log keeps it in the system's code page.
TEST_F(QuadrelE2E, AFolderNameOutsideAsciiIsShownAsItIsNamed) {
  Amostra("QM510_12345678", 1, 1);
  const std::string pasta = "pasta com espa\xC3\xA7o e a\xC3\xA7\xC3\xA3o";
  fs::rename("inst", pasta);
  EXPECT_EQ(RodaComando("LC_ALL=C.UTF-8 '" + pasta + "/Quadrel' QM510_12345678 -ad0 </dev/null 2>&1"), 0) << saida;
  EXPECT_NE(saida.find("  Pasta: " + fs::canonical(pasta).string() + "/Saida/QM510/12345678/"), std::string::npos)
      << saida;
  for (const auto& e : fs::directory_iterator(pasta + "/Saida/QM510/12345678")) {
    if (e.path().filename().string().rfind("LOG_", 0) == 0) {
      EXPECT_NE(testkit::ReadFile(e.path().string()).find("pasta com espa\xE7o e a\xE7\xE3o"), std::string::npos);
    }
  }
  fs::rename(pasta, "inst");
}

// A work-folder failure during the decode (a full disk while the listing, a record file or
// the joined records file is written) is said on the console and in the run's log with the
// file and the system's cause in words, not as a bare code.
TEST_F(QuadrelE2E, AWorkFolderFailureIsInTheLogWithItsFileAndCause) {
  Amostra("QM510_12345678", 3, 5);
  fs::remove("inst/mfd/QM510_12345678.4");  // the detail tape alone
  const struct {
    const char* nome;
    std::string ambiente;
    const char* linha;
  } casos[] = {
      {"listing on a full disk", "KESTRO_DISCO_CHEIO='MFD_001.txt:1000'",
       R"(Banco MFD \d+: Erro ao gravar a listagem \.\\temp\\MFDsplit\\MFD_001\.txt: No space left on device \(888\))"},
      {"join on a full disk", "KESTRO_DISCO_CHEIO='Ato.txt:1000' KESTRO_SO_NOMEADOS=1",
       R"(Dedoder\(16\): N.{1,2}o foi poss.{1,2}vel criar \.\\temp\\Ato\.txt \(-52\): No space left on device)"},
      // The record file's own name and its parts' (written side by side where there are cores).
      {"record file on a full disk", "KESTRO_DISCO_CHEIO='E15.:200'",
       R"(Dedoder\(\d+\): Device I/O error: No space left on device)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all("inst/Saida");
    EXPECT_EQ(RodaComando(c.ambiente + " " + testkit::PreloadNoComando() +
                          "inst/Quadrel QM510_12345678 -ad0 </dev/null 2>&1"),
              3)
        << saida;
    EsperaNaSaidaENoLog(c.linha);
    EXPECT_TRUE(Arquivos("MFD_0").empty());
  }
}

// A file of the fiscal memory's step that cannot be created (the listing in the output
// folder, the joined records in the work folder), whatever the system's reason: the console
// and the run's log name the file and the cause in words; nothing cut is left.
TEST_F(QuadrelE2E, AFileOfTheFiscalMemoryStepThatCannotBeCreatedIsNamedWithItsCause) {
  Amostra("QM510_12345678", 3, 5);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  const struct {
    const char* alvo;
    int erro;
    const char* linha;
  } casos[] = {
      {"EMF_", EACCES, R"(Erro ao criar EMF_12345678_\d{12}\.txt: Permission denied)"},
      {"EMF_", EMFILE, R"(Erro ao criar EMF_12345678_\d{12}\.txt: Too many open files)"},
      {"MF.txt", EACCES, R"(Erro ao decodificar MF \(2\): [^\r\n]*temp/MF\.txt: Permission denied)"},
      {"MF.txt", EMFILE, R"(Erro ao decodificar MF \(2\): [^\r\n]*temp/MF\.txt: Too many open files)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.alvo) + " " + std::to_string(c.erro));
    fs::remove_all("inst/Saida");
    EXPECT_EQ(RodaComando("KESTRO_SO_NOMEADOS=1 KESTRO_FALHA_CRIA='" + std::string(c.alvo) + ":" +
                          std::to_string(c.erro) + "' " + testkit::PreloadNoComando() +
                          "inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1"),
              3)
        << saida;
    EsperaNaSaidaENoLog(c.linha);
    // A listing in place is whole and signed; no record file, no hidden one.
    EXPECT_TRUE(Arquivos("CTP_").empty());
    EXPECT_TRUE(Arquivos(".").empty()) << Arquivos(".").front();
    for (const fs::path& p : Arquivos("EMF_")) ConfereAssinatura(chave, p);
  }
}

// An installation too deep for the databases of a run is refused at the start, with the
// length of the path and the limit, before anything is made.
TEST_F(QuadrelE2E, AnInstallationTooDeepForItsDatabasesIsSaidAtTheStart) {
  std::string pasta = fs::absolute("fundo").string();
  while (pasta.size() < 500) pasta += "/" + std::string(std::min<size_t>(100, 500 - pasta.size() - 1), 'p');
  ASSERT_EQ(pasta.size(), 500u);
  fs::create_directories(pasta + "/mfd");
  testkit::Install(pasta, {"Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so",
                           "Template_MFD.mdb", "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
  Amostra("QM510_12345678", 1, 1);
  for (const auto& e : fs::directory_iterator("inst/mfd")) fs::copy_file(e.path(), pasta + "/mfd/" + e.path().filename().string());
  EXPECT_EQ(RodaComando("'" + pasta + "/Quadrel' QM510_12345678 -ad0 </dev/null 2>&1"), 3) << saida;
  EXPECT_NE(saida.find("Caminho da instalacao longo demais: 523 caracteres em " + pasta +
                       "/temp/qm510/mfd/MFD.mdb; o limite e "),
            std::string::npos)
      << saida;
  EXPECT_FALSE(fs::exists(pasta + "/Saida"));
}

// Piped into a reader that went away, the run ends as an interrupted one: its line on
// standard error and exit code 3, nothing hidden left, the installation free.
TEST_F(QuadrelE2E, AReaderThatWentAwayEndsTheRunAsInterrupted) {
  Amostra("QM510_12345678", 3, 5);
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  close(canal[0]);  // the reader is gone before the first line
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(canal[1], STDOUT_FILENO);
    const int erros = open("erros.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int nada = open("/dev/null", O_RDONLY);
    if (erros < 0 || nada < 0) _exit(126);
    dup2(erros, STDERR_FILENO);
    dup2(nada, STDIN_FILENO);
    signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
    execl("inst/Quadrel", "inst/Quadrel", "QM510_12345678", "-nfsp", "-ad0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(canal[1]);
  int estado = 0;
  ASSERT_EQ(waitpid(pid, &estado, 0), pid);
  const std::string erros = testkit::ReadFile("erros.txt");
  ASSERT_TRUE(WIFEXITED(estado)) << "signal " << (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
  EXPECT_EQ(WEXITSTATUS(estado), 3);
  EXPECT_NE(erros.find("Processo interrompido (SIGPIPE): Broken pipe"), std::string::npos) << erros;
  EXPECT_TRUE(testkit::HiddenTemporaries("inst").empty());
  // Ended at its first line, it may not have made its work folder yet.
  platform::WorkFolderLock trava;
  if (fs::exists("inst/temp")) {
    EXPECT_TRUE(trava.TryLock("inst/temp"));
  }
}

// A run stopped as its day files are being written (SIGKILL, Ctrl-C, a service stop, a
// closed terminal): killed, it leaves nothing when its files were unnamed, and what a named
// file system makes it leave the next run removes; told to stop, it removes its own files,
// frees the installation and says so with exit code 3. The earlier run's files stay as they
// were, and the next run ends well with nothing hidden left anywhere.
TEST_F(QuadrelE2E, ARunStoppedAtItsDayFilesLeavesNothingAndTheNextEndsWell) {
  Amostra("QM510_12345678", 12, 3);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  const auto anteriores = Conteudos();
  const struct {
    const char* nome;
    int sinal;
    bool nomeados;  // a file system without unnamed files
  } casos[] = {
      {"SIGKILL", SIGKILL, false}, {"SIGKILL, named", SIGKILL, true}, {"SIGTERM", SIGTERM, true},
      {"SIGINT", SIGINT, false},   {"SIGHUP", SIGHUP, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto antesDoCaso = Conteudos();
    std::map<std::string, ino_t> inodes;  // the day files before the case
    for (const auto& [nome, bytes] : antesDoCaso) {
      struct stat st {};
      if (nome.rfind("QZ", 0) == 0 && ::stat(("inst/Saida/QM510/12345678/" + nome).c_str(), &st) == 0)
        inodes[nome] = st.st_ino;
    }
    const pid_t pid = testkit::StartProgram(
        {"inst/Quadrel", "QM510_12345678", "-nfsp"},
        testkit::AmbientePreload(
            {"KESTRO_INTERROMPE=QZ145678.LCA", c.nomeados ? "KESTRO_SO_NOMEADOS=1" : "KESTRO_SO_NOMEADOS=0"}),
        "interrompido.txt");
    ASSERT_GT(pid, 0);
    const int estado = testkit::SignalWhenStopped(pid, c.sinal);
    const std::string texto = testkit::ReadFile("interrompido.txt");
    ASSERT_NE(estado, -1) << "it ended before its day files: " << texto;
    const auto deixados = testkit::HiddenTemporaries("inst/Saida");
    if (c.sinal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);
      // Named files in progress stay behind a kill, for the next run to sweep; with unnamed
      // files only the earlier files kept aside while the day files took their names.
      if (c.nomeados) {
        EXPECT_FALSE(deixados.empty());
      }
      for (const auto& d : deixados) {
        if (c.nomeados) break;
        const std::string nome = fs::path(d).filename().string();
        const std::string dia = nome.substr(1, nome.find('.', nome.find('.', 1) + 1) - 1);
        ASSERT_TRUE(antesDoCaso.count(dia)) << nome;
        EXPECT_EQ(testkit::ReadFile(d), antesDoCaso.at(dia)) << nome;
      }
    } else {
      ASSERT_TRUE(WIFEXITED(estado)) << texto;
      EXPECT_EQ(WEXITSTATUS(estado), 3) << texto;
      EXPECT_NE(texto.find(std::string("Processo interrompido (") + c.nome + ")"), std::string::npos) << texto;
      EXPECT_TRUE(deixados.empty()) << deixados.front();
      // The stopped run's log says so, and accounts for the files it put in place.
      std::vector<std::string> novos;
      for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
        const std::string nome = e.path().filename().string();
        if (nome.rfind("LOG_", 0) == 0 && !antesDoCaso.count(nome)) novos.push_back(nome);
      }
      ASSERT_EQ(novos.size(), 1u);
      const std::string log = testkit::ReadFile("inst/Saida/QM510/12345678/" + novos[0]);
      EXPECT_NE(log.find(std::string("Processo interrompido (") + c.nome + ")"), std::string::npos) << log;
      EXPECT_NE(log.find("DECODIFICACAO COM ERRO"), std::string::npos) << log;
      for (const char* rotulo : {"Ato Cotepe\tCTP_", "Arquivo Log\tLOG_"})
        EXPECT_NE(log.find(rotulo), std::string::npos) << rotulo << "\n" << log;
      // Every day file this run put in place (a new file at the name) is in its log; none
      // took its name after the interruption was taken.
      for (const auto& [dia, no] : inodes) {
        struct stat st {};
        ASSERT_EQ(::stat(("inst/Saida/QM510/12345678/" + dia).c_str(), &st), 0) << dia;
        if (st.st_ino != no) EXPECT_NE(log.find("\t" + dia), std::string::npos) << dia << "\n" << log;
        else EXPECT_EQ(log.find("\t" + dia), std::string::npos) << dia << "\n" << log;
      }
      platform::WorkFolderLock trava;
      EXPECT_TRUE(trava.TryLock("inst/temp"));
    }
    // Each earlier file is as it was, or a whole new one put in place before the stop.
    const auto agora = Conteudos();
    for (const auto& [nome, bytes] : anteriores) {
      ASSERT_TRUE(agora.count(nome)) << nome;
      if (agora.at(nome) != bytes && nome.rfind("QZ", 0) == 0) ConfereAssinatura(chave, "inst/Saida/QM510/12345678/" + nome);
      else EXPECT_TRUE(agora.at(nome) == bytes) << nome;
    }

    EXPECT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/Saida").empty());
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/temp").empty());
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/mfd").empty());
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      if (e.path().filename().string().rfind("QZ", 0) == 0) ConfereAssinatura(chave, e.path());
  }
}

// Told to stop just as a file takes its name: the run's log lists exactly the files the run
// put in place, whichever step was placing them (its day files, the outputs of the
// detail-tape step, the fiscal-memory listing), the records file and its fiscal second name
// together.
TEST_F(QuadrelE2E, AStoppedRunsLogListsExactlyTheFilesItPutInPlace) {
  Amostra("QM510_12345678", 6, 2);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;  // earlier day files, which the next runs replace
  const std::string pasta = "inst/Saida/QM510/12345678";
  for (const char* parada : {"QZ145678.BCA", "MFD_001_", "TDM", "CTP_", "EMF_"}) {
    SCOPED_TRACE(parada);
    const auto antes = testkit::FilesWithInodes(pasta);
    const pid_t pid = testkit::StartProgram(
        {"inst/Quadrel", "QM510_12345678", "-nfsp"},
        testkit::AmbientePreload({std::string("KESTRO_INTERROMPE=") + parada, "KESTRO_SO_NOMEADOS=0"}),
        "interrompido.txt");
    ASSERT_GT(pid, 0);
    const int estado = testkit::SignalWhenStopped(pid, SIGTERM);
    const std::string texto = testkit::ReadFile("interrompido.txt");
    ASSERT_TRUE(WIFEXITED(estado)) << texto;
    EXPECT_EQ(WEXITSTATUS(estado), 3) << texto;
    // The files of this run in place: new names, and earlier names holding a new file.
    const std::set<std::string> postos = testkit::PlacedSince(pasta, antes);
    std::vector<std::string> logs;
    for (const std::string& nome : postos)
      if (nome.rfind("LOG_", 0) == 0) logs.push_back(pasta + "/" + nome);
    ASSERT_EQ(logs.size(), 1u) << texto;
    // Its rows: "\t * ", the label, the file, the status; a row without a status is a file
    // that is not there, its cause in the file column.
    std::set<std::string> listados;
    std::istringstream linhas(testkit::ReadFile(logs[0]));
    for (std::string l; std::getline(linhas, l);) {
      if (l.rfind("\t * ", 0) != 0) continue;
      std::vector<std::string> campos;
      std::istringstream partes(l.substr(4));
      for (std::string c; std::getline(partes, c, '\t');)
        if (!c.empty() && c != "\r") campos.push_back(c);
      if (campos.size() == 3) listados.insert(campos[1]);
    }
    for (const std::string& nome : postos) EXPECT_TRUE(listados.count(nome)) << "in place, not listed: " << nome;
    for (const std::string& nome : listados) EXPECT_TRUE(postos.count(nome)) << "listed, not in place: " << nome;
    // The records file and the fiscal file: both in place or neither.
    const auto quantos = [&postos](const char* prefixo) {
      return std::count_if(postos.begin(), postos.end(), [prefixo](const std::string& n) { return n.rfind(prefixo, 0) == 0; });
    };
    EXPECT_EQ(quantos("CTP_"), quantos("TDM")) << texto;
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/Saida").empty());
  }
}

// Killed just before the listing's first part or the fiscal second name takes its name: the
// next run's sweep puts the tied names of the killed run back, so that no index stands
// without its parts and no records file without its fiscal file.
TEST_F(QuadrelE2E, ARunKilledBetweenTiedNamesLeavesNoneOfThemAfterTheNextRun) {
  Amostra("QM510_12345678", 3, 2);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  const std::string pasta = "inst/Saida/QM510/12345678";
  for (const char* parada : {"MFD_001_", "TDM"}) {
    SCOPED_TRACE(parada);
    fs::remove_all("inst/Saida");
    ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
    const pid_t pid = testkit::StartProgram(
        {"inst/Quadrel", "QM510_12345678", "-nfsp"},
        testkit::AmbientePreload({std::string("KESTRO_INTERROMPE=") + parada + ":KILL", "KESTRO_SO_NOMEADOS=0"}),
        "morto.txt");
    ASSERT_GT(pid, 0);
    int estado = 0;
    ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << testkit::ReadFile("morto.txt");
    ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
    EXPECT_EQ(testkit::TiedOutputsAlone(pasta), std::vector<std::string>{});
    EXPECT_FALSE(Arquivos("CTP_").empty());
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/Saida").empty());
  }
}

// SIGTERM as the run's own log is written: the log that takes its name first is the one
// that stands, and the exit code is the one it states.
TEST_F(QuadrelE2E, AnInterruptionAsTheLogIsWrittenEndsAsTheLogThatStandsSays) {
  Amostra("QM510_12345678", 3, 2);
  for (const bool nomeados : {true, false}) {
    SCOPED_TRACE(nomeados ? "named" : "unnamed");
    fs::remove_all("inst/Saida");
    const pid_t pid = testkit::StartProgram(
        {"inst/Quadrel", "QM510_12345678", "-nfsp", "-ad0"},
        testkit::AmbientePreload({"KESTRO_INTERROMPE=LOG_", nomeados ? "KESTRO_SO_NOMEADOS=1" : "KESTRO_SO_NOMEADOS=0"}),
        "interrompido.txt");
    ASSERT_GT(pid, 0);
    const int estado = testkit::SignalWhenStopped(pid, SIGTERM);
    const std::string texto = testkit::ReadFile("interrompido.txt");
    ASSERT_TRUE(WIFEXITED(estado)) << texto;
    const auto logs = Arquivos("LOG_");
    ASSERT_EQ(logs.size(), 1u) << texto;
    const std::string log = testkit::ReadFile(logs[0].string());
    const bool interrompido = log.find("Processo interrompido (SIGTERM)") != std::string::npos;
    // Named, the stop comes before the log takes its name: the interruption's stands.
    if (nomeados) {
      EXPECT_TRUE(interrompido) << log;
    }
    if (interrompido) {
      EXPECT_EQ(WEXITSTATUS(estado), 3) << texto;
      EXPECT_NE(log.find("DECODIFICACAO COM ERRO"), std::string::npos) << log;
      EXPECT_EQ(log.find("DECODIFICACAO CONCLUIDA"), std::string::npos) << log;
    } else {
      EXPECT_EQ(WEXITSTATUS(estado), 0) << texto;
      EXPECT_NE(log.find("DECODIFICACAO CONCLUIDA"), std::string::npos) << log;
      EXPECT_EQ(texto.find("Processo interrompido"), std::string::npos) << texto;
    }
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/Saida").empty());
  }
}

// Where process ids start again with each run (a container, a fresh pid namespace), a run
// killed at its day files leaves names a later run of the same id would have taken; the
// later run removes them and ends well.
TEST_F(QuadrelE2E, ARunInAFreshContainerAfterAKilledOneEndsWell) {
  if (RodaComando("unshare -Urpf --mount-proc true </dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user and pid namespaces here: " << saida;
  Amostra("QM510_12345678", 6, 3);
  // sh stands as the namespace's first process, Quadrel as its second, run after run.
  const std::string container = "unshare -Urpf --mount-proc sh -c '" + testkit::PreloadNoComando() +
                                "KESTRO_SO_NOMEADOS=1 ";
  EXPECT_NE(RodaComando(container + "KESTRO_INTERROMPE=QZ145678.FCA:KILL inst/Quadrel QM510_12345678 -nfsp -ad0; exit $?' "
                                    "</dev/null 2>&1"),
            0);
  const auto deixados = testkit::HiddenTemporaries("inst/Saida");
  ASSERT_FALSE(deixados.empty());
  EXPECT_NE(deixados.front().find(".~kestro-2-"), std::string::npos) << deixados.front();
  for (int vez = 0; vez < 2; ++vez) {
    EXPECT_EQ(RodaComando(container + "inst/Quadrel QM510_12345678 -nfsp -ad0; exit $?' </dev/null 2>&1"), 0)
        << saida;
    EXPECT_TRUE(testkit::HiddenTemporaries("inst/Saida").empty());
    EXPECT_EQ(saida.find("Erro ao"), std::string::npos) << saida;
  }
}

// A run sweeps from its folders only the hidden names its writers make whose process has
// ended: a user's files of a like form, names with the writers' marker but other fields,
// and a writer's still at work stay as they were.
TEST_F(QuadrelE2E, ARunSweepsOnlyTheNamesItsKilledWritersLeft) {
  Amostra("QM510_12345678", 3, 2);
  const testkit::LiveProcess vivo;
  const auto nomes = testkit::SweepCases("notas.txt", vivo);
  const char* pastas[] = {"inst/Saida/QM510/12345678", "inst/Saida", "inst/mfd"};
  for (const char* pasta : pastas) {
    fs::create_directories(pasta);
    for (const auto& n : nomes) testkit::WriteFile(std::string(pasta) + "/" + n.name, "do usuario");
  }
  ASSERT_EQ(Roda("QM510_12345678 -nfsp -ad0"), 0) << saida;
  EXPECT_FALSE(Arquivos("QZ").empty());
  for (const char* pasta : pastas) {
    for (const auto& n : nomes) {
      const std::string caminho = std::string(pasta) + "/" + n.name;
      EXPECT_EQ(fs::exists(caminho), !n.swept) << caminho;
      if (!n.swept) EXPECT_EQ(testkit::ReadFile(caminho), "do usuario") << caminho;
    }
  }
}

// Every output's data are synced before it takes its name in the output folder (a sync of
// the file, a wait for its data to reach the disk, or a sync of its whole file system made
// before that group of names), and the folder (or again the file system) after.
TEST_F(QuadrelE2E, EveryOutputIsSyncedBeforeItTakesItsName) {
  if (RodaComando("strace -o /dev/null true 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here: " << saida;
  Amostra("QM510_12345678", 3, 2);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  // A run before: the names are taken, and the new files go over them.
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  fs::create_directory("trace");
  // The leak checker of a sanitized build does not run under a tracer.
  ASSERT_EQ(RodaComando("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -ff -y -e trace=fsync,fdatasync,sync_file_range,syncfs,rename,renameat,renameat2,linkat -o trace/q "
                        "inst/Quadrel QM510_12345678 -nfsp </dev/null >/dev/null 2>&1"),
            0)
      << saida;
  const std::string saidaAbs = fs::canonical("inst").string() + "/Saida/";
  const std::string pasta = saidaAbs + "QM510/12345678";
  const auto absoluto = [&](const std::string& c) {
    return (c[0] == '/' ? fs::path(c) : fs::canonical("inst") / c).lexically_normal().string();
  };
  const std::string fd = R"((\d+)<([^>]*)>(?:\(deleted\))?)";
  const std::regex sync("^(?:f(?:data)?sync\\(" + fd + R"(\)|sync_file_range\()" + fd +
                        R"(, 0, 0, [A-Z_|]*SYNC_FILE_RANGE_WAIT_AFTER\))\s*= 0)");
  const std::regex syncfs("^syncfs\\(" + fd + R"(\)\s*= 0)");
  const std::regex link("^linkat\\(" + fd + R"re(, "", AT_FDCWD(?:<[^>]*>)?, "([^"]+)", AT_EMPTY_PATH\)\s*= 0)re");
  const std::regex linkProc(
      R"re(^linkat\(AT_FDCWD[^,]*, "/proc/self/fd/(\d+)", AT_FDCWD[^,]*, "([^"]+)", AT_SYMLINK_FOLLOW\)\s*= 0)re");
  const std::regex rename(
      R"re(^rename(?:at2?)?\((?:AT_FDCWD[^,]*, )?"([^"]+)", (?:AT_FDCWD[^,]*, )?"([^"]+)"[^)]*\)\s*= 0)re");
  // Work files are made afresh by every run: none of them is waited for.
  const std::string trabalho = fs::canonical("inst").string() + "/temp";
  int postos = 0, sistemas = 0;
  for (const auto& arquivo : fs::directory_iterator("trace")) {
    std::istringstream linhas(testkit::ReadFile(arquivo.path().string()));
    std::set<std::string> sincronizados;
    std::map<std::string, std::string> ultimoPorFd;  // fd -> path last synced through it
    std::map<std::string, std::string> ligados;      // hidden name -> the synced file it names
    bool pendente = false;  // a name put in the output folder since its last sync
    // The file system was synced whole since the last names were made durable: what was
    // written before reached the disk, and the next names stand for synced files.
    bool cobertos = false;
    // The day files go into place together: no day's data are synced after a day took its name.
    std::map<std::string, int> ultimaSync;  // path -> line of its last sync
    std::vector<std::string> dias;
    int linha = 0, primeiroDia = -1;
    for (std::string l; std::getline(linhas, l);) {
      ++linha;
      std::smatch m;
      if (std::regex_search(l, m, sync)) {
        const std::string numero = m[1].matched ? m[1] : m[3], caminho = m[1].matched ? m[2] : m[4];
        EXPECT_NE(caminho.rfind(trabalho, 0), 0u) << arquivo.path() << ": a work file synced: " << l;
        sincronizados.insert(caminho);
        ultimaSync[caminho] = linha;
        ultimoPorFd[numero] = caminho;
        if (caminho == pasta) pendente = cobertos = false;
        continue;
      }
      if (std::regex_search(l, m, syncfs)) {
        EXPECT_EQ(std::string(m[2]).rfind(saidaAbs, 0), 0u) << arquivo.path() << ": " << l;
        ++sistemas;
        // After names, it makes them durable; before them, it stands for their files' data.
        cobertos = !pendente;
        pendente = false;
        continue;
      }
      std::string origem, destino;
      if (std::regex_search(l, m, link)) {
        origem = m[2];
        destino = absoluto(m[3]);
      } else if (std::regex_search(l, m, linkProc)) {
        origem = ultimoPorFd[m[1]];
        destino = absoluto(m[2]);
      } else if (std::regex_search(l, m, rename)) {
        origem = absoluto(m[1]);
        destino = absoluto(m[2]);
        if (ligados.count(origem)) origem = ligados[origem];
      } else {
        continue;
      }
      if (destino.rfind(saidaAbs, 0) != 0) continue;
      if (fs::path(destino).filename().string()[0] == '.') {
        ligados[destino] = origem;
        continue;
      }
      EXPECT_TRUE(sincronizados.count(origem) || cobertos)
          << arquivo.path() << ": not synced before it took its name: " << l;
      if (fs::path(destino).filename().string().rfind("QZ", 0) == 0) {
        if (primeiroDia < 0) primeiroDia = linha;
        dias.push_back(origem);
      }
      ++postos;
      pendente = true;
    }
    EXPECT_FALSE(pendente) << arquivo.path() << ": the folder was not synced after its last name";
    for (const std::string& dia : dias)
      EXPECT_LT(ultimaSync[dia], primeiroDia) << arquivo.path() << ": " << dia << " synced after a day took its name";
  }
  EXPECT_GE(postos, 10);
  RecordProperty("whole_file_system_syncs", sistemas);
}

// Making a run's outputs durable costs the same whatever its number of days: where a step's
// files are synced with their file system, a run of 3 days and one of 40 (each into a fresh
// output folder) wait for as many syncs, of a file, of its data or of the file system.
TEST_F(QuadrelE2E, TheSyncsARunWaitsForDoNotGrowWithItsDays) {
  if (RodaComando("strace -o /dev/null true 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here: " << saida;
  fs::create_directories("inst/Saida");
  if (!platform::FolderSyncsWholeFileSystem("inst/Saida")) GTEST_SKIP() << "each file is synced on its own here";
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  // A run before: the installation's settings are made once, by its first run.
  Amostra("QM510_12345678", 3, 2);
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  const std::regex espera(R"(^\d+\s+(?:fsync|fdatasync|syncfs)\(|^\d+\s+sync_file_range\(.*WAIT)");
  std::map<int, int> esperas;  // days -> syncs waited for
  for (const int dias : {3, 40}) {
    fs::remove_all("inst/mfd");
    fs::remove_all("inst/Saida");
    fs::create_directories("inst/mfd");
    Amostra("QM510_12345678", dias, 2);
    ASSERT_EQ(RodaComando("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -o esperas.txt "
                          "-e trace=fsync,fdatasync,syncfs,sync_file_range inst/Quadrel QM510_12345678 -nfsp "
                          "</dev/null 2>&1"),
              0)
        << saida;
    ASSERT_EQ(Arquivos("QZ").size(), static_cast<size_t>(dias)) << saida;
    std::istringstream linhas(testkit::ReadFile("esperas.txt"));
    for (std::string l; std::getline(linhas, l);)
      if (std::regex_search(l, espera)) ++esperas[dias];
  }
  EXPECT_GT(esperas[3], 0);
  EXPECT_EQ(esperas[40], esperas[3]);
}

// The disk is asked to write only what the run keeps: every file whose writeback the run
// started is still there when it ends (an output, or a work file the run leaves), and the
// decode's own copies of the capture, read by nothing after it, are gone before the sync
// pass, so that their bytes never reach the disk.
TEST_F(QuadrelE2E, TheDiskIsAskedToWriteOnlyWhatTheRunKeeps) {
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  Amostra("QM510_12345678", 3, 40);
  const std::string registro = fs::absolute("writeback.txt").string();
  ASSERT_EQ(RodaComando("KESTRO_REGISTRA_WRITEBACK=" + registro + " " + testkit::PreloadNoComando() +
                        "inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1"),
            0)
      << saida;
  std::set<std::pair<unsigned long long, unsigned long long>> guardados;
  for (const auto& e : fs::recursive_directory_iterator("inst")) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) guardados.emplace(st.st_dev, st.st_ino);
  }
  std::istringstream linhas(testkit::ReadFile(registro));
  int iniciados = 0;
  for (unsigned long long dev = 0, ino = 0; linhas >> dev >> ino; ++iniciados)
    EXPECT_TRUE(guardados.count({dev, ino})) << "writeback started on a file the run removed: inode " << ino;
  EXPECT_GT(iniciados, 0);
  for (const char* copia : {"mfd1.bin", "mfd2.bin", "qm510/mfd/mfd1.bin", "qm510/mfd/mfd2.bin"})
    EXPECT_FALSE(fs::exists(fs::path("inst/temp") / copia)) << copia;
  EXPECT_EQ(testkit::ReadFile("inst/temp/Ato.txt").substr(112, 3), "TDM");
  EXPECT_TRUE(fs::exists("inst/temp/qm510/mfd/MFD.mdb"));
}

// An output folder full from the start (a file system of its own, mounted in a namespace of
// the test's): the listing that does not fit is a write that failed, said with its file and
// its cause, not a fiscal memory that could not be decoded; nothing of it is left there.
TEST_F(QuadrelE2E, AnOutputFolderFullFromTheStartIsSaidSo) {
  if (RodaComando("unshare -Urm true </dev/null 2>&1") != 0) GTEST_SKIP() << "no user and mount namespaces here: " << saida;
  testkit::SampleImageThreeUsers().Save("inst/mfd/QM510_12345678.4");
  fs::create_directories("inst/Saida/QM510/12345678");
  EXPECT_EQ(RodaComando("unshare -Urm sh -c 'mount -t tmpfs -o size=4k,mode=0755 cheio inst/Saida/QM510/12345678 && "
                        "inst/Quadrel QM510_12345678 -ad0 </dev/null 2>&1 >/dev/null; r=$?; "
                        "echo \"CONTEUDO:$(ls -A inst/Saida/QM510/12345678)\"; exit $r' 2>&1"),
            3)
      << saida;
  EXPECT_TRUE(std::regex_search(saida, std::regex("Erro ao gravar EMF_12345678_\\d{12}\\.txt: No space left on device")))
      << saida;
  EXPECT_EQ(saida.find("Erro ao decodificar MF"), std::string::npos) << saida;
  // The failed run's log, which says why, is all there is.
  EXPECT_TRUE(std::regex_search(saida, std::regex("CONTEUDO:LOG_12345678_\\d{12}\\.txt\n"))) << saida;
}

// A log that cannot be written (a full disk, a folder whose sync fails; the run's own or an
// interruption's): nothing would say where the run's files come from, nor that the run
// failed. They are taken back, the earlier day files of their names put back whole (kept as
// copies where hard links are missing), and standard error says so.
TEST_F(QuadrelE2E, ARunWhoseLogCannotBeWrittenTakesItsFilesBack) {
  Amostra("QM510_12345678", 3, 2);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
  // Earlier day files that the run's own would not repeat byte for byte.
  for (const char* dia : {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"})
    testkit::WriteFile(std::string("inst/Saida/QM510/12345678/") + dia, std::string("earlier ") + dia);
  const std::string log = "Erro ao gravar LOG_12345678_\\d{12}\\.txt: ";
  const struct {
    const char* nome;
    std::vector<std::string> ambiente;
    const char* parada;  // stopped there by SIGTERM, or run to its end
    std::string linha;
  } casos[] = {
      {"full disk", {"KESTRO_DISCO_CHEIO=LOG_:1000"}, nullptr, log + "No space left on device"},
      {"full disk, no hard links", {"KESTRO_DISCO_CHEIO=LOG_:1000", "KESTRO_SEM_LINK=1"}, nullptr,
       log + "No space left on device"},
      // The output folder's syncs: the listing's, the copies', the day files', the log's.
      {"folder sync", {"KESTRO_FALHA_SYNC=12345678", "KESTRO_FALHA_SYNC_APOS=3"}, nullptr,
       log + "Input/output error"},
      {"interrupted", {"KESTRO_DISCO_CHEIO=LOG_:1000"}, "LOG_", log + "No space left on device"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto anteriores = Conteudos();
    std::vector<std::string> ambiente = testkit::AmbientePreload(c.ambiente);
    if (c.parada != nullptr) ambiente.push_back(std::string("KESTRO_INTERROMPE=") + c.parada);
    const pid_t pid = testkit::StartProgram({"inst/Quadrel", "QM510_12345678", "-nfsp"}, ambiente, "retirada.txt");
    ASSERT_GT(pid, 0);
    int estado = 0;
    if (c.parada != nullptr)
      estado = testkit::SignalWhenStopped(pid, SIGTERM);
    else
      waitpid(pid, &estado, 0);
    const std::string texto = testkit::ReadFile("retirada.txt");
    ASSERT_TRUE(WIFEXITED(estado)) << texto;
    EXPECT_EQ(WEXITSTATUS(estado), 3) << texto;
    EXPECT_TRUE(std::regex_search(texto, std::regex(c.linha))) << texto;
    EXPECT_TRUE(std::regex_search(texto, std::regex(R"(Arquivos desta decodificacao retirados \(\d+\): sem o log)")))
        << texto;
    if (c.parada != nullptr) {
      EXPECT_NE(texto.find("Processo interrompido (SIGTERM)"), std::string::npos) << texto;
    }
    EXPECT_EQ(texto.find("DECODIFICACAO CONCLUIDA"), std::string::npos) << texto;
    // Every file as it was: no new one, the earlier day files back.
    const auto agora = Conteudos();
    for (const auto& [nome, bytes] : agora) EXPECT_EQ(anteriores.count(nome), 1u) << "left in place: " << nome;
    for (const auto& [nome, bytes] : anteriores) {
      ASSERT_EQ(agora.count(nome), 1u) << "gone: " << nome;
      EXPECT_EQ(agora.at(nome), bytes) << nome;
    }
    EXPECT_TRUE(testkit::HiddenTemporaries("inst").empty()) << testkit::HiddenTemporaries("inst").front();
  }
  // The next run, with room for its log, ends well.
  EXPECT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
}

// An output folder whose sync fails, or the sync of its whole file system where a group's
// files are synced so: the names put there may not survive a power cut, so the run fails
// with the cause, never "CONCLUIDA" with exit 0. (The work folder's files are made afresh by
// every run and never synced.)
TEST_F(QuadrelE2E, AFolderThatCannotBeSyncedFailsTheRun) {
  Amostra("QM510_12345678", 3, 2);
  fs::create_directories("inst/Saida");
  const bool sistema = platform::FolderSyncsWholeFileSystem("inst/Saida");
  const char* const falhas[] = {"KESTRO_FALHA_SYNC=12345678", "KESTRO_FALHA_SYNCFS=12345678"};
  for (const char* falha : falhas) {
    SCOPED_TRACE(falha);
    if (std::string(falha).find("SYNCFS") != std::string::npos && !sistema) continue;
    fs::remove_all("inst/Saida");
    EXPECT_EQ(RodaComando(std::string(falha) + " " + testkit::PreloadNoComando() +
                          "inst/Quadrel QM510_12345678 -nfsp -ad0 </dev/null 2>&1"),
              3)
        << saida;
    EXPECT_NE(saida.find("Input/output error"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("DECODIFICACAO CONCLUIDA"), std::string::npos) << saida;
    EXPECT_TRUE(testkit::HiddenTemporaries("inst").empty());
    // The file system's sync before the copies' names failed: none of them took its name.
    if (std::string(falha).find("SYNCFS") == std::string::npos) continue;
    for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678"))
      for (const char* copia : {"MFD_", "CTP_", "TDM"}) {
        EXPECT_NE(e.path().filename().string().rfind(copia, 0), 0u) << e.path();
      }
  }
}

// The detail-tape listing is one output, its index naming every part: a part that cannot take
// its name takes the index and the other parts along, and the run says which failed.
TEST_F(QuadrelE2E, AListingPartThatCannotTakeItsNamePlacesNoPartOfTheListing) {
  Amostra("QM510_12345678", 3, 2);
  EXPECT_EQ(RodaComando("KESTRO_FALHA_NOME=MFD_001_ " + testkit::PreloadNoComando() +
                        "inst/Quadrel QM510_12345678 -ad0 </dev/null 2>&1"),
            3)
      << saida;
  EXPECT_NE(saida.find("Erro ao copiar MFD_001.txt para MFD_001_"), std::string::npos) << saida;
  EXPECT_NE(saida.find("Input/output error"), std::string::npos) << saida;
  for (const auto& e : fs::directory_iterator("inst/Saida/QM510/12345678")) {
    const std::string nome = e.path().filename().string();
    EXPECT_FALSE(nome.rfind("MFD_", 0) == 0 && e.path().extension() == ".txt") << nome;
  }
  EXPECT_EQ(saida.find("MFD_000_"), std::string::npos) << saida;
  EXPECT_TRUE(testkit::HiddenTemporaries("inst").empty());
}

// The output folder's sync fails after the day files took their names: they may not survive
// a power cut, so the earlier day files are put back and the run says so for each day; on a
// file system without hard links too, where the earlier files are kept aside as copies.
TEST_F(QuadrelE2E, ADayFilesFolderThatCannotBeSyncedKeepsTheEarlierDayFiles) {
  Amostra("QM510_12345678", 3, 2);
  const testkit::ChaveRsa chave(1024);
  chave.Grava("inst/rsa_priv.txt");
  for (const char* semLink : {"", "KESTRO_SEM_LINK=1 "}) {
    SCOPED_TRACE(semLink);
    ASSERT_EQ(Roda("QM510_12345678 -nfsp"), 0) << saida;
    // Earlier day files that the run's own would not repeat byte for byte.
    for (const char* dia : {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"})
      testkit::WriteFile(std::string("inst/Saida/QM510/12345678/") + dia, std::string("earlier ") + dia);
    const auto anteriores = Conteudos();
    // The listing's and the copies' folder syncs go well; the day files' is the third, or
    // the fifth where the file system is synced before and after each group's names.
    const std::string apos = platform::FolderSyncsWholeFileSystem("inst/Saida/QM510/12345678") ? "4" : "2";
    EXPECT_EQ(RodaComando(std::string(semLink) + "KESTRO_FALHA_SYNC=12345678 KESTRO_FALHA_SYNC_APOS=" + apos + " " +
                          testkit::PreloadNoComando() + "inst/Quadrel QM510_12345678 -nfsp </dev/null 2>&1"),
              3)
        << saida;
    // The day's row in the run's file list carries the cause whole ("Input/output error" has a '/').
    for (const auto& [dia, data] : {std::pair{"QZ145678.ACA", "10"}, {"QZ145678.BCA", "11"}, {"QZ145678.CCA", "12"}})
      EXPECT_NE(saida.find(std::string("\t * ") + data + "/12/2010\tErro ao gravar " + dia + ": Input/output error"),
                std::string::npos)
          << saida;
    const auto agora = Conteudos();
    for (const auto& [nome, bytes] : agora) EXPECT_NE(nome[0], '.') << "a temporary file left: " << nome;
    for (const auto& [nome, bytes] : anteriores)
      if (nome.rfind("QZ", 0) == 0) {
        ASSERT_EQ(agora.count(nome), 1u) << "the earlier file is gone: " << nome;
        EXPECT_EQ(agora.at(nome), bytes) << nome;
      }
  }
}

}  // namespace
