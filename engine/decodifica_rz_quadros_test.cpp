// Z reports from a frames file one of whose frames lost a byte of a block header. The frames
// after it are found by their numbers and the block after the header by its form, which gives
// the header's length; the block decoding whole with it says what was lost: the length's byte,
// or the stream's byte where what the block holds tells the stream (nothing lost). A block
// nothing proves whole, or whose stream nothing tells, costs itself and what follows it in its
// stream (in both, without its stream), never the blocks before it. A
// byte the blocks cannot place is named within the frame that holds it, never in a block before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/pfd_encoder.h"

namespace {

namespace enc = testkit::pfd;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
constexpr uint32_t kCupons = 60;

class DecodificaRZQuadros : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZQuadros, AByteLostInABlockHeaderCostsNoMoreThanThatBlocksStream) {
  testkit::CaptureWriterRZ w;
  const std::vector<size_t> fins = testkit::CapturaDeCupons(w, kCupons, kCarimbo).fluxo1;
  // The texts first in small blocks, then the numbers in small ones, one of them shorter than
  // any stretch of texts without a text end: several block headers amid each frame.
  constexpr size_t kPedaco = 150, kCurto = 1500, kTamanhoCurto = 60;
  const std::string& um = w.Fluxos().fluxo1();
  const std::string textos = enc::EncodeStream(2, 0xF8, w.Fluxos().fluxo2(), 300);
  const std::string antesDoCurto = textos + enc::EncodeStream(1, 0xF8, um.substr(0, kCurto), kPedaco);
  const std::string limpo = antesDoCurto + enc::EncodeStream(1, 0xF8, um.substr(kCurto, kTamanhoCurto), kPedaco) +
                            enc::EncodeStream(1, 0xF8, um.substr(kCurto + kTamanhoCurto), kPedaco);
  const std::string quadros = enc::Frames(limpo);
  const auto [r0, sadias] = RodaQuadros(quadros);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(CoosDosCupons(sadias).size(), kCupons);

  const std::vector<testkit::BlocoPfd> blocos = testkit::BlocosPfd(limpo);
  // Stream 2's second block, and stream 1's first, inside frame 0.
  ASSERT_EQ(blocos[1].fluxo, 2);
  size_t primeiro = 0;
  while (blocos[primeiro].fluxo != 1) ++primeiro;
  ASSERT_LT(blocos[primeiro].inicio + 10, 899u);
  // A stream-1 block of kPedaco bytes well inside the second frame, with a block after it: the
  // frame starts inside a block from the first.
  size_t k = 0;
  while (k < blocos.size() && (blocos[k].fluxo != 1 || blocos[k].inicio < 899 + 100 ||
                               blocos[k].inicio == antesDoCurto.size()))
    ++k;
  ASSERT_LT(k + 2, blocos.size());
  ASSERT_LT(blocos[k].inicio + 2, 2 * 899u);
  ASSERT_LT(blocos[k].inicio, antesDoCurto.size());
  // The short block, well inside a frame.
  ASSERT_GT(antesDoCurto.size() % 899, 10u);
  ASSERT_LT(antesDoCurto.size() % 899, 880u);
  // The coupons whose records end before a byte of stream 1.
  const auto antes = [&](size_t byte) {
    std::set<std::string> coos;
    for (size_t i = 0; i < fins.size(); ++i)
      if (fins[i] <= byte) coos.insert("0000" + std::to_string(11 + i));
    return coos;
  };
  ASSERT_FALSE(antes((k - primeiro) * kPedaco).empty());
  ASSERT_LT(antes(kCurto).size(), kCupons);

  struct Caso {
    const char* nome;
    size_t byte;  // of the clean stream, lost
    bool inteiro;  // every document as in the sound run, no warning
    size_t fimMantido = 0;  // else the coupons of stream 1 up to there stay
  };
  const std::vector<Caso> casos = {
      // The next block's header gives the length again, and the block decodes whole with it.
      {"a texts block's length byte", blocos[1].inicio + 1, true},
      // The block decodes whole with that length too, and what it holds tells its stream.
      {"a texts block's stream byte", blocos[1].inicio, true},
      {"a numbers block's stream byte", blocos[primeiro].inicio, true},
      // Where the frame starts inside a block from before it, nothing checks that block's bytes
      // in it: the block read whole proves nothing, and goes.
      {"a numbers block's length byte, in a frame that starts amid a block", blocos[k].inicio + 1, false,
       (k - primeiro) * kPedaco},
      {"a numbers block's stream byte, in a frame that starts amid a block", blocos[k].inicio, false,
       (k - primeiro) * kPedaco},
      // Digits too few to tell: nothing tells which stream the block was of. That block and
      // what follows it go, the documents before stay.
      {"a short numbers block's stream byte", antesDoCurto.size(), false, kCurto},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = quadros;
    const size_t byte = testkit::NoArquivoPfd(c.byte);
    danificado.erase(byte, 1);
    const auto [r, linhas] = RodaQuadros(danificado);
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    if (c.inteiro) {
      EXPECT_EQ(r, -1) << (mensagens.empty() ? std::string() : mensagens.front());
      EXPECT_EQ(linhas, sadias);
      continue;
    }
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(testkit::NomeiaOBytePfd(mensagens, byte)) << (mensagens.empty() ? std::string() : mensagens.front());
    const std::set<std::string> coos = CoosDosCupons(linhas);
    for (const std::string& coo : antes(c.fimMantido)) EXPECT_EQ(coos.count(coo), 1u) << coo;
  }
}

// Texts in blocks coded with arithmetic alone, which decode from most damaged bytes: a byte
// lost in the header of the one after them fits as lost in the block before too. Nothing tells
// which: the warning names the frame, which holds the byte, not the block before it.
TEST_F(DecodificaRZQuadros, AHeaderByteLostAfterABlockOfArithmeticAloneIsNamedWhereItWas) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, kCupons, kCarimbo);
  const std::string limpo = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) +
                            enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), 300);
  const std::string quadros = enc::Frames(limpo);
  const auto [r0, sadias] = RodaQuadros(quadros);
  ASSERT_EQ(r0, -1);
  // The texts' blocks after the first one whose header lies inside a frame, not at its start.
  const std::vector<testkit::BlocoPfd> blocos = testkit::BlocosPfd(limpo);
  std::vector<size_t> cabecalhos;
  for (size_t k = 1; k + 1 < blocos.size(); ++k)
    if (blocos[k].fluxo == 2 && blocos[k - 1].fluxo == 2 && blocos[k].inicio % 899 > 50 && blocos[k].inicio % 899 < 800)
      cabecalhos.push_back(blocos[k].inicio);
  ASSERT_FALSE(cabecalhos.empty());
  for (const size_t cabecalho : cabecalhos) {
    for (const size_t lado : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE("header at " + std::to_string(cabecalho) + ", byte " + std::to_string(lado));
      std::string danificado = quadros;
      const size_t byte = testkit::NoArquivoPfd(cabecalho + lado);
      danificado.erase(byte, 1);
      const auto [r, linhas] = RodaQuadros(danificado);
      for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
      if (r == -1) {
        EXPECT_EQ(linhas, sadias);
        continue;
      }
      EXPECT_TRUE(testkit::NomeiaOBytePfd(mensagens, byte)) << (mensagens.empty() ? std::string() : mensagens.front());
    }
  }
}

}  // namespace
