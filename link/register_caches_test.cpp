// Register caches and programming tables against the fake printer on a pseudo-terminal:
// the answers a model gives, what lands in the common layout, what is queried again, what
// is programmed and what is saved before a Z reduction.
#include "link/register_caches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/transport.h"
#include "testing/link_fixture.h"

using namespace testkit;
using namespace kestro;

namespace {

// An answer of `length` bytes (CR included): ':' first, `fill` everywhere else, the fields
// at their positions.
std::string Answer(size_t length, const std::map<size_t, std::string>& fields, char fill = '0',
                   const std::string& start = ":") {
  // Starts from `length` copies of `fill` and writes the start marker and each field over it; the
  // last byte then becomes CR. For example, Answer(27, {{2, 24 digits}}) gives ':', one '0', the
  // 24 digits and CR.
  std::string a(length, fill);
  // A longer start takes more leading bytes: the QM4400 tables answer begins with a four-byte
  // header, and the fields are placed after it.
  a.replace(0, start.size(), start);
  for (const auto& [at, text] : fields) a.replace(at, text.size(), text);
  // Written last, so CR ends the answer even when a field runs up to the final byte.
  a.back() = '\r';
  return a;
}

// Two bytes, ESC and the command byte; the same string serves as a fake-printer answer prefix and
// as a prefix for Count.
std::string Esc(int byte) { return std::string{'\x1B', static_cast<char>(byte)}; }

// resize pads with `fill` up to `width` and cuts anything longer, so each table slot keeps its
// exact size.
std::string Padded(const std::string& text, size_t width, char fill = ' ') {
  std::string s = text;
  s.resize(width, fill);
  return s;
}

std::string Stored(const char* name) {
  // The buffer starts as "(none)", so if the call writes nothing into `value` the result is
  // "(none)" and not an empty string.
  char value[1024] = "(none)";
  Kestro_Registry_LeEstado(name, value, sizeof value);
  return value;
}

// Counts the logged non-status commands that begin with `command`; a query sent with arguments
// still counts, and a shorter command never matches.
int Count(const FakePrinter& p, const std::string& command) {
  int n = 0;
  for (const auto& c : p.NonStatusCommands())
    if (c.compare(0, command.size(), command) == 0) ++n;
  return n;
}

class RegisterCaches : public LinkFixture {
 protected:
  // Caches are reset after the fixture connects, so no cached register carries over from an
  // earlier test.
  void SetUp() override {
    LinkFixture::SetUp();
    ReiniciaCaches();
  }
  void TearDown() override {
    // The caches are reset again after the fixture's teardown, so a test that fails partway leaves
    // nothing behind for the next one.
    LinkFixture::TearDown();
    ReiniciaCaches();
  }
  // Run between table rows so that each row gets a new fake printer and empty caches.
  void Next() {
    TearDown();
    SetUp();
  }
};

// One row: a model, the printer's answers, what the driver does and what it must find.
struct Case {
  // Shown through SCOPED_TRACE, so a failure names its row.
  const char* name;
  FakeModel model;
  // The product name passed to Connected with the model.
  const char* produto;
  // Command prefix mapped to the whole answer the fake printer sends back.
  std::map<std::string, std::string> answers;
  // Drives the driver and returns one string that holds everything the row checks.
  std::function<std::string(FakePrinter&)> run;
  std::string expected;
};

// The common layout: the count in bytes 0-1, then four digits per rate from byte 2; the checks
// also read the first ISS rate at 66 and its place at 130.
std::string Aliquotas() { return std::string(TabelasProgramadas().aliquotas.data(), kTamanhoAliquotas); }

// The QM4400 tables: "-SANGRIA" and "+SUPRIMENTO" programmed, the payment forms "Cartao"
// and "Dinheiro", a third entry whose second byte marks it empty.
std::string Tables4400() {
  // The store name sits at 7, after the four-byte answer header.
  std::map<size_t, std::string> f = {{7, "LOJA DE TESTE       "}};
  // Sixteen totaliser slots of 22 bytes from 32, all marked empty first; the next two lines fill
  // slots one and two.
  for (int i = 0; i < 16; ++i) f[32 + 22 * i] = "X\xFF";
  f[32] = Padded("-SANGRIA", 22);
  f[54] = Padded("+SUPRIMENTO", 22);
  // Sixteen payment slots of 22 bytes from 1072; 1072 + 16 × 22 = 1424, so the last slot ends just
  // before the CR at 1424.
  for (int i = 0; i < 16; ++i) f[1072 + 22 * i] = " \xFF";
  // The first byte of a payment slot is its type character: 'V' here, a space for Dinheiro.
  f[1072] = Padded("VCartao", 22);
  f[1094] = Padded(" Dinheiro", 22);
  f[1116] = "Z\xFF";
  return Answer(1425, f, ' ', ":\xEA" "00");
}

TEST_F(RegisterCaches, EachModelsAnswersInTheCommonLayout) {
  const std::string ratesTail(13 * 4, '0');
  const Case cases[] = {
      {"QM190 rates: one lower-case type is the only ISS rate",
       FakeModel::QM190, "QM190", {{Esc(0xE7), Answer(83, {{0, ":%T1800T1200s0500XXXXX"}})}},
       [](FakePrinter& p) {
         // Both reads return 1, but only one query is counted: the second read comes from the
         // cache. Trace: the rates 1800, 1200 and 0500 give count 03; the lower-case 's' makes
         // 0500 the ISS rate, at place 03.
         const int first = Kestro_Comunic_LerAliquotas();
         const int second = Kestro_Comunic_LerAliquotas();
         return std::to_string(first) + std::to_string(second) + " " + Aliquotas().substr(0, 14) + " " +
                Aliquotas().substr(66, 4) + " " + Aliquotas().substr(130, 2) + " queries " +
                std::to_string(Count(p, Esc(0xE7)));
       },
       "11 03180012000500 0500 03 queries 1"},
      {"QM270 rates: type S is the service tax",
       FakeModel::QM270, "QM270", {{Esc(0xE7), Answer(61, {{0, ":l0000 T0700 S0500 T2500 xxxxxx"}})}},
       [](FakePrinter&) {
         // Only the entries with 'T' or 'S' are rates: 0700, 0500 and 2500. 'S' makes 0500 the ISS
         // rate at place 02, and the bytes after both fields stay zero.
         const int read = Kestro_Comunic_LerAliquotas();
         return std::to_string(read) + " " + Aliquotas().substr(0, 14) + " " + Aliquotas().substr(66, 8) + " " +
                Aliquotas().substr(130, 4);
       },
       "1 03070005002500 05000000 0200"},
      {"QM4400 rates after the model's answer header",
       FakeModel::QM4400, "QM4400", {{Esc(0xE7), Answer(87, {{0, ":\xE7" "0000t0250T1700XXXXX"}})}},
       [](FakePrinter&) {
         // The rates 0250 and 1700 give count 02; the lower-case 't' marks 0250 as the ISS rate,
         // at place 01.
         const int read = Kestro_Comunic_LerAliquotas();
         return std::to_string(read) + " " + Aliquotas().substr(0, 10) + " " + Aliquotas().substr(66, 4) + " " +
                Aliquotas().substr(130, 2);
       },
       "1 0202501700 0250 01"},
      {"QM4400 fiscal registers: three totals are sums of two fields",
       FakeModel::QM4400, "QM4400",
       {{Esc(0xEC), Answer(393, {{6, "HHHHIIIIJJJJKKKKLL"},
                                {42, "00000000000150"}, {56, "00000000001000"}, {70, "00000000000007"},
                                {84, "00000000000250"}, {98, "00000000002000"}, {112, "00000000000003"},
                                {126, "12345678901234"}, {140, "22222222222222"}, {154, "33333333333333"},
                                {168, "A"}, {391, "Z"}})}},
       [](FakePrinter&) {
         // A refused read returns "refused" in place of the layout, so the comparison fails and
         // shows it.
         if (!Kestro_Comunic_AtualizaCtESC240(1)) return std::string("refused");
         // Trace: the 18 bytes at 6 come first; 150+250 = 400 and 1000+2000 = 3000 make the two
         // 14-digit sums; the fields at 140, 154 and 126 follow in that order; 'A' from 168 and
         // 'Z' from 391 sit at 88 and 311; 7+3 = 10 ends the layout at 312.
         const std::string c(CtESC240().Texto());
         return c.substr(0, 18) + " " + c.substr(18, 28) + " " + c.substr(46, 42) + " " + c.substr(88, 1) +
                c.substr(311, 1) + " " + c.substr(312);
       },
       "HHHHIIIIJJJJKKKKLL 0000000000040000000000003000 222222222222223333333333333312345678901234 AZ "
       "00000000000010"},
      {"QM190 counters at zero mean a full fiscal memory",
       FakeModel::QM190, "QM190", {{Esc(0xF4), Answer(934, {{15, "ABCDEF"}, {45, "0000"}})}},
       [](FakePrinter&) {
         // The cache starts with the six bytes at 15. The "0000" at 45 makes the read store
         // MF_Full as "1".
         const bool read = Kestro_Comunic_Atualizou_ctESC244(1);
         return std::to_string(read) + " " + std::string(CtESC244().Texto().substr(0, 6)) + " " +
                Stored("MF_Full");
       },
       "1 ABCDEF 1"},
      {"QM830 counters: five fields, MF_Full 0",
       FakeModel::QM830, "QM830", {{Esc(0xF0), Answer(1001, {{275, "0001000200030004"}, {291, "0005"}})}},
       [](FakePrinter&) {
         Kestro_Comunic_Atualizou_ctESC244(1);
         // Trace of where each four-digit field lands: the fifth field (291) goes to 0, the fourth
         // to 14, the third to 22, the first (275) to 26 and the second to 30.
         const std::string c(CtESC244().Texto());
         return c.substr(0, 4) + c.substr(14, 4) + c.substr(22, 4) + c.substr(26, 4) + c.substr(30, 4) + " " +
                Stored("MF_Full");
       },
       "00050004000300010002 0"},
      {"QM4400 counters: the sixteen groups of two fields, then zeros",
       FakeModel::QM4400, "QM4400",
       {{Esc(0xED), Answer(1001, {{624, "AAAAAAAAAAAAAA"}, {640, "aaaa"}, {644, "BBBBBBBBBBBBBB"}, {660, "bbbb"},
                                 {924, "PPPPPPPPPPPPPP"}, {940, "pppp"}}, '1')}},
       [](FakePrinter&) {
         Kestro_Comunic_Atualizou_ctESC244(1);
         // Answer groups are 20 bytes apart from 624 (14 digits, 2 skipped, 4 digits) and land as
         // 18 contiguous bytes from 272. Group 16 at 924 = 624 + 15 × 20 lands at 272 + 15 × 18 =
         // 542. Past 560 the layout is '0' even though the answer is filled with '1'.
         const std::string c(CtESC244().Texto());
         return c.substr(272, 36) + " " + c.substr(542, 18) + " " + c.substr(602, 4) + c.substr(886, 4);
       },
       "AAAAAAAAAAAAAAaaaaBBBBBBBBBBBBBBbbbb PPPPPPPPPPPPPPpppp 00000000"},
      {"QM4400 configuration register from its 27-byte answer",
       FakeModel::QM4400, "QM4400", {{Esc(0xE5), Answer(27, {{0, ":\xE5" "00" "xxabcdefghijklm"}})}},
       [](FakePrinter&) {
         // The 'x' bytes are skipped and the letters land at scattered places. The '1' and every
         // '0' come from the reader, since this answer holds neither.
         const int read = Kestro_Comunic_Atualizou_ctESC229(1);
         return std::to_string(read) + " " + std::string(CtESC229().Texto());
       },
       "1 00b0a1c000d0f00ghijk00lm00000000e000000000"},
      {"QM4400 tables: the second payment form is Dinheiro, nothing to program",
       FakeModel::QM4400, "QM4400", {{Esc(0xEA), Tables4400()}},
       [](FakePrinter& p) {
         const int read = Kestro_Comunic_LerTabelas();
         // Commands are counted from here, so the tables read itself is excluded; "sent 0" means
         // both totalisers and Dinheiro are already there.
         const size_t before = p.NonStatusCommands().size();
         // Sangria is slot 1 and Suprimento slot 2; Dinheiro is the second payment form, so both
         // lookups give 2.
         Kestro_Comunic_CriaTotalizadoresPadrao();
         const auto& t = TabelasProgramadas();
         return std::to_string(read) + " dinheiro " + std::to_string(t.indiceDinheiro) + " " +
                std::to_string(Kestro_Util_IndiceFormaPagamentoQM4400("dinheiro")) + " sangria " +
                std::to_string(t.indiceSangria) + std::to_string(t.indiceSuprimento) + " third [" +
                std::string(t.formasPagamento[2].data()) + "] totaliser 3 [" +
                std::string(t.totalizadores[2].data()) + "] sent " +
                std::to_string(p.NonStatusCommands().size() - before);
       },
       "1 dinheiro 2 2 sangria 12 third [" + std::string(22, ' ') + "] totaliser 3 [" + std::string(22, ' ') +
           "] sent 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row connects its own model and sets its answers before `run`, and Next resets
    // everything afterwards.
    FakePrinter& p = Connected(c.model, c.produto);
    for (const auto& [prefix, answer] : c.answers) p.SetAnswer(prefix, answer);
    EXPECT_EQ(c.run(p), c.expected);
    Next();
  }
}

// Each model asks for every register at the length the printer answers it with: every
// reader the model has fills its cache from the printer's own answers, and the registers
// saved before a reduction are all read.
TEST_F(RegisterCaches, EveryReaderOfAModelTakesThePrintersAnswers) {
  const struct {
    FakeModel model;
    const char* produto;
    std::string expected;  // rates, 229, 237, 240, 244, tables; then the values saved
  } rows[] = {
      {FakeModel::QM190, "QM190", "1 1 1 1 1 1 saved 6"},
      {FakeModel::QM270, "QM270", "1 1 1 1 1 1 saved 6"},
      {FakeModel::QM4400, "QM4400", "1 1 1 1 1 1 saved 6"},
      {FakeModel::QM830, "QM830", "0 1 0 0 1 0 saved 1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.produto);
    // No answers are set, so each reader gets the fake printer's default answer for its model.
    Connected(r.model, r.produto);
    std::string got = std::to_string(Kestro_Comunic_LerAliquotas()) + " " +
                      std::to_string(Kestro_Comunic_Atualizou_ctESC229(1)) + " " +
                      std::to_string(Kestro_Comunic_Atualizou_ctESC237(1)) + " " +
                      std::to_string(Kestro_Comunic_AtualizaCtESC240(1)) + " " +
                      std::to_string(Kestro_Comunic_Atualizou_ctESC244(1)) + " " +
                      std::to_string(Kestro_Comunic_LerTabelas());
    // Resetting the caches makes SalvaParametrosZ read every register again and not reuse what the
    // six reads above left.
    ReiniciaCaches();
    ASSERT_EQ(Kestro_Comunic_SalvaParametrosZ(), 1);
    int saved = 0;
    // Counts the six saved names whose state is not empty; QM830 lacks most of the readers, so
    // only one is saved.
    for (const char* name : {"Aliquotas", "ESC230", "ESC240", "ESC237", "ESC250", "ESC244"})
      if (!Stored(name).empty()) ++saved;
    EXPECT_EQ(got + " saved " + std::to_string(saved), r.expected);
    Next();
  }
}

TEST_F(RegisterCaches, CooAndGrandTotalAreQueriedAgainAfterAPrintingCommand) {
  struct Row {
    FakeModel model;
    const char* produto;
    std::map<std::string, std::string> answers;
    std::string cache;
    int queriesForTwoReads;  // of the first query of the model
  };
  const Row rows[] = {
      {FakeModel::QM190, "QM190", {{Esc(0xED), Answer(27, {{2, "000123000000000000456789"}})}},
       "000123000000000000456789", 1},
      {FakeModel::QM270, "QM270",
       {{Esc(0xED), Answer(45, {{26, "000000000000009999"}})}, {Esc(0xEF), Answer(937, {{13, "000777"}})}},
       "000777000000000000009999", 2},
      {FakeModel::QM4400, "QM4400",
       {{Esc(0xEC), Answer(393, {{24, "000000000000001111"}})}, {Esc(0xED), Answer(1001, {{12, "004242"}})}},
       "004242000000000000001111", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.produto);
    FakePrinter& p = Connected(r.model, r.produto);
    for (const auto& [prefix, answer] : r.answers) p.SetAnswer(prefix, answer);
    // Map order makes this the smallest prefix: ESC ED for QM270 and ESC EC for QM4400.
    const std::string first = r.answers.begin()->first;
    ASSERT_TRUE(Kestro_Comunic_Atualizou_ctESC237(0));
    // Six COO digits, then the 18-digit grand total. QM270 takes the COO from the ESC EF answer at
    // 13 and the total from ESC ED at 26; QM4400 takes the total from ESC EC at 24 and the COO
    // from ESC ED at 12.
    EXPECT_EQ(CtESC237().Texto(), r.cache);
    // By the table, the QM190 query has gone out once after two reads, and the other two models'
    // first query twice.
    ASSERT_TRUE(Kestro_Comunic_Atualizou_ctESC237(0));
    EXPECT_EQ(Count(p, first), r.queriesForTwoReads);
    // A printing command may change the registers: the next read asks the printer.
    const std::string print = Esc(0xD5) + "linha\xFF";
    // ESC D5 with a line of text is a printing command; sending it drops the register cache.
    Kestro_Comunic_EnviarCmdECF(reinterpret_cast<const uint8_t*>(print.data()), print.size(), 0);
    EXPECT_FALSE(CtESC237().Valido());
    ASSERT_TRUE(Kestro_Comunic_Atualizou_ctESC237(0));
    EXPECT_EQ(Count(p, first), r.queriesForTwoReads + 1);
    Next();
  }
}

TEST_F(RegisterCaches, AShortOrFailedAnswerLeavesTheCacheAsItWas) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetAnswer(Esc(0xED), Answer(27, {{2, "000123000000000000456789"}}));
  // A good 27-byte answer fills the cache that each failed read below must leave untouched.
  ASSERT_TRUE(Kestro_Comunic_Atualizou_ctESC237(1));
  p.SetAnswer(Esc(0xED), ":R0012\r");  // shorter than the positions read
  // Refused, but the cache keeps both its text and its valid mark.
  EXPECT_FALSE(Kestro_Comunic_Atualizou_ctESC237(1));
  EXPECT_EQ(CtESC237().Texto(), "000123000000000000456789");
  EXPECT_TRUE(CtESC237().Valido());
  p.SetAnswer(Esc(0xED), ":E05\r");  // an error in place of the register
  EXPECT_FALSE(Kestro_Comunic_Atualizou_ctESC237(1));
  EXPECT_EQ(CtESC237().Texto(), "000123000000000000456789");
  // One byte over the model's answer length: not this register's answer.
  p.SetAnswer(Esc(0xED), Answer(28, {{2, "999999999999999999999999"}}));
  EXPECT_FALSE(Kestro_Comunic_Atualizou_ctESC237(1));
  EXPECT_EQ(CtESC237().Texto(), "000123000000000000456789");
  // The wrong-length answer sets bit 0 of ST2 in the status.
  EXPECT_EQ(Status().ST2 & 0x01, 0x01);
  // A model without the register.
  Kestro_Registry_AlteraRegistry("Produto", "QM510");
  EXPECT_FALSE(Kestro_Comunic_Atualizou_ctESC237(1));
  EXPECT_EQ(Kestro_Comunic_LerAliquotas(), 0);
}

// The QM190 tables answer: "+SUPRIMENTO" programmed, no linked-voucher names, the payment
// forms "Cartão Crédito" (type V) and "Pagamento Tipo B"; accented letters in printer code.
std::string Tables190() {
  std::map<size_t, std::string> f = {{1, "LOJA DE TESTE       "}};
  // Sixteen totaliser slots of 22 bytes from 21; on this model the first byte marks a slot empty.
  for (int i = 0; i < 16; ++i) f[21 + 22 * i] = "\xFF";
  f[21 + 22] = Padded("+SUPRIMENTO", 22);
  // Sixteen linked-voucher slots of 21 bytes from 373, all empty.
  for (int i = 0; i < 16; ++i) f[373 + 21 * i] = "\xFF";
  // Sixteen payment slots of 18 bytes from 709; 709 + 288 = 997 is the CR, which gives 998 bytes.
  for (int i = 0; i < 16; ++i) f[709 + 18 * i] = "\xFF";
  f[709] = Padded("VCart\xC4o Cr\xC8" "dito", 18);
  f[727] = Padded(" Pagamento Tipo B", 18);
  return Answer(998, f, ' ');
}

TEST_F(RegisterCaches, MissingFormsAndTotalisersAreProgrammedWithTheModelsCommands) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetAnswer(Esc(0xEE), Tables190());
  ASSERT_EQ(Kestro_Comunic_LerTabelas(), 1);
  const auto& t = TabelasProgramadas();
  // Suprimento sits in the second totaliser slot, so its index is 2; Sangria is absent and gives
  // 0.
  EXPECT_EQ(t.indiceDinheiro, 1);
  EXPECT_EQ(t.indiceSuprimento, 2);
  EXPECT_EQ(t.indiceSangria, 0);
  // The stored name is upper-cased, its accented letters made plain, and padded to 21 characters.
  EXPECT_STREQ(t.nomesFormasPagamento[0].data(), "CARTAO CREDITO       ");
  EXPECT_EQ(std::string(t.totalizadores[0].data()), std::string(22, ' '));  // first byte 0xFF
  EXPECT_EQ(Kestro_Util_IndiceTotalizadorNaoFiscal("Suprimento"), 2);  // without its sign
  EXPECT_EQ(Kestro_Util_IndiceTotalizadorNaoFiscal("-SANGRIA"), 0);
  EXPECT_EQ(Kestro_Util_IndiceFormaPagamento("cartão crédito"), 1);
  EXPECT_EQ(Kestro_Util_IndiceFormaPagamento(""), 1);  // missing: the Dinheiro index

  // The log is cleared so that only the programming commands and their re-reads are compared.
  p.ClearLog();
  EXPECT_EQ(Kestro_Comunic_CriaTotalizadoresPadrao(), 1);
  const std::vector<std::string> expected = {
      Esc(0xDA) + "PGVB" + "Dinheiro" + std::string(9, ' '),  // the first "PAGAMENTO TIPO" slot
      Esc(0xEE),                                              // tables read again
      Esc(0xE2) + "V" + Padded("Cartao Credito", 21),         // its linked voucher, letters plain
      Esc(0xE2) + Padded("-SANGRIA", 22),
      Esc(0xEE),
  };
  EXPECT_EQ(p.NonStatusCommands(), expected);
}

// A full table, laid out as the printers answer (the rate's digits where the table of the
// answer says, its type character just before): every rate read, each ISS rate in place.
TEST_F(RegisterCaches, FullRateTablesOfEachModel) {
  std::string qm190 = ":%", qm270 = ":l0000", qm4400 = ":\xE7" "0000";
  for (int i = 1; i <= 16; ++i) {
    char rate[8];
    // Slot i holds i × 100 + 5 as four digits, from "0105" for i = 1 to "1605" for i = 16.
    std::snprintf(rate, sizeof rate, "%04d", i * 100 + 5);
    // On QM190 only the last entry is lower-case 's', so the ISS rate is 1605 at place 16.
    qm190 += (i == 16 ? "s" : "T") + std::string(rate);
    // QM4400 marks the first entry, giving ISS 0105 at place 01.
    qm4400 += (i == 1 ? "s" : "T") + std::string(rate);
    // QM270 takes nine entries of a digit, a type and four digits; the ninth is 'S'.
    if (i <= 9) qm270 += std::string(1, static_cast<char>('0' + i)) + (i == 9 ? "S" : "T") + rate;
  }
  const struct {
    FakeModel model;
    const char* produto;
    std::string answer;
    std::string expected;  // count, rates, first ISS rate and its place
  } rows[] = {
      {FakeModel::QM190, "QM190", qm190 + "\r",
       "16 0105020503050405050506050705080509051005110512051305140515051605 1605 16"},
      {FakeModel::QM270, "QM270", qm270 + "\r", "09 010502050305040505050605070508050905 0905 09"},
      {FakeModel::QM4400, "QM4400", qm4400 + "\r",
       "16 0105020503050405050506050705080509051005110512051305140515051605 0105 01"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.produto);
    // The answer lengths come out as 2 + 16 × 5 + CR = 83, 6 + 9 × 6 + CR = 61 and 6 + 16 × 5 + CR
    // = 87.
    ASSERT_EQ(r.answer.size(), r.model == FakeModel::QM190 ? 83u : r.model == FakeModel::QM270 ? 61u : 87u);
    FakePrinter& p = Connected(r.model, r.produto);
    p.SetAnswer(Esc(0xE7), r.answer);
    ASSERT_EQ(Kestro_Comunic_LerAliquotas(), 1);
    const std::string a = Aliquotas();
    // The count in the first two bytes tells how many four-digit rates to compare.
    const size_t n = static_cast<size_t>(std::stoi(a.substr(0, 2)));
    EXPECT_EQ(a.substr(0, 2) + " " + a.substr(2, 4 * n) + " " + a.substr(66, 4) + " " + a.substr(130, 2),
              r.expected);
    Next();
  }
}

TEST_F(RegisterCaches, RateLookupAmongTheProgrammedRatesOnly) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  p.SetAnswer(Esc(0xE7), Answer(83, {{0, ":%T0018T1200XXXXX"}}));
  ASSERT_EQ(Kestro_Comunic_LerAliquotas(), 1);
  // The rates "18" and "12,00" are found; "0" does not match the 0000 of an absent slot, and "7"
  // is not programmed.
  EXPECT_EQ(Kestro_Util_IndiceAliquota("18"), 1);  // looked for as 0018
  EXPECT_EQ(Kestro_Util_IndiceAliquota("12,00"), 2);
  EXPECT_EQ(Kestro_Util_IndiceAliquota("0"), 0);  // an absent slot's 0000 is no rate
  EXPECT_EQ(Kestro_Util_IndiceAliquota("7"), 0);
  // Programming a rate makes the next read ask the printer again.
  LimpaMarcaAliquotas();
  ASSERT_EQ(Kestro_Comunic_LerAliquotas(), 1);
  EXPECT_EQ(Count(p, Esc(0xE7)), 2);
}

