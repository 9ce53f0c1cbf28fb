/*
 * Checks the detail-tape text filters and free-text writers by their exact output text. The
 * fixture sends the writers' lines to an in-memory listing. The control-code filters are traced
 * case by case, including expansion, dropped bytes, escape sequences and output limits. The
 * free-text tests check line breaking at 48 columns and the marker after every ninth line, which
 * carries across calls. They also check the eight-line writer, which neither filters nor marks.
 */
#include "mfd/controles_texto.h"

#include <gtest/gtest.h>

#include "mfd/estado_decodificador.h"
#include "testing/saida_memoria.h"

namespace kestro {
namespace {

// Each test starts from PreparaEstado over the in-memory output; pasta is only handed to the
// writers.
class ControlesTexto : public ::testing::Test {
 protected:
  void SetUp() override { testkit::PreparaEstado(saida); }
  testkit::SaidaMemoria saida;
  const std::string pasta = "out/";
};

// Also checks that the returned count is the new text's length.
std::string Interpreta(std::string t) {
  const int n = Kestro_MFD_InterpretaControles(t);
  EXPECT_EQ(static_cast<size_t>(n), t.size());
  return t;
}

TEST_F(ControlesTexto, InterpretaControlesExpandsForOneLineOrUntilSwitchedOff) {
  struct Caso {
    const char* nome;
    std::string entrada, saida;
  };
  // Example from the table: "branco expandido", SO A blank B, gives A, '_', two blanks, B, '_',
  // because an expanded blank doubles as blanks.
  const Caso casos[] = {
      {"SO dura uma linha", "\x0E" "AB\rC", "A_B_\r\nC"},
      {"ESC W 1 passa o fim de linha", "\x1BW1A\rB", "A_\r\nB_"},
      {"ESC W 0 desliga", "\x1BW1A\x1BW0" "B", "A_B"},
      {"DC4 desliga", "\x0E" "A\x14" "B", "A_B"},
      {"ESC @ desliga", "\x1BW1A\x1B@B", "A_B"},
      {"branco expandido", "\x0E" "A B", "A_  B_"},
      {"ESC SO liga", "\x1B\x0E" "A\nB", "A_\nB"},
      {"ESC E, - e G levam parametro", "\x1B" "E1A\x1B-1B\x1BG0C\x1BxD", "ABCD"},
      {"SI DC2 CAN caem", "A\x0F\x12\x18" "B", "AB"},
      {"CR LF final perde so o LF", "AB\r\n", "AB\r"},
      {"LF final cai", "AB\n", "AB"},
      {"sequencia cortada termina", "AB\x1B-", "AB"},
  };
  for (const auto& c : casos) EXPECT_EQ(Interpreta(c.entrada), c.saida) << c.nome;
  // 9000 plain characters are cut to 8192; 5000 expanded ones would make 10000 and are cut to the
  // same limit.
  EXPECT_EQ(Interpreta(std::string(9000, 'x')).size(), 8192u);
  EXPECT_EQ(Interpreta("\x0E" + std::string(5000, 'x')).size(), 8192u);
}

TEST_F(ControlesTexto, RetiraControlesAndFiltraLinha) {
  // CR, LF and SO drop, ESC E 1 and ESC W 1 take a parameter byte, ESC @ takes two bytes, and the
  // trailing lone ESC ends the copy.
  std::string t = "A\r\n\x0E" "B\x1B" "E1C\x1BW1D\x1B@E\x1B";
  Kestro_MFD_RetiraControles(t);
  EXPECT_EQ(t, "ABCDE");
  std::string longo(400, 'z');
  Kestro_MFD_RetiraControles(longo);
  EXPECT_EQ(longo.size(), 300u);

  struct Caso {
    const char* nome;
    std::string entrada, saida;
  };
  // In "codigo de barras", ESC a and its seven following bytes give way to the label; in "SYN e
  // RS", each control takes two bytes with it.
  const Caso casos[] = {
      {"LF vira CR LF e desliga SO", "\x0E" "A\nB", "_A\r\nB"},
      {"ESC W expande com brancos", "\x1BW1" "A B", "_A  _B"},
      {"codigo de barras", "X\x1B" "a1234567Y", "XCód. Barras: Y"},
      {"DEL e 128", "A\x7F\x80" "B", "A +B"},
      {"SYN e RS levam dois bytes", "A\x16xyB\x1Ezw", "AB"},
      {"bytes que caem", std::string("A\0\r\x0F\x12\x18\x9D\x9E\xFF" "B", 10), "AB"},
      {"ESC de dois e tres bytes", "\x1B*xA\x1B" "FB\x1B.1C\x1B\x0F" "D\x1BqE", "ABCDE"},
  };
  for (const auto& c : casos) {
    std::string l = c.entrada;
    Kestro_MFD_FiltraLinha(l);
    EXPECT_EQ(l, c.saida) << c.nome;
  }
  std::string e = "ABC";
  Kestro_MFD_Expande(e);
  EXPECT_EQ(e, "_A_B_C_");
}

TEST_F(ControlesTexto, FreeTextBreaksIntoLines) {
  struct Caso {
    const char* nome;
    std::string texto, listagem;
  };
  // With no break, 100 characters come out as 48, 48 and 4.
  const std::string cem(100, 'x');
  const Caso casos[] = {
      {"LF", "AB\nCD", "AB\r\nCD\r\n"},
      {"LF LF deixa uma linha em branco", "AB\n\nCD", "AB\r\n" + std::string(48, ' ') + "\r\nCD\r\n"},
      {"CR LF e LF CR", "AB\r\nCD\n\rEF", "AB\r\nCD\r\nEF\r\n"},
      {"sem quebra", cem, std::string(48, 'x') + "\r\n" + std::string(48, 'x') + "\r\nxxxx\r\n"},
      {"segundo caractere branco", "* ITEM\n*  DOIS", " ITEM\r\n*  DOIS\r\n"},
      {"linha vazia nao escreve", "\r\nAB", "AB\r\n"},
  };
  for (const auto& c : casos) {
    // Each case starts from fresh state and an empty listing.
    testkit::PreparaEstado(saida);
    saida.listagem.clear();
    Kestro_MFD_GravaTextoLivre(pasta, c.texto);
    EXPECT_EQ(saida.listagem, c.listagem) << c.nome;
  }
}

TEST_F(ControlesTexto, MarkerFollowsEveryNinthFreeTextLineAcrossCalls) {
  const std::string marca = std::string(kLinhaMarcaTextoLivre) + "\r\n";
  ASSERT_EQ(kLinhaMarcaTextoLivre.size(), 46u);
  Kestro_MFD_GravaTextoLivre(pasta, "1\n2\n3\n4\n5");
  Kestro_MFD_GravaTextoLivre(pasta, "6\n7\n8\n9\n10");
  EXPECT_EQ(saida.listagem, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n" + marca + "10\r\n");

  saida.listagem.clear();
  // Starting from 3, the sixth line brings the count to nine, so the marker follows it.
  EstadoMFD().LinhasTextoLivre = 3;  // as a management report starts it
  Kestro_MFD_GravaTextoLivre(pasta, "a\nb\nc\nd\ne\nf\ng");
  EXPECT_EQ(saida.listagem, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n" + marca + "g\r\n");

  // Lines are counted while nothing is written too; the blank line of LF LF counts.
  saida.listagem.clear();
  EstadoMFD().LinhasTextoLivre = 0;
  EstadoMFD().GravacaoAtiva = 0;
  Kestro_MFD_GravaTextoLivre(pasta, "1\n2\n3\n4\n5\n6\n7\n\n8");
  EXPECT_EQ(EstadoMFD().LinhasTextoLivre, 0);
  EXPECT_EQ(saida.listagem, "");
}

TEST_F(ControlesTexto, EightLinesAtMostUnfiltered) {
  Kestro_MFD_GravaTextoOitoLinhas(pasta, "1\n2\n\n3\n4\n5\n6\n7\n8\n9\n10");
  EXPECT_EQ(saida.listagem, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
  saida.listagem.clear();
  // SO stays because this writer does not filter; the 62 characters are cut into SO, A, blank and
  // 45 'b', then the other 15.
  Kestro_MFD_GravaTextoOitoLinhas(pasta, "\x0E" "A " + std::string(60, 'b'));
  EXPECT_EQ(saida.listagem, "\x0E" "A " + std::string(45, 'b') + "\r\n" + std::string(15, 'b') + "\r\n");
}

}  // namespace
}  // namespace kestro
