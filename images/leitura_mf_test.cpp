// The fiscal-memory and software-image read-outs against the fake printer on a
// pseudo-terminal: which blocks are asked for, the image and files written, the progress,
// the printer's setting restored, on the caller's thread and on the worker.
#include "images/leitura_mf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "images/enlace_ecf.h"
#include "images/leitura_fixture.h"
#include "mfd/decoder_thread.h"
#include "testing/fake_memory.h"
#include "testing/files.h"
#include "testing/image_builder.h"
#include "testing/link_fixture.h"
#include "testing/log_driver.h"

using namespace testkit;
using namespace kestro;

namespace {

class Leitura : public LeituraFixture {
 protected:
  void SetUp() override {
    LeituraFixture::SetUp();
    salvo_ = TemporizacaoLeitura();
    TemporizacaoLeitura().pausaReabertura = std::chrono::milliseconds{1};
    std::filesystem::create_directories("Arquivos de Trabalho");
    ProgressoLeituraMF() = 0;
  }
  void TearDown() override {
    TemporizacaoLeitura() = salvo_;
    LeituraFixture::TearDown();
  }

  // The printer of a read-out: the model known, port COM1, the driver's own port closed.
  FakePrinter& Impressora(FakeModel model, const char* produto) {
    FakePrinter& p = Printer(model);
    Kestro_Registry_AlteraRegistry("Produto", produto);
    Kestro_Registry_AlteraRegistry("Porta", "COM1");
    return p;
  }

 private:
  TemporizacaoLeituraMF salvo_;
};

// An image whose blocks of 1024 bytes 0 to 99 are used: the header and reductions up to
// the end of block 99, nothing at the top.
std::vector<uint8_t> Imagem100Blocos() {
  FiscalImage image;
  image.SetHeader("KESTRO", "QM510", "ECF-IF", "QM051000000012345678");
  ImageReduction z;
  z.crz = 1;
  while (image.NextReductionOffset() < 100 * 1024) {
    image.AddReduction(z);
    ++z.crz;
  }
  EXPECT_EQ(image.NextReductionOffset(), 100u * 1024u);
  return image.Bytes();
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Large files are compared without printing them: the first difference and the sizes.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << expected.size()
                                       << ", first difference at byte " << i;
}

TEST_F(Leitura, BisectionFindsTheUsedPartAndTheImageIsTheMemory) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  const std::vector<uint8_t> image = Imagem100Blocos();
  m.SetImage(image);
  m.SetSetting('2');

  DefineErroExtendido("999");
  ASSERT_EQ(Kestro_MFD_LeituraMF(), 1);
  EXPECT_STREQ(Status().ErroExtendido, "");
  const std::vector<int> asked = m.BlocksAsked("001");
  // Ten probes, the 96 blocks up to 99 not probed, and the top block.
  ASSERT_EQ(asked.size(), 10u + 96u + 1u);
  EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 10),
            (std::vector<int>{512, 256, 128, 64, 96, 112, 104, 100, 98, 99}));
  EXPECT_EQ(asked[10], 0);
  EXPECT_EQ(asked.back(), 1023);  // the top is empty: the backward pass stops there
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(image)));
  EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), 99);
  // The setting was programmed to '0' for the read-out and given back.
  EXPECT_EQ(m.Setting(), '2');
  int programmed = 0;
  for (const auto& c : p.NonStatusCommands())
    if (c.compare(0, 2, "\x1B\xBE") == 0) ++programmed;
  EXPECT_EQ(programmed, 2);
}

// Names in the work folder: a read-out leaves no temporary file behind.
std::vector<std::string> Trabalho() {
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::directory_iterator("Arquivos de Trabalho"))
    nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

