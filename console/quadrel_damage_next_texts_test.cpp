// Quadrel end to end: a text end lost among a record's texts in stream 2 makes it read the next
// record's first text. The next record's mark, with the marks after it in place, shows where
// its texts start: the damaged record goes alone, the next one reads from its mark and stays.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::BitVirado;
using testkit::Coos;
using testkit::LinhasDosDocumentos;

class QuadrelTextosDoSeguinte : public testkit::QuadrelConjuntoCompletoBase {
 protected:
  // Stream-2 byte `byte` with bit `bit` turned costs the documents `perdidos` only: nothing
  // written but the sound run's lines, and both day files there.
  void SoOsPerdidos(size_t byte, int bit, const std::set<int>& perdidos) {
    SCOPED_TRACE(".2 byte " + std::to_string(byte) + " bit " + std::to_string(bit));
    ASSERT_EQ(c.dois[byte], '\xff');
    SoOsPerdidosCom(BitVirado(c.dois, byte, bit), perdidos);
  }
  void SoOsPerdidosCom(const std::string& dois, const std::set<int>& perdidos) {
    EXPECT_EQ(RodaMembros(c.um, dois), 2) << saida;
    const std::set<std::string> linhas = LinhasDosDocumentos();
    for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    std::set<int> esperados = Coos(som);
    for (const int coo : perdidos) esperados.erase(coo);
    EXPECT_EQ(Coos(linhas), esperados) << saida;
    EXPECT_EQ(Arquivos("QZ145678.").size(), 2u) << saida;
    EXPECT_EQ(saida.find("registros retirados apos o dano"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("leu textos fora de lugar"), std::string::npos) << saida;
  }
};

TEST_F(QuadrelTextosDoSeguinte, ACouponsLostTextEndCostsThatCouponOnly) {
  const testkit::DocumentoCapturado& primeiro = c.Primeiro(26, 0);
  const testkit::DocumentoCapturado& segundoDia = c.Primeiro(26, 1);
  // The last coupon of the first day, read right before its reduction.
  const testkit::DocumentoCapturado* ultimo = nullptr;
  for (const testkit::DocumentoCapturado& d : c.documentos)
    if (d.tipo == 26 && d.dia == 0) ultimo = &d;
  ASSERT_NE(ultimo, nullptr);
  struct Caso {
    const testkit::DocumentoCapturado* cupom;
    size_t antesDoFim;  // the text end this many bytes before the coupon's texts end
    std::vector<int> bits;
  };
  const Caso casos[] = {
      {&primeiro, 1, {0, 1, 2, 3, 4, 5, 6, 7}},  // right before the next record's mark
      {&primeiro, 4, {7}},                       // the consumer's CPF/CNPJ, read as a control byte
      {ultimo, 3, {1}},
      {&segundoDia, 3, {1}},
  };
  for (const Caso& caso : casos)
    for (const int bit : caso.bits) SoOsPerdidos(caso.cupom->fim2 - caso.antesDoFim, bit, {caso.cupom->coo});
}

TEST_F(QuadrelTextosDoSeguinte, AWithdrawalsLostTextEndLeavesTheReversalAfterIt) {
  // The withdrawal's one text ends right where the reversal's mark puts the reversal's texts:
  // the reversal, and the coupon it changed, stay as the printer recorded them.
  const testkit::DocumentoCapturado& retirada = c.Primeiro(41, 0);
  ASSERT_EQ(c.Primeiro(43, 0).inicio2, retirada.fim2);
  for (const int bit : {0, 6}) SoOsPerdidos(retirada.fim2 - 1, bit, {retirada.coo});
}

TEST_F(QuadrelTextosDoSeguinte, AByteMadeInAReportsTextCostsThatReportOnly) {
  // The report's one text, then a coupon whose first texts are empty: read one byte off, the
  // marks ahead land on text starts as well, which shows nothing of the report's mark alone.
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& relatorio = c.Primeiro(45, dia);
    ASSERT_EQ(c.dois.substr(relatorio.inicio2, 15), "CAIXA CONFERIDO");
    for (const auto& [desde, byte] : {std::pair{21, '\xff'}, std::pair{17, 'S'}, std::pair{6, '\xff'}}) {
      SCOPED_TRACE("report COO " + std::to_string(relatorio.coo) + ", byte " + std::to_string(static_cast<int>(byte)) +
                   " made at " + std::to_string(desde));
      std::string dois = c.dois;
      dois.insert(relatorio.inicio2 + desde, 1, byte);
      SoOsPerdidosCom(dois, {relatorio.coo});
      EXPECT_NE(saida.find("registro 045 retirado: 1 byte a mais em QM510_12345678.2 entre os bytes " +
                           std::to_string(relatorio.inicio2)),
                std::string::npos)
          << saida;
    }
  }
}

