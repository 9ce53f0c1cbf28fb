/*
 * Checks the document frame through the shared decoder state. The fixture resets EstadoMFD with
 * the in-memory output, sets up the title lines and fills owner and printer data for a QM510 in
 * summer time. Each test calls the header and footer functions, then inspects the captured
 * listing, the items handed over and the state fields that the footers update. One test compares a
 * whole coupon frame and a Z footer with a golden listing.
 */
#include "mfd/cabecalhos_documento.h"

#include <gtest/gtest.h>

#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "testing/ouro_listagem.h"
#include "testing/saida_memoria.h"

namespace kestro {
namespace {

class CabecalhosDocumento : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::PreparaEstado(saida);
    Kestro_MFD_IniciaTitulos();
    auto& d = EstadoMFD().Dados;
    // The company name starts with a control byte, so that the owner header goes through control
    // interpretation.
    d.RazaoSocial = "\x0E" "KESTRO TESTES LTDA";
    d.NomeFantasia = "MERCADO BOM PREÇO";
    d.Endereco = "RUA DAS FLORES, 123 - CENTRO - SAO PAULO - SP - CEP 01000-000 - "
                 "TELEFONE (11) 5555-0000 - LOJA 1";
    // Padded to 100 characters, the address takes the path for long addresses.
    d.Endereco.resize(100, '.');
    d.CNPJ = "12.345.678/0001-90";
    d.IE = "123.456.789.110";
    d.IM = "9876543";
    d.Logomarca = '1';
    d.TextoPromocional = std::string("OBRIGADO PELA PREFERÊNCIA") + std::string(17, ' ') + "VOLTE SEMPRE";
    d.CodigoImpressora = "QM510 USB";
    d.Versao = "010400";
    d.NumeroECF = "001";
    d.Loja = "0001";
    d.Operador = "MARIA";
    d.TabelaGT = "ABCDEFGHIJ";
    d.NumeroSerie = "QM0510USB000000001234";
    // With Flags[0] set to '1', titles and footers carry the summer-time 'V'; the tests set it to
    // '0' to remove the mark.
    d.Flags[0] = '1';
    auto& e = EstadoMFD();
    e.Contadores.COO = 1234;
    e.Contadores.CRZ = 11;
    e.TextosCont.COO = "001234";
    e.TextosCont.CCF = "000056";
  }
  testkit::SaidaMemoria saida;
  const std::string pasta = "out/";
};

TEST_F(CabecalhosDocumento, CouponFrameAndZFooterMatchGolden) {
  auto& e = EstadoMFD();
  EXPECT_EQ(Kestro_MFD_CabecalhoProprietario(pasta), 0);
  EXPECT_EQ(e.TresLinhasBrancas, 1);
  Kestro_MFD_CabecalhoCCF("31/12/2004 23:59:58", pasta);
  EscreveLinha(pasta, "corpo do cupom");
  Kestro_MFD_LinhasPromocionais(pasta);
  e.TipoRegistro = 26;
  e.LinhaFaltaEnergia = "FALTA ENERGIA - RETORNO: 31/12/2004 20:00:00";
  e.FaltaEnergiaPendente = true;
  e.UltimoGT = "velho";
  // The footer trims the blanks around the value in place.
  std::string gt = " 000000000012345678 ";
  Kestro_MFD_RodapeDocumento(pasta, gt, "31/12/2004 23:59:58");
  EXPECT_EQ(gt, "000000000012345678");
  EXPECT_FALSE(e.FaltaEnergiaPendente);
  EXPECT_EQ(e.LinhaFaltaEnergia, "");
  // The newer footer clears the old value "velho".
  EXPECT_EQ(e.UltimoGT, "");

  // A Z reduction of the older footer, out of summer time.
  e.Dados.Flags[0] = '0';
  e.TipoRegistro = 2;
  e.DataHoraMovimentoZ = "30/12/2004 00:00:00";
  Kestro_MFD_CabecalhoCOO("31/12/2004 07:00:00", pasta);
  std::string valor = "123456,78";
  Kestro_MFD_RodapeDocumentoAntigo(pasta, valor, "31/12/2004 07:01:05");
  // The older footer removes commas in place: "123456,78" becomes "12345678", which is stored as
  // UltimoGT.
  EXPECT_EQ(valor, "12345678");
  EXPECT_EQ(e.UltimoGT, "12345678");
  EXPECT_EQ(e.UltimaData, "30/12/2004");
  // CRZ 11 is stored as "000011"; the last date comes from DataHoraMovimentoZ, not from the
  // footer's own date-time.
  EXPECT_EQ(e.UltimoCRZ, "000011");

  ASSERT_EQ(saida.itens.size(), 2u);
  // Each footer hands over item 995 with the time part of its date-time.
  EXPECT_EQ(saida.itens[0], (std::pair<int32_t, std::string>{995, "23:59:58\xFF"}));
  EXPECT_EQ(saida.itens[1], (std::pair<int32_t, std::string>{995, "07:01:05\xFF"}));
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "documento.txt", saida.listagem);
}