TEST_F(Leitura, AReadOutThatFailsLeavesTheEarlierImage) {
  enum class Falha { PortaDoDriverAberta, BlocosSilenciosos, BlocoRecusadoNaPassagem };
  for (const Falha falha : {Falha::PortaDoDriverAberta, Falha::BlocosSilenciosos, Falha::BlocoRecusadoNaPassagem}) {
    SCOPED_TRACE(static_cast<int>(falha));
    {
      FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
      FakeMemory m(p, FakeModel::QM510);
      // A good image of an earlier read-out; the memory has changed since.
      const std::string anterior = Bytes(Imagem100Blocos());
      WriteFile("Arquivos de Trabalho/MF.bin", anterior);
      std::vector<uint8_t> agora(0x100000, 0xFF);
      std::fill_n(agora.begin(), 100 * 1024, 0x11);
      m.SetImage(agora);
      switch (falha) {
        case Falha::PortaDoDriverAberta:  // the read-out's own opening of the port fails
          Kestro_Registry_AlteraRegistry("ControlePorta", "0");
          ASSERT_EQ(Kestro_Comunic_AbrirSerial(1), 1);
          break;
        case Falha::BlocosSilenciosos: m.SetBlocksSilent(true); break;
        case Falha::BlocoRecusadoNaPassagem: m.RefuseBlock("001", 50, 3); break;
      }
      EXPECT_EQ(Kestro_MFD_LeituraMF(), 0);
      EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), anterior));
      EXPECT_EQ(Trabalho(), std::vector<std::string>{"MF.bin"});
      EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
      if (falha == Falha::PortaDoDriverAberta) {
        EXPECT_TRUE(p.NonStatusCommands().empty());
      }
    }
    TearDown();
    SetUp();
  }
}

// The configured wait for one block answer.
std::chrono::milliseconds LimiteBloco() {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  return t.pausaBloco * t.limitePausasBloco;
}

// The worker's read-out, as a host polls it: 1 when it ended at 99, 0 at -1.
int LeituraNoWorker() {
  if (Kestro_MFD_Inicia_Leitura_MF() != 1) return -2;
  for (int i = 0; i < 20000; ++i) {
    const int progresso = Kestro_MFD_LeituraMFStatus();
    if (progresso == 99 || progresso == -1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  Kestro_MFD_FinalizaThread();
  return Kestro_MFD_LeituraMFStatus() == 99 ? 1 : 0;
}

TEST_F(Leitura, APrinterThatStopsAnsweringEndsTheReadOutAtTheFirstBlockNotAnswered) {
  enum class Leitura { MF, MFNoWorker, SB };
  struct Row {
    const char* name;
    FakeModel model;
    const char* produto;
    const char* kind;
    Leitura leitura;
    int silentAfter;  // block commands answered
    const char* arquivo;
  };
  const Row rows[] = {
      {"newer model, in the forward pass", FakeModel::QM510, "QM510", "001", Leitura::MF, 30, "MF.bin"},
      {"newer model, in the backward pass", FakeModel::QM510, "QM510", "001", Leitura::MF, 110, "MF.bin"},
      {"older model, in the forward pass", FakeModel::QM190, "QM190", "C5", Leitura::MF, 30, "MF.bin"},
      {"on the worker", FakeModel::QM510, "QM510", "001", Leitura::MFNoWorker, 30, "MF.bin"},
      {"a software image", FakeModel::QM510, "QM510", "006", Leitura::SB, 30, "SwSB.bin"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      std::filesystem::remove_all("Arquivos de Trabalho");
      std::filesystem::create_directories("Arquivos de Trabalho");
      FakePrinter& p = Impressora(r.model, r.produto);
      FakeMemory m(p, r.model);
      // Used from block 0 to 99 and at the top, from the 1015th block of 1024 bytes on.
      std::vector<uint8_t> image = Imagem100Blocos();
      std::fill(image.begin() + 1015 * 1024, image.end(), 0x22);
      m.SetImage(image);
      const std::string arquivo = std::string("Arquivos de Trabalho/") + r.arquivo;
      WriteFile(arquivo, "earlier image");
      m.SetBlocksSilentAfter(r.silentAfter);

      const auto inicio = std::chrono::steady_clock::now();
      const int resultado = r.leitura == Leitura::MF           ? Kestro_MFD_LeituraMF()
                            : r.leitura == Leitura::MFNoWorker ? LeituraNoWorker()
                                                               : Kestro_MFD_DownloadSoftware("SB", nullptr);
      const auto duracao = std::chrono::steady_clock::now() - inicio;
      EXPECT_EQ(resultado, 0);
      // The worker's read-out runs beside the caller's commands: it leaves their error alone.
      if (r.leitura != Leitura::MFNoWorker) {
        EXPECT_STREQ(Status().ErroExtendido, "999");
      }
      // The silent block was asked for once, and nothing after it.
      EXPECT_EQ(m.BlocksAsked(r.kind).size(), static_cast<size_t>(r.silentAfter) + 1);
      // Asking every block left three times took about an hour at these bounds.
      EXPECT_LT(duracao, 15 * LimiteBloco());
      EXPECT_EQ(ReadFile(arquivo), "earlier image");
      EXPECT_EQ(Trabalho(), std::vector<std::string>{r.arquivo});
      EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Leitura, ABlockThatComesCutShortIsAskedForAgain) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  const std::vector<uint8_t> image = Imagem100Blocos();
  m.SetImage(image);
  m.CutBlock("001", 40, 1);
  m.CutBlock("004", 5, 1);
  DefineErroExtendido("999");
  ASSERT_EQ(Kestro_MFD_LeituraMF(), 1);
  EXPECT_STREQ(Status().ErroExtendido, "");
  const std::vector<int> asked = m.BlocksAsked("001");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), 40), 2);
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(image)));
  ASSERT_EQ(Kestro_MFD_DownloadSoftware("CONTROLADOR", nullptr), 1);
  EXPECT_EQ(m.BlocksAsked("004"), (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 6, 7}));
}

