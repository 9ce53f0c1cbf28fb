// Quadrel end to end: the fiscal-memory image and the tape's header texts disagree by one
// character in the current user's CNPJ or the GT's encoding. The one out of its form (a CNPJ whose
// check digits fail against one whose digits hold, a non-digit among a CNPJ's digits, an encoding
// giving one character to two digits) is the damaged one: the other stands on every output, and
// the warning names the damaged member and byte alone. Where nothing tells them apart the warning
// names both places and blames neither.
// On the full set each day's printer-data record states the header's texts again: where the
// form does not tell the two apart, those statements do.
// And a header slip that leaves the model's code in doubt: the model the capture's name and the
// printer's serial both state is taken where a reading of the slip gives its code; otherwise the
// lines keep no model and the doubt is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/quadrel_e2e.h"

namespace {

class QuadrelImagemContraFita : public testkit::QuadrelE2EBase {};

constexpr char kImagem[] = "inst/mfd/QM510_12345678.4";

TEST_F(QuadrelImagemContraFita, TheSideOutOfItsFormIsTheDamagedOneAndATieBlamesNeither) {
  const auto [um, doisAmostra] = Amostra("QM510_12345678", 3, 5);
  const std::string quatroAmostra = testkit::ReadFile(kImagem);
  ASSERT_EQ(quatroAmostra.size(), 0x100000u);
  // The sample's CNPJ fails its own check digits; an invented one that holds them, in both
  // members, at the same places.
  const size_t cnpjFita = doisAmostra.find(std::string("12345678000199") + '\xFF');
  constexpr size_t kCnpjImagem = 4096 + 10;
  ASSERT_LT(cnpjFita, 400u);
  ASSERT_EQ(quatroAmostra.substr(kCnpjImagem, 18), "12.345.678/0001-99");
  std::string doisValido = doisAmostra, quatroValido = quatroAmostra;
  doisValido.replace(cnpjFita, 14, "11222333000181");
  quatroValido.replace(kCnpjImagem, 18, "11.222.333/0001-81");
  const size_t gtFita = doisAmostra.find(std::string("ABCDEFGHIJ") + '\xFF');
  constexpr size_t kGtImagem = 1024;
  ASSERT_LT(gtFita, 400u);
  ASSERT_EQ(quatroAmostra.substr(kGtImagem, 10), "ABCDEFGHIJ");

  testkit::WriteFile(kImagem, quatroValido);
  ASSERT_EQ(RodaMembros(um, doisValido), 0) << saida;
  const auto sadiasValido = testkit::LinhasEmOrdem();
  ASSERT_FALSE(sadiasValido.empty());
  testkit::WriteFile(kImagem, quatroAmostra);
  ASSERT_EQ(RodaMembros(um, doisAmostra), 0) << saida;
  const auto sadiasAmostra = testkit::LinhasEmOrdem();

  enum Culpado { kFita, kMemoria, kEmpate };
  struct Caso {
    const char* nome;
    bool valido;       // the fixture whose CNPJ holds its check digits
    bool naFita;       // the byte damaged is the tape's (.2); else the image's (.4)
    size_t byte;       // the byte misread
    char valor;        // as misread
    Culpado culpado;   // whose byte the warning names as damaged
    size_t outro;      // in a tie, the other member's byte the warning names
  };
  const Caso casos[] = {
      {"a tape CNPJ digit whose check digits then fail", true, true, cnpjFita + 2, '3', kFita, 0},
      {"an image CNPJ digit whose check digits then fail", true, false, kCnpjImagem + 4, '5', kMemoria, 0},
      {"a letter among the tape CNPJ's digits", false, true, cnpjFita + 5, 'O', kFita, 0},
      {"the tape's GT encoding giving one letter to two digits", false, true, gtFita + 1, 'C', kFita, 0},
      {"the image's GT encoding giving one letter to two digits", false, false, kGtImagem + 1, 'C', kMemoria, 0},
      {"a tape CNPJ digit where both CNPJs fail their check digits", false, true, cnpjFita + 2, '2', kEmpate,
       kCnpjImagem + 3},
      {"a tape GT letter read as another not in the encoding", false, true, gtFita + 9, 'K', kEmpate, kGtImagem + 9},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string dois = c.valido ? doisValido : doisAmostra;
    std::string quatro = c.valido ? quatroValido : quatroAmostra;
    std::string& danificado = c.naFita ? dois : quatro;
    ASSERT_NE(danificado[c.byte], c.valor);
    danificado[c.byte] = c.valor;
    testkit::WriteFile(kImagem, quatro);
    EXPECT_EQ(RodaMembros(um, dois), 2) << saida;
    const std::string membro = c.naFita ? "QM510_12345678.2" : "QM510_12345678.4";
    const std::string outro = c.naFita ? "QM510_12345678.4" : "QM510_12345678.2";
    switch (c.culpado) {
      case kFita:
        EXPECT_NE(saida.find("em " + membro + ", byte " + std::to_string(c.byte) + ", onde a memoria fiscal traz"),
                  std::string::npos)
            << saida;
        EXPECT_NE(saida.find(": mantido o da memoria fiscal"), std::string::npos) << saida;
        EXPECT_EQ(saida.find("em " + outro), std::string::npos) << saida;
        break;
      case kMemoria:
        EXPECT_NE(saida.find("em " + membro + ", byte " + std::to_string(c.byte) + ", onde " + outro + " traz"),
                  std::string::npos)
            << saida;
        EXPECT_NE(saida.find(": mantido o da MFD, a memoria fiscal pode estar danificada"), std::string::npos) << saida;
        break;
      case kEmpate:
        // Both places named, and neither member said to be the damaged one.
        EXPECT_NE(saida.find("em " + outro + ", byte " + std::to_string(c.outro) + ", onde " + membro + ", byte " +
                             std::to_string(c.byte) + ", traz"),
                  std::string::npos)
            << saida;
        EXPECT_NE(saida.find("nada mostra qual dos dois esta danificado"), std::string::npos) << saida;
        EXPECT_EQ(saida.find("pode estar danificada"), std::string::npos) << saida;
        EXPECT_EQ(saida.find("mantido o da memoria fiscal"), std::string::npos) << saida;
        break;
    }
    if (c.culpado != kEmpate) {
      EXPECT_EQ(testkit::LinhasEmOrdem(), c.valido ? sadiasValido : sadiasAmostra);
    }
  }
  testkit::WriteFile(kImagem, quatroAmostra);
}

TEST_F(QuadrelImagemContraFita, WhereTheFormDoesNotTellThePrinterDataRecordsStatementsDo) {
  const testkit::ConjuntoCompleto sa = testkit::MontaConjuntoCompleto();
  testkit::WriteFile(kImagem, sa.quatro);
  ASSERT_EQ(RodaMembros(sa.um, sa.dois), 0) << saida;
  const auto sadias = testkit::LinhasEmOrdem();
  // The header's texts come first in stream 2; each printer-data record states them again.
  const size_t cnpjFita = sa.dois.find(std::string("12345678000199") + '\xFF');
  const size_t gtFita = sa.dois.find(std::string("ABCDEFGHIJ") + '\xFF');
  ASSERT_LT(cnpjFita, 300u);
  ASSERT_LT(gtFita, 300u);
  ASSERT_NE(sa.dois.find(std::string("12345678000199") + '\xFF', cnpjFita + 1), std::string::npos);
  constexpr size_t kCnpjImagem = 4096 + 10, kGtImagem = 1024;
  ASSERT_EQ(sa.quatro.substr(kCnpjImagem, 18), "12.345.678/0001-99");
  ASSERT_EQ(sa.quatro.substr(kGtImagem, 10), "ABCDEFGHIJ");

  struct Caso {
    const char* nome;
    bool naFita;
    size_t byte;
    char valor;
  };
  const Caso casos[] = {
      {"a digit of the header's CNPJ, both CNPJs failing their check digits", true, cnpjFita + 2, '2'},
      {"a letter of the header's GT encoding read as another", true, gtFita + 9, 'K'},
      {"a digit of the image's CNPJ, both failing their check digits", false, kCnpjImagem + 3, '2'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string dois = sa.dois, quatro = sa.quatro;
    std::string& danificado = c.naFita ? dois : quatro;
    ASSERT_NE(danificado[c.byte], c.valor);
    danificado[c.byte] = c.valor;
    testkit::WriteFile(kImagem, quatro);
    EXPECT_EQ(RodaMembros(sa.um, dois), 2) << saida;
    const std::string membro = c.naFita ? "QM510_12345678.2" : "QM510_12345678.4";
    EXPECT_NE(saida.find("em " + membro + ", byte " + std::to_string(c.byte) + ", onde "), std::string::npos) << saida;
    EXPECT_EQ(saida.find("nada mostra qual"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("em " + std::string(c.naFita ? "QM510_12345678.4" : "QM510_12345678.2, byte")),
              std::string::npos)
        << saida;
    EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
  }
  testkit::WriteFile(kImagem, sa.quatro);
}

TEST_F(QuadrelImagemContraFita, AModelCodeTheHeadersSlipLeavesInDoubtIsTheModelTheNameAndSerialState) {
  const auto [um, dois] = Amostra("QM510_12345678", 3, 5);
  const std::string quatro = testkit::ReadFile(kImagem);
  ASSERT_EQ(RodaMembros(um, dois), 0) << saida;
  const auto sadias = testkit::LinhasEmOrdem();
  ASSERT_FALSE(sadias.empty());
  // A digit of the model's code (bytes 7 to 11) lost: the header one byte short.
  ASSERT_EQ(um.substr(7, 5), "10053");
  const std::string semByte = um.substr(0, 8) + um.substr(9);
  const size_t serie = dois.find(std::string("QM051000000012345678") + '\xFF');
  ASSERT_LT(serie, 400u);

  struct Caso {
    const char* nome;
    bool comImagem;
    bool serieDanificada;  // the tape's serial out of its form
    bool modeloTomado;
  };
  const Caso casos[] = {
      {"the name, the tape's serial and the image", true, false, true},
      {"the name and the tape's serial, no image", false, false, true},
      {"the name alone: no image, the tape's serial out of its form", false, true, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string d = dois;
    if (c.serieDanificada) d[serie + 1] = 'm';
    if (c.comImagem)
      testkit::WriteFile(kImagem, quatro);
    else
      std::filesystem::remove(kImagem);
    EXPECT_EQ(RodaMembros(semByte, d), 2) << saida;
    EXPECT_NE(saida.find("cabecalho com 1 byte a menos em QM510_12345678.1"), std::string::npos) << saida;
    bool semModelo = false;
    for (const auto& [nome, linhas] : testkit::LinhasEmOrdem())
      for (const std::string& l : linhas)
        if (l.size() > 30 && l.compare(0, 3, "E14") == 0 && l.compare(24, 5, "QM510") != 0) semModelo = true;
    if (c.modeloTomado) {
      EXPECT_NE(saida.find("codigo de modelo pelo nome da captura e pelo numero de serie"), std::string::npos) << saida;
      EXPECT_FALSE(semModelo);
      if (c.comImagem) {
        EXPECT_EQ(testkit::LinhasEmOrdem(), sadias);
      }
    } else {
      EXPECT_NE(saida.find("em duvida codigo de modelo"), std::string::npos) << saida;
      EXPECT_TRUE(semModelo);
    }
  }
  testkit::WriteFile(kImagem, quatro);
}

}  // namespace
