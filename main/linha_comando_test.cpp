/*
 * Parses each argument alone and compares every field against a table of expected values. The
 * table covers lower-case flags, a one-letter preset, port and read-option texts that are not
 * numbers, and a near miss of an exact flag. The test then ties the parsed preset to the state
 * table through IndiceUF and ProgramaDoIndice.
 */
#include "main/linha_comando.h"

#include <gtest/gtest.h>

namespace kestro::ordalix {
namespace {

TEST(LinhaComandoTest, FirstMatchingRuleDecidesEachArgument) {
  // Expected: -MF0, -MFD0, state preset, -AD0, port, read option, recovery mode.
  const struct {
    const char* argumento;
    bool semMF, semMFD;
    const char* uf;
    bool semAssinatura;
    int porta, opcao;
    bool recuperacao;
  } casos[] = {
      {"-nfsp", false, false, "SP", false, -1, 0, false},  {"-NFX", false, false, "X", false, -1, 0, false},
      {"COMX", false, false, "", false, -1, 0, false},     {"com5", false, false, "", false, 5, 0, false},
      {"S2", false, false, "", false, -1, 2, false},       {"S", false, false, "", false, -1, 0, false},
      {"SX", false, false, "", false, -1, 0, false},       {"-MF0X", false, false, "", false, -1, 0, false},
      {"-mf0", true, false, "", false, -1, 0, false},      {"-MFD0", false, true, "", false, -1, 0, false},
      {"-ad0", false, false, "", true, -1, 0, false},      {"-rmfkestro", false, false, "", false, -1, 0, true},
  };
  // Each case holds a single argument, so every field that argument does not name must stay at its
  // default. Streaming the argument into each check names the failing case.
  for (const auto& c : casos) {
    const LinhaComando l = LeLinhaComando({c.argumento});
    EXPECT_EQ(l.semMF, c.semMF) << c.argumento;
    EXPECT_EQ(l.semMFD, c.semMFD) << c.argumento;
    EXPECT_EQ(l.ufPreset, c.uf) << c.argumento;
    EXPECT_EQ(l.semAssinatura, c.semAssinatura) << c.argumento;
    EXPECT_EQ(l.portaPreset, c.porta) << c.argumento;
    EXPECT_EQ(l.opcaoLeitura, c.opcao) << c.argumento;
    EXPECT_EQ(l.recuperacao, c.recuperacao) << c.argumento;
  }
  // -NFX names no state; -nfsp names SP.
  EXPECT_EQ(IndiceUF(LeLinhaComando({"-NFX"}).ufPreset), -1);
  // SP is the 26th state in alphabetical order, so its index is 25, counting AC as 0.
  EXPECT_EQ(IndiceUF(LeLinhaComando({"-nfsp"}).ufPreset), 25);
  EXPECT_STREQ(ProgramaDoIndice(25)->nome, "Nota Fiscal Paulista");
  // Index 18 is the RJ row and index 6 is the DF row, the only rows of kinds kNFUnico and
  // kNFPorDiaDF.
  EXPECT_EQ(ProgramaDoIndice(18)->tipo, kNFUnico);
  EXPECT_EQ(ProgramaDoIndice(6)->tipo, kNFPorDiaDF);
  // 27 equals kEstados, the first index past the table.
  EXPECT_EQ(ProgramaDoIndice(27), nullptr);
}

}  // namespace
}  // namespace kestro::ordalix
