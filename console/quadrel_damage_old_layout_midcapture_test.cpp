// Quadrel end to end on the sample capture in the old layout (no sync marks), damage inside the
// capture: a reduction whose COO or CRZ reads the count a byte off costs that reduction alone, and
// the reading picks up at the next day; a record damaged in place past its opening (a report's
// closing, a reduction's sub-code) costs itself alone; a digit of the header's CRZ is put right by
// the first two reductions, as on the marked layout; a reduction damaged after a pick-up costs
// itself alone, not the pick-up's documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/quadrel_e2e.h"

namespace {

class QuadrelDamageOldLayoutMidcapture : public testkit::QuadrelSemMarcasBase {};

TEST_F(QuadrelDamageOldLayoutMidcapture, AReductionReadAByteOffCostsItselfAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  // The first day's reduction: type, sub-code, time stamp, then its COO 000109.
  size_t z = um.find("00201");
  while (z != std::string::npos && um.compare(z + 15, 6, "000109") != 0) z = um.find("00201", z + 1);
  ASSERT_NE(z, std::string::npos);

  struct Caso {
    const char* nome;
    size_t byte;
    bool perdido;  // the byte lost, otherwise a '0' inserted before it
    std::string lido;  // the reduction's count as it then reads, and the count
  };
  const std::string coo = " onde a contagem chegou a 000109", crz = " onde a contagem chegou a 000005";
  const std::vector<Caso> casos = {
      {"a byte of its time stamp lost", z + 10, true, "COO 001090" + coo},
      {"a digit of its COO lost", z + 18, true, "COO 000090" + coo},
      {"a zero inserted in its COO", z + 16, false, "COO 000010" + coo},
      // Its COO the count: the byte was lost after it, in the movement's time stamp.
      {"a byte of its movement day lost", z + 26, true, "CRZ 000050" + crz},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.perdido) danificado.erase(c.byte, 1);
    else danificado.insert(c.byte, 1, '0');
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: reducao Z com " + c.lido + ", lido um byte fora em QM510_12345678.1, byte " +
                         std::to_string(z) + ": reducao retirada"),
              std::string::npos)
        << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    // The reduction (COO 109) and its day file alone go; the day's documents and the next days
    // stay as in the sound run.
    testkit::SoOPerdido(coosSom, som, somPorArquivo, 109, "QZ145678.ACA");
  }
}

TEST_F(QuadrelDamageOldLayoutMidcapture, ARecordDamagedPastItsOpeningCostsItselfAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  // Each day's management report (COO 108, 117, 126): type, sub-code, time stamp, then its report
  // and its closing "13"; each day's reduction (COO 109, 118, 127) follows it.
  std::vector<size_t> relatorios, reducoes;
  for (size_t i = um.find("04501"); i != std::string::npos; i = um.find("04501", i + 1)) relatorios.push_back(i);
  for (const char* coo : {"000109", "000118", "000127"})
    for (size_t i = um.find("00201"); i != std::string::npos; i = um.find("00201", i + 1))
      if (um.compare(i + 15, 6, coo) == 0) reducoes.push_back(i);
  ASSERT_EQ(relatorios.size(), 3u);
  ASSERT_EQ(reducoes.size(), 3u);
  for (size_t d = 0; d < 3; ++d) ASSERT_EQ(um.substr(relatorios[d] + 19, 2), "13");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    int coo;  // the damaged document
  };
  const std::vector<Caso> casos = {
      {"a report's closing sub-code", relatorios[1] + 19, 4, 117},
      {"a report's closing digit, day 1", relatorios[0] + 22, 4, 108},
      {"a report's closing sub-code, day 3", relatorios[2] + 19, 4, 126},
      {"a reduction's sub-code", reducoes[1] + 3, 0, 118},
      {"a reduction's sub-code, last day", reducoes[2] + 3, 0, 127},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, c.byte, c.bit), dois), 2) << saida;
    EXPECT_EQ(saida.find("nao diz se o cancelou"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("estorno de pagamento"), std::string::npos) << saida;
    testkit::SoOPerdido(coosSom, som, somPorArquivo, c.coo, testkit::DiaDaAmostra35(c.coo));
  }
}

