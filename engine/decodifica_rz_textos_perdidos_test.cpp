// Z reports whose texts are not what the printer wrote: damaged in the scan (a frames file whose
// blocks decode to other bytes) or in the streams themselves. A text no printer writes costs the
// document that took it, with a warning; the documents around it stay as the sound report's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "mfd/dados_impressora.h"
#include "mfd/descompactar_pfd.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/sysstring.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/capture_writer_rz.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace {

namespace fs = std::filesystem;
namespace enc = testkit::pfd;

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00

// A report of three coupons and its reduction; the second coupon's payment has a note and its
// close names the consumer.
void Captura(testkit::CaptureWriterRZ& w) {
  w.Cabecalho(testkit::CabecalhoDeTeste());
  for (uint32_t k = 0; k < 3; ++k) {
    testkit::CaptureWriterRZ::Venda v;
    v.preco = 250 + k;
    v.quantidade = 1000;
    v.total = v.preco;
    w.Cupom(26);
    if (k == 0) w.Abertura(kCarimbo, "123.456.789-09", "JOAO DA SILVA", "RUA DAS PALMEIRAS");
    else w.Abertura(kCarimbo + 300 * k);
    w.VendaItem(2, v);
    w.Totalizacao(v.total, '0', 0, v.total);
    w.Pagamento(1, v.total, k == 1 ? "PAGO NO BALCAO" : "");
    if (k == 1) w.Fechamento(20, v.total, "987.654.321-00", "MARIA SOUZA", "AVENIDA CENTRAL, 200");
    else w.Fechamento(20, v.total);
  }
  w.ReducaoZComCRZ(kCarimbo + 1200, 41);
}

// A report of `n` coupons, each naming its consumer, and its reduction.
void Relatorio(testkit::CaptureWriterRZ& w, uint32_t n) {
  w.Cabecalho(testkit::CabecalhoDeTeste());
  const char* const nomes[] = {"JOAO DA SILVA", "MARIA SOUZA", "PEDRO ALVES"};
  for (uint32_t k = 0; k < n; ++k) {
    testkit::CaptureWriterRZ::Venda v;
    v.codigo = "78912345" + std::to_string(10000 + k);
    v.preco = 250 + k;
    v.quantidade = 1000;
    v.total = v.preco;
    w.Cupom(26);
    w.Abertura(kCarimbo + 60 * k, "123.456.789-09", nomes[k % 3], "RUA A, " + std::to_string(k));
    w.VendaItem(2, v);
    w.Totalizacao(v.total, '0', 0, v.total);
    w.Pagamento(1, v.total);
    w.Fechamento(20, v.total);
  }
  w.ReducaoZComCRZ(kCarimbo + 60 * n + 60, 41);
}

class TextosDanificadosRZ : public testkit::DecodificaRZTeste {
 protected:
  std::pair<int16_t, std::set<std::string>> Roda(const std::string& quadros) { return RodaQuadros(quadros); }
  // The two streams in one block each, as a short report is scanned.
  std::pair<int16_t, std::set<std::string>> RodaFluxos(const std::string& um, const std::string& dois) {
    return Roda(enc::Frames(enc::EncodeStream(1, 0xF8, um, 3000) + enc::EncodeStream(2, 0xF8, dois, 3000)));
  }
};

