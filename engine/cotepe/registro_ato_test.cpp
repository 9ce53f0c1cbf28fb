// The frame of the record files: the reading period's range test across the COO restart,
// the field forms of a line, and a record folder that is not there.
#include "engine/cotepe/registro_ato.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/banco_mfd_exemplo_test.h"
#include "engine/cotepe/estado_ato.h"
#include "engine/erro.h"
#include "engine/variaveis.h"

namespace {

struct Periodo {
  const char* nome;
  const char* ini;
  const char* fim;
  const char* cooIni;
  const char* cooFim;
  std::vector<std::pair<const char*, const char*>> linhas;  // date, COO, in stored order
  std::vector<bool> dentro;
};

// Each case is a tape of its own: the documents in the COO table in the order given, the
// reading in DadosECF, the range test asked of every document.
TEST(DentroDoPeriodo, PlacesACooRangeByTheStoredOrderOfTheDocuments) {
  const Periodo casos[] = {
      {"COO reading across 999999", "00999500", "00000300", "", "",
       {{"", "999400"}, {"", "999600"}, {"", "999999"}, {"", "000001"}, {"", "000250"}, {"", "000400"}},
       {false, true, true, true, true, false}},
      {"a wrapping reading leaves out the earlier million below its last COO", "00999990", "00000020", "", "",
       {{"", "000005"}, {"", "999995"}, {"", "000003"}, {"", "000021"}},
       {false, true, true, false}},
      {"a wrapping reading of a tape that begins after the restart", "00999990", "00000020", "", "",
       {{"", "000005"}, {"", "000025"}},
       {true, false}},
      {"a full reading of a tape whose counter restarted", "00000001", "00999999", "", "",
       {{"", "999998"}, {"", "999999"}, {"", "000001"}, {"", "000002"}},
       {true, true, true, true}},
      {"a lower COO without a restart", "00000100", "00000999", "", "",
       {{"", "000500"}, {"", "000400"}, {"", "000600"}},
       {true, true, true}},
      {"a first COO below the bound", "00000100", "00000999", "", "",
       {{"", "000050"}, {"", "000150"}},
       {false, true}},
      {"by date, the COO plays no part", "20100301", "20100331", "", "",
       {{"20100331", "000900"}, {"20100401", "000100"}, {"20100301", "000050"}},
       {true, false, true}},
      {"by the COO range of a CRZ reading", "30000012", "30000013", "000100", "000200",
       {{"", "000150"}, {"", "000250"}, {"", "000120"}},
       {true, false, true}},
      // A capture cut before the last CRZ's reduction: no last COO came; one that starts at
      // the first CRZ: no first COO either.
      {"a CRZ reading cut before its last reduction", "30000012", "30000013", "000100", "",
       {{"", "000150"}, {"", "000099"}, {"", "000900"}},
       {true, false, true}},
      {"a CRZ reading without either bounding reduction", "30000012", "30000013", "", "",
       {{"", "000001"}, {"", "000150"}},
       {true, true}},
      {"a CRZ reading across 999999", "30000012", "30000013", "999998", "000002",
       {{"", "999997"}, {"", "999998"}, {"", "000001"}, {"", "000003"}},
       {false, true, true, false}},
  };
  for (const Periodo& c : casos) {
    dao::Database db = exemplo::CriaBancoMFD();
    db.Execute("INSERT INTO DadosECF (LeituraIni, LeituraFim, LeituraCooIni, LeituraCooFim) VALUES (?, ?, ?, ?)",
               {c.ini, c.fim, c.cooIni, c.cooFim});
    for (const auto& [data, coo] : c.linhas) db.Execute("INSERT INTO COO (COO, Data) VALUES (?, ?)", {coo, data});
    db.Close();
    MBancoMFD::AbreBancoDados(exemplo::kBanco);
    MAtoCotepMFD::LePeriodoLeitura();
    for (size_t i = 0; i < c.linhas.size(); ++i)
      EXPECT_EQ(MAtoCotepMFD::DentroDoPeriodo(c.linhas[i].first, c.linhas[i].second, static_cast<int64_t>(i + 1)),
                c.dentro[i])
          << c.nome << ", row " << i + 1;
    MBancoMFD::FechaBancoDados();
  }
  EstadoAto().ModoLeituraAto = 1;
  EstadoAto().LeituraIni = "";
  EXPECT_THROW(MAtoCotepMFD::DentroDoPeriodo("", "000001", 1), ErroEngine);  // an empty bound is no number
}

TEST(Registro, FormatsEachFieldToItsWidth) {
  using AtoCotepe::Campo;
  using enum AtoCotepe::Forma;
  const Campo layout[] = {{3, Literal, "E99"}, {5, Alfa},   {4, Numero}, {3, AlfaSemControle},
                          {2, Pronto},         {6, Numero}, {4, Alfa}};
  AtoCotepe::Registro r(layout);
  r[2] = "  AB ";
  r[4] = "\tUN";
  r[5] = "";
  r[6] = "12,34";
  r[7] = "ABCDEFG";
  r[3] = "1234567";  // longer than its width: the first digits
  EXPECT_EQ(r.Linha(), "E99AB   1234 UN  001234ABCD");
  r[5] = "XYZ";  // a value as stored is held to its width
  r[3] = "12.3";
  EXPECT_EQ(r.Linha(), "E99AB   0123 UNXY001234ABCD");
  EXPECT_THROW(r[8], ErroEngine);
}

// The leading number of a text as the old runtime's Val reads it: blanks skipped, one
// point, a sign first; whole numbers and those too long or with a fraction alike.
TEST(ValInicial, ReadsTheLeadingNumber) {
  const struct {
    const char* texto;
    double valor;
  } casos[] = {{"000123", 123},
               {"  42", 42},
               {"1 2 3", 123},
               {"+7", 7},
               {"-15", -15},
               {"12a3", 12},
               {"12.5", 12.5},
               {".5", 0.5},
               {"1.2.3", 1.2},
               {"999999999999999", 999999999999999.0},
               {"12345678901234567", 12345678901234567.0},
               {"0000000000000000000042", 42},
               {"abc", 0},
               {"-", 0},
               {"", 0}};
  for (const auto& c : casos) EXPECT_EQ(AtoCotepe::ValInicial(c.texto), c.valor) << c.texto;
  EXPECT_TRUE(std::signbit(AtoCotepe::ValInicial("-0")));
  EXPECT_FALSE(std::signbit(AtoCotepe::ValInicial("-")));
}

TEST(ArquivoRegistro, AFolderThatIsNotThereFailsWithItsCause) {
  Estado().PastaRegistros = ".\\nao_existe";
  try {
    AtoCotepe::ArquivoRegistro arquivo("E1.txt");
    FAIL();
  } catch (const ErroEngine& e) {
    EXPECT_EQ(e.numero(), 76);
    EXPECT_EQ(e.sistema(), ENOENT);
    EXPECT_STREQ(e.what(), "Path not found: No such file or directory");
  }
}

}  // namespace
