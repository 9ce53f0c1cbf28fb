// Z reports whose first stream lost or had changed one byte next to a record's edge: the byte
// costs the record it was in (and what that record changes), never a complete document before
// it, and a type misread into one that takes texts does not pass for texts out of place. A frames
// file one byte short is told by the block the byte was lost in, not as cut at its end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mfd/descompactar_pfd.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace {

namespace fs = std::filesystem;
namespace enc = testkit::pfd;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00

// Where each coupon (COO 11, 12 and 21 to 23) starts in stream 1, and the reduction (COO 24).
struct Marcos {
  size_t cupom12 = 0, reducao = 0;
  size_t leituraX = 0, sangria = 0, cupom21 = 0, cupom22 = 0;  // COO 14, 19, 21, 22
};

// Coupon 11; coupon 12 with an adjusted item, a cancelled one and a cancelled surcharge, then
// cancelled (COO 13); documents without texts (14 to 20); three coupons; the reduction.
Marcos Captura(testkit::CaptureWriterRZ& w) {
  testkit::CabecalhoRZ c = testkit::CabecalhoDeTeste();
  c.campoImpressora = "010210";
  w.Cabecalho(c);
  Marcos m;
  testkit::CupomDeUmItem(w, kCarimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1", 95);
  m.cupom12 = w.Fluxos().fluxo1().size();
  testkit::CupomComAjustes(w, kCarimbo + 300);
  w.Documento(29, kCarimbo + 360);
  m.leituraX = w.Fluxos().fluxo1().size();
  w.LeituraX(48, kCarimbo + 400);
  w.RelatorioGerencial(kCarimbo + 450, 1);
  w.Documento(38, kCarimbo + 500);
  w.Voucher(31, kCarimbo + 520, 2);
  w.EstornoVoucher(kCarimbo + 540);
  m.sangria = w.Fluxos().fluxo1().size();
  w.Documento(41, kCarimbo + 560);
  w.Documento(57, kCarimbo + 580);
  for (uint32_t i = 0; i < 3; ++i) {
    if (i == 0) m.cupom21 = w.Fluxos().fluxo1().size();
    if (i == 1) m.cupom22 = w.Fluxos().fluxo1().size();
    testkit::CupomDeUmItem(w, kCarimbo + 590 + i, "", "CLIENTE " + std::to_string(i), "", 30);
  }
  m.reducao = w.Fluxos().fluxo1().size();
  w.ReducaoZComCRZ(kCarimbo + 700, 41);
  return m;
}

class DecodificaRZDanoFluxo1 : public testkit::DecodificaRZTeste {
 protected:
  // A run on the frames of these two streams: its result and its record lines, E01/E02 left out.
  std::pair<int16_t, std::set<std::string>> Roda(const std::string& fluxo1, const std::string& fluxo2) {
    return RodaQuadros(
        enc::Frames(enc::EncodeStream(1, 0xF8, fluxo1, 3000) + enc::EncodeStream(2, 0x02, fluxo2, 3000)));
  }
  std::pair<int16_t, std::set<std::string>> RodaQuadros(const std::string& quadros) {
    fs::create_directories("mfd");
    testkit::WriteFile("mfd/QM510_12345678.5", quadros);
    PreparaPasta();
    mensagens.clear();
    const int16_t r = Decodifica();
    return {r, LinhasDoAto()};
  }
};

TEST_F(DecodificaRZDanoFluxo1, AByteNextToARecordsEdgeCostsThatRecordNotTheDocumentsBeforeIt) {
  testkit::CaptureWriterRZ w;
  const Marcos m = Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = Roda(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  // Coupon 12: its type, its opening's sub-code, then its time stamp.
  ASSERT_EQ(um.substr(m.cupom12, 5), "02601");
  ASSERT_EQ(um.substr(m.reducao, 3), "003");

  struct Caso {
    const char* nome;
    size_t byte;
    bool remove;  // the byte removed; otherwise its lowest bit flipped
    std::string aviso;  // named in the frames the user has
    std::set<std::string> retirados;  // the COOs whose lines go
  };
  const std::vector<Caso> casos = {
      // Coupon 11 closed with its grand-total share equal to its total: it ended in place, and
      // the byte was lost in coupon 12, which goes with the cancellation that names it.
      {"the first digit of the next coupon's time stamp lost", m.cupom12 + 5, true,
       "registro retirado (byte perdido): o resto lido em passo ate o fim dos dois fluxos em QM510_12345678.5",
       {"000012", "000013"}},
      // A byte lost near coupon 11's end: it reads coupon 12's first digit as its own and goes;
      // coupon 12 is read from the same bytes wherever the byte was, and stays with its
      // cancellation.
      {"a byte lost at a coupon's end", m.cupom12 - 10, true,
       "registro 026 retirado (byte perdido): o seguinte lido em passo ate o fim dos dois fluxos em "
       "QM510_12345678.5",
       {"000011"}},
      // A byte lost near the last coupon's end: it reads the reduction's first digit as its own.
      // It goes; the reduction, of set widths, is read in step to the end of both streams.
      {"a byte lost at the last coupon's end", m.reducao - 18, true,
       "registro 026 retirado (byte perdido): o seguinte lido em passo ate o fim dos dois fluxos em "
       "QM510_12345678.5",
       {"000023"}},
      // The reduction's type read as a name register, which takes a text past the last one.
      {"the reduction's type turned into a register's", m.reducao + 1, false,
       "registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em QM510_12345678.5",
       {"000024"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.remove) danificado.erase(c.byte, 1);
    else danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ 1);
    const auto [r, linhas] = Roda(danificado, dois);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(Avisou(c.aviso)) << (mensagens.empty() ? std::string() : mensagens.front());
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_EQ(CoosPerdidos(sadias, linhas), c.retirados);
  }
}

// Stream 1 cut where a record starts (or inside its type): the documents before the cut are
// whole and stay, the texts left in stream 2 being those of the records cut off. Only the coupon
// right before the cut goes: its cancellation, which the printer writes directly after it, may
// have been cut off.
TEST_F(DecodificaRZDanoFluxo1, AStreamCutWhereARecordStartsKeepsTheDocumentsBeforeIt) {
  testkit::CaptureWriterRZ w;
  const Marcos m = Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(um.substr(m.leituraX, 3), "048");
  ASSERT_EQ(um.substr(m.sangria, 3), "041");
  ASSERT_EQ(um.substr(m.cupom21, 3), "026");
  ASSERT_EQ(um.substr(m.cupom22, 3), "026");
  const auto desde = [](int coo) {
    std::set<std::string> s;
    for (int c = coo; c <= 24; ++c) s.insert((c < 10 ? "00000" : "0000") + std::to_string(c));
    return s;
  };
  struct Caso {
    const char* nome;
    size_t corte;
    std::set<std::string> retirados;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {"after the coupon's cancellation", m.leituraX, desde(14), "captura cortada em MFD1.BIN, byte "},
      {"at a withdrawal", m.sangria, desde(19), "captura cortada em MFD1.BIN, byte "},
      {"at a coupon after the supply", m.cupom21, desde(21), "captura cortada em MFD1.BIN, byte "},
      {"right after a coupon", m.cupom22, desde(21),
       "ultimo cupom retirado: o registro seguinte, que pode ser seu cancelamento, foi cortado em MFD1.BIN, byte "},
      {"inside the type of the record after a coupon", m.cupom22 + 2, desde(21),
       "ultimo cupom retirado: o registro seguinte, que pode ser seu cancelamento, foi cortado em MFD1.BIN, byte "},
      // Both streams end on a record's edge; the cancellation takes no texts, so the last coupon goes too.
      {"at the reduction", m.reducao, desde(23), "captura cortada em MFD1.BIN, byte "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [r, linhas] = RodaFluxos(um.substr(0, c.corte), dois);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(Avisou(c.aviso + std::to_string(c.corte))) << (mensagens.empty() ? std::string() : mensagens.front());
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_EQ(CoosPerdidos(sadias, linhas), c.retirados);
  }
}

// One frame holding both streams' blocks (sorted and coded), then filler. A byte removed is
// found by the blocks: in a block, that block is named as damaged; in the filler, nothing of
// the report is lost.
TEST_F(DecodificaRZDanoFluxo1, AByteLostInAFramesFileIsNamedByTheBlockItWasLostIn) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string quadros = enc::Frames(enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) +
                                          enc::EncodeStream(2, 0xF8, w.Fluxos().fluxo2(), 3000));
  ASSERT_EQ(quadros.size(), 900u);
  const auto [r0, sadias] = RodaQuadros(quadros);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  // The frames file's byte 0 is the frame's number; the first block's header follows it.
  const auto tamanho = [&](size_t cabecalho) {
    return static_cast<size_t>((static_cast<uint8_t>(quadros[cabecalho]) << 8 | static_cast<uint8_t>(quadros[cabecalho + 1])) & 0x7FFF);
  };
  const size_t bloco1 = 1, fim1 = bloco1 + 2 + tamanho(bloco1);  // ends exclusive
  const size_t bloco2 = fim1, fim2 = bloco2 + 2 + tamanho(bloco2);
  ASSERT_LT(fim2 + 8, quadros.size());

  struct Caso {
    const char* nome;
    size_t byte;
    std::string aviso;
    bool inteiro;  // every document written as in the sound run
  };
  // The damaged file's bytes: the block's last one moved back by the byte lost.
  const std::vector<Caso> casos = {
      {"in the first stream's block", bloco1 + 40,
       "quadros danificados em QM510_12345678.5, bytes " + std::to_string(bloco1) + " a " + std::to_string(fim1 - 2),
       false},
      {"in the second stream's block", bloco2 + 40,
       "quadros danificados em QM510_12345678.5, bytes " + std::to_string(bloco2) + " a " + std::to_string(fim2 - 2),
       false},
      {"in the filler", fim2 + 8, "captura cortada em QM510_12345678.5, byte 899: o ultimo quadro esta incompleto", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = quadros;
    danificado.erase(c.byte, 1);
    const auto [r, linhas] = RodaQuadros(danificado);
    EXPECT_TRUE(Avisou(c.aviso)) << (mensagens.empty() ? std::string() : mensagens.front());
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    if (c.inteiro) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(linhas, sadias);
    }
  }
}

}  // namespace

