// Z reports whose first stream had one bit turned in a coupon's time stamp, sub-code or table
// index: the coupon goes, told by its byte, and the sound documents after it are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00

class DecodificaRZDataDoCupom : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZDataDoCupom, ADamagedCouponGoesAloneAndTheLaterOnesAreWritten) {
  testkit::CaptureWriterRZ w;
  const testkit::FinsDosCupons fins = testkit::CapturaDeCupons(w, 5, kCarimbo);
  const std::string um = w.Fluxos().fluxo1(), dois = w.Fluxos().fluxo2();
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  // Each coupon: its type, its opening's sub-code and its stamp, then its sale (its rate index
  // 17 bytes after the type), total, payment ("10" 96 bytes after the type) and closing ("13"
  // 112 bytes after it).
  const size_t cupom11 = fins.fluxo1[0] - (fins.fluxo1[1] - fins.fluxo1[0]), cupom12 = fins.fluxo1[0];
  const size_t cupom13 = fins.fluxo1[1], cupom14 = fins.fluxo1[2], cupom15 = fins.fluxo1[3];
  ASSERT_EQ(um.substr(cupom11, 5), "02601");
  ASSERT_EQ(um.substr(cupom12, 5), "02601");
  ASSERT_EQ(um.substr(cupom11 + 96, 4), "1001");
  ASSERT_EQ(um.substr(cupom11 + 112, 2), "13");
  ASSERT_EQ(um.substr(cupom12 + 15, 4), "0201");

  struct Caso {
    const char* nome;
    size_t byte;
    char bit;  // the bit turned in it
    std::string aviso;
    std::string retirado;  // the COO that goes
  };
  const std::vector<Caso> casos = {
      {"the first coupon's stamp past 2031", cupom11 + 5, 1,
       "data alem de 2031 em MFD1.BIN, byte " + std::to_string(cupom11 + 5), "000011"},
      {"the first coupon's stamp days after the next ones", cupom11 + 8, 1,
       "data fora do dia dos registros que o cercam em MFD1.BIN, byte " + std::to_string(cupom11 + 5), "000011"},
      {"the second coupon's stamp days after the next ones", cupom12 + 8, 1,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom12 + 5),
       "000012"},
      // A minute and more off, in order with one neighbour and not the other: the closing of
      // the coupon before (each lasts 30 s) or the opening of the one after tells which of
      // the two was misread.
      {"the second coupon's stamp 100 s later, past the third's", cupom12 + 12, 1,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom12 + 5),
       "000012"},
      {"the third coupon's stamp 100 s earlier, before the second's", cupom13 + 12, 1,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom13 + 5),
       "000013"},
      {"the fourth coupon's stamp 100 s earlier, before the third's", cupom14 + 12, 1,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom14 + 5),
       "000014"},
      // The first of the report, past the second and not the third: nothing before it dates
      // it, and read right it would close after the second opened, or leave the second too
      // little room before the third (100 s and 80 s later).
      {"the first coupon's stamp 100 s later, past the second's", cupom11 + 12, 1,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom11 + 5),
       "000011"},
      {"the first coupon's stamp 80 s later, past the second's", cupom11 + 13, 8,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom11 + 5),
       "000011"},
      // Months after the reduction that follows it: dated off its day, it is no witness against
      // that reduction.
      {"the last coupon's stamp months after the reduction", cupom15 + 7, 2,
       "data fora do dia dos registros que o cercam em MFD1.BIN, byte " + std::to_string(cupom15 + 5), "000015"},
      // Months before the first coupon, which nothing before it dates: the next ones show which.
      {"the second coupon's stamp months before the others", cupom12 + 8, 8,
       "data e hora fora de ordem com as dos registros vizinhos em MFD1.BIN, byte " + std::to_string(cupom12 + 5),
       "000012"},
      // "10" read "00": the coupon ends there, its payment and closing read as other records.
      {"the first coupon's payment sub-code read as its end", cupom11 + 96, 1,
       "registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " +
           std::to_string(cupom11 + 96),
       "000011"},
      // "13" read "03": the closing read as a sale, whose rate index its duration's "00" gives.
      // The first record of the report: its bytes past its type are tried all the same.
      {"the first coupon's closing sub-code read as a sale's", cupom11 + 112, 1,
       "registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " +
           std::to_string(cupom11 + 112),
       "000011"},
      // The last coupon's: the sale's fields run on to the end of stream 1, taking the reduction
      // as theirs. A stream with the byte put right reads the reduction after it.
      {"the last coupon's closing sub-code read as a sale's", cupom15 + 112, 1,
       "registro retirado (byte trocado): o resto lido em passo ate o fim dos dois fluxos em MFD1.BIN, byte " +
           std::to_string(cupom15 + 112),
       "000015"},
      {"the second coupon's rate index out of the table", cupom12 + 18, 1,
       "COO 000012: Registro 026 com indice de aliquota fora da tabela: 00 em MFD1.BIN, byte " +
           std::to_string(cupom12 + 17),
       "000012"},
      // Payment means are numbered from 1 ("Dinheiro").
      {"the first coupon's payment index read 00", cupom11 + 99, 1,
       "COO 000011: Registro 026 com indice de forma de pagamento fora da tabela: 00 em MFD1.BIN, byte " +
           std::to_string(cupom11 + 98),
       "000011"},
  };
  std::set<std::string> coos = CoosDosCupons(sadias);
  ASSERT_EQ(coos.size(), 5u);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ c.bit);
    const auto [r, linhas] = RodaFluxos(danificado, dois);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(Avisou(c.aviso)) << (mensagens.empty() ? std::string() : mensagens.front());
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    std::set<std::string> esperados = coos;
    esperados.erase(c.retirado);
    EXPECT_EQ(CoosDosCupons(linhas), esperados);
    // Its coupon line and its item's go; the reduction and every other line stay.
    EXPECT_EQ(linhas.size(), sadias.size() - 2);
  }
}

}  // namespace