TEST_F(QuadrelDamageOldLayoutMidcapture, ADamagedDigitOfTheHeadersCRZIsPutRightByTheFirstTwoReductions) {
  ASSERT_EQ(RodaMembros(um, dois), 2) << saida;
  const auto som = testkit::LinhasEmOrdem();
  ASSERT_GE(som.size(), 3u) << "the joined file and the day files";
  // Without marks the header's CRZ stands 49 bytes in: four digits, 34 after its COO's first.
  constexpr size_t kCRZ = 49;
  const std::string crz = um.substr(kCRZ, 4);
  ASSERT_EQ(crz.find_first_not_of("0123456789"), std::string::npos) << crz;
  for (size_t digito = 0; digito < 4; ++digito) {
    SCOPED_TRACE("digit " + std::to_string(digito));
    const std::string danificado = testkit::BitVirado(um, kCRZ + digito, 0);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    testkit::CRZDoCabecalhoCorrigido(saida, danificado.substr(kCRZ, 4), crz, kCRZ + digito, som);
  }
}

}  // namespace

namespace {

// Two damages far apart, the later in a reduction: a reduction takes no texts, so the pick-up
// after the first is proved by its day's reduction and the texts to the end across it. Each
// costs what it costs alone.
TEST_F(QuadrelDamageOldLayoutMidcapture, ADamagedReductionAfterAPickUpCostsItselfAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  const auto somPorArquivo = testkit::LinhasPorArquivo();
  // Coupons 103 and 106, reductions 118 and 127 where the old layout holds them.
  ASSERT_EQ(um.substr(462, 5), "02601");
  ASSERT_EQ(um.substr(1239, 5), "02601");
  ASSERT_EQ(um.substr(3469 + 15, 6), "000118");
  ASSERT_EQ(um.substr(5464 + 15, 6), "000127");

  struct Caso {
    const char* nome;
    size_t primeiro, segundo;
    int bitSegundo;  // -1: both bytes lost; otherwise both flipped, the first at bit 4
    std::set<int> perdidos;
    std::vector<std::string> avisos;
  };
  const std::string retomada = "leitura retomada no documento em QM510_12345678.1, byte ";
  const std::vector<Caso> casos = {
      // A coupon's byte lost, then a byte of the last reduction: the capture ends inside it.
      {"a coupon, then the last reduction a byte short", 1353, 6122, -1, {106, 127},
       {"tipo de registro desconhecido '100' em QM510_12345678.1, byte 1379",
        retomada + "1413 e em QM510_12345678.2, byte 855, confirmada pela contagem da reducao Z do dia",
        "reducao Z retirada: um byte perdido em QM510_12345678.1 entre os bytes 5463 e 6196"}},
      // A coupon's digit, then a reduction's: reading picks up again at the next day.
      {"a coupon, then a reduction of the next day", 524, 4022, 7, {103, 118},
       {"dado nao numerico em QM510_12345678.1, byte 524 (registro 026)",
        "dado nao numerico em QM510_12345678.1, byte 4022 (registro 002)",
        retomada + "679 e em QM510_12345678.2, byte 447, confirmada pela contagem da reducao Z do dia",
        "registros perdidos em QM510_12345678.1, byte 3469 ate o byte 4202, a reducao Z CRZ 0006 entre eles: " +
            retomada + "4203 e em QM510_12345678.2, byte 1519, confirmada pela contagem da reducao Z seguinte"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.bitSegundo < 0) danificado.erase(c.segundo, 1).erase(c.primeiro, 1);
    else danificado = testkit::BitVirado(testkit::BitVirado(um, c.segundo, c.bitSegundo), c.primeiro, 4);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    for (const std::string& aviso : c.avisos) EXPECT_NE(saida.find(aviso), std::string::npos) << aviso << "\n" << saida;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), c.perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
    // The days that lost nothing keep their files as in the sound run.
    const auto dias = testkit::LinhasPorArquivo();
    for (const char* dia : testkit::kDiasDaAmostra35) {
      const auto doDia = [&](int coo) { return testkit::DiaDaAmostra35(coo) == std::string(dia); };
      if (std::any_of(c.perdidos.begin(), c.perdidos.end(), doDia)) continue;
      ASSERT_EQ(dias.count(dia), 1u) << dia;
      EXPECT_EQ(dias.at(dia), somPorArquivo.at(dia)) << dia;
    }
  }
}

}  // namespace

