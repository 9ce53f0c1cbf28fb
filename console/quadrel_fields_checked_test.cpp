// Quadrel end to end on detail tapes whose values can be checked against something else that
// states them: the time order of the records, the fiscal-memory image. A value that fails its
// check is damage: put right from the source that fixes it, or its document withdrawn, with
// the warning. A sound capture is never flagged.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"
#include "testing/quadrel_e2e.h"

namespace {

namespace fs = std::filesystem;
using testkit::CooDaLinha;
using testkit::LinhasDosDocumentos;

const std::string kMembro1 = "QM510_12345678.1";

class QuadrelCamposConferidos : public testkit::QuadrelE2EBase {};

std::string Coo(int coo) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%06d", coo % 1000000);
  return texto;
}

// A run that withdrew the one document with this COO, against the sound run: every line a
// sound one, none of that document's, and every line of another document there (the day's
// totals count the document withdrawn, so only the other documents' lines stand).
void ConfereSoEleRetirado(const std::set<std::string>& referencia, const std::string& coo, const char* qual) {
  const std::set<std::string> linhas = LinhasDosDocumentos();
  for (const std::string& l : linhas) {
    EXPECT_EQ(referencia.count(l), 1u) << "a line of no sound run: " << l;
    EXPECT_NE(CooDaLinha(l), coo) << qual << " written: " << l;
  }
  for (const std::string& l : referencia) {
    if (!CooDaLinha(l).empty() && CooDaLinha(l) != coo) {
      EXPECT_EQ(linhas.count(l), 1u) << "a document lost: " << l;
    }
  }
}

// A record's own time stamp (ten digits of seconds) moved by `segundos`.
std::string MoveCarimbo(std::string um, uint64_t carimbo, int64_t segundos) {
  const int64_t valor = std::stoll(um.substr(carimbo, 10)) + segundos;
  char texto[16];
  std::snprintf(texto, sizeof texto, "%010lld", static_cast<long long>(valor));
  return um.replace(carimbo, 10, texto);
}

// Where the time stamp stands in a record of the full set: after its mark and type, and the
// opening's sub-code of a coupon.
uint64_t CarimboDe(const testkit::DocumentoCapturado& d) { return d.inicio1 + 7 + 3 + (d.tipo == 26 ? 2 : 0); }

// A record dated before the one before it, or after the one after it, had a date digit
// misread: it goes alone, with the warning naming its time stamp, and every other document of
// the sound run is written as it was.
TEST_F(QuadrelCamposConferidos, ARecordDatedOutOfTheOrderOfItsNeighboursIsWithdrawn) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  const testkit::DocumentoCapturado& suprimento = sa.Primeiro(57);
  const testkit::DocumentoCapturado& cupom = sa.Primeiro(26);
  const testkit::DocumentoCapturado& cupomDia2 = sa.Primeiro(26, 1);
  constexpr int64_t kDia = 86400;
  struct Caso {
    const char* nome;
    const testkit::DocumentoCapturado& documento;
    int64_t segundos;
  };
  const Caso casos[] = {
      // A digit of its year turned into another.
      {"a supply dated years back", suprimento, -100000000},
      {"a supply dated a day on, after the coupon that follows it", suprimento, kDia + 3 * 3600},
      {"a coupon dated months on", cupom, 10000000},
      {"the next day's first coupon dated two days back", cupomDia2, -2 * kDia},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string coo = Coo(c.documento.coo);
    EXPECT_EQ(RodaMembros(MoveCarimbo(sa.um, CarimboDe(c.documento), c.segundos), sa.dois), 2) << saida;
    EXPECT_NE(
        saida.find("ATENCAO: documento COO " + coo + " retirado: data fora dos dias dos registros que o cercam em " +
                   kMembro1 + ", byte " + std::to_string(CarimboDe(c.documento))),
        std::string::npos)
        << saida;
    ConfereSoEleRetirado(referencia, coo, "the document");
  }
}

