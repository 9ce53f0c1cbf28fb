// Z reports whose first stream had a short record's type changed: into another type of the table
// that has nothing to change where it stands, into one of another width or count, or into none.
// The record is withdrawn; where the trials that read the rest in step count it otherwise, the
// documents numbered by the counters they differ on go too (and the coupon a cancellation in doubt
// may have cancelled). Never a clean result with a document lost or changed. A byte lost or added
// inside a short record costs that record, not the sound one before it. A record read twice (its
// bytes repeated) is no document of its own: the copy is dropped, told.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/decodifica_rz_e2e.h"

namespace {

constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00

class DecodificaRZTipoTrocado : public testkit::DecodificaRZTeste {};

TEST_F(DecodificaRZTipoTrocado, AShortRecordsTypeMisreadCostsThatRecordAndWhatItsCountLeavesInDoubt) {
  const auto [um, dois] = testkit::CapturaDeTodosOsTipos(kCarimbo);
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  // The short records' starts in stream 1.
  ASSERT_EQ(um.substr(540, 3), "029");
  ASSERT_EQ(um.substr(553, 3), "048");
  ASSERT_EQ(um.substr(566, 3), "045");
  ASSERT_EQ(um.substr(581, 3), "038");
  ASSERT_EQ(um.substr(594, 3), "031");
  ASSERT_EQ(um.substr(609, 3), "037");
  ASSERT_EQ(um.substr(624, 3), "041");

  struct Caso {
    const char* nome;
    size_t byte;
    int bit;
    std::set<std::string> retirados;  // the COOs whose lines go
    uint64_t de, ate;                 // a warning names a byte of this stretch
    std::string aviso;                // and says this
  };
  const std::string seguintes = "(tipo em duvida): os seguintes numerados por ";
  const std::string soRegistro = "registro retirado " + seguintes, comCupom = "registro e cupom antes retirados " + seguintes;
  const std::vector<Caso> casos = {
      // A copy of a voucher with none before it: a first copy, which steps the same counters.
      {"credit voucher 031 read as its copy 033", 596, 1, {"000017"}, 594, 596, "registro retirado (byte trocado)"},
      // A non-fiscal cancellation with no non-fiscal voucher before it: the voucher alone.
      {"non-fiscal voucher 038 read as a cancellation 039", 583, 0, {"000016"}, 581, 583,
       "registro retirado (byte trocado)"},
      // 041 takes two digits less: the report's index starts a register, and the report goes. One
      // digit off 041, a report (GRG) and a credit voucher (CDC) both read to the end: the type is
      // the place, and the vouchers numbered by CDC go.
      {"management report 045 read as a withdrawal 041", 568, 2, {"000015", "000017", "000018"}, 566, 568,
       soRegistro + "GRG, CDC"},
      // A copy's index out of its table, or a reversal's digits that nothing reads: the count
      // (COO, GNF, CDC) after it is in doubt.
      {"reversal 037 read as a copy 033", 611, 2,
       {"000018", "000019", "000020", "000021", "000022", "000023", "000024"}, 609, 611, soRegistro + "COO, GNF, CDC"},
      // A cancellation or a voucher (GNF, CCF in doubt); the coupon it may cancel goes. The report
      // (its line gives its GRG) and the credit vouchers (their CDC) carry no count in doubt.
      {"cancellation 029 read as a non-fiscal cancellation 039", 541, 0,
       {"000012", "000013", "000014", "000016", "000019", "000020", "000021", "000022", "000023", "000024"}, 540, 542,
       comCupom + "GNF, CCF"},
      // A type of no digit: a reading or a non-fiscal voucher (GNF in doubt); the coupons, the
      // report and the credit vouchers stay.
      {"X reading's type out of form", 554, 7, {"000014", "000016", "000019", "000020", "000024"}, 553, 555,
       soRegistro + "GNF"},
      {"non-fiscal voucher's type out of form", 582, 3, {"000016", "000019", "000020", "000024"}, 581, 583,
       soRegistro + "GNF"},
      // 009 takes a text: a cancellation or an intervention's reading (CCF in doubt).
      {"cancellation 029 read as the register 009", 541, 1, {"000012", "000013", "000021", "000022", "000023"}, 540,
       542, comCupom + "CCF"},
      // 069 skips 572 digits and runs out: not a cut, as its type put right reads to the end. The
      // coupon it may have cancelled goes with it, never written as not cancelled.
      {"cancellation 029 read as the register 069", 541, 2, {"000012", "000013"}, 540, 542,
       "registro retirado (byte trocado)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ (1 << c.bit));
    ConfereDano(danificado, dois, sadias, c.de, c.ate, c.aviso, c.retirados);
  }
}

// A report of cancellations and vouchers: a type misread into one in place where it stands, a
// later record then having nothing to cancel or reverse; a digit put in before a type; bytes
// 0xFF inside a cancellation's type. Where a type that steps no counter (a copy, a reprint)
// reads as well, the counts after it are in doubt and the documents numbered by them go.
TEST_F(DecodificaRZTipoTrocado, InAReportOfCancellationsTheRecordsAMisreadLeavesInDoubtGo) {
  const auto [um, dois] = testkit::CapturaDeCancelamentos(kCarimbo + 86400 * 9);
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_TRUE(mensagens.empty()) << mensagens.front();
  ASSERT_EQ(um.substr(549, 3), "029");
  ASSERT_EQ(um.substr(577, 3), "031");
  ASSERT_EQ(um.substr(863, 3), "038");
  ASSERT_EQ(um.substr(876, 3), "039");
  ASSERT_EQ(um.substr(1170, 3), "029");
  ASSERT_EQ(um.substr(1183, 3), "003");

  const auto desde = [](int coo) {
    std::set<std::string> s;
    for (int c = coo; c <= 516; ++c) s.insert("000" + std::to_string(c));
    return s;
  };
  struct Caso {
    const char* nome;
    size_t byte;
    int bit;             // flipped; -1: insere put in before the byte
    std::string insere;
    std::set<std::string> retirados;
    uint64_t de, ate;
    std::string aviso;
  };
  const std::string seguintes = "(tipo em duvida): os seguintes numerados por ";
  const std::vector<Caso> casos = {
      // Read as a second copy, the voucher leaves the later reversal nothing to reverse; a first
      // copy steps COO, GNF and CDC, a copy none.
      {"credit voucher 031 read as a copy 033", 579, 1, "", desde(507), 577, 579,
       "registro retirado " + seguintes + "COO, GNF, CDC"},
      // Its voucher already cancelled: read as a cancellation (or a reprint, or a voucher) it
      // leaves the counts to the reduction in doubt, and the coupon before it goes.
      {"the last cancellation 029 read as a non-fiscal cancellation 039", 1171, 0, "", {"000514", "000515", "000516"},
       1170, 1172, "registro e cupom antes retirados " + seguintes + "COO, GNF, CCF"},
      // The stamp's last digit pushed into the next type reads a reduction dated past 2031: the
      // voucher read a digit off goes, the rest is read in step.
      {"a digit put in a non-fiscal voucher's stamp", 875, -1, "5", {"000510"}, 863, 876,
       "registro retirado (byte a mais): o resto lido em passo"},
      // More than one byte damaged in the type: it may have been the coupon's cancellation.
      {"bytes 0xFF inside a cancellation's type", 550, -1, "\xFF\xFF\xFF", desde(504), 549, 549,
       "tipo de registro desconhecido"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.bit >= 0) danificado[c.byte] = static_cast<char>(danificado[c.byte] ^ (1 << c.bit));
    else danificado.insert(c.byte, c.insere);
    ConfereDano(danificado, dois, sadias, c.de, c.ate, c.aviso, c.retirados);
  }
}

// A byte lost or added in a short record (or two read twice): the trials that put it right read the
// rest in step; the record it was in goes, and the one before only where the type after it was read
// a byte off.
TEST_F(DecodificaRZTipoTrocado, AByteLostOrAddedInAShortRecordCostsThatRecordOnly) {
  const auto [um, dois] = testkit::CapturaDeTodosOsTipos(kCarimbo);
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(um.substr(637, 3), "057");
  ASSERT_EQ(um.substr(1049, 3), "003");
  ASSERT_EQ(um.size(), 1066u);

  struct Caso {
    const char* nome;
    size_t byte;
    char insere;  // put in before the byte; 0: the byte lost
    std::set<std::string> retirados;
    uint64_t de, ate;
    std::string aviso;
    size_t repete = 0;  // instead: the bytes from the byte read twice
    size_t perde = 1;   // the bytes lost, where insere is 0
  };
  const std::string perdido = "registro retirado (byte perdido): o resto lido em passo ate o fim dos dois fluxos";
  const std::string aMais = "registro retirado (byte a mais): o resto lido em passo ate o fim dos dois fluxos";
  const std::string reducao = "reducao Z retirada (byte a mais): sobram bytes depois dela";
  const std::string repetidos = "registro retirado (2 bytes repetidos): o resto lido em passo ate o fim dos dois fluxos";
  const std::vector<Caso> casos = {
      {"a digit of a report's time stamp lost", 575, 0, {"000015"}, 566, 580, perdido},
      {"the last digit of a report's time stamp lost", 579, 0, {"000015"}, 566, 580, perdido},
      {"a digit of a supply's time stamp lost", 645, 0, {"000020"}, 637, 649, perdido},
      {"a digit put in an X reading's time stamp", 564, '6', {"000014"}, 553, 565, aMais},
      // A type's first '0' lost: the record before it may have lost its last digit (the same
      // stream), not the one before that.
      {"a report's type lost its first digit", 566, 0, {"000014"}, 553, 565, perdido},
      {"a credit voucher's type lost its first digit", 594, 0, {"000016"}, 581, 593, perdido},
      // Put right past the type's first digit, no byte lost or added in the record before reading
      // clean: that record ended in place and stays.
      {"a credit voucher's type lost its second digit", 595, 0, {"000017"}, 594, 596, perdido},
      {"a reversal's type lost its second digit", 610, 0, {"000018"}, 609, 611, perdido},
      {"a withdrawal's type lost its second digit", 625, 0, {"000019"}, 624, 626, perdido},
      {"a digit put in before a supply's type", 637, '0', {"000019"}, 624, 636, aMais},
      // Put in before a withdrawal's last digit: a trial drops that digit, reading the supply
      // from the byte after it; both trials put the byte in the withdrawal.
      {"a digit put in before a withdrawal's last digit", 636, '4', {"000019"}, 624, 636, aMais},
      // The report ends with its reduction: a digit left after it is no record cut off, and the
      // reduction read with the digit in is not written (its time and CRZ a digit off).
      {"a digit put in the reduction's time stamp", 1060, '1', {"000024"}, 1049, 1049, reducao},
      {"a digit put in the reduction's CRZ", 1064, '0', {"000024"}, 1049, 1049, reducao},
      // Two digits read twice: no one-byte edit reads in step, dropping the pair does.
      {"two digits of an X reading's stamp read twice", 560, 0, {"000014"}, 560, 563, repetidos, 2},
      {"two digits of a non-fiscal voucher's stamp read twice", 584, 0, {"000016"}, 584, 587, repetidos, 2},
      {"two digits of a credit voucher's stamp read twice", 600, 0, {"000017"}, 600, 603, repetidos, 2},
      // The type of the record before, one digit off, reads in place of a type's pair read twice:
      // a report (GNF, GRG) for an X reading, a credit voucher (CDC) for a non-fiscal one. The
      // documents numbered by the counts it would step go, never one written with a count stepped.
      {"a report's type's first two digits read twice", 566, 0,
       {"000014", "000015", "000016", "000019", "000020", "000024"}, 553, 556,
       "registro retirado (tipo em duvida): os seguintes numerados por GNF, GRG", 2},
      {"a credit voucher's type's first two digits read twice", 594, 0, {"000016", "000017", "000018"}, 581,
       584, "registro retirado (tipo em duvida): os seguintes numerados por CDC", 2},
      // Two digits lost before a cancellation's last: nothing reads on, and the coupon before it
      // goes with the rest, never written as not cancelled.
      {"a cancellation's first two digits lost", 540, 0,
       {"000012", "000013", "000014", "000015", "000016", "000017", "000018", "000019", "000020", "000021", "000022",
        "000023", "000024"},
       540, 540, "tipo de registro desconhecido '903'", 0, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = um;
    if (c.repete != 0) danificado.insert(c.byte, um.substr(c.byte, c.repete));
    else if (c.insere != 0) danificado.insert(c.byte, 1, c.insere);
    else danificado.erase(c.byte, c.perde);
    ConfereDano(danificado, dois, sadias, c.de, c.ate, c.aviso, c.retirados);
  }
}

// A stretch of stream 1 read twice: a record and its copy, byte for byte, the same stamp (two
// documents of one type in one second). The copy is dropped, with the texts it took where stream 2
// repeats them too; every document is written as the printer wrote it, never renumbered. Where
// other damage leaves the texts after the copy unproved, the documents that took texts since go.
TEST_F(DecodificaRZTipoTrocado, ARecordReadTwiceIsDroppedAndNoDocumentIsRenumbered) {
  const auto [um, dois] = testkit::CapturaDeTodosOsTipos(kCarimbo);
  const auto [r0, sadias] = RodaFluxos(um, dois);
  ASSERT_EQ(r0, -1);
  ASSERT_EQ(um.substr(149, 3), "026");  // coupon 11, its texts from 191 of stream 2
  ASSERT_EQ(um.substr(282, 3), "026");  // coupon 12, texts 251 to 320
  ASSERT_EQ(um.substr(650, 3), "026");  // coupon 21, texts 320 to 354
  ASSERT_EQ(dois.size(), 422u);
  ASSERT_EQ(um.size(), 1066u);

  // The bytes from `byte` read twice in a stream (or, with a bit, that bit of the byte changed).
  struct Repete {
    int fluxo;
    size_t byte, tamanho;
    int bit = -1;
  };
  struct Caso {
    const char* nome;
    std::vector<Repete> danos;
    uint64_t de, ate;      // the copy named in stream 1 at a byte of this stretch
    int64_t copiaTextos;   // ... and in stream 2 (-1: its texts not repeated)
    std::set<std::string> retirados = {};  // the COOs whose lines go
    int64_t textosEmDuvida = -1;           // the byte of stream 2 named where the texts' doubt starts
  };
  const std::vector<Caso> casos = {
      {"an X reading", {{1, 553, 13}}, 566, 566, -1},
      {"a credit voucher", {{1, 594, 15}}, 609, 609, -1},
      {"the reduction", {{1, 1049, 17}}, 1066, 1066, -1},
      // Across the reversal's end and the withdrawal: the withdrawal read twice, the bytes around
      // it between the two (any 16 of them dropped leave the same stream).
      {"16 bytes across a reversal and a withdrawal", {{1, 622, 16}}, 637, 640, -1},
      // The copy took the next coupon's texts: 12 read as not cancelled, the rest renumbered.
      {"coupon 11 in stream 1 only", {{1, 149, 133}}, 282, 282, -1},
      {"coupon 21 in stream 1 only", {{1, 650, 133}}, 783, 783, -1},
      {"coupon 12 in both streams", {{1, 282, 258}, {2, 251, 69}}, 540, 540, 320},
      {"coupon 21 in both streams", {{1, 650, 133}, {2, 320, 34}}, 783, 783, 354},
      // Coupon 23's item damaged too: neither way reads to the end in step.
      {"coupon 11 in stream 1 only, coupon 23 damaged", {{1, 149, 133}, {1, 1000, 0, 0}}, 282, 282, -1,
       {"000012", "000013", "000021", "000022", "000023"}, 251},
      {"coupon 12 in both streams, coupon 23 damaged", {{1, 282, 258}, {2, 251, 69}, {1, 1000, 0, 0}}, 540, 540, -1,
       {"000021", "000022", "000023"}, 320},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string fluxos[2] = {um, dois};
    // From the last back: each byte is the sound capture's.
    for (auto d = c.danos.rbegin(); d != c.danos.rend(); ++d) {
      std::string& f = fluxos[d->fluxo - 1];
      if (d->bit >= 0) f[d->byte] = static_cast<char>(f[d->byte] ^ (1 << d->bit));
      else f.insert(d->byte, f.substr(d->byte, d->tamanho));
    }
    const auto [r, linhas] = RodaFluxos(fluxos[0], fluxos[1]);
    EXPECT_EQ(r, 1);
    const std::string todas = Todas();
    const std::string aviso = "registro lido duas vezes em MFD1.BIN";
    EXPECT_NE(todas.find(aviso), std::string::npos) << todas;
    EXPECT_TRUE(NomeiaByteDoFluxo1(c.de, c.ate)) << todas;
    EXPECT_EQ(todas.find("lido duas vezes repetidos em MFD2.bin, byte " + std::to_string(c.copiaTextos)) != std::string::npos,
              c.copiaTextos >= 0)
        << todas;
    EXPECT_EQ(todas.find("textos apos a copia nao conferidos em MFD2.bin, byte " + std::to_string(c.textosEmDuvida)) !=
                  std::string::npos,
              c.textosEmDuvida >= 0)
        << todas;
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_EQ(CoosPerdidos(sadias, linhas), c.retirados) << todas;
  }
}

}  // namespace