TEST_F(RegisterCaches, RegistersSavedBeforeAReductionAndAnUnreadOneSavedEmpty) {
  FakePrinter& p = Connected(FakeModel::QM190, "QM190");
  // What an earlier reduction left.
  for (const char* name : {"Aliquotas", "ESC230", "ESC240", "ESC237", "ESC250", "ESC244"})
    Kestro_Registry_GravaEstado(name, "ANTERIOR");
  p.SetAnswer(Esc(0xE7), Answer(83, {{0, ":%T1800XXXXX"}}));
  p.SetAnswer(Esc(0xE6), ":D121226194530\r");
  p.SetAnswer(Esc(0xF0), Answer(330, {{3, "HHHHHHHHHHHHHHHHHH"}, {21, "7"}}));
  p.SetAnswer(Esc(0xED), Answer(27, {{2, "000123000000000000456789"}}));
  p.SetAnswer(Esc(0xFA), Answer(26, {{1, "281220120000000000000000"}}));
  p.SetAnswer(Esc(0xF4), ":E05\r");  // the non-fiscal registers cannot be read
  ASSERT_EQ(Kestro_Comunic_SalvaParametrosZ(), 1);
  // Count 01 and rate 1800, then zeros up to kTamanhoAliquotas.
  EXPECT_EQ(Stored("Aliquotas"), "011800" + std::string(kTamanhoAliquotas - 6, '0'));
  EXPECT_EQ(Stored("ESC230"), "121226194530");
  // 308 bytes, starting with the byte at 21 of the answer.
  EXPECT_EQ(Stored("ESC240"), "7" + std::string(307, '0'));
  EXPECT_EQ(Stored("ESC237"), "000123000000000000456789");
  EXPECT_EQ(Stored("ESC250"), "281220120000000000000000");
  // The failed ESC F4 read still overwrites the earlier value, with an empty one, and the save
  // returns 1.
  EXPECT_EQ(Stored("ESC244"), "");

  // With no answer from the printer the save fails and returns 0.
  p.SetSilent(true);
  EXPECT_EQ(Kestro_Comunic_SalvaParametrosZ(), 0);
}

