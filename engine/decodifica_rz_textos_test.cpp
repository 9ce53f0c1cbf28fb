// The Z road's stream 2 (the report's texts) damaged: a character lost from a text, a text end
// added in one, or a few bytes lost with text ends among them. What the printer did not record is never written, and the
// documents whose texts lie before the damage stay.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"
#include "testing/files.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
// A bar code whose last digit checks the others, as the printer's items carry.
const char* const kCodigo = "7891234567895";
constexpr int kCupons = 12;

// A day of coupons of one item each, all with bar codes, the consumer named in all but the
// first, and the reduction.
void Captura(testkit::CaptureWriterRZ& w) {
  testkit::CabecalhoRZ c = testkit::CabecalhoDeTeste();
  c.campoImpressora = "010210";
  w.Cabecalho(c);
  for (int i = 0; i < kCupons; ++i) {
    testkit::CupomDeUmItem(w, kCarimbo + 60 * static_cast<uint32_t>(i), i == 0 ? "123.456.789-09" : "",
                           i == 0 ? "" : "CLIENTE " + std::string(1, static_cast<char>('A' + i)), "", 30, kCodigo);
  }
  w.ReducaoZComCRZ(kCarimbo + 3600, 41);
}

class TextosRZ : public testkit::DecodificaRZTeste {};

// The texts of the coupon named `cliente` start (its consumer's name) in stream 2.
size_t NomeDoCliente(const std::string& dois, char cliente) {
  return dois.find(std::string("CLIENTE ") + cliente);
}

TEST_F(TextosRZ, ALostCharacterOrAnAddedTextEndIsNeverWrittenAndCostsOnlyFromTheDamageOn) {
  testkit::CaptureWriterRZ w;
  Captura(w);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, referencia] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  const std::set<std::string> todos = CoosDosCupons(referencia);
  ASSERT_EQ(todos.size(), static_cast<size_t>(kCupons));
  // The coupon of client 'F' and its code.
  const size_t nome = NomeDoCliente(dois, 'F');
  ASSERT_NE(nome, std::string::npos);
  const size_t codigo = dois.find(kCodigo, nome);
  ASSERT_NE(codigo, std::string::npos);
  const struct {
    const char* caso;
    size_t byte;
    bool insere;         // a text end added; else the byte is lost
    std::string aviso;   // the warning, naming the member and the byte
    bool soOCupom;       // only the damaged coupon goes; else those after it may go too
    size_t perdidos = 1;  // bytes lost from byte on
  } casos[] = {
      {"a digit lost from the item's code", codigo + 5, false,
       "codigo do item '789124567895' com digito verificador que nao confere em MFD2.bin, byte " +
           std::to_string(codigo),
       true},
      {"the code's last digit lost", codigo + 12, false,
       "codigo do item '789123456789' com digito verificador que nao confere em MFD2.bin, byte " +
           std::to_string(codigo),
       true},
      {"a text end added in the consumer's name", nome + 3, true, "textos de MFD2.bin nao puderam ser alinhados", false},
      {"a text end added in the item's code", codigo + 4, true, "textos de MFD2.bin nao puderam ser alinhados", false},
      // Two text ends lost leave two texts wanted at stream 2's end, as a cut on a text's end
      // would: the name took the code's digits, and nothing since the last code in place is
      // proved.
      {"the name's end, its two text ends and the code's first digits lost", nome + 7, false,
       "textos de MFD2.bin nao puderam ser alinhados", false, 6},
      {"two text ends and the code's first digits lost", nome + 9, false, "textos de MFD2.bin nao puderam ser alinhados",
       false, 4},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::string danificado = dois;
    if (c.insere)
      danificado.insert(c.byte, 1, '\xFF');
    else
      danificado.erase(c.byte, c.perdidos);
    const auto [r, linhas] = RodaFluxos(um, danificado);
    EXPECT_EQ(r, 1);
    std::string texto;
    for (const std::string& m : mensagens) texto += m;
    const size_t aviso = texto.find(c.aviso);
    ASSERT_NE(aviso, std::string::npos) << texto;
    if (c.aviso.rfind("textos de", 0) == 0) {
      // The damage lies in the bytes named.
      size_t de = 0, ate = 0;
      ASSERT_EQ(std::sscanf(texto.c_str() + aviso + c.aviso.size(), ", dano entre os bytes %zu e %zu", &de, &ate), 2)
          << texto;
      EXPECT_LE(de, c.byte);
      EXPECT_GE(ate, c.byte);
    }
    EXPECT_EQ(texto.find("captura cortada"), std::string::npos) << texto;
    for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
    // The coupons before client 'F''s (COO 11 to 15) stay; its own (16) goes.
    const std::set<std::string> coos = CoosDosCupons(linhas);
    for (const char* coo : {"000011", "000012", "000013", "000014", "000015"}) EXPECT_EQ(coos.count(coo), 1u) << coo;
    EXPECT_EQ(coos.count("000016"), 0u);
    if (c.soOCupom) {
      EXPECT_EQ(coos.size(), todos.size() - 1);
    }
  }
}