// The printer's clock set back within its play, as a sound printer may: nothing is withdrawn
// and the record files are the sound run's.
TEST_F(QuadrelCamposConferidos, AClockSetBackWithinItsPlayIsNoDamage) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile("inst/mfd/QM510_12345678.4", sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  // The first coupon three hours before the supply that comes before it.
  const testkit::DocumentoCapturado& cupom = sa.Primeiro(26);
  EXPECT_EQ(RodaMembros(MoveCarimbo(sa.um, CarimboDe(cupom), -3 * 3600), sa.dois), 0) << saida;
  EXPECT_EQ(saida.find("ATENCAO"), std::string::npos) << saida;
  EXPECT_EQ(LinhasDosDocumentos(), referencia);
}

// The shape the project ships, with no printer-data record: its first document dated back is
// weighed against the time-stamp record before it and the coupon after it.
TEST_F(QuadrelCamposConferidos, TheFirstDocumentOfTheShippedShapeDatedOutOfOrderIsWithdrawn) {
  Amostra("QM510_12345678", 3, 5);
  const std::string um = testkit::ReadFile("inst/mfd/" + kMembro1);
  const std::string dois = testkit::ReadFile("inst/mfd/QM510_12345678.2");
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const std::set<std::string> referencia = LinhasDosDocumentos();
  // The supply: the second record, after the header and a time-stamp record.
  const size_t marca = um.find("\x16\x16\x16", um.find("\x16\x16\x16", 1) + 1);
  ASSERT_NE(marca, std::string::npos);
  ASSERT_EQ(um.substr(marca + 7, 3), "570");
  const uint64_t carimbo = marca + 7 + 3;
  EXPECT_EQ(RodaMembros(MoveCarimbo(um, carimbo, -12 * 86400), dois), 2) << saida;
  EXPECT_NE(saida.find("retirado: data fora dos dias dos registros que o cercam em " + kMembro1 + ", byte " +
                       std::to_string(carimbo)),
            std::string::npos)
      << saida;
  std::string coo;
  for (const std::string& l : referencia)
    if (l.rfind("E16", 0) == 0 && (coo.empty() || CooDaLinha(l) < coo)) coo = CooDaLinha(l);
  ConfereSoEleRetirado(referencia, coo, "the supply");
}