TEST_F(RegisterCaches, DocumentStatePerModelAndKind) {
  struct Row {
    FakeModel model;
    const char* produto;
    std::string answer;  // prefix -> answer below
    std::string prefix;
    // The document kinds, from 0 to 10, for which VerificaEstadoDocumento returns true with this
    // answer; QM830 has none.
    std::vector<int> trueKinds;
  };
  const Row rows[] = {
      {FakeModel::QM190, "QM190", Answer(61, {{7, "5"}}), Esc(0xEF), {2, 4}},
      {FakeModel::QM270, "QM270", Answer(45, {{13, "3"}}), Esc(0xED), {2, 8}},
      {FakeModel::QM4400, "QM4400", Answer(59, {{6, "2"}}), Esc(0xEB), {0, 2}},
      {FakeModel::QM830, "QM830", Answer(59, {{6, "2"}}), Esc(0xEB), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.produto);
    FakePrinter& p = Connected(r.model, r.produto);
    p.SetAnswer(r.prefix, r.answer);
    std::vector<int> kinds;
    for (int k = 0; k <= 10; ++k)
      if (Kestro_Comunic_VerificaEstadoDocumento(k)) kinds.push_back(k);
    EXPECT_EQ(kinds, r.trueKinds);
    Next();
  }
}

}  // namespace