TEST_F(QuadrelTextosDoSeguinte, APrinterDataTextEndLostCostsNoDocument) {
  // Its texts are not taken (the names from before stay); the supply after it reads from its
  // mark.
  const testkit::DocumentoCapturado& dados = c.Primeiro(1, 0);
  for (const size_t desde : {95u, 122u, 154u, 250u})
    for (const int bit : {0, 7}) SoOsPerdidos(dados.inicio2 + desde, bit, {});
}

// Many bytes lost or read twice in a record's texts: the one shift that puts the marks ahead on
// text starts realigns the texts after it, however far. Bytes lost past the record's mark may
// have taken the start of the texts after it: those are withdrawn too, and no more.
TEST_F(QuadrelTextosDoSeguinte, ManyBytesLostOrReadTwiceCostOnlyTheTextsTheyMayReach) {
  const testkit::DocumentoCapturado& dados = c.Primeiro(1, 0);
  const testkit::DocumentoCapturado& cupom = c.Primeiro(26, 0);
  const testkit::DocumentoCapturado& suprimento = c.Primeiro(57, 0);
  const testkit::DocumentoCapturado& cupomDia2 = c.Primeiro(26, 1);
  ASSERT_EQ(suprimento.fim2, cupom.inicio2);
  const auto perde = [this](size_t byte, size_t n) { return c.dois.substr(0, byte) + c.dois.substr(byte + n); };
  const auto repete = [this](size_t byte, size_t n) {
    return c.dois.substr(0, byte + n) + c.dois.substr(byte);
  };
  // The second day's first coupon read twice: the next record that takes texts is the coupon
  // after the voucher (no texts), and the reversal that changed it goes with it.
  const testkit::DocumentoCapturado* seguinte = nullptr;
  for (const testkit::DocumentoCapturado& d : c.documentos)
    if (d.tipo == 26 && d.dia == 1 && d.coo > cupomDia2.coo && seguinte == nullptr) seguinte = &d;
  ASSERT_NE(seguinte, nullptr);
  struct Caso {
    const char* nome;
    std::string dois;
    std::set<int> perdidos;
    std::string aviso;
  };
  const Caso casos[] = {
      {"9 bytes lost in the first coupon's texts", perde(cupom.inicio2 + 29, 9), {cupom.coo},
       "registro 026 retirado: 9 bytes perdidos em QM510_12345678.2 entre os bytes " + std::to_string(cupom.inicio2)},
      {"16 bytes of the printer data's texts read twice", repete(dados.inicio2 + 29, 16), {},
       "registro 001 retirado: 16 bytes a mais em QM510_12345678.2 entre os bytes " + std::to_string(dados.inicio2)},
      {"32 bytes lost from the printer data's last texts into the coupon's", perde(suprimento.inicio2 - 15, 32),
       {suprimento.coo, cupom.coo}, "seus textos podem estar entre os bytes perdidos em QM510_12345678.2"},
      {"the second day's first coupon's texts read twice", repete(cupomDia2.inicio2, cupomDia2.fim2 - cupomDia2.inicio2),
       {seguinte->coo}, std::to_string(cupomDia2.fim2 - cupomDia2.inicio2) + " bytes a mais em QM510_12345678.2"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    SoOsPerdidosCom(k.dois, k.perdidos);
    EXPECT_NE(saida.find(k.aviso), std::string::npos) << saida;
    EXPECT_EQ(saida.find("captura cortada"), std::string::npos) << saida;
  }
}

}  // namespace