TEST_F(Leitura, FinalizaThreadEndsAReadOutWaitingForASilentPrinter) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  m.SetImage(Imagem100Blocos());
  WriteFile("Arquivos de Trabalho/MF.bin", "earlier image");
  m.SetBlocksSilentAfter(30);
  // A wait for the silent block far longer than any test: only the stop request ends it.
  TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  t.limitePausasBloco = t.limitePausasPrimeiroByte = 60000;

  std::atomic<bool> fim{false};
  std::vector<int> vistos;
  std::thread observa([&] {
    // One look after the end too: on a loaded machine the last value may come after the
    // stop returned and before this thread ran again.
    for (bool ultima = false; !ultima;) {
      ultima = fim;
      const int v = Kestro_MFD_LeituraMFStatus();
      if (vistos.empty() || vistos.back() != v) vistos.push_back(v);
      if (!ultima) std::this_thread::sleep_for(std::chrono::milliseconds{1});
    }
  });
  ASSERT_EQ(Kestro_MFD_Inicia_Leitura_MF(), 1);
  for (int i = 0; i < 10000 && m.BlocksAsked("001").size() < 31; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  ASSERT_EQ(m.BlocksAsked("001").size(), 31u);

  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
  const auto duracao = std::chrono::steady_clock::now() - inicio;
  fim = true;
  observa.join();
  // Within a second when the machine is not loaded; far inside the configured wait anyway.
  EXPECT_LT(duracao, std::chrono::seconds{5});
  RecordProperty("FinalizaThreadMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duracao).count()));
  EXPECT_EQ(m.BlocksAsked("001").size(), 31u);
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/MF.bin"), "earlier image");
  EXPECT_EQ(Trabalho(), std::vector<std::string>{"MF.bin"});
  // Never negative while it ran; a stopped read-out is no whole one: a host taking MF.bin
  // at 99 would take the old image.
  ASSERT_FALSE(vistos.empty());
  EXPECT_EQ(vistos.back(), -1);
  EXPECT_EQ(std::count(vistos.begin(), vistos.end(), -1), 1) << ::testing::PrintToString(vistos);
  EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);

  // The next read-out on the worker is not stopped by the request of this one.
  m.SetBlocksSilent(false);
  m.SetBlocksSilentAfter(-1);
  t.limitePausasBloco = t.limitePausasPrimeiroByte = 1000;
  ProgressoLeituraMF() = 0;
  ASSERT_EQ(Kestro_MFD_Inicia_Leitura_MF(), 1);
  for (int i = 0; i < 10000 && Kestro_MFD_LeituraMFStatus() != 99; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(Imagem100Blocos())));
}

