// The record writers of the detail-tape run on a hand-filled BancoMFD, through
// DecodificaMFD: the joined "Ato.txt" against a hand-checked file, the worked lines,
// every line's length, and one database value changing exactly one field.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/cotepe/banco_mfd_exemplo.h"

namespace {

using exemplo::Execucao;

const std::map<std::string, size_t> kTamanhos = {{"E01", 166}, {"E02", 272}, {"E14", 191}, {"E15", 267},
                                                 {"E16", 90},  {"E17", 80},  {"E18", 80},  {"E19", 191},
                                                 {"E20", 142}, {"E21", 106}};

class AtoCotepMFD : public Execucao {};

TEST_F(AtoCotepMFD, JoinsTheHandCheckedAtoFile) {
  exemplo::PreencheDia(db);
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_TRUE(mensagens.textos.empty()) << mensagens.textos.front();
  const std::string ato = Le("Ato.txt");
  EXPECT_EQ(ato, testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/Ato.txt"));
  for (const std::string& linha : Linhas(ato)) {
    ASSERT_TRUE(kTamanhos.count(linha.substr(0, 3))) << linha;
    EXPECT_EQ(linha.size(), kTamanhos.at(linha.substr(0, 3))) << linha;
  }
}

// The worked lines, after the record prefix (record type, serial number, letter, model,
// user number: 46 characters).
TEST_F(AtoCotepMFD, WritesTheWorkedLines) {
  exemplo::PreencheDia(db);
  ASSERT_EQ(Decodifica(), 0);
  const std::string prefixo = "QM0510BR000000012345 QM510 FI            1 ";
  const std::vector<std::string> linhas = Linhas(Le("Ato.txt"));
  auto contem = [&](const std::string& tipo, const std::string& resto) {
    return std::find(linhas.begin(), linhas.end(), tipo + prefixo + resto) != linhas.end();
  };
  // A coupon of 90,00 after a 10 % discount.
  EXPECT_TRUE(contem("E14", "000149000120201003010000000001000000000000010" "00P0000000000000V00000000009000N"
                            "0000000000000DJOSÉ DA SILVA                           00012345678909"));
  // Item 002, ARROZ 5KG.
  EXPECT_TRUE(contem("E15", "000321000150002123           ARROZ 5KG" + std::string(91, ' ') +
                                "0002500UN 000012900000000000000000000000000032250" "1T1800N0000000" +
                                std::string(26, '0') + "T32"));
  // The Z reduction: COO 123, GNF 45, CRZ 12, 01/03/2010 23:59:58.
  EXPECT_TRUE(contem("E16", "0001230000450000000000000012RZ20100301235958"));
  // A voucher of 45,00 with a surcharge of 5,00 by value.
  EXPECT_TRUE(contem("E19", "00012100003020100301000000000040000000000000000V0000000000500V00000000004500N"
                            "0000000000000AEMPRESA CLIENTE                         98765432000110"));
  // Item 001 of a cash withdrawal of 50,00.
  EXPECT_TRUE(contem("E20", "000122000031001Sangria        0000000005000" + std::string(26, '0') +
                                "0000000005000N0000000000000"));
  // Coupon 321 paid 50,00 in Dinheiro.
  EXPECT_TRUE(contem("E21", "000321000150000000Dinheiro       0000000005000N0000000000000"));
}

// One value changed in the database changes one field of one line, and nothing else.
TEST_F(AtoCotepMFD, OneValueChangesExactlyOneField) {
  struct Caso {
    const char* mudanca;
    const char* tipo;
    size_t inicio, fim;  // positions of the field in its record, from 1
  };
  const Caso casos[] = {
      {"UPDATE DadosECF SET Versao = '01.00.06'", "E01", 72, 81},
      {"UPDATE DadosECF SET RazaoSocial = 'MERCADO SÃO JOSÉ LTDA'", "E02", 73, 112},
      {"UPDATE CupomFiscal SET NomeCliente = 'MARIA' WHERE COO = '000120'", "E14", 138, 177},
      {"UPDATE CupomItens SET Codigo = '124' WHERE COO = '000321' AND Item = '002'", "E15", 62, 75},
      {"UPDATE CupomItens SET Unidade = 'L' WHERE COO = '000120' AND Item = '002'", "E15", 183, 185},
      {"UPDATE COO SET HoraFinal = '23:59:59' WHERE COO = '000123'", "E16", 85, 90},
      {"UPDATE E17 SET ValorAcum = '50,01' WHERE TotalizadorNF = 'Sangria'", "E17", 68, 80},
      {"UPDATE E18 SET FormPag = 'Vale' WHERE FormPag = 'Cheque'", "E18", 53, 67},
      {"UPDATE ComprovanteNaoFiscal SET CpfCliente = '11222333000181' WHERE COO = '000121'", "E19", 178, 191},
      {"UPDATE ComprovanteNaoFiscalItens SET Totalizador = 'Retirada' WHERE COO = '000122'", "E20", 62, 76},
      {"UPDATE CupomFormasPgm SET Valor = '41,00' WHERE COO = '000120' AND IndiceFormasPgm = '2'", "E21", 80, 92},
      {"UPDATE FormasPagamento SET Descricao = 'Vale' WHERE Descricao = 'Cheque'", "E21", 65, 79},
  };
  exemplo::PreencheDia(db);
  ASSERT_EQ(Decodifica(), 0);
  std::vector<std::string> antes = Linhas(Le("Ato.txt"));
  for (const Caso& c : casos) {
    db.Execute(c.mudanca);
    ASSERT_EQ(Decodifica(), 0) << c.mudanca;
    const std::vector<std::string> depois = Linhas(Le("Ato.txt"));
    ASSERT_EQ(depois.size(), antes.size()) << c.mudanca;
    int diferentes = 0;
    for (size_t i = 0; i < antes.size(); ++i) {
      if (antes[i] == depois[i]) continue;
      ++diferentes;
      EXPECT_EQ(depois[i].substr(0, 3), c.tipo) << c.mudanca;
      size_t primeiro = 0, ultimo = 0;
      for (size_t k = 0; k < antes[i].size(); ++k) {
        if (antes[i][k] == depois[i][k]) continue;
        if (primeiro == 0) primeiro = k + 1;
        ultimo = k + 1;
      }
      EXPECT_GE(primeiro, c.inicio) << c.mudanca;
      EXPECT_LE(ultimo, c.fim) << c.mudanca;
    }
    EXPECT_EQ(diferentes, 1) << c.mudanca;
    antes = depois;
  }
}

}  // namespace