TEST_F(CabecalhosDocumento, TitleLinesPlaceCountersAndSummerTimeMark) {
  auto& e = EstadoMFD();
  e.Contadores.GNF = 7;
  Kestro_MFD_CabecalhoGNF("01/02/2005 10:11:12", pasta);
  EXPECT_EQ(e.TextosCont.GNF, "000007");
  Kestro_MFD_CabecalhoGNFCOO("000099", "000088", "01/02/2005 10:11:12", pasta);
  e.Dados.Flags[0] = '0';
  // With the flag cleared, column 19 of the CCF title is a blank.
  Kestro_MFD_CabecalhoCCF("01/02/2005 10:11:12", pasta);
  const std::string sep = std::string(48, '-') + "\r\n";
  EXPECT_EQ(saida.listagem,
            sep + "01/02/2005 10:11:12V       GNF:000007 COO:001234\r\n" +
            sep + "01/02/2005 10:11:12V       GNF:000088 COO:000099\r\n" +
            sep + "01/02/2005 10:11:12        CCF:000056 COO:001234\r\n");
}

TEST_F(CabecalhosDocumento, OwnerHeaderVariants) {
  auto& e = EstadoMFD();
  auto& d = e.Dados;
  e.GravacaoAtiva = 0;
  Kestro_MFD_CabecalhoProprietario(pasta);
  EXPECT_EQ(saida.listagem, "");
  EXPECT_EQ(e.TresLinhasBrancas, 0);  // left alone while nothing is written

  e.GravacaoAtiva = 1;
  d.RazaoSocial = "A";
  d.NomeFantasia = "";
  d.Endereco = std::string(39, 'E');  // 39 characters: one line
  d.Logomarca = '0';
  d.CodigoImpressora = "QM720 H";
  // In the QM720 layout CNPJ and IE share a line, and IM follows with a wider label.
  Kestro_MFD_CabecalhoProprietario(pasta);
  EXPECT_EQ(saida.listagem, "A\r\n" + std::string(39, 'E') +
                                "\r\nCNPJ: 12.345.678/0001-90   IE: 123.456.789.110\r\n"
                                "IM:   9876543\r\n");

  saida.listagem.clear();
  d.Endereco = std::string(40, 'E');  // longer: pieces of 48
  d.Endereco += "\r\n" + std::string(60, 'F');
  d.CNPJ.clear();
  d.IM.clear();
  Kestro_MFD_CabecalhoProprietario(pasta);
  // With the CNPJ empty, the shared QM720 line still begins with "   IE:", and no IM line is
  // written.
  EXPECT_EQ(saida.listagem, "A\r\n" + std::string(40, 'E') + "\r\n" + std::string(6, 'F') +
                                std::string(48, 'F') + "\r\n" + std::string(6, 'F') +
                                "\r\n   IE: 123.456.789.110\r\n");
}

TEST_F(CabecalhosDocumento, FootersAuthenticateByRecordTypeAndCodeTheGrandTotal) {
  auto& e = EstadoMFD();
  auto linhaAutenticacao = [&](bool antigo, int tipo) {
    saida.listagem.clear();
    e.TipoRegistro = tipo;
    std::string valor;
    if (antigo)
      Kestro_MFD_RodapeDocumentoAntigo(pasta, valor, "01/02/2005 10:11:12");
    else
      Kestro_MFD_RodapeDocumento(pasta, valor, "01/02/2005 10:11:12");
    // A listing that begins with the maker line had no authentication line. Otherwise the first 50
    // characters are the 48-column line and its CRLF.
    return saida.listagem.starts_with("KESTRO") ? std::string() : saida.listagem.substr(0, 50);
  };
  EXPECT_EQ(linhaAutenticacao(true, 39), "");
  EXPECT_NE(linhaAutenticacao(false, 39), "");
  EXPECT_NE(linhaAutenticacao(true, 38), "");
  EXPECT_EQ(linhaAutenticacao(false, 45), "");
  // Version 010399 is not above 10399, so type 26 authenticates only once the printer is a QM720.
  e.Dados.Versao = "010399";
  EXPECT_EQ(linhaAutenticacao(false, 26), "");
  e.Dados.CodigoImpressora = "QM720 L";
  EXPECT_NE(linhaAutenticacao(false, 26), "");

  // An empty value codes as 18 letters for 0, then the date-time and the summer-time mark.
  EXPECT_NE(saida.listagem.find("AAAAAAAAAAAAAAAAAA          01/02/2005 10:11:12V\r\n"), std::string::npos);

  std::string a, b;
  Kestro_MFD_LinhaAutenticacao(a, "12.345.678/0001-90", 1234, "31/12/2004 23:59:58");
  Kestro_MFD_LinhaAutenticacao(b, "12.345.678/0001-90", 1235, "31/12/2004 23:59:58");
  ASSERT_EQ(a.size(), 48u);
  EXPECT_NE(a, b);
  // Blanks sit at the two edges and between the five groups of eight, at columns 10, 19, 28 and
  // 37.
  for (size_t i : {0u, 1u, 10u, 19u, 28u, 37u, 46u, 47u}) EXPECT_EQ(a[i], ' ') << i;
  EXPECT_EQ(a.find_first_not_of(" 0123456789ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace kestro