// A printer that sends a block's answer twice, the second copy late: the copy arrives while
// the next block is asked for, and must never be taken for it (the image would be written
// one block off from there on). The copy ends at its own length, whatever follows it on the
// line, and the next block's own answer, still owed, is waited for however late it comes
// after the copy: no try is used, so no block is asked twice in a row.
TEST_F(Leitura, ABlockAnswerSentTwiceIsNeverTakenForTheNextBlock) {
  enum class Copia { Atrasada, ColadaNaProxima };  // 20 ms late; right before the next answer
  struct Row {
    FakeModel model;
    const char* produto;
    const char* kind;
    int block;
    Copia copia;
    const char* software = nullptr;  // a software image read instead of the fiscal memory
  };
  const Row rows[] = {
      {FakeModel::QM510, "QM510", "001", 40, Copia::Atrasada},
      {FakeModel::QM510, "QM510", "001", 99, Copia::Atrasada},  // the last probe: block 0 is next
      {FakeModel::QM190, "QM190", "C5", 99, Copia::Atrasada},
      {FakeModel::QM4400, "QM4400", "C5", 40, Copia::Atrasada},
      {FakeModel::QM510, "QM510", "001", 40, Copia::ColadaNaProxima},
      {FakeModel::QM190, "QM190", "C5", 40, Copia::ColadaNaProxima},
      {FakeModel::QM4400, "QM4400", "C5", 40, Copia::ColadaNaProxima},
      {FakeModel::QM4400, "QM4400", "C5", 99, Copia::ColadaNaProxima},
      {FakeModel::QM510, "QM510", "004", 3, Copia::Atrasada, "CONTROLADOR"},
      {FakeModel::QM510, "QM510", "004", 3, Copia::ColadaNaProxima, "CONTROLADOR"},
  };
  for (const Row& r : rows) {
    // No try may be used here, so a fake's pause in sending on a loaded machine must not be
    // taken for an answer cut (SetUp below restores the fixture's bound for each row).
    TemporizacaoLeituraEcf().silencioResposta = std::chrono::milliseconds{1500};
    SCOPED_TRACE(std::string(r.produto) + (r.software ? " software" : "") + " block " + std::to_string(r.block) +
                 (r.copia == Copia::Atrasada ? " late copy" : " copy right before the next answer"));
    {
      FakePrinter& p = Impressora(r.model, r.produto);
      FakeMemory m(p, r.model);
      // Used up to block 99 of the model's size, each block unlike its neighbours.
      std::vector<uint8_t> image = Imagem100Blocos();
      if (r.model != FakeModel::QM510) {
        std::fill(image.begin(), image.end(), 0xFF);
        for (size_t i = 0; i < 100 * 256; ++i) image[i] = static_cast<uint8_t>(i / 256 + i % 7);
      }
      m.SetImage(image);
      m.SetLineSpeed(921600);
      if (r.copia == Copia::Atrasada) {
        m.RepeatBlock(r.kind, r.block, std::chrono::milliseconds{20});
      } else {
        m.RepeatBlockBeforeNext(r.kind, r.block);
      }
      const std::string arquivo = r.software == nullptr ? "Arquivos de Trabalho/MF.bin"
                                                        : std::string("Arquivos de Trabalho/Sw") + r.software + ".bin";
      const std::string anterior = "earlier image";
      WriteFile(arquivo, anterior);

      LogDriverLigado log;
      const int resultado = r.software == nullptr ? Kestro_MFD_LeituraMF()
                                                  : Kestro_MFD_DownloadSoftware(r.software, nullptr);
      const std::string lido = ReadFile(arquivo);
      if (resultado == 1) {
        EXPECT_TRUE(SameBytes(lido, Bytes(r.software == nullptr ? image : FakeMemory::SoftwarePattern(r.kind))));
      } else {
        EXPECT_EQ(lido, anterior);
      }
      EXPECT_EQ(resultado, 1);
      // The copy reached the reader and was refused there.
      EXPECT_NE(log.Texto().find("Resposta de outro bloco recebida"), std::string::npos);
      const std::vector<int> asked = m.BlocksAsked(r.kind);
      const auto twice = std::adjacent_find(asked.begin(), asked.end());
      EXPECT_EQ(twice, asked.end()) << "block " << *twice << " asked twice in a row";
    }
    TearDown();
    SetUp();
  }
}