// A coupon whose second item has a shop code of letters: the first item's code end and unit
// lost hand the first item the second's code as its unit and the second the payment's note. A
// unit longer than the layout's three characters is another field's text: the texts slipped,
// and the coupon that took them goes, told with the stream-2 bytes; none is written with a text
// of another field, also where a later stored item's place, counted on the slipped texts,
// leaves stream 1 unread to its end.
TEST_F(TextosRZ, AUnitLongerThanTheLayoutsIsAnotherFieldsText) {
  testkit::CaptureWriterRZ w;
  testkit::CabecalhoRZ c = testkit::CabecalhoDeTeste();
  c.campoImpressora = "010210";
  w.Cabecalho(c);
  testkit::CaptureWriterRZ::Venda v;
  v.codigo = kCodigo;
  v.unidade = "KG";
  v.preco = 250;
  v.quantidade = 2000;
  v.total = 500;
  w.Cupom(26);
  w.Abertura(kCarimbo, "123.456.789-09", "ANA", "RUA C, 3");
  w.VendaItem(2, v);
  v.codigo = "ISENTO";
  w.VendaItem(2, v);
  w.Totalizacao(1000, '0', 0, 1000);
  w.Pagamento(1, 1000, "NOTA");
  w.Fechamento(40, 1000, "", "", "", "OBRIGADO PELA PREFERENCIA");
  // The next coupon sells the first item again, and is cancelled inside.
  v.codigo = kCodigo;
  w.Cupom(26);
  w.Abertura(kCarimbo + 100);
  w.VendaItem(2, v);
  w.CancelaItem(1, 500);
  w.Totalizacao(0, '0', 0, 0);
  w.Cancelado();
  w.Fechamento(30, 0);
  // One sells an item stored before: its place in the store counts the texts stored since.
  w.Cupom(26);
  w.Abertura(kCarimbo + 200);
  w.VendaGuardada(19, w.VendaItem(2, v), 1000);
  w.Totalizacao(750, '0', 0, 750);
  w.Pagamento(1, 750);
  w.Fechamento(20, 750);
  testkit::CupomDeUmItem(w, kCarimbo + 300, "", "", "", 30, kCodigo);
  w.ReducaoZComCRZ(kCarimbo + 3600, 41);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, referencia] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(CoosDosCupons(referencia).size(), 4u);
  const size_t perda = dois.find(std::string(kCodigo) + "\xFFKG\xFFISENTO") + 10;
  ASSERT_NE(perda, std::string::npos);
  std::string danificado = dois;
  danificado.erase(perda, 6);  // the code's last three digits, its end and the unit "KG"
  const auto [r, linhas] = RodaFluxos(um, danificado);
  EXPECT_EQ(r, 1);
  std::string texto;
  for (const std::string& m : mensagens) texto += m;
  EXPECT_NE(texto.find("textos de MFD2.bin nao puderam ser alinhados, dano entre os bytes "), std::string::npos) << texto;
  for (const std::string& l : linhas) EXPECT_EQ(referencia.count(l), 1u) << "a line the sound run does not have: " << l;
  EXPECT_EQ(CoosDosCupons(linhas).count("000011"), 0u);
}

}  // namespace