// A rate of the table misread in a printer-data record (or in the header) is put right before
// the decode: from the image where it names the slot, else from the entry most statements of
// the table give (a slot is never reprogrammed; a free slot is one too). The documents are the sound run's, with the
// warning naming the byte; the member the user has is never written. Two statements that
// disagree alone are told.
TEST_F(QuadrelCamposConferidos, ARateOfTheTableMisreadIsPutRightFromTheOtherStatements) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  const testkit::ConjuntoCompleto umDia = testkit::MontaConjuntoCompleto(1);
  // A printer-data record's table: after its mark, type, time stamp, flags, ECF number,
  // counters, version and decimals.
  const auto tabela = [](const testkit::DocumentoCapturado& d) { return d.inicio1 + 80; };
  const uint64_t dia1 = tabela(sa.Primeiro(1)), dia2 = tabela(sa.Primeiro(1, 1));
  constexpr uint64_t kCabecalho = 72;
  ASSERT_EQ(sa.um.substr(kCabecalho, 10), "1180010700");
  ASSERT_EQ(sa.um.substr(dia1, 10), "1180010700");
  ASSERT_EQ(sa.um.substr(dia2, 10), "1180010700");
  ASSERT_EQ(sa.um.substr(dia1 + 10, 15), std::string(15, '0'));
  ASSERT_EQ(sa.um.substr(dia2 + 10, 15), std::string(15, '0'));
  const std::string outros = ": os documentos foram gravados com essa aliquota";
  const std::string daImagem = ": os documentos foram gravados com a aliquota da memoria fiscal";
  struct Caso {
    const char* nome;
    const testkit::ConjuntoCompleto& conjunto;
    bool comImagem;
    uint64_t byte;
    char novo;
    std::string aviso;
    bool comoSom;  // the record files are the sound run's
  };
  const Caso casos[] = {
      // The image names only the first slot: the second is weighed by the others.
      {"day 1's printer data, second rate", sa, true, dia1 + 6, '1',
       "aliquota 02 lida como T17,00% em " + kMembro1 + ", byte " + std::to_string(dia1 + 6) +
           ", onde os outros registros da tabela trazem T07,00%" + outros,
       true},
      {"day 1's printer data, a free slot read as a rate", sa, true, dia1 + 10, '1',
       "aliquota 03 lida como T00,00% em " + kMembro1 + ", byte " + std::to_string(dia1 + 10) +
           ", onde os outros registros da tabela a trazem livre: foi lida como livre",
       true},
      {"day 2's printer data, a free slot's digit", sa, true, dia2 + 22, '1',
       "aliquota 05 lida como '00100' em " + kMembro1 + ", byte " + std::to_string(dia2 + 22) +
           ", onde os outros registros da tabela a trazem livre: foi lida como livre",
       true},
      {"day 2's printer data, kind of the first rate", sa, true, dia2, '2',
       "aliquota 01 lida como S18,00% em " + kMembro1 + ", byte " + std::to_string(dia2) +
           ", onde a memoria fiscal traz T18,00%" + daImagem,
       true},
      {"the header's second rate, both printer data right", sa, true, kCabecalho + 6, '1',
       "aliquota 02 lida como T17,00% em " + kMembro1 + ", byte " + std::to_string(kCabecalho + 6) +
           ", onde os outros registros da tabela trazem T07,00%" + outros,
       true},
      {"day 1's printer data, first rate, no image", sa, false, dia1 + 1, '0',
       "aliquota 01 lida como T08,00% em " + kMembro1 + ", byte " + std::to_string(dia1 + 1) +
           ", onde os outros registros da tabela trazem T18,00%" + outros,
       true},
      {"one day: the header and its printer data disagree", umDia, true, tabela(umDia.Primeiro(1)) + 6, '1',
       "aliquota 02 lida como T17,00% em " + kMembro1 + ", byte " + std::to_string(tabela(umDia.Primeiro(1)) + 5) +
           ", e como T07,00% no byte " + std::to_string(kCabecalho + 5) +
           ": nada mostra qual e a certa, e os documentos foram gravados com a de cada registro",
       false},
  };
  // The sound runs, with and without the image.
  std::map<std::pair<const testkit::ConjuntoCompleto*, bool>, std::set<std::string>> referencias;
  const auto imagem = [](const testkit::ConjuntoCompleto& c, bool com) {
    fs::remove("inst/mfd/QM510_12345678.4");
    if (com) testkit::WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
  };
  for (const auto* c : {&sa, &umDia})
    for (const bool com : {true, false}) {
      imagem(*c, com);
      ASSERT_EQ(RodaMembros(c->um, c->dois), 0) << saida;
      EXPECT_EQ(saida.find("aliquota"), std::string::npos) << saida;
      referencias[{c, com}] = LinhasDosDocumentos();
    }
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    imagem(c.conjunto, c.comImagem);
    std::string um = c.conjunto.um;
    um[c.byte] = c.novo;
    EXPECT_EQ(RodaMembros(um, c.conjunto.dois), 2) << saida;
    EXPECT_NE(saida.find("ATENCAO: " + c.aviso), std::string::npos) << saida;
    // Said once: nothing else disagrees.
    EXPECT_EQ(saida.find("ATENCAO: ", saida.find("ATENCAO: ") + 1), std::string::npos) << saida;
    if (c.comoSom) {
      EXPECT_EQ(LinhasDosDocumentos(), (referencias[{&c.conjunto, c.comImagem}]));
    }
    EXPECT_EQ(testkit::ReadFile("inst/mfd/" + kMembro1), um);
  }
}

}  // namespace