// An answer that begins and stops is cut at the line's silence: it does not cost the whole
// block bound at each of its tries.
TEST_F(Leitura, ABlockAnswerThatStopsIsCutAtTheSilence) {
  for (const auto& [model, produto, kind] : {std::tuple{FakeModel::QM510, "QM510", "001"},
                                             std::tuple{FakeModel::QM190, "QM190", "C5"}}) {
    SCOPED_TRACE(produto);
    {
      FakePrinter& p = Impressora(model, produto);
      FakeMemory m(p, model);
      m.SetImage(Imagem100Blocos());
      m.CutBlock(kind, 40, 3);
      WriteFile("Arquivos de Trabalho/MF.bin", "earlier image");
      TemporizacaoEcf& t = TemporizacaoLeituraEcf();
      t.limitePausasBloco = 60000;

      const auto inicio = std::chrono::steady_clock::now();
      EXPECT_EQ(Kestro_MFD_LeituraMF(), 0);
      const auto duracao = std::chrono::steady_clock::now() - inicio;
      EXPECT_STREQ(Status().ErroExtendido, "999");
      const std::vector<int> asked = m.BlocksAsked(kind);
      EXPECT_EQ(std::count(asked.begin(), asked.end(), 40), 3);
      EXPECT_LT(duracao, LimiteBloco() / 4);
      EXPECT_EQ(ReadFile("Arquivos de Trabalho/MF.bin"), "earlier image");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Leitura, OlderModelsReadTheirBlocksOfTheirClass) {
  // A QM190 memory of 256-byte blocks used up to block 9.
  FakePrinter& p = Impressora(FakeModel::QM190, "QM190");
  FakeMemory m(p, FakeModel::QM190);
  std::vector<uint8_t> image(0x100000, 0xFF);
  for (size_t i = 0; i < 10 * 256; ++i) image[i] = static_cast<uint8_t>(i);
  m.SetImage(image);
  ASSERT_EQ(Kestro_MFD_LeituraMF(), 1);
  const std::vector<int> asked = m.BlocksAsked("C5");
  EXPECT_EQ(asked.size(), 12u + 10u - 2u + 1u);  // 12 probes (blocks 8 and 9 among them)
  EXPECT_EQ(asked.back(), 4095);
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(image)));
  EXPECT_TRUE(m.BlocksAsked("001").empty());
}

TEST_F(Leitura, AModelNotInTheTableReadsNothing) {
  Impressora(FakeModel::QM510, "DEFAULT");
  EXPECT_EQ(Kestro_MFD_LeituraMF(), 0);
  EXPECT_FALSE(std::filesystem::exists("Arquivos de Trabalho/MF.bin"));
  EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
}

