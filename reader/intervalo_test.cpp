// The interval check of a capture: dates, COO and CRZ ranges, and the fiscal-memory-only case.
#include <gtest/gtest.h>

#include "reader/leitura_fixture.h"
#include "reader/reading_worker.h"

namespace tornel {
namespace {

// One row of the table: the two interval texts and the two session options, then what
// ValidateInterval must return, the one message expected (nullptr for none at all) and, for a
// result of 0 only, the Interval it must leave.
struct Caso {
  const char* start;
  const char* end;
  bool skipMF, crz;
  int result;
  const char* message;  // the last message (kind 1 on an error, 0 for the MF-only note)
  const char* outStart;
  const char* outEnd;
  char kind;
  bool mfOnly;
};

// For example, "5" to "10" with crz set must give "00000004", because a CRZ search starts one Z
// reduction earlier, while the same texts as COO stay "00000005". A seven-character text is
// neither a date nor a number of at most six digits.
const Caso kCasos[] = {
    {"0101200", "01012000", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"01012010", "0101201", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"1234567", "1234568", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"32012010", "01022010", false, false, 5, "Data inicial inválida!", "", "", 0, false},
    {"29022011", "01032011", false, false, 5, "Data inicial inválida!", "", "", 0, false},
    {"01012010", "31022010", false, false, 5, "Data final inválida!", "", "", 0, false},
    {"31121999", "01012000", false, false, 5, "Ano inicial deve ser maior ou igual a 2000!", "", "", 0, false},
    {"01012000", "31121999", false, false, 5, "Ano final deve ser maior ou igual a 2000!", "", "", 0, false},
    {"02012010", "01012010", false, false, 5, "Intervalo de Datas inválido.\r\nData final é menor que a inicial!",
     "", "", 0, false},
    {"29022012", "29022012", false, false, 0, nullptr, "29022012000000", "29022012235959", '1', false},
    {"000000", "000000", false, false, 0, "Apenas leitura da Memória Fiscal.", "00000000", "00000000", '2', true},
    {"000000", "000000", true, false, 5, "COO/CRZ não pode ser zero.", "", "", 0, false},
    {"000000", "000010", false, false, 5, "COO/CRZ não pode ser zero.", "", "", 0, false},
    {"000010", "000005", false, false, 5, "Intervalo de COO/CRZ inválido.\r\nValor final é menor que valor inicial.",
     "", "", 0, false},
    {"5", "10", false, true, 0, nullptr, "00000004", "00000010", '3', false},
    {"5", "10", false, false, 0, nullptr, "00000005", "00000010", '2', false},
    {"999999", "999999", false, false, 0, nullptr, "00999999", "00999999", '2', false},
    // Only one to six digits are a number.
    {"12a", "20", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"5 ", "10", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"5", "+10", false, true, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"", "10", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
    {"1", "abc", false, false, 5, "Tipo de intervalo não reconhecido!", "", "", 0, false},
};

class Intervalo : public teste::LeituraTeste {};

TEST_F(Intervalo, TableOfCases) {
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(std::string(c.start) + " - " + c.end);
    // Without this the message count below would also hold the messages of earlier rows.
    EsqueceMensagens();
    Options o;
    o.skipMF = c.skipMF;
    o.crzInterval = c.crz;
    const Session s = Sessao(o);
    Interval iv;
    EXPECT_EQ(ValidateInterval(s, c.start, c.end, iv), c.result);
    const auto all = Mensagens();
    if (c.message == nullptr) {
      EXPECT_TRUE(all.empty()) << Todas();
    } else {
      // An ASSERT failure ends the whole test, so no later row is checked once a case sends the
      // wrong number of messages.
      ASSERT_EQ(all.size(), 1u) << Todas();
      // The only message a success sends is the fiscal-memory-only note, which is of kind
      // kMensagem.
      EXPECT_EQ(all.back().kind, c.result == 0 ? kMensagem : kErro);
      EXPECT_EQ(all.back().text, c.message);
    }
    // A refused interval's fields are not compared, because the date path fills start and end
    // before its checks fail.
    if (c.result != 0) continue;
    EXPECT_EQ(iv.start, c.outStart);
    EXPECT_EQ(iv.end, c.outEnd);
    EXPECT_EQ(iv.kind, c.kind);
    EXPECT_EQ(iv.mfOnly, c.mfOnly);
  }
}

}  // namespace
}  // namespace tornel
