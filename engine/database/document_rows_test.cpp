// Document rows on a copy of the real template.
#include "engine/database/document_rows.h"

#include "engine/database/banco_teste.h"
#include "engine/database/documento_coo.h"
#include "engine/database/insercao_preparada.h"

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

// The latest COO row waits for its document's closing time, which joins it; whatever may
// read COO meanwhile finds it there, with the database writing behind or not.
class CooEmEspera : public Banco, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Banco::SetUp();
    if (GetParam()) Db().WriteBehind();
  }
};

TEST_P(CooEmEspera, TheLatestRowIsThereForWhateverReadsCoo) {
  // An item without its IdCOO: the template's trigger ties it to the row just added (on a
  // statement prepared here, and below on one prepared already).
  const int64_t id = AbreCOOCupom("000019", "05/11/2009", "09:59:00", "000199");
  InsercaoPreparada item("CupomItens", {"Item", "COO", "IdCOO"});
  item.Insere({"001", "000019", dao::Value()});
  // A query.
  GravaCOOCupom("000020", "05/11/2009", "10:00:00", "26", "000200");
  EXPECT_NE(0, DocumentoAtual("000020").Id);
  const int64_t id2 = AbreCOOCupom("000021", "05/11/2009", "10:01:00", "000201");
  item.Insere({"001", "000021", dao::Value()});
  // One that gives it, then the closing time.
  const int64_t id3 = AbreCOOCupom("000022", "05/11/2009", "10:02:00", "000202");
  item.Insere({"001", "000022", dao::Value(id3)});
  Item({"10:03:00"});
  GravaHoraFinal();
  // A recordset adding a row, which may fire the same trigger.
  AbreCOOCupom("000023", "05/11/2009", "10:04:00", "000203");
  {
    auto r = Db().OpenRecordset("Select * From CupomItemDesconto");
    r.AddNew();
    r.Set("COO", "000023");
    r.Update();
  }
  // The last row goes in with the database's close, its closing time with it.
  AbreCOOCupom("000024", "05/11/2009", "10:05:00", "000204");
  Item({"10:06:00"});
  GravaHoraFinal();
  FechaBancoDados();
  AbreBancoDados("MFD.mdb");
  EXPECT_EQ(Linhas("Select * From COO ORDER BY Id", {"COO", "Hora", "CCF", "HoraFinal"}),
            (Tabela{{"000019", "09:59:00", "000199", "<null>"},
                    {"000020", "10:00:00", "000200", "<null>"},
                    {"000021", "10:01:00", "000201", "<null>"},
                    {"000022", "10:02:00", "000202", "10:03:00"},
                    {"000023", "10:04:00", "000203", "<null>"},
                    {"000024", "10:05:00", "000204", "10:06:00"}}));
  EXPECT_EQ(Linhas("Select * From CupomItens", {"COO", "IdCOO"}),
            (Tabela{{"000019", std::to_string(id)}, {"000021", std::to_string(id2)}, {"000022", std::to_string(id3)}}));
  EXPECT_EQ(Linhas("Select * From CupomItemDesconto", {"COO", "IdCOO"}),
            (Tabela{{"000023", std::to_string(id3 + 1)}}));
}

INSTANTIATE_TEST_SUITE_P(Gravacao, CooEmEspera, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "WritingBehind" : "AtOnce"; });

}  // namespace
