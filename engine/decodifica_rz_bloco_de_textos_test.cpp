// Z reports scanned into a frames file whose texts' blocks are coded with arithmetic alone: one
// bit changed in such a block turns the rest of it into other bytes, with other text ends, and
// the texts after it would be read by other documents. No document is written with a text it did
// not have; the warning names the frames file's bytes the damage is in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mfd/dados_impressora.h"
#include "mfd/descompactar_pfd.h"
#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace {

namespace enc = testkit::pfd;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
constexpr uint32_t kCupons = 34;

// Coupons that differ only by their consumer's name (COO 11 on), and the reduction: every
// coupon takes the same texts but the name, so texts read a whole number of coupons off look in
// their form.
void Relatorio(testkit::CaptureWriterRZ& w) {
  w.Cabecalho(testkit::CabecalhoDeTeste());
  for (uint32_t k = 0; k < kCupons; ++k) {
    testkit::CupomDeUmItem(w, kCarimbo + 60 * k, "", "CLIENTE " + std::to_string(k));
  }
  w.ReducaoZComCRZ(kCarimbo + 60 * kCupons + 60, 41);
}

class BlocoDeTextosRZ : public testkit::DecodificaRZTeste {
 protected:
  // The report's frames, stream 2 in blocks of 400 bytes with these flags, and where each texts'
  // block starts in the clean stream (and the end of the last).
  static std::string Quadros(uint8_t flags2, std::vector<size_t>& blocos) {
    testkit::CaptureWriterRZ w;
    Relatorio(w);
    const std::string um = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 400);
    const std::string dois = enc::EncodeStream(2, flags2, w.Fluxos().fluxo2(), 400);
    blocos.clear();
    for (size_t i = 0; i + 2 <= dois.size();) {
      blocos.push_back(um.size() + i);
      i += 2 + (static_cast<size_t>(static_cast<uint8_t>(dois[i]) << 8 | static_cast<uint8_t>(dois[i + 1])) & 0x7FFF);
    }
    blocos.push_back(um.size() + dois.size());
    return enc::Frames(um + dois);
  }
  static size_t NoArquivo(size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; }
  // A damaged run against the sound one: only the sound report's lines; fewer, warned, and (byte
  // given) the frames' bytes named first hold the byte changed.
  void ConfereDano(const std::string& danificado, size_t byte, const std::set<std::string>& sao) {
    const auto [r, linhas] = Roda(danificado);
    for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "a line the sound report does not have: " << l;
    if (linhas == sao) return;
    EXPECT_EQ(r, 1) << testing::PrintToString(mensagens);
    ASSERT_FALSE(mensagens.empty());
    const std::string& aviso = mensagens.front();
    const std::string quadrosDanificados = "quadros danificados em QM510_12345678.5, bytes ";
    const size_t onde = aviso.find(quadrosDanificados);
    if (onde == std::string::npos || byte == 0) return;
    char* fim = nullptr;
    const unsigned long de = std::strtoul(aviso.c_str() + onde + quadrosDanificados.size(), &fim, 10);
    const unsigned long ate = std::strtoul(fim + 3, nullptr, 10);
    EXPECT_LE(de, byte) << aviso;
    EXPECT_GE(ate, byte) << aviso;
  }
  std::pair<int16_t, std::set<std::string>> Roda(const std::string& quadros) { return RodaQuadros(quadros); }
};

// Bits changed across the texts' blocks after the header's (every 7th byte, two bits each).
// Each run writes only lines of the sound report, warns when it wrote fewer, and names a range
// of the frames file that holds the byte changed.
TEST_F(BlocoDeTextosRZ, ABitChangedInACodedTextsBlockWritesNoDocumentWithAnotherOnesTexts) {
  std::filesystem::create_directories("mfd");
  std::vector<size_t> blocos;
  const std::string quadros = Quadros(0x02, blocos);
  ASSERT_GE(blocos.size(), 5u);
  ASSERT_GE(quadros.size(), 3 * 900u);
  const auto [r0, sao] = Roda(quadros);
  ASSERT_EQ(r0, -1) << testing::PrintToString(mensagens);
  ASSERT_EQ(Registros(sao, "E14"), kCupons);
  // The header's texts are part of every document: their block is left to the header's tests.
  for (size_t limpo = blocos[1] + 3; limpo < blocos.back(); limpo += 7) {
    for (const int bit : {0, 3}) {
      const size_t byte = NoArquivo(limpo);
      SCOPED_TRACE("byte " + std::to_string(byte) + ", bit " + std::to_string(bit));
      std::string danificado = quadros;
      danificado[byte] = static_cast<char>(danificado[byte] ^ (1 << bit));
      ConfereDano(danificado, byte, sao);
    }
  }
}

// A texts' block that decodes whole and ends where its bytes do, to other texts than the printer's
// from some place on, as a changed bit gives now and then: other letters, line feeds, text ends
// elsewhere. Nothing in the frames shows it; a text out of its form is that block's damage: its
// texts go, and those after it are read in step again, as after a block that could not be decoded.
TEST_F(BlocoDeTextosRZ, TextsOutOfTheirFormInABlockThatDecodesWholeCostThatBlocksTexts) {
  std::filesystem::create_directories("mfd");
  testkit::CaptureWriterRZ w;
  Relatorio(w);
  const std::string um = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 400);
  const std::string dois = w.Fluxos().fluxo2();
  const auto [r0, sao] = Roda(enc::Frames(um + enc::EncodeStream(2, 0x02, dois, 400)));
  ASSERT_EQ(r0, -1) << testing::PrintToString(mensagens);
  ASSERT_EQ(Registros(sao, "E14"), kCupons);
  const size_t blocos = (dois.size() + 399) / 400;
  ASSERT_GE(blocos, 4u);
  // Bytes a text table's decoding of other bits gave: letters, blanks, line feeds, text ends and
  // a few other bytes.
  const std::string outros =
      std::string("Il\xFF" "5OPCI\nrA\xFF" "DLsakt5GoSmH SucP/ 0o\xFF" "N0s5Elr1nM \xFF\xFF" "r2v\xFF" "VlS E/kAR\xFF" "o0\nes7G\xFF") +
      "i\rg2\x9CRxe\x8FUcAI 002LrOLE\ns PcRFOL10O\n5LF\xFF\nTATrlH \xFF C00\nPlDTa2nGRso10AoUjRy";
  // Blocks of the documents' texts: the second, one in the middle and the last (its own length).
  // The other bytes from within a consumer's name to the block's end, all of them at least.
  for (const size_t k : {size_t{1}, blocos / 2, blocos - 1}) {
    const size_t inicio = 400 * k, fim = std::min(dois.size(), inicio + 400);
    for (size_t nome = dois.find("CLIENTE ", inicio); nome != std::string::npos && nome + 4 + outros.size() < fim;
         nome = dois.find("CLIENTE ", nome + 1)) {
      const size_t desde = nome + 4;
      SCOPED_TRACE("texts' block " + std::to_string(k) + ", other bytes from stream 2's byte " + std::to_string(desde));
      std::string danificados = dois;
      for (size_t i = desde; i < fim; ++i) danificados[i] = outros[(i - desde) % outros.size()];
      // Texts end elsewhere: the texts out of their form may show only in a later block.
      ConfereDano(enc::Frames(um + enc::EncodeStream(2, 0x02, danificados, 400)), 0, sao);
    }
  }
}

}  // namespace
