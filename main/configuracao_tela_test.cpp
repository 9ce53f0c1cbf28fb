#include "main/configuracao_tela.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "main/delta.h"
#include "testing/files.h"

namespace kestro::ordalix {
namespace {

TEST(ConfiguracaoTelaTest, DeltaAndCheckByte) {
  uint8_t b[3] = {0x31, 0x31, 0x32};
  CodificaDelta(b, 3);
  EXPECT_EQ(b[0], 0x31);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(b[2], 0x01);
  DecodificaDelta(b, 3);
  EXPECT_EQ(b[1], 0x31);
  EXPECT_EQ(b[2], 0x32);

  ConfiguracaoTela c;
  c.porta = 12;
  c.tipoIntervalo = -1;
  c.cooIni = "17";
  c.crzFim = "0042";
  c.dataIni = {5, 3, 2010};
  c.dataFim = {28, 12, 2011};
  c.mfTexto = false;
  c.uf = 25;
  c.nf = true;
  c.detalhe = true;
  const std::optional<RegistroConfiguracao> r = CodificaConfiguracao(c);
  // Stored byte 2 is '0' minus the port number; the plain record reads back whole.
  EXPECT_EQ((*r)[0], 12);
  EXPECT_EQ((*r)[2], static_cast<uint8_t>('0' - 0xFF));
  const auto lida = DecodificaConfiguracao(std::string(r->begin(), r->end()));
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(lida->porta, 12);
  EXPECT_EQ(lida->tipoIntervalo, -1);
  EXPECT_EQ(lida->cooIni, "17");
  EXPECT_EQ(lida->cooFim, "999999");
  EXPECT_EQ(lida->crzFim, "42");
  EXPECT_EQ(lida->dataFim.ano, 2011);
  EXPECT_EQ(lida->dataIni.mes, 3);
  EXPECT_FALSE(lida->mfTexto);
  EXPECT_TRUE(lida->mfdTexto);
  EXPECT_EQ(lida->uf, 25);
  EXPECT_TRUE(lida->nf && lida->assina && lida->detalhe);

  std::string ruim(r->begin(), r->end());
  ruim[46] = static_cast<char>(ruim[46] + 1);  // the check byte no longer matches
  EXPECT_FALSE(DecodificaConfiguracao(ruim));
  EXPECT_FALSE(DecodificaConfiguracao(std::string(r->begin(), r->end() - 1)));
}

TEST(ConfiguracaoTelaTest, AFieldThatIsNoNumberWritesItsDefault) {
  std::filesystem::create_directories("temp");
  EXPECT_FALSE(CarregaConfiguracao());
  ConfiguracaoTela c;
  c.cooIni = "12";
  c.cooFim = "12a";
  c.crzIni = "";
  c.crzFim = "12345";  // wider than its field
  ASSERT_TRUE(GravaConfiguracao(c));
  const auto lida = CarregaConfiguracao();
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->cooIni, "12");
  EXPECT_EQ(lida->cooFim, "999999");
  EXPECT_EQ(lida->crzIni, "1");
  EXPECT_EQ(lida->crzFim, "9999");
  c.cooFim = "500";
  ASSERT_TRUE(GravaConfiguracao(c));
  EXPECT_EQ(testkit::ReadFile("temp/Ordalix.ini").size(), 47u);
  ASSERT_TRUE(CarregaConfiguracao());
  EXPECT_EQ(CarregaConfiguracao()->cooFim, "500");
}

EscolhasTela Arquivo(const std::string& tipo) {
  EscolhasTela e;
  e.arquivo = "QM510_12345678";
  e.tipoArquivo = tipo;
  return e;
}

TEST(ConfiguracaoTelaTest, VerificaRun) {
  // A file of kind RZ: "Decodificar" with every box off, "UF:" closed.
  EscolhasTela rz = Arquivo("RZ");
  rz.ckMFd = rz.ckMFt = rz.ckMFDd = rz.ckMFDt = false;
  EstadoTela t = VerificaRun(rz);
  EXPECT_TRUE(t.decodificar);
  EXPECT_FALSE(t.ckNFP);
  EXPECT_EQ(t.entrada, "Arquivo (QM510_12345678)");
  EXPECT_EQ(t.tipoSaida, "RZ");

  // A file of kind MFD with its text ticked: "UF:" ticked without a state closes
  // "Decodificar" until one is chosen.
  EscolhasTela mfd = Arquivo("MFD");
  mfd.ckNFP = true;
  t = VerificaRun(mfd);
  EXPECT_TRUE(t.ckNFP && t.flags.nf && t.cbNFP);
  EXPECT_FALSE(t.ckMFt);
  EXPECT_FALSE(t.decodificar);
  mfd.uf = 25;
  t = VerificaRun(mfd);
  EXPECT_TRUE(t.decodificar);
  EXPECT_EQ(t.textoNF, "SP - Nota Fiscal Paulista");
  EXPECT_EQ(t.legendaEtapaX, "NF <Nota Fiscal Paulista>");
  EXPECT_EQ(t.tipoSaida, "MFD");

  // The recovery mode keeps both MF boxes closed even with a port.
  EscolhasTela porta;
  porta.porta = "COM2";
  porta.recuperacao = true;
  t = VerificaRun(porta);
  EXPECT_FALSE(t.ckMFd || t.ckMFt || t.flags.mfDownload || t.flags.mfTexto);
  EXPECT_TRUE(t.intervalo && t.ckMFDd && t.flags.mfdDownload);
  EXPECT_EQ(t.tipoEntrada, "MFD");

  // Downloads without text: a binary output, nothing to sign.
  porta.recuperacao = false;
  porta.ckMFt = porta.ckMFDt = false;
  t = VerificaRun(porta);
  EXPECT_EQ(t.entrada, "Impressora (COM2)");
  EXPECT_EQ(t.tipoEntrada, "TDM");
  EXPECT_EQ(t.tipoSaida, "BINÁRIO TDM");
  EXPECT_FALSE(t.ckAssina || t.flags.assina);
  EXPECT_EQ(t.textoAssinatura, "NÃO");
  EXPECT_EQ(t.textoNF, "NÃO");
  EXPECT_EQ(t.legendaEtapaX, "NF Estadual");

  // Nothing chosen: nothing to run.
  EXPECT_FALSE(VerificaRun(EscolhasTela{}).decodificar);
  EXPECT_EQ(NumeroPorta("COM12"), 12);
  EXPECT_EQ(NumeroPorta("COMX"), 0);
  EXPECT_EQ(IndiceTipoBinario("TDM"), 3);
  EXPECT_EQ(IndiceTipoBinario("tdm"), 0);
}

}  // namespace
}  // namespace kestro::ordalix
