// The Z road's item codes where the capture's codes do not pass the bar-code check (a shop's
// own): a code standing once that is a code the capture repeats with a digit lost, or one that
// fails its check a digit away from a repeated one that passes, is that code damaged. Its coupon
// goes alone, with a warning naming the byte; nothing the printer did not record is written. A
// shop's codes in sequence, one digit apart, are no damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
constexpr int kCupons = 8;

// A day of coupons of one item each, with these codes, and the reduction.
void Captura(testkit::CaptureWriterRZ& w, const std::vector<std::string>& codigos) {
  testkit::CabecalhoRZ c = testkit::CabecalhoDeTeste();
  c.campoImpressora = "010210";
  w.Cabecalho(c);
  for (size_t i = 0; i < codigos.size(); ++i) {
    testkit::CupomDeUmItem(w, kCarimbo + 60 * static_cast<uint32_t>(i), "",
                           "CLIENTE " + std::string(1, static_cast<char>('A' + i)), "", 30, codigos[i]);
  }
  w.ReducaoZComCRZ(kCarimbo + 3600, 41);
}

class CodigosRZ : public testkit::DecodificaRZTeste {
 protected:
  std::string Mensagens() const {
    std::string texto;
    for (const std::string& m : mensagens) texto += m + "\n";
    return texto;
  }
};

TEST_F(CodigosRZ, ACodeTheCaptureRepeatsWithADigitLostOrChangedCostsItsCoupon) {
  // Shop codes failing the check, and one bar code that passes it, each in half the coupons.
  const std::string loja = "7891234567890", barras = "7891000100103";
  std::vector<std::string> codigos;
  for (int i = 0; i < kCupons; ++i) codigos.push_back(i % 2 == 0 ? loja : barras);
  testkit::CaptureWriterRZ w;
  Captura(w, codigos);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, som] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1) << Mensagens();
  ASSERT_EQ(CoosDosCupons(som).size(), static_cast<size_t>(kCupons));
  // The fifth coupon (COO 15) sells the shop's code, the sixth (COO 16) the bar code.
  const size_t daLoja = dois.find(loja, dois.find("CLIENTE E")), deBarras = dois.find(barras, dois.find("CLIENTE F"));
  ASSERT_NE(daLoja, std::string::npos);
  ASSERT_NE(deBarras, std::string::npos);
  const auto virado = [&dois = dois](size_t byte, int bit) {
    std::string d = dois;
    d[byte] = static_cast<char>(d[byte] ^ (1 << bit));
    return d;
  };
  const struct {
    const char* caso;
    std::string dois;
    std::string aviso;
    const char* coo;
  } casos[] = {
      {"a digit lost from a shop's code", std::string(dois).erase(daLoja + 3, 1),
       "codigo do item '789234567890' com um digito perdido de um codigo de barras em MFD2.bin, byte " +
           std::to_string(daLoja + 3),
       "000015"},
      {"a digit of the bar code made another", virado(deBarras + 8, 0),
       "codigo do item '7891000110103' com digito verificador que nao confere em MFD2.bin, byte " +
           std::to_string(deBarras + 8),
       "000016"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto [r, linhas] = RodaFluxos(um, c.dois);
    EXPECT_EQ(r, 1) << Mensagens();
    EXPECT_NE(Mensagens().find(c.aviso), std::string::npos) << Mensagens();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line the sound run does not have: " << l;
    std::set<std::string> esperados = CoosDosCupons(som);
    esperados.erase(c.coo);
    EXPECT_EQ(CoosDosCupons(linhas), esperados);
  }
}

TEST_F(CodigosRZ, AShopsCodesInSequenceAreNoDamage) {
  // Codes one digit apart, the one that passes the check (7891000000014) sold twice, its
  // neighbours once; and a shorter code, sold twice, that is a longer one with a digit lost.
  const std::vector<std::string> codigos = {"7891000000012", "7891000000013", "7891000000014", "7891000000014",
                                            "7891000000015", "789100000001",  "789100000001",  "7891000000016"};
  testkit::CaptureWriterRZ w;
  Captura(w, codigos);
  const auto [r, linhas] = RodaFluxos(w.Fluxos().fluxo1(), w.Fluxos().fluxo2());
  EXPECT_EQ(r, -1) << Mensagens();
  EXPECT_EQ(CoosDosCupons(linhas).size(), codigos.size()) << Mensagens();
}

}  // namespace
