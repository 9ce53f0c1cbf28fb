/*
 * Checks the status member's report, the warning for reductions the fiscal-memory image holds past
 * the tape, and the COOs a reading by COO misses, each against fixed expected values. Status
 * builds a 52-byte status member in memory, and the report cases run it through RelatorioStatusMFD
 * directly and through RelatorioConjunto from a member written to disk. The COO cases give
 * CoosAlemDaFita image E12 and tape E16 records built by lambdas, plus a 20-character interval
 * field, so each case carries its whole input.
 */
#include "main/relatorio_mfd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "testing/files.h"

namespace kestro {
namespace {

// Word 0 holds the flags and word i holds the number i, so each count line shows which word it
// came from: in kContagens the lost-events count is word 2, RZ word 3, and CF CAN (6) is printed
// before CNF (5).
std::string Status(uint32_t flags) {
  std::string s;
  for (uint32_t i = 0; i < 13; ++i) {
    const uint32_t w = i == 0 ? flags : i;  // each count is its own word number
    // Little-endian, lowest byte first: 0x8400 is written as the bytes 00 84 00 00.
    for (int b = 0; b < 4; ++b) s += static_cast<char>((w >> (8 * b)) & 0xFF);
  }
  return s;
}

// The count lines that follow the text of any report whose flags carry 0x400, the damaged one
// (0x8500) included.
const std::string kContagens =
    "\r\nNumero de eventos perdidos: 2\r\n   RZ: 3\r\n   CF: 4\r\n   CF CAN: 6\r\n   CNF: 5\r\n   CNF CAN: 7"
    "\r\n   RG: 8\r\n   LX: 9\r\n   CCD: 10\r\n   LMF: 11\r\n   Sem COO: 12 (Eventos que nao emitem DOC)\r\n";

// Flags decide the text: 0x8400 gives the loss text, 0x8500 the damaged text without the loss
// heading, 0x8800 the software text, and 0x8200 (at least 0x8100 but none of 0x100, 0x400 or
// 0x800) an empty report rather than nullopt.
TEST(RelatorioMfdTest, ReportByFlags) {
  const struct {
    const char* nome;
    std::string status;
    std::optional<std::string> texto;
  } casos[] = {
      {"records lost", Status(0x8400),
       "ATENÇÃO!!! MFD COM PERDA DE DADOS!\r\nCONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUIÇÃO DA MFD" +
           kContagens},
      {"damaged and lost: no loss heading", Status(0x8500),
       "ATENÇÃO!!! MFD DANIFICADA.\r\nForam gerados arquivos parciais!\r\nCONSULTE UMA AUTORIZADA PALVO KESTRO\r\n"
       "PARA SUBSTITUIÇÃO DA MFD\r\n" +
           kContagens},
      {"software changed", Status(0x8800),
       "\r\nATENCAO!!! TROCA DA VERSAO DE SB REALIZADA EM\r\nDESACORDO COM O PROCEDIMENTO!\r\n"
       "OS DADOS DE UMA RZ FORAM PERDIDOS."},
      {"damaged records only: an empty report", Status(0x8200), ""},
      {"below 0x8100: none", Status(0x8000), std::nullopt},
      {"51 bytes: none", Status(0x8400).substr(0, 51), std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(RelatorioStatusMFD(c.status, kTextosOrdalix), c.texto) << c.nome;

  // The member is found as base + ".3" in the folder; a base with no such member gives nullopt,
  // not the empty report 0x8200 gives.
  testkit::WriteFile("QM510_12345678.3", Status(0x8200));
  EXPECT_EQ(RelatorioConjunto("./", "QM510_12345678", kTextosOrdalix), "");
  EXPECT_EQ(RelatorioConjunto("./", "QM510_00000000", kTextosOrdalix), std::nullopt);
}

// Every reduction the image has past the tape is named, the first with where the tape ends.
TEST(RelatorioMfdTest, EveryMissingReductionIsNamed) {
  // 3719 bytes, so the single-reduction warning names byte 3719 of X.1 as where the capture was
  // cut.
  testkit::WriteFile("QM510_1.1", std::string(3719, 'x'));
  const std::vector<ReducaoImagem> faltam{{"000005", "000109", "20101210"}, {"000006", "000121", "20101211"},
                                          {"000007", "000133", "20101212"}};
  // With danificada false the cut is named, and the yyyymmdd date 20101210 is shown as 10/12/2010.
  EXPECT_EQ(AvisoReducaoAusente(std::vector<ReducaoImagem>(faltam.begin(), faltam.begin() + 1), "X.1", "QM510_1.1", false),
            "ATENCAO: captura cortada em X.1, byte 3719: a memoria fiscal traz a reducao Z CRZ 000005 (COO 000109, "
            "10/12/2010) que a MFD nao traz");
  // With danificada true no cut is named, and all three reductions go into one sentence with the
  // plural wording.
  EXPECT_EQ(AvisoReducaoAusente(faltam, "X.1", "QM510_1.1", true),
            "ATENCAO: a memoria fiscal traz as reducoes Z CRZ 000005 (COO 000109, 10/12/2010), CRZ 000006 (COO "
            "000121, 11/12/2010), CRZ 000007 (COO 000133, 12/12/2010) que a MFD nao traz");
  EXPECT_EQ(AvisoReducaoAusente(std::vector<ReducaoImagem>{}, "X.1", "QM510_1.1", true), "");
}

// A reading by COO cut before its last COO: the COOs asked after the tape's last that the image
// shows issued (a reduction after the tape's last one with a later COO), over the counter's
// wrap too; none where the image shows nothing later or the tape reached the reading's end.
TEST(RelatorioMfdTest, CoosOfAReadingByCooPastTheTape) {
  // The record layout these cases use: "E12", 43 blanks, then CRZ (6 digits), COO (6), six zeros
  // and the date (8).
  const auto e12 = [](const char* crz, const char* coo, const char* data) {
    return "E12" + std::string(43, ' ') + crz + coo + "000000" + data + "\r\n";
  };
  // A tape with no E16 record, so it holds no reduction.
  const std::string fitaSemReducao = "E14 qualquer\r\n";
  // A tape whose last reduction is CRZ 000005, placed after "E16" and 65 blanks, followed by "RZ"
  // and a date and time.
  const std::string fitaComReducao5 = "E16" + std::string(65, ' ') + "000005RZ20101210180100\r\n";
  // The interval field: '2' at position 0, the first value at positions 2 to 9 and the last at 11
  // to 18, every other character zero.
  const auto campo = [](const char* ini, const char* fim) {
    std::array<char, 20> c{};
    c[0] = '2';
    std::copy_n(ini, 8, c.begin() + 2);
    std::copy_n(fim, 8, c.begin() + 11);
    return c;
  };
  // In the first case the image's CRZ 6 has COO 126, past the reading's end 120, so the COOs
  // missing are 117 to 120; with that reduction at COO 118 instead, they end at 118. Over the
  // wrap, last COO 999995 and a reduction at COO 3 give 999996 to 000003.
  const struct {
    const char* nome;
    std::string imagem, fita;
    std::array<char, 20> intervalo;
    int64_t ultimo;
    // The first and last COO expected to be missing, or nullopt where none is.
    std::optional<std::pair<std::string, std::string>> faltam;
  } casos[] = {
      {"cut after 116 of 114-120", e12("000005", "000113", "20101210") + e12("000006", "000126", "20101211"),
       fitaSemReducao, campo("00000114", "00000120"), 116, std::pair<std::string, std::string>{"000117", "000120"}},
      {"the image's reduction inside the reading", e12("000006", "000118", "20101211"), fitaSemReducao,
       campo("00000114", "00000120"), 116, std::pair<std::string, std::string>{"000117", "000118"}},
      {"ended at the reading's end", e12("000006", "000126", "20101211"), fitaSemReducao,
       campo("00000114", "00000120"), 120, std::nullopt},
      {"the tape's reduction is the image's last", e12("000005", "000126", "20101210"), fitaComReducao5,
       campo("00000114", "00000130"), 126, std::nullopt},
      {"no later reduction in the image", e12("000005", "000113", "20101210"), fitaSemReducao,
       campo("00000114", "00000120"), 116, std::nullopt},
      {"a reading by date", e12("000006", "000126", "20101211"), fitaSemReducao, campo("20101210", "20101211"), 116,
       std::nullopt},
      {"over the wrap, cut before it", e12("000006", "000003", "20101211"), fitaSemReducao,
       campo("00999990", "00000005"), 999995, std::pair<std::string, std::string>{"999996", "000003"}},
      {"over the wrap, a reduction before the reading", e12("000006", "999980", "20101211"), fitaSemReducao,
       campo("00999990", "00000005"), 999995, std::nullopt},
      {"the last COO unknown", e12("000006", "000126", "20101211"), fitaSemReducao, campo("00000114", "00000120"), -1,
       std::nullopt},
  };
  for (const auto& c : casos) {
    std::istringstream imagem(c.imagem), fita(c.fita);
    const auto coos = CoosAlemDaFita(imagem, fita, c.intervalo, c.ultimo);
    // ASSERT rather than EXPECT, so a missing result stops this case before coos is dereferenced
    // below.
    ASSERT_EQ(coos.has_value(), c.faltam.has_value()) << c.nome;
    if (!coos) continue;
    EXPECT_EQ(coos->primeiro, c.faltam->first) << c.nome;
    EXPECT_EQ(coos->ultimo, c.faltam->second) << c.nome;
  }
}

}  // namespace
}  // namespace kestro