namespace {

// The full set in the old layout: a short record's type byte flipped inside a day. Read as the
// type it is one bit from, the lost record is counted as that type, and the day's reduction
// proves the pick-up.
class QuadrelDamageOldLayoutFullSetMidcapture : public testkit::QuadrelSemMarcasCompletoBase {};

TEST_F(QuadrelDamageOldLayoutFullSetMidcapture, AShortRecordsTypeOneBitOffCostsItsDocumentsAlone) {
  RodaSom();

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    const char* tipo;  // the record's type where the old layout holds it
    std::set<int> perdidos;
    std::vector<std::string> avisos;
  };
  const std::vector<Caso> casos = {
      // Voucher 118 '038' read '438': it goes with the coupon before it (the record before an
      // unknown type) and coupon 115, which the reversal that was 117's then met.
      {"a voucher's type", 2929, 2, "038", {115, 117, 118},
       {"tipo de registro desconhecido '438' em QM510_12345678.1, byte 2929",
        "leitura retomada no documento em QM510_12345678.1, byte 3035 e em QM510_12345678.2, byte 1391, "
        "confirmada pela contagem da reducao Z do dia"}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    ASSERT_EQ(um.substr(k.byte, 3), k.tipo);
    EXPECT_EQ(RodaMembros(testkit::BitVirado(um, k.byte, k.bit), c.dois), 2) << saida;
    for (const std::string& aviso : k.avisos) EXPECT_NE(saida.find(aviso), std::string::npos) << aviso << "\n" << saida;
    for (const std::string& l : testkit::LinhasDosDocumentos()) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), k.perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
  }
}

}  // namespace

namespace {

// Both days' reductions damaged in the full set in the old layout. Reading picks up at the
// second day's printer data, whose count the second reduction was to show; that one damaged
// too, the image shows the printer made a reduction at the CRZ and COO counted, and the texts
// end with the records: the second day stays, each damage costs what it costs alone.
TEST_F(QuadrelDamageOldLayoutFullSetMidcapture, BothReductionsDamagedCostThemselvesAlone) {
  RodaSom();
  const size_t z1 = Tipo(2, 0), z2 = Tipo(2, 1);
  ASSERT_EQ(um.substr(z1, 5), "00201");
  ASSERT_EQ(um.substr(z2, 5), "00201");

  struct Caso {
    const char* nome;
    std::string um;
    std::set<int> perdidos;
  };
  const auto sem = [](std::string s, size_t i) { return s.erase(i, 1); };
  const auto com = [](std::string s, size_t i) { return s.insert(i, 1, '0'); };
  // The first reduction misread runs on past its day; coupon 112, the record misread before
  // the damage was seen, goes with it.
  const std::vector<Caso> casos = {
      {"a byte added in the first, a byte lost in the second", sem(com(um, z1 + 309), z2 + 1 + 75), {112, 113, 126}},
      {"a byte lost in each", sem(sem(um, z2 + 630), z1 + 169), {112, 113, 126}},
      {"a non-digit in each", testkit::BitVirado(testkit::BitVirado(um, z2 + 72, 7), z1 + 498, 4), {113, 126}},
  };
  const std::string retomada = "leitura retomada nos dados da impressora em QM510_12345678.1, byte ";
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(RodaMembros(k.um, c.dois), 2) << saida;
    EXPECT_NE(saida.find("confirmada pela contagem da reducao Z seguinte na memoria fiscal e pelos textos ate o fim"),
              std::string::npos)
        << saida;
    EXPECT_NE(saida.find("sem arquivo do dia 11/12/2010"), std::string::npos) << saida;
    for (const std::string& l : testkit::LinhasDosDocumentos()) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) EXPECT_EQ(escritos.count(coo), k.perdidos.count(coo) ? 0u : 1u) << "COO " << coo;
  }
  // Without the image nothing shows that count: what was read since the pick-up goes.
  std::filesystem::remove("inst/mfd/QM510_12345678.4");
  EXPECT_EQ(RodaMembros(casos[1].um, c.dois), 2) << saida;
  EXPECT_EQ(saida.find("leitura retomada"), std::string::npos) << saida;
  for (const int coo : testkit::CoosEscritos(som)) EXPECT_LT(coo, 113) << saida;
}

}  // namespace

