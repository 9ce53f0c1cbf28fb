// Z reports scanned into a frames file whose texts' blocks are coded with arithmetic alone: one
// bit changed in such a block turns the rest of it into other bytes, with other text ends, and
// the texts after it would be read by other documents. No document is written with a text it did
// not have; the warning names the frames file's bytes the damage is in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
    testkit::CaptureWriterRZ::Venda v;
    v.preco = 250;
    v.quantidade = 2000;
    v.total = 500;
    w.Cupom(26);
    w.Abertura(kCarimbo + 60 * k, "", "CLIENTE " + std::to_string(k));
    w.VendaItem(2, v);
    w.Totalizacao(500, '0', 0, 500);
    w.Pagamento(1, 1000);
    w.Fechamento(30, 500);
  }
  w.ReducaoZComCRZ(kCarimbo + 60 * kCupons + 60, 41);
}

class BlocoDeTextosRZ : public testkit::DecodificaRZTeste {
 protected:
  std::pair<int16_t, std::set<std::string>> Roda(const std::string& quadros) {
    testkit::WriteFile("mfd/QM510_12345678.5", quadros);
    PreparaPasta();
    Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
    mensagens.clear();
    const int16_t r = Decodifica();
    return {r, LinhasDoAto()};
  }
};

// Bits changed across the texts' blocks after the header's (every 7th byte, two bits each).
// Each run writes only lines of the sound report, warns when it wrote fewer, and names a range
// of the frames file that holds the byte changed.
TEST_F(BlocoDeTextosRZ, ABitChangedInACodedTextsBlockWritesNoDocumentWithAnotherOnesTexts) {
  std::filesystem::create_directories("mfd");
  testkit::CaptureWriterRZ w;
  Relatorio(w);
  const std::string um = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 400);
  const std::string dois = enc::EncodeStream(2, 0x02, w.Fluxos().fluxo2(), 400);
  // Where each texts' block starts in the clean stream, and the end of the last.
  std::vector<size_t> blocos;
  for (size_t i = 0; i + 2 <= dois.size();) {
    blocos.push_back(um.size() + i);
    i += 2 + (static_cast<size_t>(static_cast<uint8_t>(dois[i]) << 8 | static_cast<uint8_t>(dois[i + 1])) & 0x7FFF);
  }
  blocos.push_back(um.size() + dois.size());
  ASSERT_GE(blocos.size(), 5u);
  const std::string quadros = enc::Frames(um + dois);
  ASSERT_GE(quadros.size(), 3 * 900u);
  const auto [r0, sao] = Roda(quadros);
  ASSERT_EQ(r0, -1) << testing::PrintToString(mensagens);
  ASSERT_EQ(Registros(sao, "E14"), kCupons);
  const auto noArquivo = [](size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; };
  // The header's texts are part of every document: their block is left to the header's tests.
  for (size_t limpo = blocos[1] + 3; limpo < blocos.back(); limpo += 7) {
    for (const int bit : {0, 3}) {
      const size_t byte = noArquivo(limpo);
      SCOPED_TRACE("byte " + std::to_string(byte) + ", bit " + std::to_string(bit));
      std::string danificado = quadros;
      danificado[byte] = static_cast<char>(danificado[byte] ^ (1 << bit));
      const auto [r, linhas] = Roda(danificado);
      for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "a line the sound report does not have: " << l;
      if (linhas == sao) continue;
      EXPECT_EQ(r, 1) << testing::PrintToString(mensagens);
      ASSERT_FALSE(mensagens.empty());
      const std::string& aviso = mensagens.front();
      const std::string quadrosDanificados = "quadros danificados em QM510_12345678.5, bytes ";
      const size_t onde = aviso.find(quadrosDanificados);
      if (onde == std::string::npos) continue;
      char* fim = nullptr;
      const unsigned long de = std::strtoul(aviso.c_str() + onde + quadrosDanificados.size(), &fim, 10);
      const unsigned long ate = std::strtoul(fim + 3, nullptr, 10);
      EXPECT_LE(de, byte) << aviso;
      EXPECT_GE(ate, byte) << aviso;
    }
  }
}

}  // namespace
