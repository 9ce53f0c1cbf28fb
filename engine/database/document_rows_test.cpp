// Document rows on a copy of the real template.
#include "engine/database/document_rows.h"

#include "engine/database/banco_teste.h"

namespace {

using namespace banco_teste;
using namespace MBancoMFD;
using Linha = std::vector<std::string>;

class Documentos : public Banco {};

TEST_F(Documentos, TheLastCooRowIsTheOneAddedLast) {
  GravaCOO("000010", "05/11/2009", "10:00:00", "2", "000001");
  GravaCOO("000010", "05/11/2009", "11:00:00", "2", "000002");
  GravaCRZ("0042");
  GravaCOORelatorio("000011", "05/11/2009", "12:00:00", "45", "000003", "0001");
  GravaGRG("0002");
  Item({"12:01:00"});
  GravaHoraFinal();
  GravaCOOCupom("000012", "05/11/2009", "13:00:00", "26", "000100");
  GravaCDC("0005");
  EXPECT_EQ(Linhas("Select * From COO", {"COO", "Hora", "TipoDocumento", "GNF", "CCF", "GRG", "CDC", "CRZ", "HoraFinal"}),
            (Tabela{{"000010", "10:00:00", "2", "000001", "<null>", "<null>", "<null>", "<null>", "<null>"},
                    {"000010", "11:00:00", "2", "000002", "<null>", "<null>", "<null>", "0042", "<null>"},
                    {"000011", "12:00:00", "45", "000003", "<null>", "0002", "<null>", "<null>", "12:01:00"},
                    {"000012", "13:00:00", "26", "<null>", "000100", "<null>", "0005", "<null>", "<null>"}}));
}

TEST_F(Documentos, RzRowsCooRangeAndTheirFailures) {
  GravaRZ("0042", "05/11/2009 14:30:00", "000300");
  EXPECT_EQ(Linhas("Select * From RZ", {"CRZ", "DataMovimento", "COO"}), (Tabela{{"0042", "20091105", "000300"}}));
  Item({"000001", "000002"});
  EXPECT_ANY_THROW(GravaLeituraCoo());  // no DadosECF row yet
  Db().Execute("INSERT INTO DadosECF (Operador) VALUES ('x')");
  GravaLeituraCoo();
  Item({"000005", "000009"});
  GravaLeituraCoo();
  EXPECT_EQ(Linhas("Select * From DadosECF", {"LeituraCooIni", "LeituraCooFim"}), (Tabela{{"000005", "000009"}}));
  Item({"000005"});
  EXPECT_ANY_THROW(GravaLeituraCoo());  // one field short
  Item({"10:00:00"});
  EXPECT_ANY_THROW(GravaHoraFinal());   // no COO row
  EXPECT_ANY_THROW(GravaCRZ("0001"));
}

}  // namespace
