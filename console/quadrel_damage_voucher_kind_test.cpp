// Quadrel end to end on the full set: a non-fiscal voucher's type or one of its sub-codes misread
// between sound marks. The record is one voucher of doubtful kind: withdrawn and counted as the
// voucher its layout shows (COO and GNF), so the day's reduction confirms the count and every
// other document stays, with its day file; its cancellation, right after it, goes with it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

using testkit::Coos;
using testkit::LinhasDosDocumentos;

class QuadrelTipoDoComprovante : public testkit::QuadrelConjuntoCompletoBase {
 protected:
  void SetUp() override {
    QuadrelConjuntoCompletoBase::SetUp();
    arquivos = Arquivos();
  }

  // The day files and the joined file the run wrote, by the start of their names.
  static std::set<std::string> Arquivos() {
    std::set<std::string> nomes;
    for (const auto& [nome, linhas] : testkit::LinhasPorArquivo()) nomes.insert(nome);
    return nomes;
  }

  // Whether the output names a byte of stream 1 from `de` to `ate` (the damaged record).
  bool NomeiaByteEntre(uint64_t de, uint64_t ate) const {
    static const std::regex kByte(R"(QM510_12345678\.1(?:, byte | entre os bytes |: \d+ bytes danificados a partir do byte )(\d+))");
    for (std::sregex_iterator i(saida.begin(), saida.end(), kByte), fim; i != fim; ++i)
      if (const uint64_t b = std::stoull((*i)[1].str()); b >= de && b <= ate) return true;
    return false;
  }

  std::set<std::string> arquivos;
};

TEST_F(QuadrelTipoDoComprovante, AVoucherWithItsTypeOrASubCodeMisreadCostsItAndItsCancellationOnly) {
  // From the voucher's mark: mark (7), type (3), opening "01" and its stamp, an item "02" (25
  // digits), the subtotal "08" (37), a payment "10" (14) and the closing "13".
  struct Caso {
    const char* nome;
    size_t offset;
  };
  const Caso casos[] = {{"the type's middle digit", 8},
                        {"the opening sub-code's first digit", 10},
                        {"the payment sub-code's first digit", 88},
                        {"the closing sub-code's last digit", 105}};
  for (const int dia : {0, 1}) {
    const testkit::DocumentoCapturado& voucher = c.Primeiro(38, dia);
    const testkit::DocumentoCapturado& cancelamento = c.Primeiro(39, dia);
    ASSERT_EQ(cancelamento.inicio1, voucher.fim1);
    ASSERT_EQ(c.um.substr(voucher.inicio1 + 7, 5), "03801");
    ASSERT_EQ(c.um.substr(voucher.inicio1 + 88, 2), "10");
    ASSERT_EQ(c.um.substr(voucher.inicio1 + 104, 2), "13");
    std::set<int> esperados = Coos(som);
    esperados.erase(voucher.coo);
    esperados.erase(cancelamento.coo);
    for (const Caso& caso : casos) {
      for (int bit = 0; bit < 8; ++bit) {
        const size_t byte = voucher.inicio1 + caso.offset;
        SCOPED_TRACE("day " + std::to_string(dia) + ", " + caso.nome + " (byte " + std::to_string(byte) + ") bit " +
                     std::to_string(bit));
        EXPECT_EQ(RodaMembros(testkit::BitVirado(c.um, byte, bit), c.dois), 2) << saida;
        const std::set<std::string> linhas = LinhasDosDocumentos();
        for (const std::string& l : linhas) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
        EXPECT_EQ(Coos(linhas), esperados) << saida;
        EXPECT_EQ(Arquivos(), arquivos) << saida;
        EXPECT_TRUE(NomeiaByteEntre(voucher.inicio1 + 7, voucher.fim1 - 1)) << saida;
      }
    }
  }
}

}  // namespace
