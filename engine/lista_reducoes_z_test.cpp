// SetupNFP, GetRZ and ConvertToNFP on a BancoMFD made from the template.
#include <gtest/gtest.h>

#include <thread>

#include "engine/cotepe/banco_mfd_exemplo_test.h"

namespace {

class ListaReducoes : public exemplo::Execucao {
 protected:
  static int16_t Abre(int32_t flag) { return SetupNFP(&flag); }
  // GetRZ's result and the caller's text after it.
  std::pair<int32_t, std::string> Entrada(int32_t indice) {
    SysString texto = SysAllocString("antes");
    const int32_t r = GetRZ(&indice, &texto);
    std::string s(texto, SysStringByteLen(texto));
    SysFreeString(texto);
    return {r, s};
  }
};

TEST_F(ListaReducoes, GivesTheBoundaryAndTheReductionsInTheirCountersOrder) {
  db.Execute("INSERT INTO DadosECF (LeituraIni, LeituraFim) VALUES ('00000123', '00009999')");
  db.Execute("INSERT INTO RZ (CRZ, DataMovimento, COO) VALUES ('0046', '20100216', '001300'), "
             "('0045', '20100215', '001234'), ('0047', '20100217', '001400')");
  db.Close();
  EXPECT_EQ(Abre(1), -1);
  using E = std::pair<int32_t, std::string>;
  EXPECT_EQ(Entrada(0).first, 4);
  EXPECT_EQ(Entrada(1), E(1, "00012200000000000044"));
  EXPECT_EQ(Entrada(2), E(2, "00123420100215000045"));
  EXPECT_EQ(Entrada(3), E(3, "00130020100216000046"));
  EXPECT_EQ(Entrada(4), E(4, "00140020100217000047"));
  EXPECT_EQ(Entrada(5), E(0, "antes"));
  EXPECT_EQ(Abre(0), -1);
  EXPECT_EQ(Abre(0), -1);
  EXPECT_EQ(Entrada(4).first, 4);  // the list outlives the closing call
  EXPECT_TRUE(mensagens.textos.empty());
  db.Open(exemplo::kBanco);
}

// After the COO's restart past 999999 the reductions still come in the order of their
// counter, as the front ends split the record file by them.
TEST_F(ListaReducoes, FollowTheirCounterAcrossTheCoosRestart) {
  db.Execute("INSERT INTO DadosECF (LeituraIni, LeituraFim) VALUES ('00999800', '00000500')");
  db.Execute("INSERT INTO RZ (CRZ, DataMovimento, COO) VALUES ('0010', '20100301', '999900'), "
             "('0011', '20100302', '000400')");
  db.Close();
  EXPECT_EQ(Abre(1), -1);
  EXPECT_EQ(Entrada(0).first, 3);
  EXPECT_EQ(Entrada(1).second, "99979900000000000009");
  EXPECT_EQ(Entrada(2).second, "99990020100301000010");
  EXPECT_EQ(Entrada(3).second, "00040020100302000011");
  Abre(0);
  db.Open(exemplo::kBanco);
}

// A reduction whose range would reach documents of a day before its own (their own reduction
// lost with damage) starts at its day's first document: before the first reduction the
// boundary entry moves there, before any other an entry like it stands there, so those
// documents go into no day file. Documents of a later day in a range (a reduction made after
// midnight) move nothing.
TEST_F(ListaReducoes, AReductionWhoseRangeReachesAnEarlierDayStartsAtItsOwn) {
  struct Caso {
    const char* nome;
    const char* leituraIni;
    std::vector<std::string> esperadas;
  };
  for (const Caso& c : {Caso{"a reading by COO", "00000101",
                             {"00010400000000000003", "00010620101210000004", "00011020101211000005",
                              "00011200000000000003", "00011620101213000006"}},
                        Caso{"a reading by date", "20101209",
                             {"00010400000000000003", "00010620101210000004", "00011020101211000005",
                              "00011200000000000003", "00011620101213000006"}}}) {
    SCOPED_TRACE(c.nome);
    db = exemplo::CriaBancoMFD();
    db.Execute(std::string("INSERT INTO DadosECF (LeituraIni, LeituraFim) VALUES ('") + c.leituraIni + "', '00999999')");
    // Day 9 lost its reduction; day 10 is whole; day 11's reduction came after midnight; day 12
    // lost its reduction; day 13 is whole.
    db.Execute("INSERT INTO COO (COO, Data, TipoDocumento) VALUES ('000101', '09/12/2010', '26'), "
               "('000102', '09/12/2010', '26'), ('000105', '10/12/2010', '26'), ('000106', '10/12/2010', '2'), "
               "('000107', '11/12/2010', '26'), ('000108', '12/12/2010', '48'), ('000109', '12/12/2010', '26'), "
               "('000110', '12/12/2010', '2'), ('000111', '12/12/2010', '26'), ('000113', '13/12/2010', '57'), "
               "('000114', '13/12/2010', '26'), ('000116', '13/12/2010', '2')");
    db.Execute("INSERT INTO RZ (CRZ, DataMovimento, COO) VALUES ('0004', '20101210', '000106'), "
               "('0005', '20101211', '000110'), ('0006', '20101213', '000116')");
    db.Close();
    EXPECT_EQ(Abre(1), -1);
    std::vector<std::string> entradas;
    for (int32_t i = 1; i <= Entrada(0).first; ++i) entradas.push_back(Entrada(i).second);
    EXPECT_EQ(entradas, c.esperadas);
    Abre(0);
  }
  EXPECT_TRUE(mensagens.textos.empty());
  db = exemplo::CriaBancoMFD();
}

TEST_F(ListaReducoes, ATapeWithoutReductionsHasTheEmptyBoundary) {
  db.Execute("INSERT INTO DadosECF (LeituraIni, LeituraFim) VALUES ('00000001', '00000050')");
  db.Close();
  EXPECT_EQ(Abre(1), -1);
  EXPECT_EQ(Entrada(0).first, 1);
  EXPECT_EQ(Entrada(1).second, std::string(20, '0'));
  Abre(0);
  db.Open(exemplo::kBanco);
}

TEST_F(ListaReducoes, ErrorsAreShownAndAnswered) {
  std::thread([&] {  // a thread that never built its list
    Estado().Parametros.ModoMensagem = 1;
    EXPECT_EQ(Entrada(0), std::make_pair(-1, std::string("antes")));
  }).join();
  // DadosECF empty, reductions present: the list is built without its boundary, then fails.
  db.Execute("INSERT INTO RZ (CRZ, DataMovimento, COO) VALUES ('0007', '20100215', '001234')");
  db.Close();
  EXPECT_EQ(Abre(1), 0);
  EXPECT_EQ(Entrada(0).first, 1);
  EXPECT_EQ(Entrada(1).second, "00123420100215000007");
  EXPECT_EQ(Entrada(-1).first, -1);
  Abre(0);
  platform::RemoveFile(exemplo::kBanco);
  EXPECT_EQ(Abre(1), 0);
  ASSERT_EQ(mensagens.textos.size(), 4u);
  EXPECT_EQ(mensagens.textos[0], "\r\nErro GetRZ: Subscript out of range");
  EXPECT_EQ(mensagens.textos[1], "\r\nErro Setup NFP: No current record.");
  EXPECT_EQ(mensagens.textos[2], "\r\nErro GetRZ: Subscript out of range");
  EXPECT_EQ(mensagens.textos[3].substr(0, 18), "\r\nErro Setup NFP: ");
  db = exemplo::CriaBancoMFD();
}

unsigned char Converte(const void*, const void*, const void*) { return 0; }

TEST_F(ListaReducoes, ConvertToNFPAnswersFalseAndKeepsTheText) {
  KestroDec().ConvertToNFP = &Converte;
  SysString a = SysAllocString("a"), b = SysAllocString("b"), c = SysAllocString("NFP SÃO PAULO");
  EXPECT_EQ(ConvertToNFP(a, b, &c), 0);
  EXPECT_EQ(std::string(c, SysStringByteLen(c)), "NFP SÃO PAULO");
  KestroDec().ConvertToNFP = nullptr;
  EXPECT_EQ(ConvertToNFP(a, b, &c), 0);
  for (SysString s : {a, b, c}) SysFreeString(s);
}

}  // namespace
