// Z reports from a frames file whose first frame lost a byte, and whose last texts' block lost
// a byte of its header. The frames after the damaged one are found by their numbers; the blocks
// tell where the byte went. Where several places fit, they still agree on the blocks that are
// whole before the first block any of them takes as damaged: the documents those hold are kept,
// under a warning naming the byte. Only damage to the capture's header (stream 1's first block)
// leaves nothing to write, and that too is named.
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
constexpr uint32_t kCupons = 41;
constexpr size_t kPedaco = 400;  // stream bytes per block

class DecodificaRZFramesFirst : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZFramesFirst, AByteLostInTheFirstFrameKeepsTheDocumentsBeforeItsBlock) {
  testkit::CaptureWriterRZ w;
  const testkit::FinsDosCupons fins = testkit::CapturaDeCupons(w, kCupons, kCarimbo);
  // Numbers sorted, texts in arithmetic alone, both in small blocks: several block headers in
  // each frame, the texts ending inside the last one, zeros after them.
  const std::string limpo = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), kPedaco) +
                            enc::EncodeStream(2, enc::kT2, w.Fluxos().fluxo2(), kPedaco);
  const std::string quadros = enc::Frames(limpo);
  const auto [r0, sadias] = RodaQuadros(quadros);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(CoosDosCupons(sadias).size(), kCupons);

  const std::vector<testkit::BlocoPfd> blocos = testkit::BlocosPfd(limpo);
  ASSERT_GT(blocos.size(), 6u);
  ASSERT_EQ(blocos[0].fluxo, 1);
  ASSERT_EQ(blocos.back().fluxo, 2);
  ASSERT_GT(quadros.size(), 2 * 900u);
  // The last texts' block lies in the last frame, with zeros after it there.
  ASSERT_GE(blocos.back().inicio, (quadros.size() / 900 - 1) * 899);
  // Stream 1's blocks, in order: block k holds its bytes from k * kPedaco.
  const auto indice1 = [&](size_t byte) {
    size_t k = 0;
    for (size_t i = 1; i < blocos.size() && blocos[i].inicio <= byte; ++i)
      if (blocos[i].fluxo == 1) ++k;
    return k;
  };
  // The coupons whose records end before a byte of a stream.
  const auto antes = [&](const std::vector<size_t>& fim, size_t byte) {
    std::set<std::string> coos;
    for (size_t i = 0; i < fim.size(); ++i)
      if (fim[i] <= byte) coos.insert("0000" + std::to_string(11 + i));
    return coos;
  };

  struct Caso {
    std::string nome;
    size_t byte;  // of the clean stream, lost
    std::set<int> resultados;
    std::set<std::string> mantidos;  // coupons that must stay
  };
  std::vector<Caso> casos;
  // In each block of the first frame after the capture's header: its header's bytes, one amid
  // its data, its last byte. The block before the one the byte is in may be taken as damaged
  // as well (a byte lost at the end of a block fits as the length byte of its header lost, that
  // block then read on over the next), none before it: where that is the capture's header,
  // nothing can be written, and that is told with the byte.
  for (size_t i = 1; i < blocos.size() && blocos[i].inicio < 899; ++i) {
    const size_t fimDoBloco = i + 1 < blocos.size() ? blocos[i + 1].inicio : limpo.size();
    const size_t k = indice1(blocos[i].inicio);
    for (const size_t byte : {blocos[i].inicio, blocos[i].inicio + 1, (blocos[i].inicio + fimDoBloco) / 2, fimDoBloco - 1}) {
      if (byte >= 899) continue;
      casos.push_back({"frame 0, byte " + std::to_string(byte), byte, k < 2 ? std::set<int>{0, 1} : std::set<int>{1},
                       antes(fins.fluxo1, k < 2 ? 0 : (k - 1) * kPedaco)});
    }
  }
  // The last block's header, followed by zeros: only that block's texts can be lost.
  const size_t ultimos = w.Fluxos().fluxo2().size() / kPedaco * kPedaco;
  ASSERT_LT(ultimos, w.Fluxos().fluxo2().size());
  for (const size_t lado : {size_t{0}, size_t{1}})
    casos.push_back({"the last block's header byte " + std::to_string(lado), blocos.back().inicio + lado, {1},
                     antes(fins.fluxo2, ultimos)});
  // The capture's header: nothing can be written, and that is told with the byte.
  casos.push_back({"the capture's header", 20, {0}, {}});

  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = quadros;
    const size_t byte = testkit::NoArquivoPfd(c.byte);
    danificado.erase(byte, 1);
    const auto [r, linhas] = RodaQuadros(danificado);
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    const std::string primeira = mensagens.empty() ? std::string() : mensagens.front();
    if (r == -1) {
      EXPECT_EQ(linhas, sadias) << primeira;
      continue;
    }
    EXPECT_EQ(c.resultados.count(r), 1u) << r << ": " << primeira;
    EXPECT_TRUE(testkit::NomeiaOBytePfd(mensagens, byte, 1)) << primeira;
    const std::set<std::string> coos = CoosDosCupons(linhas);
    for (const std::string& coo : c.mantidos) EXPECT_EQ(coos.count(coo), 1u) << coo << ": " << primeira;
  }
}

}  // namespace
