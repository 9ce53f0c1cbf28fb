// FI4400 queries through the QM4400 fake: the register fields into the caller's buffers or
// RETORNO.TXT, what an answer not accepted leaves, the ICMS/ISS sums past 32 bits, the
// payment-form report, the fiscal flags, the report names and the owner header.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/fi4400/fi4400_fixture.h"
#include "commands/pagamentos.h"

namespace testkit {
namespace {

class Fi4400Consultas : public Fi4400Fixture {};

// The buffer starts as 2048 '#' characters, so bytes an export does not write stay visible. The
// text up to the first NUL is returned, or all 2048 '#' when nothing was written.
std::string Buffer(const std::function<int(char*)>& chama, int& resultado) {
  std::string b(2048, '#');
  resultado = chama(b.data());
  return b.c_str();
}

TEST_F(Fi4400Consultas, RegisterFieldsAndRefusals) {
  Ecf();
  // These fake registers give NumeroCupom "004711", SubTotal "000000002590" and StatusCupomFiscal
  // "1" below.
  qm4400().SetDocumentState('1');
  qm4400().SetCoo(4711);
  qm4400().SetDue(2590);
  struct Caso {
    const char* nome;
    std::function<int(char*)> chama;
    uint8_t byte;
    const char* valor;
    const char* recusado;  // the output when the printer refuses; nullptr: left untouched
  } casos[] = {
      {"NumeroSerie", Kestro_FI4400_NumeroSerie, 0xE9, "000000001234567", ""},
      {"NumeroCupom", Kestro_FI4400_NumeroCupom, 0xEB, "004711", "004711"},
      {"GrandeTotal", Kestro_FI4400_GrandeTotal, 0xEB, "000000000987654321", nullptr},
      {"SubTotal", Kestro_FI4400_SubTotal, 0xEB, "000000002590", nullptr},
      {"StatusCupomFiscal", Kestro_FI4400_StatusCupomFiscal, 0xEB, "1", nullptr},
      {"StatusRelatorioGerencial", Kestro_FI4400_StatusRelatorioGerencial, 0xEB, "0", nullptr},
      {"NumeroCaixa", Kestro_FI4400_NumeroCaixa, 0xE9, "0007", "0000"},
      {"SimboloMoeda", Kestro_FI4400_SimboloMoeda, 0xED, "R$", "00"},
      {"MinutosLigada", Kestro_FI4400_MinutosLigada, 0xED, "0123", "0000"},
      {"MinutosImprimindo", Kestro_FI4400_MinutosImprimindo, 0xED, "0045", "0000"},
      {"VersaoFirmware", Kestro_FI4400_VersaoFirmware, 0, "0000", nullptr},
  };
  // With StatusFuncao "0", each refusal is checked by what the export leaves in the buffer.
  // DataHoraReducao's refusal shows as 255.
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    int r = 0;
    EXPECT_EQ(Buffer(c.chama, r), c.valor);
    EXPECT_EQ(r, 1);
    // VersaoFirmware sends no command, so it has no refusal to provoke.
    if (c.byte == 0) continue;
    // The next command with this byte is answered with status "11", which the exports treat as not
    // accepted.
    qm4400().StatusNext(Esc(c.byte), "11");
    EXPECT_EQ(Buffer(c.chama, r), c.recusado != nullptr ? c.recusado : std::string(2048, '#'));
  }
  char cooInicial[8] = {}, cooAtual[8] = {};
  EXPECT_EQ(Kestro_FI4400_COO(cooInicial, cooAtual), 1);
  EXPECT_STREQ(cooInicial, "000100");
  EXPECT_STREQ(cooAtual, "004711");
  char data[8] = {}, hora[8] = {};
  EXPECT_EQ(Kestro_FI4400_DataHoraReducao(data, hora), 1);
  EXPECT_STREQ(data, "310124");
  EXPECT_STREQ(hora, "235900");
  // A refused 0xE9 answer gives 255 and an empty date.
  qm4400().StatusNext(Esc(0xE9), "11");
  EXPECT_EQ(Kestro_FI4400_DataHoraReducao(data, hora), 255);
  EXPECT_STREQ(data, "");
  // The buffers fit the 18-character CNPJ and 15-character IE with their NULs.
  char cgc[20] = {}, ie[16] = {};
  EXPECT_EQ(Kestro_FI4400_CGC_IE(cgc, ie), 1);
  EXPECT_STREQ(cgc, "12.345.678/0001-90");
  EXPECT_STREQ(ie, "123.456.789.012");
}

TEST_F(Fi4400Consultas, ReturnFileTakesTheTextAndItsNul) {
  Ecf();
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  char serie[20] = "intocado";
  // With Retorno on, the caller's buffer keeps "intocado". The 15 digits and their NUL go to the
  // file, 16 bytes in all.
  EXPECT_EQ(Kestro_FI4400_NumeroSerie(serie), 1);
  EXPECT_STREQ(serie, "intocado");
  EXPECT_EQ(File("RETORNO.TXT"), std::string("000000001234567\0", 16));
  // The current COO comes first in the file.
  char a[8] = "x", b[8] = "x";
  EXPECT_EQ(Kestro_FI4400_COO(a, b), 1);
  // Two six-digit COOs, each followed by its NUL, make 14 bytes.
  EXPECT_EQ(File("RETORNO.TXT"), std::string("000123\0" "000100\0", 14));
}

// The sums of ICMS and ISS: 64-bit, 14 digits.
TEST_F(Fi4400Consultas, IcmsIssSums) {
  Ecf();
  struct Caso {
    std::function<int(char*)> chama;
    size_t icms, iss;
    const char* a;
    const char* b;
    const char* soma;
  } casos[] = {
      {Kestro_FI4400_Descontos, 42, 84, "00000000000150", "00000000000050", "00000000000200"},
      {Kestro_FI4400_Acrescimos, 70, 112, "00003000000000", "00002000000000", "00005000000000"},
      {Kestro_FI4400_Cancelamentos, 56, 98, "00000002147483", "00000000000648", "00000002148131"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.soma);
    Qm4400Registers r = qm4400().registers();
    // The ICMS and ISS values are placed at the given offsets of the 0xEC answer. For example,
    // Descontos reads 150 and 50 at offsets 42 and 84 and reports their sum, 200.
    r.fields[0xEC] = {{c.icms, c.a}, {c.iss, c.b}};
    qm4400().SetRegisters(r);
    int resultado = 0;
    EXPECT_EQ(Buffer(c.chama, resultado), c.soma);
    EXPECT_EQ(resultado, 1);
  }
  char icms[16] = {}, iss[16] = {};
  EXPECT_EQ(Kestro_FI4400_CancelamentosICMSISS(icms, iss), 1);
  EXPECT_STREQ(icms, "00000002147483");
  EXPECT_STREQ(iss, "00000000000648");
  // Not accepted: zeros.
  qm4400().StatusNext(Esc(0xEC), "11");
  // A refused 0xEC answer leaves the ICMS/ISS texts empty, so the sum becomes 14 zeros.
  Kestro_Registry_AlteraRegistry("StatusFuncao", "0");
  int resultado = 0;
  EXPECT_EQ(Buffer(Kestro_FI4400_Descontos, resultado), std::string(14, '0'));
}

TEST_F(Fi4400Consultas, PaymentFormsReport) {
  Ecf();
  Kestro_Registry_AlteraRegistry("Separador", ";");
  // Two forms have been paid, 10,00 and 25,90, so 35,90 was received against a 30,00 coupon.
  kestro::ZeraFormasPagamento();
  kestro::GravaEstado("FPag01", "1000");
  kestro::GravaEstado("FPag02", "2590");
  kestro::GravaEstado("ValorRecebido", "3590");
  kestro::GravaEstado("ValorUltimoCupom", "3000");
  std::string texto(2048, '#');
  ASSERT_EQ(Kestro_FI4400_VerificaFormasPagamentoEx(texto.data()), 1);
  texto = texto.c_str();
  // The report has eighteen entries of 57 characters: 16 forms, Valor Recebido and Troco. Only the
  // last entry has no trailing separator.
  ASSERT_EQ(texto.size(), 16 * 57 + 57 + 56u);
  EXPECT_EQ(texto.substr(0, 57), "Dinheiro        000000" + std::string(14, '0') +
                                     std::string(16, '0') + "1000;");
  // An unnamed form slot is 16 spaces followed by zero amounts.
  EXPECT_EQ(texto.substr(2 * 57, 57), std::string(16, ' ') + "000000" + std::string(14, '0') +
                                          std::string(20, '0') + ";");
  EXPECT_EQ(texto.substr(16 * 57, 57),
            "Valor Recebido  " + std::string(16, '0') + "3590" + std::string(16, '0') + "3590;");
  // The change: what was paid less the coupon.
  EXPECT_EQ(texto.substr(17 * 57), "Troco           000000" + std::string(14, '0') +
                                       std::string(17, '0') + "590");
  // The FI name forwards to it.
  std::string fi(2048, '#');
  ASSERT_EQ(Kestro_FI_VerificaFormasPagamento(fi.data()), 1);
  EXPECT_EQ(std::string(fi.c_str()), texto);
}

TEST_F(Fi4400Consultas, FlagsReportNamesAndOwnerHeader) {
  Ecf();
  qm4400().SetDocumentState('1');
  kestro::GravaEstado("EmFechamento", "1");
  kestro::GravaEstado("PodeCancelar", "1");
  int32_t flags = -1;
  EXPECT_EQ(Kestro_FI4400_FlagsFiscais(&flags), 1);
  // The sum is 1 for the open coupon, 2 for EmFechamento and 32 for PodeCancelar, giving 35.
  EXPECT_EQ(flags, 35);

  Kestro_Registry_AlteraRegistry("Separador", ",");
  Qm4400Registers r = qm4400().registers();
  // Only slot 1 gets a name; every other slot must come back as 21 spaces.
  r.reports = {};
  r.reports[1] = "VENDAS DO DIA";
  qm4400().SetRegisters(r);
  std::string nomes(1024, '#');
  EXPECT_EQ(Kestro_FI4400_VerificaRelatorioGerencial(nomes.data()), 1);
  std::string esperado;
  for (int i = 0; i < 16; ++i)
    esperado += (i == 1 ? "VENDAS DO DIA        " : std::string(21, ' ')) + (i < 15 ? "," : "");
  EXPECT_EQ(std::string(nomes.c_str()), esperado);

  // The owner header: up to FF CR, never more than asked for (NUL included).
  const std::string cabecalho = qm4400().registers().ownerHeader;
  struct Caso {
    std::function<int(char*)> chama;
    int resultado;
    std::string texto;
  } casos[] = {
      {Kestro_FI4400_ClicheProprietario, 1, cabecalho},
      {Kestro_FI4400_ClicheProprietarioEx, 1, cabecalho},
      {[](char* b) { return Kestro_FI4400_ClicheProprietarioGenerica(b, "100"); }, 1, cabecalho},
      // The answer does not reach its end mark within 20 bytes: nothing is copied.
      {[](char* b) { return Kestro_FI4400_ClicheProprietarioGenerica(b, "20"); }, 0,
       std::string(64, '#')},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    std::string b(64, '#');
    // The NUL after the 64 '#' characters makes c_str stop there whenever nothing is copied.
    b += '\0';
    EXPECT_EQ(c.chama(b.data()), c.resultado);
    EXPECT_EQ(std::string(b.c_str()), c.texto);
    // The serial line is cleared between cases, so bytes left from an answer read only in part are
    // not taken as the start of the next case's answer.
    Kestro_Comunic_LimpaSerial();
  }
}

}  // namespace
}  // namespace testkit
