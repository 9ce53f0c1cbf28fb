/*
 * Checks the Z and X bodies against the shared section table and against golden listings.
 * ParesDiaZ and ParesLeituraX build the pair streams a consumer would hand over, and the fixture
 * fills fixed counters, a grand total and a payment limit of 2. The pairs reach the decoder either
 * from another thread through Entrega, with Libera releasing the wait, or from the roteiro queue
 * read on the same thread. Other cases cover recording switched off and a stream cut short.
 */
#include "mfd/relatorio_totais.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "mfd/estado_decodificador.h"
#include "mfd/totalizadores_relatorio.h"
#include "testing/ouro_listagem.h"
#include "testing/saida_memoria.h"

namespace kestro {
namespace {

using Pares = std::vector<ParTotalizador>;

void Acrescenta(Pares& p, std::initializer_list<ParTotalizador> novos) { p.insert(p.end(), novos); }
void Vazios(Pares& p, int n) { p.insert(p.end(), static_cast<size_t>(n), ParTotalizador{}); }

// A day as the engine sums it: every slot of every list, 120 pairs.
Pares ParesDiaZ() {
  Pares p;
  // Six fiscal values, then three for the net-sale section, each printed against its label table
  // by position.
  Acrescenta(p, {{"", "1234,56"}, {"", "0"}, {"", "10,00"}, {"", "0,00"}, {"", "0"}, {"", "0"}});
  Acrescenta(p, {{"", "1224,56"}, {"", "0"}, {"", "0,00"}});
  // Three ICMS rates plus 13 empty slots fill the 16-slot list; ISSQN below has one rate plus 15.
  Acrescenta(p, {{"T18,00", "1000,00\xFF" "180,00"}, {"T12,00", "200,00\xFF" "24,00"},
                 {"T07,00", "24,56\xFF" "1,71"}});
  Vazios(p, 13);
  Acrescenta(p, {{"1224,56", "205,71"}});
  Acrescenta(p, {{"", "10,00"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}});
  Acrescenta(p, {{"S05,00", "10,00\xFF" "0,50"}});
  Vazios(p, 15);
  Acrescenta(p, {{"10,00", "0,50"}});
  Acrescenta(p, {{"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}});
  // Count and amount are split at 0xFF; the blank-label second slot prints nothing but still takes
  // position 2.
  Acrescenta(p, {{"SANGRIA", "0001\xFF" "50,00"}, {" ", "0000\xFF" "0"}, {"SUPRIMENTO", "2\xFF" "100,00"}});
  Vazios(p, 17);
  Acrescenta(p, {{"", "150,00"}});
  Acrescenta(p, {{"", "0"}, {"", "0"}, {"", "0"}});
  Acrescenta(p, {{"Gerencial X", "3"}, {"VENDAS", "12"}});
  Vazios(p, 18);
  // Three payment means, 17 empty slots and TROCO make 21 pairs, the last one beyond position 20.
  Acrescenta(p, {{"Dinheiro", "1000,00"}, {"Cartao", "234,56"}, {"Cheque", "0"}});
  Vazios(p, 17);
  Acrescenta(p, {{"TROCO", "10,00"}});
  return p;
}

// An X reading: lists end at their end pair, full lists take one more.
Pares ParesLeituraX() {
  Pares p;
  Acrescenta(p, {{"", "1234,56"}, {"", "0"}, {"", "10,00"}, {"", "0,00"}, {"", "0"}, {"", "0"}});
  Acrescenta(p, {{"", "1224,56"}, {"", "0"}, {"", "0"}});
  // The rate list ends early at the empty pair after the three rates, which is taken but prints
  // nothing.
  Acrescenta(p, {{"T18,00", "1000,00\xFF" "180,00"}, {"T12,00", "200,00\xFF" "24,00"},
                 {"T07,00", "24,56\xFF" "1,71"}, {"", ""}});
  Acrescenta(p, {{"1224,56", "205,71"}});
  Acrescenta(p, {{"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}});
  // Sixteen ISSQN rates fill the list, so the extra FIM pair is taken as well and must not show up
  // in the listing.
  for (int i = 1; i <= 16; ++i) {
    char rotulo[16];
    std::snprintf(rotulo, sizeof rotulo, "S%02d,00", i);
    p.push_back({rotulo, "1,00\xFF" "0,01"});
  }
  Acrescenta(p, {{"FIM", "nao impresso"}});
  Acrescenta(p, {{"16,00", "0,16"}});
  Acrescenta(p, {{"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}, {"", "0"}});
  Acrescenta(p, {{"SANGRIA", "1\xFF" "50,00"}, {" ", "0\xFF" "0"}, {"SUPRIMENTO", "2\xFF" "100,00"}, {"", ""}});
  Acrescenta(p, {{"", "150,00"}});
  Acrescenta(p, {{"", "0"}, {"", "0"}, {"", "0"}});
  // Twenty reports fill the list, so they are followed by the extra FIM pair.
  for (int i = 1; i <= 20; ++i) p.push_back({"REL " + std::to_string(i), std::to_string(i * 7)});
  Acrescenta(p, {{"FIM", "999"}});
  // The empty-label 5,00 pair is taken but never printed, and the closing empty pair ends the
  // payment list.
  Acrescenta(p, {{"Dinheiro", "1000,00"}, {"", "5,00"}, {"Cartao", "234,56"}, {"", ""}});
  return p;
}

class RelatorioTotais : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::PreparaEstado(saida);
    auto& c = EstadoMFD().Contadores;
    c.GNF = 15;
    c.CRO = 1;
    c.CRZ = 11;
    c.CCF = 120;
    c.CFD = 3;
    c.CDC = 2;
    c.GRG = 4;
    c.CanceladosNaoFiscais = 1;
    c.CFC = 1;
    EstadoMFD().Dados.GTInicioDia = "000000000012345678";
    // A limit of 2 marks payment positions 3 to 20 with "v".
    EstadoMFD().Dados.LimiteFormasPagamento = "02";
  }
  testkit::SaidaMemoria saida;
  const std::string pasta = "out/";
};

TEST_F(RelatorioTotais, SharedCountsMatchBothWriters) {
  EXPECT_EQ(kParesRelatorioZ, 120);
  const Pares z = ParesDiaZ();
  ASSERT_EQ(z.size(), 120u);
  // An empty string from ConfereSequenciaRelatorio means the stream has exactly the pairs the
  // table expects.
  EXPECT_EQ(ConfereSequenciaRelatorio(TipoRelatorio::Z, z), "");
  const Pares x = ParesLeituraX();
  // X takes only 77 pairs because its lists stop at their end pairs.
  EXPECT_EQ(ParesTomadosRelatorio(TipoRelatorio::X, x), 77);
  EXPECT_EQ(ConfereSequenciaRelatorio(TipoRelatorio::X, x), "");

  // One pair short or over: the builder learns before handing anything over.
  const Pares curto(z.begin(), z.end() - 1);
  EXPECT_NE(ConfereSequenciaRelatorio(TipoRelatorio::Z, curto), "");
  Pares longo = z;
  longo.push_back({});
  EXPECT_NE(ConfereSequenciaRelatorio(TipoRelatorio::Z, longo), "");
  const Pares semFim(x.begin(), x.end() - 1);  // the payment list's end pair left out
  EXPECT_NE(ConfereSequenciaRelatorio(TipoRelatorio::X, semFim), "");
  Pares comSobra = x;
  comSobra.push_back({"", ""});
  EXPECT_NE(ConfereSequenciaRelatorio(TipoRelatorio::X, comSobra), "");
}

TEST_F(RelatorioTotais, ZBodyFromAConsumerThreadMatchesGolden) {
  saida.UsaConsumidor();
  int resultado = -1;
  // The decoder runs on its own thread and waits on each pair until Entrega hands it over.
  std::thread decodificador([&] { resultado = Kestro_MFD_RelatorioZ(pasta); });
  int entregues = 0;
  for (const auto& par : ParesDiaZ()) entregues += saida.Entrega(par) ? 1 : 0;
  decodificador.join();
  EXPECT_EQ(resultado, 1);
  EXPECT_EQ(entregues, 120);
  EXPECT_EQ(saida.Tomados(), 120);
  const auto& c = EstadoMFD().Contadores;
  // Z clears CDC, CFC and CanceladosNaoFiscais after listing them, while GNF keeps its value.
  EXPECT_EQ(c.CDC, 0);
  EXPECT_EQ(c.CFC, 0);
  EXPECT_EQ(c.CanceladosNaoFiscais, 0);
  EXPECT_EQ(c.GNF, 15);
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "relatorio_z.txt", saida.listagem);
}

TEST_F(RelatorioTotais, XBodyTakesItsVariableListsAndMatchesGolden) {
  // Queued up front, so the X body reads them on this thread without a consumer.
  for (const auto& par : ParesLeituraX()) saida.roteiro.push_back(par);
  EXPECT_EQ(Kestro_MFD_RelatorioX(pasta), 1);
  EXPECT_TRUE(saida.roteiro.empty());
  EXPECT_EQ(saida.Tomados(), 77);
  EXPECT_EQ(EstadoMFD().Contadores.CDC, 2);  // X changes nothing
  EXPECT_EQ(saida.listagem.find("FIM"), std::string::npos);
  EXPECT_EQ(saida.listagem.find("5,00\r\n"), std::string::npos);
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "relatorio_x.txt", saida.listagem);
}

TEST_F(RelatorioTotais, PairsAreTakenWholeWhileRecordingIsOff) {
  EstadoMFD().GravacaoAtiva = 0;
  for (const auto& par : ParesDiaZ()) saida.roteiro.push_back(par);
  EXPECT_EQ(Kestro_MFD_RelatorioZ(pasta), 1);
  EXPECT_TRUE(saida.roteiro.empty());
  // Nothing reaches the listing, yet every pair is still taken and the Z counters are still
  // cleared.
  EXPECT_EQ(saida.listagem, "");
  EXPECT_EQ(EstadoMFD().Contadores.CDC, 0);
  EXPECT_EQ(EstadoMFD().Contadores.CFC, 0);
  EXPECT_EQ(EstadoMFD().Contadores.CanceladosNaoFiscais, 0);
}

TEST_F(RelatorioTotais, AMissingPairReleasedByAbortEndsTheBodyInsteadOfHanging) {
  saida.UsaConsumidor();
  int resultado = -1;
  std::thread decodificador([&] { resultado = Kestro_MFD_RelatorioZ(pasta); });
  const Pares z = ParesDiaZ();
  // Every pair but the last is handed over, so the body is left waiting for the 120th.
  for (size_t i = 0; i + 1 < z.size(); ++i) ASSERT_TRUE(saida.Entrega(z[i]));
  saida.Libera();  // the abort or finalise of the hand-over
  decodificador.join();
  EXPECT_EQ(resultado, 0);
  // The stream was not used up, and 119 pairs were taken before the release.
  EXPECT_FALSE(saida.Esgotado());
  EXPECT_EQ(saida.Tomados(), 119);

  // With no sink installed there are no pairs at all: the body stops at once.
  testkit::PreparaEstado(saida);
  EstadoMFD().Saida = nullptr;
  EXPECT_EQ(Kestro_MFD_RelatorioX(pasta), 0);
}

}  // namespace
}  // namespace kestro
