// Z reports whose first stream lost or gained one byte among its header's digits: the first
// record then reads one place nearer or farther, which finds the slip. The header's fields the
// slip may lie in are in doubt and cost the documents that depend on them; where none is, every
// document is kept. Never a document numbered from a field read a place off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
constexpr size_t kCabecalho = 149;        // the header's digits in stream 1

// Two coupons, a management report, a non-fiscal voucher and the reduction (COO 11 to 15).
void Captura(testkit::CaptureWriterRZ& w) {
  w.Cabecalho(testkit::CabecalhoDeTeste());
  for (uint32_t i = 0; i < 2; ++i) {
    testkit::CupomDeUmItem(w, kCarimbo + 100 * i, "", "CLIENTE " + std::to_string(i));
  }
  w.RelatorioGerencial(kCarimbo + 400, 1);
  w.Documento(38, kCarimbo + 500);
  w.ReducaoZComCRZ(kCarimbo + 700, 41);
}

class DecodificaRZCabecalho : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZCabecalho, AByteLostOrAddedAmongTheHeadersDigitsIsFoundByTheFirstRecord) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(Registros(sadias, "E14"), 2);
  // The model code, the COO, then the first record's type.
  ASSERT_EQ(um.substr(0, 5), "10053");
  ASSERT_EQ(um.substr(18, 6), "000010");
  ASSERT_EQ(um.substr(kCabecalho, 3), "026");

  struct Caso {
    const char* nome;
    size_t byte;
    int inserido;  // the byte put in before it; -1: the byte removed
    const char* aviso;
    bool todos;  // every document kept (else every one withdrawn, none written)
  };
  const std::vector<Caso> casos = {
      // No digit: the one place that leaves every field in form.
      {"a byte of no digit added in the GNF", 26, 0xFF,
       "ATENCAO: cabecalho com 1 byte a mais em MFD1.BIN entre os bytes 26 e 26: campos conferidos", true},
      {"a byte of no digit added in the rate table", 60, 0xFF,
       "ATENCAO: cabecalho com 1 byte a mais em MFD1.BIN entre os bytes 60 e 60: campos conferidos", true},
      // One known model code whatever place of the model field lost it.
      {"a digit of the model code lost", 2, -1,
       "ATENCAO: cabecalho com 1 byte a menos em MFD1.BIN entre os bytes 0 e 2: campos conferidos", true},
      // A digit lost or added among the counters' zeros may be in the COO: it numbers them all.
      {"a digit of the GNF lost", 26, -1, "ATENCAO: cabecalho com 1 byte a menos em MFD1.BIN entre os bytes ", false},
      {"a zero added in the rate table", 100, '0', "ATENCAO: cabecalho com 1 byte a mais em MFD1.BIN entre os bytes ",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.inserido < 0) danificado.erase(c.byte, 1);
    else danificado.insert(c.byte, 1, static_cast<char>(c.inserido));
    const auto [r, linhas] = RodaFluxos(danificado, dois);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(mensagens.empty());
    EXPECT_NE(mensagens.front().find(c.aviso), std::string::npos) << mensagens.front();
    if (c.todos) {
      EXPECT_EQ(linhas, sadias);
    } else {
      EXPECT_NE(mensagens.front().find("COO em duvida, documentos retirados"), std::string::npos) << mensagens.front();
      EXPECT_TRUE(linhas.empty()) << *linhas.begin();
    }
  }
}

// Between two reductions the printer writes one day's documents: the first document dated
// months before the two after it, which agree, had a digit of its time stamp misread. It goes
// alone, though the stamps stay in order.
TEST_F(DecodificaRZCabecalho, TheFirstDocumentDatedDaysOffTheOnesAfterItGoes) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  // The first coupon's type, opening sub-code, then its stamp.
  const size_t carimbo = kCabecalho + 5;
  ASSERT_EQ(um.substr(kCabecalho, 15), "026010318328200");
  std::string danificado = um;
  danificado[carimbo + 1] ^= 1;  // 0218328200: December 2006
  const auto [r, linhas] = RodaFluxos(danificado, dois);
  EXPECT_EQ(r, 1);
  ASSERT_FALSE(mensagens.empty());
  EXPECT_NE(mensagens.front().find("ATENCAO: data fora do dia dos registros que o cercam em MFD1.BIN, byte " +
                                   std::to_string(carimbo)),
            std::string::npos)
      << mensagens.front();
  std::set<std::string> esperadas;
  for (const std::string& l : sadias)
    if (l.substr(44, 30).find("000011") == std::string::npos) esperadas.insert(l);
  EXPECT_EQ(linhas, esperadas);
}

