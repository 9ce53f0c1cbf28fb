// The image read-out's link objects: the ring on its own and under two threads, the model
// table, and each class's block exchange with the fake printer on a pseudo-terminal.
#include "images/enlace_ecf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "images/leitura_fixture.h"
#include "testing/fake_memory.h"

using namespace testkit;
using namespace kestro;

namespace {

std::string Take(BufferCircular& ring, uint32_t n) {
  std::string out(n, '\0');
  out.resize(ring.Le(reinterpret_cast<uint8_t*>(out.data()), n));
  return out;
}

uint32_t Put(BufferCircular& ring, const std::string& bytes) {
  return ring.Escreve(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

TEST(BufferCircular, CapacityEight) {
  BufferCircular ring(8);
  EXPECT_TRUE(ring.Vazio());
  EXPECT_EQ(Put(ring, "ABCDEFGHIJ"), 8u);  // what fits
  EXPECT_TRUE(ring.Cheio());
  EXPECT_FALSE(ring.Vazio());
  EXPECT_EQ(ring.Contagem(), 8u);
  EXPECT_EQ(Put(ring, "K"), 0u);
  EXPECT_EQ(Take(ring, 3), "ABC");
  EXPECT_FALSE(ring.Cheio());
  EXPECT_EQ(ring.Contagem(), 5u);
  EXPECT_EQ(Put(ring, "XYZ"), 3u);  // wraps to the start of the storage
  EXPECT_TRUE(ring.Cheio());
  EXPECT_EQ(Take(ring, 6), "DEFGHX");
  EXPECT_EQ(ring.Contagem(), 2u);
  EXPECT_EQ(Take(ring, 10), "YZ");
  EXPECT_TRUE(ring.Vazio());
  EXPECT_EQ(Take(ring, 1), "");
  EXPECT_EQ(Put(ring, "12345"), 5u);
  ring.Limpa();
  EXPECT_TRUE(ring.Vazio());
  EXPECT_EQ(ring.Contagem(), 0u);
  EXPECT_EQ(Put(ring, "AB"), 2u);
  EXPECT_EQ(Take(ring, 8), "AB");

  BufferCircular none(0);  // no storage: takes nothing
  EXPECT_EQ(Put(none, "A"), 0u);
  EXPECT_EQ(Take(none, 1), "");
}

TEST(BufferCircular, AWriterAndAReaderThreadKeepEveryByteInOrder) {
  BufferCircular ring(61);
  constexpr uint32_t kTotal = 400000;
  std::thread writer([&ring] {
    uint8_t piece[37];
    uint32_t next = 0;
    while (next < kTotal) {
      const uint32_t n = std::min<uint32_t>(sizeof piece, kTotal - next);
      for (uint32_t i = 0; i < n; ++i) piece[i] = static_cast<uint8_t>((next + i) * 7);
      const uint32_t taken = ring.Escreve(piece, n);
      next += taken;
      if (taken == 0) std::this_thread::yield();
    }
  });
  uint32_t got = 0;
  bool inOrder = true;
  uint8_t piece[23];
  while (got < kTotal) {
    const uint32_t n = ring.Le(piece, sizeof piece);
    for (uint32_t i = 0; i < n; ++i) inOrder = inOrder && piece[i] == static_cast<uint8_t>((got + i) * 7);
    got += n;
    if (n == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(ring.Vazio());
}

TEST(TabelaModelos, SelectionByTheStartOfTheName) {
  struct Row {
    const char* name;
    bool found;
    bool newer;
    int32_t code;
  };
  const Row rows[] = {
      {"QM720", true, true, 10}, {"QM270", true, false, 5}, {"QM270T", true, false, 6},
      {"QM510", true, true, 1},  {"BRIV 3", true, true, 15}, {"", true, false, 0},
      {"DEFAULT", false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Ecf ecf("", "", 0);  // no port
    EXPECT_EQ(ecf.SelecionaModelo(r.name), r.found);
    EXPECT_EQ(ecf.ProtocoloNovo(), r.newer);
    EXPECT_EQ(ecf.CodigoModelo(), r.code);
    EXPECT_EQ(ecf.Enlace(), nullptr);
  }
  EXPECT_EQ(Ecf::CalculaXor(nullptr, 0), 0);
}

class EnlaceEcf : public LeituraFixture {
 protected:
  static std::vector<uint8_t> Image() {
    std::vector<uint8_t> image(0x100000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + i / 256);
    return image;
  }
};

TEST_F(EnlaceEcf, EachClassAsksForABlockAndChecksItsAnswer) {
  struct Row {
    const char* name;
    FakeModel model;
    std::function<std::unique_ptr<Ecf>()> make;
    std::string kind;  // the fake's name for the block command
    int block;
    size_t size;
    std::string command;  // first bytes of the block command
  };
  const Row rows[] = {
      {"Ecf: XOR over the answer", FakeModel::QM510,
       [] { return std::make_unique<Ecf>("COM1", "38400,n,8,1", 2048); }, "001", 0x1A5, 1024,
       "\x1C" "R\xC9" "001" "01A5"},
      {"Qm190: sum of the block, 5-byte header", FakeModel::QM190,
       [] { return std::make_unique<Qm190>("COM1", "38400,n,8,1", 2048); }, "C5", 0xBEE, 256, "\x1B\xC5" "0BEE"},
      {"Qm4400: sum of the block, 10-byte header", FakeModel::QM4400,
       [] { return std::make_unique<Qm4400>("COM1", "38400,n,8,1", 2048); }, "C5", 7, 256, "\x1B\xC5" "0007"},
      {"Qm830 as Qm190", FakeModel::QM830, [] { return std::make_unique<Qm830>("COM1", "", 0); }, "C5", 4095, 256,
       "\x1B\xC5" "0FFF"},
  };
  const std::vector<uint8_t> image = Image();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    {
      FakePrinter& p = Printer(r.model);
      FakeMemory m(p, r.model);
      m.SetImage(image);
      std::unique_ptr<Ecf> ecf = r.make();
      ASSERT_EQ(ecf->ErroAbertura(), 0u);
      ASSERT_TRUE(ecf->PortaAberta());
      EXPECT_EQ(static_cast<size_t>(ecf->TamanhoBloco()), r.size);
      EXPECT_EQ(ecf->TamanhoImagem(), 0x100000);
      EXPECT_EQ(ecf->NumeroBlocos() * ecf->TamanhoBloco(), 0x100000);

      std::vector<uint8_t> block(r.size, 0);
      const auto expected = std::vector<uint8_t>(image.begin() + static_cast<long>(r.block * r.size),
                                                 image.begin() + static_cast<long>((r.block + 1) * r.size));
      ASSERT_TRUE(ecf->LeBlocos(block.data(), r.block, 1));
      EXPECT_EQ(block, expected);
      EXPECT_EQ(p.NonStatusCommands().back().substr(0, r.command.size()), r.command);

      // One bad answer is asked again; three end the read.
      m.RefuseBlock(r.kind, r.block, 1);
      std::fill(block.begin(), block.end(), 0);
      ASSERT_TRUE(ecf->LeBlocos(block.data(), r.block, 1));
      EXPECT_EQ(block, expected);
      m.RefuseBlock(r.kind, r.block, 3);
      EXPECT_FALSE(ecf->LeBlocos(block.data(), r.block, 1));
      EXPECT_EQ(m.BlocksAsked(r.kind).size(), 1u + 2u + 3u);
      ecf->FechaPorta();
      EXPECT_FALSE(ecf->PortaAberta());
    }
    TearDown();
    SetUp();
  }
}

// Block answers as the printer lays them out: the newer protocol's ':', the command echoed
// from its third byte, the block and the XOR of everything before; the older models' ':' and
// the block number (the QM4400's header padded to ten bytes), the block, its sum and CR.
std::string RespostaNova(const std::string& eco, const std::string& bloco) {
  std::string a = ":" + eco + bloco;
  a += static_cast<char>(Ecf::CalculaXor(reinterpret_cast<const uint8_t*>(a.data()), a.size()));
  return a;
}
std::string RespostaAntiga(const std::string& cabecalho, const std::string& bloco) {
  uint8_t soma = 0;
  for (const char c : bloco) soma = static_cast<uint8_t>(soma + static_cast<uint8_t>(c));
  return ":" + cabecalho + bloco + static_cast<char>(soma) + "\r";
}

// An answer is taken at its own length: the bytes behind it on the line (here the start of
// another answer, as when a late copy comes right before the next answer) are not taken with
// it, and a tail that comes a little after the rest (the QM4400's) is waited for. Either way
// the block is read at its first asking.
TEST_F(EnlaceEcf, ABlockAnswerIsTakenAtItsOwnLength) {
  std::string bloco1024, bloco256;
  for (int i = 0; i < 1024; ++i) bloco1024 += static_cast<char>(i * 13 + 5);
  bloco256 = bloco1024.substr(0, 256);
  const std::string outra = ":0008" + bloco256.substr(0, 40);  // the start of the next answer
  struct Row {
    const char* name;
    FakeModel model;
    std::function<std::unique_ptr<Ecf>()> make;
    int tipoSoftware;     // 0: an image block
    std::string comando;  // the block command, without the newer protocol's XOR byte
    std::string resposta;
    std::string antes;    // bytes the printer sends before the answer
    size_t cauda;         // the answer's last bytes come after a pause
    std::string depois;
  };
  const auto ecf = [] { return std::make_unique<Ecf>("COM1", "38400,n,8,1", 2048); };
  const auto qm190 = [] { return std::make_unique<Qm190>("COM1", "38400,n,8,1", 2048); };
  const auto qm4400 = [] { return std::make_unique<Qm4400>("COM1", "38400,n,8,1", 2048); };
  const Row rows[] = {
      {"Ecf, another answer behind", FakeModel::QM510, ecf, 0, "\x1C" "R\xC9" "0010007",
       RespostaNova("\xC9" "0010007", bloco1024), "", 0, outra},
      {"Qm190, another answer behind", FakeModel::QM190, qm190, 0, "\x1B\xC5" "0007",
       RespostaAntiga("0007", bloco256), "", 0, outra},
      {"Qm4400, another answer behind", FakeModel::QM4400, qm4400, 0, "\x1B\xC5" "0007",
       RespostaAntiga("000700000", bloco256), "", 0, outra},
      {"Qm4400, its tail after a pause", FakeModel::QM4400, qm4400, 0, "\x1B\xC5" "0007",
       RespostaAntiga("000700000", bloco256), "", 5, ""},
      {"Qm4400, its tail after a pause, another answer behind", FakeModel::QM4400, qm4400, 0,
       "\x1B\xC5" "0007", RespostaAntiga("000700000", bloco256), "", 2, outra},
      {"software block, another answer behind", FakeModel::QM510, ecf, 1, "\x1C" "R\xC9" "0060007",
       RespostaNova("\xC9" "0060007", bloco1024), "", 0, outra},
      {"software block after six bytes, another answer behind", FakeModel::QM510, ecf, 1,
       "\x1C" "R\xC9" "0060007", RespostaNova("\xC9" "0060007", bloco1024), std::string(6, '\0'), 0, outra},
      {"software block after two bytes, its tail after a pause", FakeModel::QM510, ecf, 1,
       "\x1C" "R\xC9" "0060007", RespostaNova("\xC9" "0060007", bloco1024), "\r\n", 3, ""},
  };
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // One try only: the tail's pause must stay well under the silence even where a loaded
    // machine (or a sanitizer build) stretches it many times over (SetUp below restores the
    // fixture's bound for each row).
    TemporizacaoLeituraEcf().silencioResposta = std::chrono::milliseconds{1000};
    {
      FakePrinter& p = Printer(r.model);
      const std::string inteira = r.antes + r.resposta;
      std::vector<std::string> pecas{inteira.substr(0, inteira.size() - r.cauda)};
      if (r.cauda > 0) pecas.push_back(inteira.substr(inteira.size() - r.cauda));
      pecas.back() += r.depois;
      // A pause well under the silence that cuts an answer.
      p.SetAnswerPieces(r.comando, pecas, t.silencioResposta / 5);
      std::unique_ptr<Ecf> e = r.make();
      ASSERT_TRUE(e->PortaAberta());
      const std::string& esperado = r.tipoSoftware == 0 && r.model != FakeModel::QM510 ? bloco256 : bloco1024;
      std::string lido(esperado.size(), '\0');
      uint8_t* destino = reinterpret_cast<uint8_t*>(lido.data());
      EXPECT_TRUE(r.tipoSoftware == 0 ? e->LeBlocos(destino, 7, 1)
                                      : e->LeBlocosSoftware(r.tipoSoftware, destino, 7, 1));
      EXPECT_EQ(lido, esperado);
      // (A machine loaded enough to stretch the pause past the silence may cost a try there.)
      if (r.cauda == 0) {
        const std::vector<std::string> comandos = p.NonStatusCommands();
        EXPECT_EQ(std::count_if(comandos.begin(), comandos.end(),
                                [&](const std::string& c) { return c.compare(0, r.comando.size(), r.comando) == 0; }),
                  1);
      }
      e->FechaPorta();
    }
    TearDown();
    SetUp();
  }
}

// The tries are for an answer that came damaged: a printer that does not answer at all is
// not asked again, and a stop request ends the wait at once without counting as the line's.
TEST_F(EnlaceEcf, ASilentPrinterEndsTheBlockReadAtItsBound) {
  FakePrinter& p = Printer(FakeModel::QM510);
  FakeMemory m(p, FakeModel::QM510);
  m.SetBlocksSilent(true);
  Ecf ecf("COM1", "", 0);
  std::vector<uint8_t> block(1024);
  std::atomic<bool> parar{true};
  ecf.DefineParada(&parar);
  EXPECT_FALSE(ecf.LeBlocos(block.data(), 3, 1));
  EXPECT_FALSE(ecf.FalhaLinha());
  ecf.DefineParada(nullptr);
  EXPECT_FALSE(ecf.LeBlocos(block.data(), 3, 1));
  EXPECT_TRUE(ecf.FalhaLinha());
  EXPECT_EQ(m.BlocksAsked("001"), (std::vector<int>{3, 3}));
  EXPECT_FALSE(ecf.LeBlocosSoftware(1, block.data(), 0, 1));
  EXPECT_EQ(m.BlocksAsked("006"), (std::vector<int>{0}));
  EXPECT_FALSE(ecf.LeBlocosSoftware(4, block.data(), 0, 1));  // no such kind
  // Damaged answers are asked for three times in all.
  m.SetBlocksSilent(false);
  m.RefuseBlock("001", 7, 3);
  EXPECT_FALSE(ecf.LeBlocos(block.data(), 7, 1));
  EXPECT_EQ(m.BlocksAsked("001"), (std::vector<int>{3, 3, 7, 7, 7}));
}

// The tries of a block read share one bound: a printer that trickles its answers (a byte
// each time the ring is looked at, never silent long enough to cut the answer) ends the
// block read within that bound, not within one bound for each try and each wait between.
TEST_F(EnlaceEcf, TheTriesOfABlockReadShareOneBound) {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  const auto limite = t.pausaBloco * t.limitePausasBloco;
  for (const bool software : {false, true}) {
    SCOPED_TRACE(software ? "software block" : "image block");
    FakePrinter& p = Printer(FakeModel::QM510);
    std::vector<std::string> bytes(1100, std::string(1, ':'));
    p.SetAnswerPieces(software ? "\x1C" "R\xC9" "006" : "\x1C" "R\xC9" "001", bytes, t.silencioResposta / 5);
    Ecf ecf("COM1", "", 0);
    std::vector<uint8_t> block(1024);
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_FALSE(software ? ecf.LeBlocosSoftware(1, block.data(), 0, 1) : ecf.LeBlocos(block.data(), 0, 1));
    const auto gasto = std::chrono::steady_clock::now() - antes;
    EXPECT_TRUE(ecf.FalhaLinha());
    EXPECT_LT(gasto, limite * 2) << "three tries and two waits for quiet would take up to five bounds";
    ecf.FechaPorta();
    TearDown();
    SetUp();
  }
}

// A register read takes only the answer that names its register.
TEST_F(EnlaceEcf, ARegisterAnswerNamingAnotherRegisterIsNotTaken) {
  FakePrinter& p = Printer(FakeModel::QM510);
  Ecf ecf("COM1", "38400,n,8,1", 2048);
  ASSERT_TRUE(ecf.SelecionaModelo("QM510"));
  p.SetAnswer("\x1C" "R\xC8" "138", ":R138     QM190\r");
  EXPECT_EQ(ecf.LeModelo(), 1);
  p.SetAnswer("\x1C" "R\xC8" "138", ":R141     QM190\r");
  EXPECT_EQ(ecf.LeModelo(), 0);
  p.SetAnswer("\x1C" "R\xC8" "141", ":R1417\r");
  EXPECT_EQ(ecf.LeConfiguracao(), '7');
  p.SetAnswer("\x1C" "R\xC8" "141", ":R1387\r");
  EXPECT_EQ(ecf.LeConfiguracao(), '2');
}

// The model's name is the answer's ten characters from its sixth byte: an answer whose last
// characters come a little after the rest is waited for until the name is whole.
TEST_F(EnlaceEcf, AModelAnswerIsWaitedForUntilItsNameIsWhole) {
  for (const size_t primeiros : {size_t{14}, size_t{15}}) {
    SCOPED_TRACE(std::to_string(primeiros) + " bytes first");
    {
      FakePrinter& p = Printer(FakeModel::QM510);
      Ecf ecf("COM1", "38400,n,8,1", 2048);
      ASSERT_TRUE(ecf.SelecionaModelo("QM510"));
      const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
      // A pause well under the bound of that wait.
      const auto pausa = std::chrono::duration_cast<std::chrono::milliseconds>(t.pausaCurta * t.limitePausasCurtas / 10);
      const std::string resposta = ":R138    QM4400\r";
      p.SetAnswerPieces("\x1C" "R\xC8" "138", {resposta.substr(0, primeiros), resposta.substr(primeiros)}, pausa);
      EXPECT_EQ(ecf.LeModelo(), 2);
      ecf.FechaPorta();
    }
    TearDown();
    SetUp();
  }
}

TEST_F(EnlaceEcf, ModelSettingAndItsProgramming) {
  FakePrinter& p = Printer(FakeModel::QM510);
  FakeMemory m(p, FakeModel::QM510);
  Ecf ecf("COM1", "38400,n,8,1", 2048);
  ASSERT_TRUE(ecf.SelecionaModelo("QM510"));
  m.SetModelName("     QM190");
  EXPECT_EQ(ecf.LeModelo(), 1);
  m.SetModelName("    QM4400");
  EXPECT_EQ(ecf.LeModelo(), 2);
  m.SetModelName("     QM510");
  EXPECT_EQ(ecf.LeModelo(), 0);
  m.SetSetting('7');
  EXPECT_EQ(ecf.LeConfiguracao(), '7');

  p.ClearLog();
  EXPECT_TRUE(ecf.ProgramaConfiguracao(2, '0'));
  EXPECT_EQ(ecf.ModoConfigurado(), 2);
  EXPECT_TRUE(ecf.ProgramaConfiguracao(1, '5'));
  const uint8_t x2 = 0x1B ^ 0xBE ^ '2' ^ '0', x1 = 0x1B ^ 0xBE ^ '3' ^ '5';
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{"\x1B\xBE" "20" + std::string(1, static_cast<char>(x2)),
                                                               "\x1B\xBE" "35" + std::string(1, static_cast<char>(x1))}));
  EXPECT_EQ(m.Setting(), '5');

  // The older protocol asks nothing.
  Ecf antiga("", "", 0);
  ASSERT_TRUE(antiga.SelecionaModelo("QM190"));
  EXPECT_EQ(antiga.LeModelo(), 1);
  EXPECT_EQ(antiga.LeConfiguracao(), '2');
  EXPECT_FALSE(antiga.ProgramaConfiguracao(2, '0'));
}

TEST_F(EnlaceEcf, APortThatDoesNotOpen) {
  Ecf ecf("COM1", "", 0);  // every port is "none"
  EXPECT_NE(ecf.ErroAbertura(), 0u);
  EXPECT_FALSE(ecf.PortaAberta());
  ASSERT_NE(ecf.Enlace(), nullptr);
  const uint8_t byte = 0;
  EXPECT_EQ(ecf.Enlace()->Escreve(&byte, 1), 0);
  ASSERT_TRUE(ecf.SelecionaModelo("QM510"));
  EXPECT_EQ(ecf.LeModelo(), 0);
  EXPECT_EQ(ecf.LeConfiguracao(), '2');
  EXPECT_FALSE(ecf.ProgramaConfiguracao(2, '0'));
  ecf.FechaPorta();  // only the ring is released

  SerialEcf link("COM1", "bad settings", 16);
  EXPECT_NE(link.ErroAbertura(), 0u);
  EXPECT_FALSE(link.LeitorAtivo());
}

}  // namespace