namespace {

// A byte lost or added in two days' reductions of the old sample. The pick-up at the day after
// the first is shown by the next reduction read whole, across the second (misread too, it
// stepped the CRZ), and by the texts to the end: the two reductions alone go.
TEST_F(QuadrelDamageOldLayoutMidcapture, TwoDamagedReductionsCostThemselvesAlone) {
  ASSERT_NO_FATAL_FAILURE(RodaSom());
  // Reductions 109, 118 and 127 where the old layout holds them.
  const size_t z[] = {1474, 3469, 5464};
  for (size_t d = 0; d < 3; ++d) {
    ASSERT_EQ(um.substr(z[d], 5), "00201") << d;
    ASSERT_EQ(um.substr(z[d] + 15, 6), "000" + std::to_string(109 + 9 * d)) << d;
  }

  struct Caso {
    const char* nome;
    int primeiro, segundo;  // the days whose reductions are damaged
    size_t emPrimeiro, emSegundo;  // where in each reduction
    bool inserido;  // a '0' added in the first, not a byte lost
  };
  const std::vector<Caso> casos = {
      {"a byte lost in 109's counts and in 118's totals", 0, 1, 70, 677, false},
      {"a byte lost in 109's totals and in 118's counts", 0, 1, 562, 281, false},
      {"a byte lost in each, 118's at its sub-records", 0, 1, 265, 108, false},
      {"a byte added in 109, one lost in 118", 0, 1, 575, 619, true},
      {"a byte lost in 109 and in the last reduction", 0, 2, 51, 199, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    danificado.erase(z[c.segundo] + c.emSegundo, 1);
    if (c.inserido) danificado.insert(z[c.primeiro] + c.emPrimeiro, 1, '0');
    else danificado.erase(z[c.primeiro] + c.emPrimeiro, 1);
    EXPECT_EQ(RodaMembros(danificado, dois), 2) << saida;
    EXPECT_EQ(saida.find("registros ignorados"), std::string::npos) << saida;
    EXPECT_NE(saida.find("registros perdidos em QM510_12345678.1, byte 1474 ate o byte "), std::string::npos) << saida;
    for (const std::string& l : testkit::LinhasDosDocumentos()) EXPECT_EQ(som.count(l), 1u) << "a line of no sound run: " << l;
    const int perdidos[] = {109 + 9 * c.primeiro, 109 + 9 * c.segundo};
    const std::set<int> escritos = testkit::CoosEscritos(som);
    for (const int coo : coosSom) {
      const bool perdido = coo == perdidos[0] || coo == perdidos[1];
      EXPECT_EQ(escritos.count(coo), perdido ? 0u : 1u) << "COO " << coo;
    }
  }
}

}  // namespace