// A digit of the header's rate table turned: a slot of no kind (neither ICMS nor ISSQN) that
// has a rate is no slot the printer programmed. The damage is the header's, named there once;
// the coupons that sell on the slot go, and nothing else.
TEST_F(DecodificaRZCabecalho, ARateSlotOfNoKindIsNamedInTheHeader) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  // Slot 1, the coupons' rate, then the free slots.
  constexpr size_t kTabela = 50;
  ASSERT_EQ(um.substr(kTabela, 10), "1180000000");
  struct Caso {
    const char* nome;
    size_t byte;
    char bit;
    std::string aviso;
    std::vector<std::string> perdidos;
  };
  const std::vector<Caso> casos = {
      {"slot 1's kind read 0", kTabela, 1, "aliquota 01 do cabecalho sem tipo ('01800')",
       {"000011", "000012"}},
      {"slot 1's kind read 3", kTabela, 2, "aliquota 01 do cabecalho sem tipo ('31800')",
       {"000011", "000012"}},
      // A free slot with one rate digit, or a slot of that rate with its kind lost: either way
      // no coupon sells on it.
      {"a free slot's rate digit", kTabela + 5 + 2, 1,
       "aliquota 02 do cabecalho sem tipo ('00100' ou livre com digito trocado)", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ c.bit);
    const auto [r, linhas] = RodaFluxos(danificado, dois);
    EXPECT_EQ(r, 1);
    const size_t slot = kTabela + (c.byte - kTabela) / 5 * 5;
    EXPECT_TRUE(Avisou(c.aviso + ": campo apagado em MFD1.BIN, byte " + std::to_string(slot)))
        << (mensagens.empty() ? std::string() : mensagens.front());
    std::set<std::string> esperadas;
    for (const std::string& l : sadias)
      if (std::none_of(c.perdidos.begin(), c.perdidos.end(),
                       [&](const std::string& coo) { return l.substr(44, 30).find(coo) != std::string::npos; }))
        esperadas.insert(l);
    EXPECT_EQ(linhas, esperadas);
  }
}

// The header's decimals a digit off: every item's total then disagrees with its price and
// quantity, and agrees at the pairs one digit off the one read. The damage is the field's, named
// there, not each item's. The total proves only the two's sum: where the digit read is one the
// printer uses, '23' and '32' give the same, and the coupons, whose items depend on it, go (the
// reduction stays); where it is not, the other digit stands, the pair is proved, and every
// document is written.
TEST_F(DecodificaRZCabecalho, DecimalsADigitOffAreNamedInTheHeaderAndPutRightWhereTheItemsProveThem) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, 5, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(CoosDosCupons(sadias).size(), 5u);
  ASSERT_EQ(um.substr(48, 2), "32");
  std::set<std::string> reducao;
  for (const std::string& l : sadias)
    if (l.rfind("E16", 0) == 0) reducao.insert(l);
  ASSERT_EQ(reducao.size(), 1u);

  struct Caso {
    size_t byte;
    int bit;
    const char* aviso;
    bool provadas;  // every document kept (else the coupons go)
  };
  const std::vector<Caso> casos = {
      {48, 0, "ATENCAO: casas decimais do cabecalho em duvida ('22'): o total do item as prova '23' ou '32', cupom "
              "retirado em MFD1.BIN, byte 48",
       false},
      {49, 0, "ATENCAO: casas decimais do cabecalho em duvida ('33'): o total do item as prova '23' ou '32', cupom "
              "retirado em MFD1.BIN, byte 48",
       false},
      // A digit the printer never uses: the other digit stands, and the sum proves the pair.
      {48, 1, "ATENCAO: casas decimais do cabecalho danificadas ('12'): valem '32' pelos totais dos itens em MFD1.BIN, "
              "byte 48",
       true},
      {49, 1, "ATENCAO: casas decimais do cabecalho danificadas ('30'): valem '32' pelos totais dos itens em MFD1.BIN, "
              "byte 48",
       true},
      // A byte that is no digit: proved the same way, the field is in doubt no more.
      {48, 6, "ATENCAO: casas decimais do cabecalho danificadas ('s2'): valem '32' pelos totais dos itens em MFD1.BIN, "
              "byte 48",
       true},
      {49, 6, "ATENCAO: casas decimais do cabecalho danificadas ('3r'): valem '32' pelos totais dos itens em MFD1.BIN, "
              "byte 48",
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.byte) + " bit " + std::to_string(c.bit));
    std::string danificado = um;
    danificado[c.byte] ^= static_cast<char>(1 << c.bit);
    const auto [r, linhas] = RodaFluxos(danificado, dois);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(mensagens.empty());
    const std::string& m = mensagens.front();
    EXPECT_NE(m.find(c.aviso), std::string::npos) << m;
    EXPECT_EQ(m.find("item com total"), std::string::npos) << m;
    if (c.provadas) {
      EXPECT_EQ(m.find("documentos que dependem dele retirados"), std::string::npos) << m;
      EXPECT_EQ(linhas, sadias);
      continue;
    }
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_TRUE(CoosDosCupons(linhas).empty());
    for (const std::string& l : reducao) EXPECT_EQ(linhas.count(l), 1u) << l;
  }
}

}  // namespace