// The repair trials copy stream 1 into a private folder beside it, in the work folder: they run
// with no system temporary folder, and leave nothing behind.
TEST_F(DecodificaRZDanoFluxo1, TheRepairTrialsRunInTheWorkFolderAndLeaveNothingThere) {
  testkit::CaptureWriterRZ w;
  const Marcos m = Captura(w);
  std::string danificado = w.Fluxos().fluxo1();
  danificado.erase(m.cupom12 + 5, 1);
  const char* antes = std::getenv("TMPDIR");
  const std::string tmpdir = antes != nullptr ? antes : "";
  ::setenv("TMPDIR", "/sem/pasta/temporaria", 1);
  const auto [r, linhas] = Roda(danificado, w.Fluxos().fluxo2());
  if (antes != nullptr) ::setenv("TMPDIR", tmpdir.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(Avisou("registro retirado (byte perdido): o resto lido em passo ate o fim dos dois fluxos em "
                     "QM510_12345678.5"))
      << (mensagens.empty() ? std::string() : mensagens.front());
  std::error_code ec;
  for (fs::directory_iterator it("temp", ec), fim; !ec && it != fim; it.increment(ec))
    EXPECT_FALSE(it->path().filename().string().starts_with("reparo_")) << it->path();
  EXPECT_TRUE(fs::exists("temp")) << "the work folder is temp";
}
