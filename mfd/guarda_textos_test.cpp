#include "mfd/guarda_textos.h"

#include <gtest/gtest.h>

#include "mfd/estado_decodificador.h"

namespace kestro {
namespace {

std::string Texto(size_t n, char c) { return std::string(n, c); }

void Guarda(GuardaTextos& g, const std::string& t) {
  g.Guarda(t.data(), static_cast<uint16_t>(t.size()));
}

TEST(GuardaTextos, WrapsDroppingTheOldestEntryAsThePrinterDoes) {
  GuardaTextos g(8192);
  g.Inicia();
  Guarda(g, Texto(4000, 'a'));
  Guarda(g, Texto(4000, 'b'));
  Guarda(g, Texto(200, 'c'));  // 8004 + 202 is not below 8192: wraps over the first
  EXPECT_EQ(g.Estado(), 2);
  EXPECT_EQ(g.Recupera(0, 0xFFFF), Texto(200, 'c'));
  EXPECT_EQ(g.Recupera(4002, 0xFFFF), Texto(4000, 'b'));

  // Further texts drop the oldest entries in front of the write position.
  Guarda(g, Texto(3700, 'd'));
  EXPECT_EQ(g.Recupera(202, 0xFFFF), Texto(3700, 'd'));
  Guarda(g, Texto(300, 'e'));  // drops the second text, goes on at the write position
  EXPECT_EQ(g.Recupera(3904, 0xFFFF), Texto(300, 'e'));
  EXPECT_EQ(g.Recupera(0, 0xFFFF), Texto(200, 'c'));
  Guarda(g, Texto(4300, 'f'));  // room only after dropping everything: starts again at 0
  EXPECT_EQ(g.Estado(), 1);
  EXPECT_EQ(g.Recupera(0, 0xFFFF), Texto(4300, 'f'));
  for (int i = 0; i < 300; ++i) Guarda(g, Texto(37 + i * 13 % 900, static_cast<char>('g' + i % 20)));
  EXPECT_NE(g.Estado(), 0);
}

TEST(GuardaTextos, ShortTextsUnstartedStoresAndBoundsAreSafe) {
  GuardaTextos g(8192);
  Guarda(g, "abcdef");  // never started: only starts it
  EXPECT_EQ(g.Estado(), 1);
  EXPECT_EQ(g.Recupera(0, 0xFFFF), "");
  Guarda(g, "ab");  // below 3 bytes: nothing
  EXPECT_EQ(g.Recupera(0, 0xFFFF), "");
  Guarda(g, "abc");
  EXPECT_EQ(g.Recupera(0, 0xFFFF), "abc");
  EXPECT_EQ(g.Recupera(8191, 0xFFFF), "");   // an offset at the end reads nothing past it
  EXPECT_EQ(g.Recupera(60000, 0xFFFF), "");
  Guarda(g, Texto(8190, 'z'));  // can never fit
  EXPECT_EQ(g.Recupera(0, 0xFFFF), "abc");
}

TEST(GuardaTextos, DecoderStoresFetchThroughTheirWorkTexts) {
  auto& e = EstadoMFD();
  e.Reinicia();
  Kestro_MFD_IniciaGuardaTextos();
  Kestro_MFD_IniciaGuardaTextos64K();
  const std::string a = "primeiro", b = "segundo";
  Kestro_MFD_GuardaTexto(a.data(), static_cast<uint16_t>(a.size()));
  Kestro_MFD_GuardaTexto(b.data(), static_cast<uint16_t>(b.size()));
  e.TrabalhoGuarda8K = "10";
  EXPECT_EQ(Kestro_MFD_RecuperaTexto(), 7);
  EXPECT_EQ(e.TrabalhoGuarda8K, "segundo");

  e.Guarda8KIlegivel = 1;  // after a memory-header block
  e.TrabalhoGuarda8K = "0";
  EXPECT_EQ(Kestro_MFD_RecuperaTexto(), 0);
  EXPECT_EQ(e.TrabalhoGuarda8K, "");
  Kestro_MFD_IniciaGuardaTextos64K();
  EXPECT_EQ(e.Guarda8KIlegivel, 0);

  const std::string grande(9000, 'g');
  Kestro_MFD_GuardaTexto64K(grande.data(), static_cast<uint16_t>(grande.size()));
  e.TrabalhoGuarda64K = "0";
  EXPECT_EQ(Kestro_MFD_RecuperaTexto64K(), 8190);
  e.TrabalhoGuarda64K = "65536";  // kept to 16 bits: offset 0
  EXPECT_EQ(Kestro_MFD_RecuperaTexto64K(), 8190);
}

}  // namespace
}  // namespace kestro
