// The Z-report run on a report with a long coupon and on a damaged stream-1 header, end to end
// through the engine library bound by name: damage deep in a long record costs that record,
// a header field that is no digit costs the documents that depend on that field.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/kestrodec.h"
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

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
constexpr int kItensLongo = 30;

// Where a document starts in stream 1, and its COO.
struct Documento {
  size_t um;
  std::string coo;
};

// A report of: a coupon of one item (COO 11), a coupon of kItensLongo items (12), a management
// report (13), a coupon of two items (14) and the reduction (15). The header's GNF, GRG and
// CCF start at 4, 0 and 7.
std::vector<Documento> Relatorio(testkit::CaptureWriterRZ& w) {
  w.Cabecalho(testkit::CabecalhoDeTeste());
  std::vector<Documento> p;
  uint32_t carimbo = kCarimbo;
  const auto cupom = [&](int itens) {
    testkit::CaptureWriterRZ::Venda v;
    v.preco = 250;
    v.quantidade = 2000;
    v.total = 500;
    w.Cupom(26);
    w.Abertura(carimbo += 60);
    for (int i = 0; i < itens; ++i) {
      v.codigo = "78912345" + std::to_string(10000 + i);
      w.VendaItem(2, v);
    }
    w.Totalizacao(500u * itens, '0', 0, 500u * itens);
    w.Pagamento(1, 500u * itens);
    w.Fechamento(30, 500u * itens);
  };
  const auto documento = [&](const char* coo, const std::function<void()>& f) {
    p.push_back({w.Fluxos().TamanhoFluxo1(), coo});
    f();
  };
  documento("000011", [&] { cupom(1); });
  documento("000012", [&] { cupom(kItensLongo); });
  documento("000013", [&] { w.RelatorioGerencial(carimbo += 60, 1); });
  documento("000014", [&] { cupom(2); });
  documento("000015", [&] { w.ReducaoZComCRZ(carimbo += 60, 41); });
  p.push_back({w.Fluxos().TamanhoFluxo1(), ""});
  return p;
}

class DecodificaRZLongo : public testkit::DecodificaRZTeste {
 protected:
  void SetUp() override {
    DecodificaRZTeste::SetUp();
    p = Relatorio(w);
    um = w.Fluxos().fluxo1();
    dois = w.Fluxos().fluxo2();
  }

  // A run on these streams (as stream files of their own: their bytes are the places named):
  // its result, the record lines (header records left out) and the messages.
  std::tuple<int16_t, std::set<std::string>, std::vector<std::string>> Roda(const std::string& a, const std::string& b) {
    GravaMembro(a, b);
    PreparaPasta();
    FluxosSemQuadros();
    mensagens.clear();
    const int16_t r = Decodifica(std::chrono::seconds(kEsperaSegundos));
    return {r, LinhasDoAto(), mensagens};
  }

  // Every line is the sound run's; those of the COOs lost are gone, every other one is there.
  static void SoOsPerdidos(const std::set<std::string>& linhas, const std::set<std::string>& referencia,
                           const std::vector<std::string>& perdidos) {
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    for (const std::string& l : referencia) {
      bool perdido = false;
      for (const std::string& coo : perdidos) perdido = perdido || l.substr(44, 30).find(coo) != std::string::npos;
      EXPECT_EQ(linhas.count(l), perdido ? 0u : 1u) << l;
    }
  }

  static constexpr int kEsperaSegundos = 100;
  testkit::CaptureWriterRZ w;
  std::vector<Documento> p;
  std::string um, dois;
};