TEST_F(Leitura, OnTheWorkerThreadWithTheProgressPolled) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  const std::vector<uint8_t> image = Imagem100Blocos();
  m.SetImage(image);
  // The driver's own port is open: the worker closes it for the read-out and opens it again.
  Kestro_Registry_AlteraRegistry("ControlePorta", "0");
  ASSERT_EQ(Kestro_Comunic_AbrirSerial(1), 1);
  TemporizacaoLeituraEcf().pausaLeitura = std::chrono::milliseconds{2};

  ASSERT_EQ(Kestro_MFD_Inicia_Leitura_MF(), 1);
  std::vector<int> seen;
  for (int i = 0; i < 5000 && (seen.empty() || seen.back() != 99); ++i) {
    const int v = Kestro_MFD_LeituraMFStatus();
    if (seen.empty() || seen.back() != v) seen.push_back(v);
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  }
  EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 99);
  EXPECT_GT(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(image)));
  EXPECT_TRUE(PortaSerialAberta());
}

TEST_F(Leitura, SoftwareImagesByKind) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);

  ASSERT_EQ(Kestro_MFD_DownloadSoftware("SB", nullptr), 1);
  const std::vector<int> asked = m.BlocksAsked("006");
  ASSERT_EQ(asked.size(), 512u);
  for (int b = 0; b < 512; ++b) ASSERT_EQ(asked[b], b);
  std::string last;
  for (const auto& c : p.NonStatusCommands())
    if (c.compare(0, 6, "\x1C" "R\xC9" "006") == 0) last = c;
  EXPECT_EQ(last.substr(0, 10), "\x1C" "R\xC9" "00601FF");
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/SwSB.bin"), Bytes(FakeMemory::SoftwarePattern("006"))));
  EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), 100);

  for (const char* kind : {"sb", "MFD ", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Kestro_MFD_DownloadSoftware(kind, nullptr), 0);
    EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
  }
  EXPECT_FALSE(std::filesystem::exists("Arquivos de Trabalho/SwMFD.bin"));

  // A block refused three times: the earlier image stays, or none at all.
  m.RefuseBlock("004", 3, 3);
  EXPECT_EQ(Kestro_MFD_DownloadSoftware("CONTROLADOR", nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists("Arquivos de Trabalho/SwCONTROLADOR.bin"));
  EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
  WriteFile("Arquivos de Trabalho/SwMFD.bin", "earlier image");
  m.RefuseBlock("005", 63, 3);
  EXPECT_EQ(Kestro_MFD_DownloadSoftware("MFD", nullptr), 0);
  EXPECT_EQ(ReadFile("Arquivos de Trabalho/SwMFD.bin"), "earlier image");
  EXPECT_EQ(Trabalho(), (std::vector<std::string>{"SwMFD.bin", "SwSB.bin"}));

  // On the worker thread.
  ASSERT_EQ(Kestro_MFD_Inicia_Leitura_SWMFD(), 1);
  for (int i = 0; i < 2000 && Kestro_MFD_LeituraMFStatus() != 100; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/SwMFD.bin"), Bytes(FakeMemory::SoftwarePattern("005"))));
}

TEST_F(Leitura, ASoftwareReadOutDuringTheFiscalMemoryReadOutIsRefusedWithoutTouchingTheProgress) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  const std::vector<uint8_t> image = Imagem100Blocos();
  m.SetImage(image);
  TemporizacaoLeituraEcf().pausaLeitura = std::chrono::milliseconds{5};

  ASSERT_EQ(Kestro_MFD_Inicia_Leitura_MF(), 1);
  std::vector<int> seen;
  auto olha = [&seen] {
    const int v = Kestro_MFD_LeituraMFStatus();
    if (seen.empty() || seen.back() != v) seen.push_back(v);
    return v;
  };
  for (int i = 0; i < 5000 && olha() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds{1});
  // Any of the three ways in, on the caller's thread.
  EXPECT_EQ(Kestro_MFD_DownloadSoftware("CONTROLADOR", nullptr), 0);
  EXPECT_FALSE(Kestro_MFD_LeImagemSoftware("MFD"));
  EXPECT_EQ(Kestro_MFD_ThreadSoftware("SB"), 0);
  EXPECT_EQ(Kestro_MFD_LeituraMF(), 0);
  // Still running when the others were refused (the progress ends at 99 only once it ends).
  EXPECT_LT(olha(), 99);
  for (int i = 0; i < 5000 && olha() != 99; ++i) std::this_thread::sleep_for(std::chrono::milliseconds{1});
  EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.back(), 99);
  EXPECT_TRUE(m.BlocksAsked("004").empty());
  EXPECT_TRUE(m.BlocksAsked("005").empty());
  EXPECT_TRUE(m.BlocksAsked("006").empty());
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(image)));
  EXPECT_EQ(Trabalho(), std::vector<std::string>{"MF.bin"});
}

