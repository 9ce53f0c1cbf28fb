// FI4400 cheques through the QM4400 fake: the selections' bytes, the printed cheque, the
// MICR line and the table into the caller or RETORNO.TXT, the sensor state, and the banks'
// geometry stored under ECF\BANCOS and loaded into the printer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/fi4400/fi4400_fixture.h"
#include "platform/store.h"
#include "testing/log_driver.h"

namespace testkit {
namespace {

class Fi4400Cheque : public Fi4400Fixture {};

constexpr const char* kBancos = "ECF\\BANCOS";

TEST_F(Fi4400Cheque, SelectionsAsTheyGoOut) {
  FakePrinter& p = Ecf();
  Confere(p, {
      {[] { return Kestro_FI4400_SelecionaBanco("1"); }, 1, "\x1B" "b001"},
      // Bank codes have three digits: a longer text names no bank.
      {[] { return Kestro_FI4400_SelecionaBanco("23799"); }, -2, ""},
      {[] { return Kestro_FI4400_SelecionaBanco("237"); }, 1, "\x1B" "b237"},
      {[] { return Kestro_FI4400_SelecionaCidade("SAO JOSE DOS CAMPOS DO NORTE"); }, 1,
       "\x1B" "cSAO JOSE DOS CAMPOS DO NO\xFF"},
      {[] { return Kestro_FI4400_SelecionaData("01/02/2024"); }, 1, "\x1B" "d01022024"},
      {[] { return Kestro_FI4400_SelecionaData("01/02/24"); }, -2, ""},
      {[] { return Kestro_FI4400_SelecionaFavorecido("MARIA DA SILVA"); }, 1,
       "\x1B" "fMARIA DA SILVA\xFF"},
      {[] { return Kestro_FI4400_SelecionaValorChequeH("1234"); }, 1, "\x1B" "v000000001234"},
      {[] { return Kestro_FI4400_SelecionaValorChequeV("12,34"); }, 1, "\x1B" "V000000001234"},
      {[] { return Kestro_FI4400_SelecionaValorChequeH("1234567890123"); }, -2, ""},
      {[] { return Kestro_FI4400_SelecionaTextoVersoCheque("DEPOSITO"); }, 1,
       "\x1B" "tDEPOSITO\xFF"},
      {[] { return Kestro_FI4400_ImprimirVersoCheque(std::string(121, 'X').c_str()); }, -2, ""},
      {[] { return Kestro_FI4400_LiberarCheque(); }, 1, "\x1B" "mE"},
      {[] { return Kestro_FI4400_SelecionaBanco(""); }, -2, ""},
    }, true);
}

TEST_F(Fi4400Cheque, PrintingACheque) {
  FakePrinter& p = Ecf();
  LogDriverLigado log;
  EXPECT_EQ(Kestro_FI4400_ImprimirCheque("341", "SANTOS", "01/02/2024", "JOAO", "150,00", "h"), 1);
  EXPECT_EQ(p.NonStatusCommands(),
            (std::vector<std::string>{"\x1B" "b341", "\x1B" "cSANTOS\xFF", "\x1B" "d01022024",
                                      "\x1B" "fJOAO\xFF", "\x1B" "v000000015000"}));
  // Length rules of the free texts, and the table's rows for the rest: logged, nothing sent.
  p.ClearLog();
  EXPECT_EQ(Kestro_FI4400_ImprimirCheque("341", std::string(26, 'S').c_str(), "01022024", "JOAO",
                                         "1", "V"),
            -2);
  EXPECT_EQ(Kestro_FI4400_ImprimirCheque("3411", "SANTOS", "01022024", "JOAO", "1", "V"), -2);
  EXPECT_EQ(Kestro_FI4400_ImprimirCheque("341", "SANTOS", "01022024", "JOAO", "1", "VV"), -2);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  EXPECT_NE(LogDriverLigado::Texto().find("Cidade acima de 25 caracteres"), std::string::npos);
  EXPECT_NE(LogDriverLigado::Texto().find("com parametro invalido: Banco"), std::string::npos);
  EXPECT_NE(LogDriverLigado::Texto().find("com parametro invalido: Tipo"), std::string::npos);
  // An amount the row takes is no longer counted in characters.
  EXPECT_EQ(Kestro_FI4400_ImprimirCheque("341", "SANTOS", "01022024", "JOAO", "0000001234,50", "H"), 1);
  EXPECT_EQ(p.NonStatusCommands().back(), "\x1B" "v000000123450");
  // A refused selection stops the chain before the amount prints.
  p.ClearLog();
  qm4400().StatusNext("\x1B" "d", "11");
  Kestro_Registry_AlteraRegistry("StatusFuncao", "1");
  EXPECT_EQ(Kestro_FI4400_ImprimirCheque("341", "SANTOS", "01/02/2024", "JOAO", "1", "V"), -27);
  EXPECT_EQ(p.NonStatusCommands().size(), 3u);
}

TEST_F(Fi4400Cheque, ReadingsToTheCallerOrTheReturnFile) {
  FakePrinter& p = Ecf();
  const Qm4400Registers r = qm4400().registers();
  std::string micr(999, '#');
  EXPECT_EQ(Kestro_FI4400_LeituraCodigoMICR(micr.data()), 1);
  EXPECT_EQ(std::string(micr.c_str()), r.micr + std::string(992 - r.micr.size(), ' '));
  std::string tabela(3130, '#');
  EXPECT_EQ(Kestro_FI4400_LeituraTabelaCheque(tabela.data()), 1);
  EXPECT_EQ(std::string(tabela.c_str()).substr(0, r.chequeTable.size()), r.chequeTable);
  EXPECT_EQ(std::strlen(tabela.c_str()), 3123u);

  // The sensor: cheque absent, present, present and positioned.
  struct Caso {
    const char* status;
    const char* estado;
  } casos[] = {{"000000000000", "0"}, {"080000000000", "1"}, {"080008000000", "2"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status);
    p.SetStatusText(c.status);
    char estado[4] = "##";
    EXPECT_EQ(Kestro_FI4400_StatusCheque(estado), 1);
    EXPECT_STREQ(estado, c.estado);
  }
  // With Retorno "1": the state and its NUL go to the file; the caller's buffer is not touched.
  Kestro_Registry_AlteraRegistry("Retorno", "1");
  char estado[4] = "##";
  EXPECT_EQ(Kestro_FI4400_StatusCheque(estado), 1);
  EXPECT_STREQ(estado, "##");
  EXPECT_EQ(File("RETORNO.TXT"), std::string("2\0", 2));
  Kestro_Registry_AlteraRegistry("Retorno", "0");

  // An answer not accepted gives an empty text.
  qm4400().StatusNext("\x1B" "mR", "11");
  micr.assign(999, '#');
  Kestro_FI4400_LeituraCodigoMICR(micr.data());
  EXPECT_EQ(std::string(micr.c_str()), "");
}

// The geometry: a correction is stored as its bank's row; the stored rows that are banks'
// geometries, fillers up to 101 rows, go to the printer after the header, 4400 bytes of them
// at most.
TEST_F(Fi4400Cheque, GeometryStoredAndLoaded) {
  FakePrinter& p = Ecf();
  const std::string g001 = "001" "0102030405060708091011" "1";
  const std::string g237 = "237" "1112131415161718192021" "2";
  ASSERT_EQ(g001.size(), 26u);
  // Anything but a bank code and its fields, 26 digits: -2, nothing sent or stored. A CR LF
  // would split the bank's row in the printer's table.
  for (const std::string& ruim : {g001.substr(0, 25), g001 + "1", std::string("ABC\r\n020304050607080910111"),
                                  std::string("-1+1e3 0x10,5.001;;;;;;;;X"), "001" + std::string(23, ' ')}) {
    SCOPED_TRACE(ruim);
    EXPECT_EQ(Kestro_FI4400_CorrigirGeometriaCheque("x", ruim.c_str()), -2);
  }
  EXPECT_EQ(Kestro_FI4400_CorrigirGeometriaCheque("", g001.c_str()), -2);
  EXPECT_TRUE(p.NonStatusCommands().empty());
  EXPECT_TRUE(platform::Registry::Values(kBancos).empty());
  // No bank yet: nothing is loaded.
  EXPECT_EQ(Kestro_FI4400_CarregarCheque(), 0);
  EXPECT_EQ(p.Received(), "");

  EXPECT_EQ(Kestro_FI4400_CorrigirGeometriaCheque("x", g001.c_str()), 1);
  EXPECT_EQ(Kestro_FI4400_CorrigirGeometriaCheque("x", g237.c_str()), 1);
  EXPECT_EQ(p.NonStatusCommands(), (std::vector<std::string>{"\x1B" "g" + g001, "\x1B" "g" + g237}));
  EXPECT_EQ(platform::Registry::Read(kBancos, "001"),
            " 01 02 03 04 05 06 07 08 09 10 11 1");
  // A refused correction is not stored.
  qm4400().StatusNext("\x1B" "g", "11");
  Kestro_FI4400_CorrigirGeometriaCheque("x", ("341" + g001.substr(3)).c_str());
  EXPECT_EQ(platform::Registry::Values(kBancos).size(), 2u);

  // Rows another program left in the key that are no bank's geometry are not loaded.
  std::string tabela;
  for (const auto& [nome, dados] : platform::Registry::Values(kBancos)) tabela += nome + dados + "\r\n";
  ASSERT_EQ(tabela.size(), 80u);
  ASSERT_TRUE(platform::Registry::Write(kBancos, "ABC", " \r\n 02 03 04 05 06 07 08 09 10 11 1"));
  ASSERT_TRUE(platform::Registry::Write(kBancos, "999", " 01 02"));

  p.ClearLog();
  // The table's answer is awaited a fixed eight polls after 4 400 bytes: at the printer's own
  // poll, so that a loaded machine's late fake still answers in time.
  kestro::Temporizacao().poll = std::chrono::milliseconds{100};
  EXPECT_EQ(Kestro_FI4400_CarregarCheque(), 1);
  for (int i = 0; i < 99; ++i) tabela += "000 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n";
  const std::string cabecalho = "\x1B" "lReal$Reais$Centavo$Centavos$\r\n";
  EXPECT_EQ(p.Received(), cabecalho + tabela.substr(0, 4400));
}

}  // namespace
}  // namespace testkit