// A control byte in a text the coupon's listing and record lines carry (the consumer's address
// at the opening or at the close, a payment's note): no printer writes one there. That coupon is
// withdrawn with a warning naming the field; the coupons before and after it and the reduction
// are written as the sound report's.
TEST_F(TextosDanificadosRZ, AControlByteInAnAddressOrANoteCostsItsCouponOnly) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sao] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1) << testing::PrintToString(mensagens);
  ASSERT_EQ(Registros(sao, "E14"), 3);
  ASSERT_EQ(Registros(sao, "E16"), 1);  // the reduction
  const struct {
    const char* nome;
    const char* texto;
    size_t desvio;
    char novo;
    const char* aviso;
  } casos[] = {
      {"the consumer's address at the opening", "RUA DAS PALMEIRAS", 4, '\x02',
       "endereco do consumidor 'RUA ?AS PALMEIRAS' com o byte de controle 0x02"},
      {"the consumer's address at the close", "AVENIDA CENTRAL, 200", 0, '\x1B',
       "endereco do consumidor '?VENIDA CENTRAL, 200' com o byte de controle 0x1B"},
      {"a payment's note", "PAGO NO BALCAO", 8, '\x7F', "texto do pagamento 'PAGO NO ?ALCAO' com o byte de controle 0x7F"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t onde = dois.find(c.texto);
    ASSERT_NE(onde, std::string::npos);
    std::string danificado = dois;
    danificado[onde + c.desvio] = c.novo;
    const auto [r, linhas] = RodaFluxos(um, danificado);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(mensagens.empty());
    EXPECT_NE(mensagens.front().find(c.aviso), std::string::npos) << mensagens.front();
    for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "a line the sound report does not have: " << l;
    EXPECT_EQ(Registros(linhas, "E14"), 2);
    EXPECT_EQ(Registros(linhas, "E16"), 1);
  }
}

// A texts' block of the scan that cannot be decoded, the blocks of both streams after it whole:
// the texts after it are found again in step, counted back from the end where both streams end
// together. Only the coupons that took a text from that block are withdrawn; those before and
// after it, and the reduction, are written as the sound report's.
TEST_F(TextosDanificadosRZ, ALostTextsBlockCostsOnlyTheCouponsThatTookItsTexts) {
  testkit::CaptureWriterRZ w;
  constexpr uint32_t kCupons = 16;
  Relatorio(w, kCupons);
  const std::string um = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000);
  const std::string dois = enc::EncodeStream(2, 0xF8, w.Fluxos().fluxo2(), 60);
  std::vector<size_t> blocos;  // where each texts' block starts in the clean stream
  for (size_t i = 0; i + 2 <= dois.size();) {
    blocos.push_back(um.size() + i);
    i += 2 + (static_cast<size_t>(static_cast<uint8_t>(dois[i]) << 8 | static_cast<uint8_t>(dois[i + 1])) & 0x7FFF);
  }
  blocos.push_back(um.size() + dois.size());
  const std::string quadros = enc::Frames(um + dois);
  const auto [r0, sao] = Roda(quadros);
  ASSERT_EQ(r0, -1) << testing::PrintToString(mensagens);
  ASSERT_EQ(Registros(sao, "E14"), kCupons);
  ASSERT_GE(blocos.size(), 20u);
  const auto noArquivo = [](size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; };
  // The last coupon, whose texts are in the last blocks.
  const std::string ultimo = "0000" + std::to_string(10 + kCupons);
  for (const size_t k : {blocos.size() / 3, blocos.size() / 2, blocos.size() * 2 / 3}) {
    SCOPED_TRACE("texts' block " + std::to_string(k) + " of " + std::to_string(blocos.size() - 1));
    std::string danificado = quadros;
    const size_t byte = noArquivo((blocos[k] + blocos[k + 1]) / 2);
    danificado[byte] = static_cast<char>(danificado[byte] ^ 0x5A);
    const auto [r, linhas] = Roda(danificado);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(mensagens.empty());
    EXPECT_NE(mensagens.front().find("quadros danificados em QM510_12345678.5, bytes "), std::string::npos)
        << mensagens.front();
    for (const std::string& l : linhas) EXPECT_EQ(sao.count(l), 1u) << "a line the sound report does not have: " << l;
    // A block of 60 bytes holds the texts of two coupons at most.
    EXPECT_GE(Registros(linhas, "E14"), kCupons - 2) << testing::PrintToString(mensagens);
    EXPECT_LT(Registros(linhas, "E14"), kCupons);
    EXPECT_EQ(Registros(linhas, "E16"), 1);
    EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(), [&](const std::string& l) {
      return l.rfind("E14", 0) == 0 && l.find(ultimo) != std::string::npos;
    })) << testing::PrintToString(mensagens);
  }
}

}  // namespace