// The final value of the progress (99 for the fiscal memory, 100 for a software image) says
// the file is whole and in place: it is never shown while the last block or the commit is
// still to come. Here the commit fails (the name is taken by a folder): the read-out ends at
// -1 and never showed its final value.
TEST_F(Leitura, TheProgressReachesItsFinalValueOnlyOnceTheFileIsInPlace) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  std::vector<uint8_t> image(0x100000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251);
  m.SetImage(image);
  TemporizacaoLeituraEcf().pausaLeitura = std::chrono::milliseconds{2};
  struct Case {
    const char* name;
    const char* file;
    int final;
    std::function<int()> read;
  } cases[] = {
      {"software", "Arquivos de Trabalho/SwCONTROLADOR.bin", 100,
       [] { return Kestro_MFD_DownloadSoftware("CONTROLADOR", nullptr); }},
      {"fiscal memory", "Arquivos de Trabalho/MF.bin", 99, [] { return Kestro_MFD_LeituraMF(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(std::string(c.file) + "/taken");
    std::atomic<bool> done{false};
    std::vector<int> seen;
    std::thread poller([&] {
      while (!done) {
        const int v = Kestro_MFD_LeituraMFStatus();
        if (seen.empty() || seen.back() != v) seen.push_back(v);
        std::this_thread::sleep_for(std::chrono::microseconds{200});
      }
    });
    const int result = c.read();
    done = true;
    poller.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
    ASSERT_GT(seen.size(), 2u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.final), 0) << ::testing::PrintToString(seen);
    EXPECT_TRUE(std::filesystem::is_directory(c.file));
    std::filesystem::remove_all(c.file);
    // Once the name is free, the final value comes with the file in place.
    ASSERT_EQ(c.read(), 1);
    EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), c.final);
  }
  EXPECT_TRUE(SameBytes(ReadFile("Arquivos de Trabalho/MF.bin"), Bytes(image)));
}

// A read-out started on the worker shows 0 as soon as it is started: a host polling at once
// never takes the last read-out's 99 for this one's.
TEST_F(Leitura, AReadOutOnTheWorkerStartsItsProgressAtZero) {
  FakePrinter& p = Impressora(FakeModel::QM510, "QM510");
  FakeMemory m(p, FakeModel::QM510);
  m.SetImage(Imagem100Blocos());
  ASSERT_EQ(Kestro_MFD_LeituraMF(), 1);
  ASSERT_EQ(Kestro_MFD_LeituraMFStatus(), 99);
  m.SetBlocksSilent(true);
  for (int vez = 0; vez < 3; ++vez) {
    ASSERT_EQ(Kestro_MFD_Inicia_Leitura_MF(), 1);
    EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), 0);
    EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
    EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), -1);
    ProgressoLeituraMF() = vez == 0 ? 100 : 99;  // a software image's end, a whole read-out's
  }
  ASSERT_EQ(Kestro_MFD_Inicia_Leitura_SWMFD(), 1);
  EXPECT_EQ(Kestro_MFD_LeituraMFStatus(), 0);
  EXPECT_EQ(Kestro_MFD_FinalizaThread(), 1);
}

}  // namespace
