// Z reports whose texts' first block lost a bit in the scan. Coded by the arithmetic alone, its
// coded data still give its texts up to the damage: where the header's serial and CNPJ stand in
// their forms at their places, the header is read from them, its texts after the CNPJ blanked,
// and the documents that take no text are kept under a warning naming the block. Where the
// damage comes before them, nothing can be written, and that is told with the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/pfd_encoder.h"

namespace {

namespace enc = testkit::pfd;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00

class DecodificaRZPrimeiroBlocoTextos : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZPrimeiroBlocoTextos, TheHeaderProvedByItsFormsKeepsTheDocumentsWithoutTexts) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, 5, kCarimbo);
  // As the printer's code carries them: numbers sorted in one block, texts in the arithmetic
  // alone in one block after it.
  const std::string limpo =
      enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) + enc::EncodeStream(2, 0x02, w.Fluxos().fluxo2(), 3000);
  const std::string quadros = enc::Frames(limpo);
  const auto [r0, sadias] = RodaQuadros(quadros);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(CoosDosCupons(sadias).size(), 5u);
  const std::vector<testkit::BlocoPfd> blocos = testkit::BlocosPfd(limpo);
  ASSERT_EQ(blocos.size(), 2u);
  ASSERT_EQ(blocos[1].fluxo, 2);
  // The texts' block, in the frames file: its header, its flags, its coded data to the end.
  const size_t inicio = testkit::NoArquivoPfd(blocos[1].inicio);
  const size_t fim = testkit::NoArquivoPfd(limpo.size() - 1);
  ASSERT_LT(fim, 899u);
  // The reduction takes no text: the line the sound report has for it.
  std::set<std::string> semTextos;
  for (const std::string& l : sadias)
    if (l.rfind("E16", 0) == 0) semTextos.insert(l);
  ASSERT_EQ(semTextos.size(), 1u);

  struct Caso {
    size_t byte;  // of the frames file, its bit 0 changed
    bool cabecalho;  // the damage after the header's CNPJ in the coded data
  };
  const std::vector<Caso> casos = {
      {inicio + 3, false},  // the coded data's first byte: nothing proved
      {(inicio + 3 + fim) / 2 + 20, true},
      {fim - 18, true},
      {fim - 6, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("byte " + std::to_string(c.byte));
    std::string danificado = quadros;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ 1);
    const auto [r, linhas] = RodaQuadros(danificado);
    const std::string primeira = mensagens.empty() ? std::string() : mensagens.front();
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_TRUE(testkit::NomeiaOBytePfd(mensagens, c.byte)) << primeira;
    if (!c.cabecalho) {
      EXPECT_EQ(r, 0) << primeira;
      EXPECT_TRUE(linhas.empty());
      continue;
    }
    EXPECT_EQ(r, 1) << primeira;
    for (const std::string& l : semTextos) EXPECT_EQ(linhas.count(l), 1u) << l << ": " << primeira;
    // No coupon read a text past the header: each took its texts from where the damage may be.
    EXPECT_TRUE(CoosDosCupons(linhas).empty()) << primeira;
  }
}

}  // namespace