// A byte lost or added deep in a coupon of many items, far from its start, found a field or
// two on: the trials with that byte put right reach it, the
// coupon goes alone and every other document is written as the printer recorded it.
TEST_F(DecodificaRZLongo, AByteDamagedDeepInALongCouponCostsThatCouponOnly) {
  const auto [r0, referencia, m0] = Roda(um, dois);
  ASSERT_EQ(r0, -1) << (m0.empty() ? "" : m0.front());
  // The long coupon's items: sub-code 02, index, kind, eleven digits of adjustment, eight of
  // price, seven of quantity, eleven of total (42 bytes each, after the opening's 15).
  const size_t itens = p[1].um + 3 + 2 + 10;
  const auto item = [&](int n) { return itens + static_cast<size_t>(n) * 42; };
  ASSERT_EQ(um.substr(item(20), 4), "0201");
  struct Caso {
    const char* nome;
    std::string um;
    std::string aviso;
  };
  const std::vector<Caso> casos = {
      {"a byte of an item's total gone", std::string(um).erase(item(20) + 38, 1), "registro retirado (byte perdido)"},
      {"a digit added in an item's price", std::string(um).insert(item(25) + 20, 1, '7'), "registro retirado (byte a mais)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [r, linhas, m] = Roda(c.um, dois);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find(c.aviso + ": o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte "),
              std::string::npos)
        << m.front();
    SoOsPerdidos(linhas, referencia, {"000012"});
  }
}

// A bit of the stream-1 header that makes a byte no digit: the header is part of every
// document, but each field only of some. A model code one value alone fits is put right (with
// more, it is blanked as an unknown code is, and costs the coupons only where the codes that fit
// differ in the items' rounding); a field nothing written takes is blanked; a counter costs the documents numbered with it
// (the COO every one, and the run still says the damage rather than failing). The warning
// names the member's byte.
TEST_F(DecodificaRZLongo, AHeaderFieldThatIsNoDigitCostsOnlyTheDocumentsThatDependOnIt) {
  const auto [r0, referencia, m0] = Roda(um, dois);
  ASSERT_EQ(r0, -1) << (m0.empty() ? "" : m0.front());
  const auto flip = [this](size_t byte) {
    std::string s = um;
    s[byte] ^= 0x10;
    return s;
  };
  struct Caso {
    const char* nome;
    size_t byte;  // model (5), printer field (6), four digits, the ECF number (3), COO, GNF, GRG, CCF (6 each)
    std::string aviso;
    std::vector<std::string> perdidos;
    bool modeloApagado = false;  // the lines kept name no model
  };
  const std::vector<Caso> casos = {
      {"the model code's first digit", 0, "codigo de modelo do cabecalho: corrigido pelo unico valor possivel", {}},
      // 1005x: four known models, of both groups: the items' rounding follows the group, so the
      // coupons go; the report and the reduction take nothing of the model.
      {"the model code's last digit", 4, "codigo de modelo do cabecalho: documentos que dependem dele retirados",
       {"000011", "000012", "000014"}, true},
      // Only a coupon's cancellation steps the CCF by the version: none here.
      {"the software version", 44, "versao do cabecalho: documentos que dependem dele retirados", {}},
      {"the ECF number", 16, "numero do ECF do cabecalho: campo apagado", {}},
      {"a rate slot no item sells on", 50 + 5 * 9 + 2, "tabela de aliquotas do cabecalho: campo apagado", {}},
      {"the GNF", 29, "GNF do cabecalho: documentos que dependem dele retirados", {"000013", "000015"}},
      {"the CCF", 41, "CCF do cabecalho: documentos que dependem dele retirados", {"000011", "000012", "000014"}},
      {"the COO", 18, "COO do cabecalho: documentos que dependem dele retirados",
       {"000011", "000012", "000013", "000014", "000015"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [r, linhas, m] = Roda(flip(c.byte), dois);
    EXPECT_EQ(r, 1);
    ASSERT_FALSE(m.empty());
    EXPECT_NE(m.front().find("ATENCAO: dado nao numerico no campo " + c.aviso + " em MFD1.BIN, byte " +
                             std::to_string(c.byte)),
              std::string::npos)
        << m.front();
    std::set<std::string> lidas;
    for (std::string l : linhas) {
      constexpr size_t kModelo = 24, kLargura = 20;
      if (c.modeloApagado) {
        EXPECT_EQ(l.substr(kModelo, kLargura), std::string(kLargura, ' ')) << l;
        l.replace(kModelo, kLargura, referencia.begin()->substr(kModelo, kLargura));
      }
      lidas.insert(l);
    }
    SoOsPerdidos(lidas, referencia, c.perdidos);
  }
}

}  // namespace
