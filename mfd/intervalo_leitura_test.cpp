/*
 * Tests the listing's interval test through the decoder's shared state. Each case resets
 * EstadoMFD, sets the reading bounds, takes the interval type from TipoIntervaloLeitura, and sets
 * the COO, its wrap count, the CRZ and the record type. It then checks both the verdict of
 * Kestro_MFD_ForaDoIntervalo and the FoiForaDoIntervalo flag that call leaves. A second test walks
 * a date reading document by document to check when the reading's first CRZ and date are recorded,
 * and that the date test applies only to date readings.
 */
#include "mfd/intervalo_leitura.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mfd/estado_decodificador.h"

namespace kestro {
namespace {

// Seconds since 01/01/2000 00:00:00 as the 10-digit text of the tape.
std::string Carimbo(long long segundos) {
  // Zero-padded to ten digits: k2004, 1461 days or 126230400 seconds, becomes "0126230400".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010lld", segundos);
  return buf;
}
constexpr long long kDia = 86400;
// 01/01/2004 00:00:00: 1461 days after 01/01/2000.
constexpr long long k2004 = 1461 * kDia;

// The bounds as the header gives them, the counters as the record being decoded left them, the
// document's seconds and the expected verdict. A tipoRegistro of 2 is the Z record, whose CRZ has
// already stepped.
struct Caso {
  const char* nome;
  const char* ini;
  const char* fim;
  int32_t coo;
  int32_t voltas;
  int32_t crz;
  int32_t tipoRegistro;
  long long segundos;
  bool fora;
};

class IntervaloLeitura : public ::testing::TestWithParam<Caso> {};

TEST_P(IntervaloLeitura, DecidesWhetherTheDocumentIsListed) {
  const Caso& c = GetParam();
  auto& e = EstadoMFD();
  e.Reinicia();
  e.Dados.LeituraIni = c.ini;
  e.Dados.LeituraFim = c.fim;
  e.TipoIntervaloMFD = TipoIntervaloLeitura(c.ini);
  e.Contadores.COO = c.coo;
  e.VoltasCOO = c.voltas;
  e.Contadores.CRZ = c.crz;
  e.TipoRegistro = c.tipoRegistro;
  EXPECT_EQ(Kestro_MFD_ForaDoIntervalo(Carimbo(c.segundos)), c.fora);
  EXPECT_EQ(e.FoiForaDoIntervalo, c.fora ? 1 : 0);
}

// Wrap cases: with 00999990 to 00000010 the end is below the start, so COO 5 after one wrap counts
// as 1000005, inside up to 1000010, while COO 11 counts as 1000011 and is outside. CRZ cases: CRZ
// 10 on an ordinary record belongs to reduction 11, below 12, so it is outside; CRZ 11 on one
// belongs to 12 and is inside.
INSTANTIATE_TEST_SUITE_P(
    Casos, IntervaloLeitura,
    ::testing::Values(
        Caso{"coo abaixo", "00000100", "00000200", 99, 0, 0, 26, 0, true},
        Caso{"coo primeiro", "00000100", "00000200", 100, 0, 0, 26, 0, false},
        Caso{"coo ultimo", "00000100", "00000200", 200, 0, 0, 26, 0, false},
        Caso{"coo acima", "00000100", "00000200", 201, 0, 0, 26, 0, true},
        Caso{"coo antes da volta", "00999990", "00000010", 999995, 0, 0, 26, 0, false},
        Caso{"coo depois da volta", "00999990", "00000010", 5, 1, 0, 26, 0, false},
        Caso{"coo depois da volta acima", "00999990", "00000010", 11, 1, 0, 26, 0, true},
        Caso{"coo antes do intervalo", "00999990", "00000010", 999989, 0, 0, 26, 0, true},
        // An interval wholly after the wrap, read from a stretch that begins before it.
        Caso{"intervalo depois da volta", "00000001", "00000010", 5, 1, 0, 26, 0, false},
        Caso{"intervalo depois da volta coo antes dela", "00000001", "00000010", 999998, 0, 0, 26, 0, true},
        Caso{"intervalo antes da volta coo depois dela", "00999991", "00999999", 3, 1, 0, 26, 0, true},
        Caso{"data na vespera", "20040101", "20040131", 1, 0, 0, 26, k2004 - 1, true},
        Caso{"data primeira", "20040101", "20040131", 1, 0, 0, 26, k2004, false},
        Caso{"data ultima", "20040101", "20040131", 1, 0, 0, 26, k2004 + 31 * kDia - 1, false},
        Caso{"data seguinte", "20040101", "20040131", 1, 0, 0, 26, k2004 + 31 * kDia, true},
        // A reading asked by CRZ lists the documents of reductions 12 to 14.
        Caso{"crz dia da reducao 11", "30000012", "30000014", 1, 0, 10, 26, 0, true},
        Caso{"crz a reducao 11", "30000012", "30000014", 1, 0, 11, 2, 0, true},
        Caso{"crz dia da reducao 12", "30000012", "30000014", 1, 0, 11, 26, 0, false},
        Caso{"crz a reducao 12", "30000012", "30000014", 1, 0, 12, 2, 0, false},
        Caso{"crz dia da reducao 14", "30000012", "30000014", 1, 0, 13, 45, 0, false},
        Caso{"crz a reducao 14", "30000012", "30000014", 1, 0, 14, 2, 0, false},
        Caso{"crz dia seguinte", "30000012", "30000014", 1, 0, 14, 26, 0, true},
        Caso{"sem intervalo", "", "", 1, 0, 0, 26, 0, false}),
    [](const auto& info) {
      // Test names may hold no blanks, so each blank becomes '_'.
      std::string n = info.param.nome;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// The first document is outside and leaves PrimeiroCRZ as it was. The next one is inside, so it
// records CRZ 20 + 1 as "%06d", giving "000021", and the first ten characters of its date.
TEST(IntervaloLeituraInicio, FirstDocumentInsideAfterOutsideRecordsFirstCRZAndDate) {
  auto& e = EstadoMFD();
  e.Reinicia();
  e.Dados.LeituraIni = "20040101";
  e.Dados.LeituraFim = "20040131";
  e.TipoIntervaloMFD = 2;
  e.Contadores.CRZ = 20;
  EXPECT_TRUE(Kestro_MFD_ForaDoIntervalo(Carimbo(k2004 - 10)));
  EXPECT_EQ(e.PrimeiroCRZ, "000000");
  EXPECT_FALSE(Kestro_MFD_ForaDoIntervalo(Carimbo(k2004 + 3600)));
  EXPECT_EQ(e.PrimeiroCRZ, "000021");
  EXPECT_EQ(e.PrimeiraData, "01/01/2004");
  e.Contadores.CRZ = 21;
  EXPECT_FALSE(Kestro_MFD_ForaDoIntervalo(Carimbo(k2004 + kDia)));
  EXPECT_EQ(e.PrimeiroCRZ, "000021");  // later documents inside leave them
  EXPECT_EQ(e.PrimeiraData, "01/01/2004");
  // Forty days on is outside; going back inside sets them again from CRZ 21 + 1.
  EXPECT_TRUE(Kestro_MFD_ForaDoIntervalo(Carimbo(k2004 + 40 * kDia)));
  EXPECT_FALSE(Kestro_MFD_ForaDoIntervalo(Carimbo(k2004 + 2 * kDia)));
  EXPECT_EQ(e.PrimeiroCRZ, "000022");  // inside again after outside: set again
  EXPECT_EQ(e.PrimeiraData, "03/01/2004");

  // The date test applies to date readings only.
  e.TipoIntervaloMFD = 1;
  EXPECT_FALSE(Kestro_MFD_DataForaDoIntervalo("01/01/1999 00:00:00"));
  e.TipoIntervaloMFD = 2;
  EXPECT_TRUE(Kestro_MFD_DataForaDoIntervalo("01/01/1999 00:00:00"));
  // Any start but '0' or '2', the empty one included, is a CRZ reading.
  EXPECT_EQ(TipoIntervaloLeitura("3"), 3);
  EXPECT_EQ(TipoIntervaloLeitura(""), 3);
}

}  // namespace
}  // namespace kestro
