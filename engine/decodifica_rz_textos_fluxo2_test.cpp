// The Z road's stream 2 (the report's texts) with one bit turned: an item's code with a byte no
// code has, where the capture repeats that code in digits, costs its coupon; a text end turned
// into another byte reads two texts as one and every later text a place early, and where only
// that byte made a text end again reads both streams to their end in step, the texts are put back
// in place: the coupon that took the damaged text goes (a header's text is told), the others stay.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
const char* const kCodigo = "7891234567890";  // every coupon's item: a shop's own code

class TextosFluxo2RZ : public testkit::DecodificaRZTeste {
 protected:
  std::string Mensagens() const {
    std::string texto;
    for (const std::string& m : mensagens) texto += m + "\n";
    return texto;
  }
};

TEST_F(TextosFluxo2RZ, ATurnedBitInACodeOrATextEndCostsOnlyTheDocumentThatTookIt) {
  testkit::CaptureWriterRZ w;
  testkit::CapturaDeCupons(w, 5, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, som] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1) << Mensagens();
  const std::set<std::string> todos = CoosDosCupons(som);
  ASSERT_EQ(todos.size(), 5u);
  // The header's last texts: the IE, the IM and the message (both empty), the state code.
  ASSERT_EQ(dois.substr(176, 15), "123456789\xFF\xFF\xFFSP\xFF");
  // The first coupon's consumer (COO 11) and its item's code, the third coupon's unit (COO 13).
  const size_t nome = dois.find("CLIENTE 0");
  ASSERT_EQ(dois.substr(nome, 13), "CLIENTE 0\xFF\xFF" + std::string(kCodigo, 2));
  const size_t codigo = nome + 11;
  ASSERT_EQ(codigo, 203u);
  const size_t unidade = dois.find("UN", dois.find("CLIENTE 2"));
  ASSERT_NE(unidade, std::string::npos);

  const struct {
    const char* caso;
    size_t byte;
    int bit;
    std::string aviso;
    const char* retirado;  // the coupon that goes; none: every one stays
  } casos[] = {
      {"a code's digit made a letter", codigo + 1, 6,
       "registro 026 retirado: codigo do item '7x91234567890' com um caractere fora de um codigo de barras em MFD2.bin, "
       "byte 204",
       "000011"},
      {"a code's digit made a byte above the letters", codigo + 5, 7,
       "registro 026 retirado: codigo do item '78912?4567890' com um caractere fora de um codigo de barras em MFD2.bin, "
       "byte 208",
       "000011"},
      {"the header's IM's end", 186, 6,
       "cabecalho com fim de texto danificado em MFD2.bin, byte 186: textos realinhados ate o fim dos dois fluxos",
       nullptr},
      {"the consumer's name's end", nome + 9, 6,
       "registro 026 retirado: fim de texto danificado em MFD2.bin, byte " + std::to_string(nome + 9) +
           ": textos realinhados ate o fim dos dois fluxos",
       "000011"},
      {"the code's end", codigo + 13, 0,
       "registro 026 retirado: fim de texto danificado em MFD2.bin, byte " + std::to_string(codigo + 13) +
           ": textos realinhados ate o fim dos dois fluxos",
       "000011"},
      {"a later coupon's unit's end", unidade + 2, 7,
       "registro 026 retirado: fim de texto danificado em MFD2.bin, byte " + std::to_string(unidade + 2) +
           ": textos realinhados ate o fim dos dois fluxos",
       "000013"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::string danificado = dois;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ (1 << c.bit));
    const auto [r, linhas] = RodaFluxos(um, danificado);
    EXPECT_EQ(r, 1) << Mensagens();
    EXPECT_NE(Mensagens().find(c.aviso), std::string::npos) << Mensagens();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line the sound run does not have: " << l;
    std::set<std::string> esperados = todos;
    if (c.retirado != nullptr) esperados.erase(c.retirado);
    EXPECT_EQ(CoosDosCupons(linhas), esperados) << Mensagens();
  }
}

