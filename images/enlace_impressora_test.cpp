/*
 * Checks the default printer link against the fixture's fake printer. A register read goes out as
 * the query followed by its XOR check byte and returns the whole answer. With no printer on any
 * port, Inicia fails and PreparaPorta finds none.
 */
#include "images/enlace_impressora.h"

#include <gtest/gtest.h>

#include "testing/link_fixture.h"

namespace kestro {
namespace {

class EnlaceTransporteTest : public testkit::LinkFixture {};

TEST_F(EnlaceTransporteTest, RegisterReadsGoThroughTheTransportWithTheirCheckByte) {
  testkit::FakePrinter& impressora = Connected(testkit::FakeModel::QM510, "QM510");
  const std::string fabricacao = "QM051000000000012345";
  // 28 bytes: ":R078" (5), the 20-character serial, "00" and the carriage return; the read below
  // asks for exactly this length.
  const std::string resposta = ":R078" + fabricacao + "00\r";
  ASSERT_EQ(resposta.size(), 28u);
  impressora.SetAnswer("\x1C" "R\xC8" "078", resposta);

  EnlaceImpressora& enlace = EnlaceImpressoraAtual();
  ASSERT_TRUE(enlace.Inicia());
  EXPECT_EQ(enlace.LeRegistrador(78, 28), resposta);
  enlace.Termina();

  // The check byte is the XOR of all six query bytes and is sent as the seventh.
  const uint8_t xorEsperado = 0x1C ^ 'R' ^ 0xC8 ^ '0' ^ '7' ^ '8';
  const auto comandos = impressora.NonStatusCommands();
  ASSERT_FALSE(comandos.empty());
  EXPECT_EQ(comandos.back(), std::string("\x1C" "R\xC8" "078") + static_cast<char>(xorEsperado));
}

TEST_F(EnlaceTransporteTest, NoPrinterMeansTheImageAlone) {
  // Every port is "none": discovery finds nothing and no register is read.
  EnlaceImpressora& enlace = EnlaceImpressoraAtual();
  EXPECT_FALSE(enlace.Inicia());
  enlace.Termina();
  EXPECT_EQ(enlace.PreparaPorta(), 0);
}

}  // namespace
}  // namespace kestro