// A run of bytes 0xFF inside an item's code, where an item with a code of letters follows: the
// code reads short, the unit empty, the next item's code empty and its unit the code's last
// digit. A unit of digits shows the slip there: the coupon is not written with another field's
// text, and the damage is told in stream 2 where it shows.
TEST_F(TextosFluxo2RZ, BytesFFInsideACodeBeforeAnotherItemAreToldInStream2) {
  testkit::CaptureWriterRZ w;
  w.Cabecalho(testkit::CabecalhoDeTeste());
  testkit::CaptureWriterRZ::Venda v;
  v.unidade = "KG";
  v.preco = 250;
  v.quantidade = 2000;
  v.total = 500;
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.VendaItem(2, v);
  v.codigo = "ISENTO";
  w.VendaItem(2, v);
  w.Totalizacao(1000, '0', 0, 1000);
  w.Pagamento(1, 1000);
  w.Fechamento(20, 0);
  testkit::CupomDeUmItem(w, kCarimbo + 60, "", "CLIENTE", "", 30);
  w.ReducaoZComCRZ(kCarimbo + 600, 41);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, som] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1) << Mensagens();
  ASSERT_EQ(CoosDosCupons(som).size(), 2u) << Mensagens();
  const size_t codigo = dois.find(std::string(kCodigo) + "\xFFKG\xFFISENTO");
  ASSERT_NE(codigo, std::string::npos);
  const size_t byte = codigo + 12;  // the code's last digit
  std::string danificado = dois;
  danificado.insert(byte, 3, '\xFF');
  const auto [r, linhas] = RodaFluxos(um, danificado);
  EXPECT_EQ(r, 1) << Mensagens();
  const std::string aviso = "textos de MFD2.bin nao puderam ser alinhados, dano entre os bytes ";
  const size_t onde = Mensagens().find(aviso);
  ASSERT_NE(onde, std::string::npos) << Mensagens();
  const std::string faixa = Mensagens().substr(onde + aviso.size());
  const size_t de = std::stoul(faixa), ate = std::stoul(faixa.substr(faixa.find(" e ") + 3));
  EXPECT_LE(de, byte);
  // Told where the unit of digits ends (the three ends and the digit after the damage), not
  // where a later text shows it.
  EXPECT_GE(ate, byte);
  EXPECT_LE(ate, byte + 4);
  for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line the sound run does not have: " << l;
  EXPECT_EQ(CoosDosCupons(linhas).count("000011"), 0u) << Mensagens();
}

}  // namespace

// Stream 2 cut on a text's end while stream 1 reads on: one text end lost earlier would leave
// exactly one text wanted at the end, so more wanted show the cut. The documents whose texts
// all stand before it are kept; those that want texts past it go; the reduction, which takes
// none, stays. One text short of the whole is either: the last coupon goes with the texts
// since they were last shown in place.
TEST_F(TextosFluxo2RZ, AStream2CutAtADocumentsEndKeepsTheDocumentsBeforeIt) {
  testkit::CaptureWriterRZ w;
  const testkit::FinsDosCupons fins = testkit::CapturaDeCupons(w, 5, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, som] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1) << Mensagens();
  ASSERT_EQ(fins.fluxo2[0], 225u);
  ASSERT_EQ(fins.fluxo2[4], dois.size());

  const struct {
    size_t corte;
    std::string aviso;
    std::set<std::string> mantidos;
  } casos[] = {
      {fins.fluxo2[0], "captura cortada em MFD2.bin, byte " + std::to_string(fins.fluxo2[0]), {"000011"}},
      {fins.fluxo2[3], "captura cortada em MFD2.bin, byte " + std::to_string(fins.fluxo2[3]),
       {"000011", "000012", "000013", "000014"}},
      {dois.size() - 1, "textos de MFD2.bin nao puderam ser alinhados", {"000011", "000012", "000013", "000014"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corte);
    const auto [r, linhas] = RodaFluxos(um, dois.substr(0, c.corte));
    EXPECT_EQ(r, 1) << Mensagens();
    EXPECT_NE(Mensagens().find(c.aviso), std::string::npos) << Mensagens();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line the sound run does not have: " << l;
    EXPECT_EQ(CoosDosCupons(linhas), c.mantidos) << Mensagens();
    EXPECT_EQ(Registros(linhas, "E16"), 1) << Mensagens();
  }
}
