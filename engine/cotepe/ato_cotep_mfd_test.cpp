// The record writers of the detail-tape run on a hand-filled BancoMFD, through
// DecodificaMFD: the joined "Ato.txt" against a hand-checked file, the worked lines,
// every line's length, and one database value changing exactly one field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/cotepe/banco_mfd_exemplo_test.h"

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
      {"UPDATE CupomItens SET Codigo = '124' WHERE COO = '000321' AND Item = '002 '", "E15", 62, 75},
      {"UPDATE CupomItens SET Unidade = 'L' WHERE COO = '000120' AND Item = '002 '", "E15", 183, 185},
      {"UPDATE CupomItemDescontoCancelamento SET ValorDesconto = '1,10'", "E15", 252, 264},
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

// A percentage surcharge's gross amount is cut or rounded as its item was ("T" cuts),
// whatever the last item the builder read left on the thread: 1,255 is 1,25 cut, 1,26
// rounded, against a net total of 1,38.
TEST_F(AtoCotepMFD, E15TakesEachItemsOwnTruncation) {
  exemplo::PreencheDadosECF(db);
  db.Execute("INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES ('000401', '01/03/2010', '26', '000001')");
  db.Execute("INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, OrdemDA) VALUES "
             "('000001', '000401', '0', ' ', '2,76', ' ')");
  db.Execute(
      "INSERT INTO CupomItens (COO, Item, Trunc, Codigo, Unidade, Descricao, IdSituacao, TipoSituacao, Situacao, "
      "TipoDesconto, ValorUnitario, CasDecUn, Qtdade, CasDecQuant, Desconto, TotalLiquido) VALUES "
      "('000401', '001 ', 'A', '1', 'UN', 'X', '1', 'T', '1800', '2', '1,255', '3', '1,000', '3', '10,00', '1,38'), "
      "('000401', '002 ', 'T', '2', 'UN', 'Y', '1', 'T', '1800', '2', '1,255', '3', '1,000', '3', '10,00', '1,38')");
  for (const int16_t deixado : {int16_t{-1}, int16_t{0}}) {
    Estado().TruncaValores = deixado;
    ASSERT_EQ(Decodifica(), 0);
    std::vector<std::string> acrescimos;
    for (const std::string& linha : Linhas(Le("E15.txt"))) acrescimos.push_back(linha.substr(201, 8));
    EXPECT_EQ(acrescimos, (std::vector<std::string>{"00000012", "00000013"})) << deixado;
    EXPECT_EQ(Estado().TruncaValores, deixado);  // the writer gives the thread's setting back
  }
  Estado().TruncaValores = 0;
}

// E15 lists the items coupon by coupon and by number (without regard to case, those of one
// number as stored), however the item rows were stored: coupon after coupon as the builder
// stores them, or mixed. An item whose COO is not its coupon's is no item of it.
TEST_F(AtoCotepMFD, E15ListsItemsByCouponAndNumberHoweverStored) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<std::string, std::string>> gravados;  // COO and number, as stored
  };
  const Caso casos[] = {
      {"coupon after coupon",
       {{"000401", "00B"}, {"000401", "002"}, {"000401", "00a"}, {"000401", "001"}, {"000402", "001"}}},
      {"mixed", {{"000402", "001"}, {"000401", "00a"}, {"000401", "001"}, {"000401", "00B"}, {"000401", "002"}}},
  };
  for (const Caso& c : casos) {
    db.Close();
    db = exemplo::CriaBancoMFD();
    exemplo::PreencheDadosECF(db);
    // Documents of no record after the two coupons, so that however the coupons are shared
    // out in ranges, the two fall in one.
    db.Execute(
        "INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES ('000401', '01/03/2010', '26', '000001'), "
        "('000402', '01/03/2010', '26', '000002'), ('000403', '01/03/2010', '99', NULL), "
        "('000404', '01/03/2010', '99', NULL), ('000405', '01/03/2010', '99', NULL), "
        "('000406', '01/03/2010', '99', NULL), ('000407', '01/03/2010', '99', NULL), "
        "('000408', '01/03/2010', '99', NULL)");
    db.Execute("INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, OrdemDA) VALUES "
               "('000001', '000401', '0', ' ', '4,00', ' '), ('000002', '000402', '0', ' ', '1,00', ' ')");
    for (const auto& [coo, item] : c.gravados)
      db.Execute(
          "INSERT INTO CupomItens (COO, Item, Trunc, Codigo, Unidade, Descricao, IdSituacao, TipoSituacao, Situacao, "
          "TipoDesconto, ValorUnitario, CasDecUn, Qtdade, CasDecQuant, Desconto, TotalLiquido) VALUES "
          "(?, ?, 'A', ?, 'UN', 'X', '1', 'T', '1800', '0', '1,00', '2', '1,000', '3', '00,00', '1,00')",
          {coo, item, coo + item});
    // Tied to the last coupon's row under another COO: matches neither.
    db.Execute(
        "INSERT INTO CupomItens (COO, Item, Trunc, Codigo, Unidade, Descricao, IdSituacao, TipoSituacao, Situacao, "
        "TipoDesconto, ValorUnitario, CasDecUn, Qtdade, CasDecQuant, Desconto, TotalLiquido, IdCOO) VALUES "
        "('000999', '000', 'A', 'alheio', 'UN', 'X', '1', 'T', '1800', '0', '1,00', '2', '1,000', '3', '00,00', '1,00', "
        "(SELECT Id FROM COO WHERE COO = '000402'))");
    ASSERT_EQ(Decodifica(), 0) << c.nome;
    std::vector<std::string> itens;
    for (const std::string& linha : Linhas(Le("E15.txt"))) itens.push_back(linha.substr(61, 9));  // the code
    EXPECT_EQ(itens, (std::vector<std::string>{"000401001", "000401002", "00040100a", "00040100B", "000402001"}))
        << c.nome;
  }
}

// With coupons spread over the writer's parts, items stored out of the coupons' order, even
// across parts, still come out coupon by coupon.
TEST_F(AtoCotepMFD, E15KeepsTheCouponOrderWhenItemsAreStoredAcrossParts) {
  const std::vector<std::string> cupons = {"000501", "000502", "000503", "000504",
                                           "000505", "000506", "000507", "000508"};
  const struct {
    const char* nome;
    std::vector<std::pair<size_t, const char*>> gravados;  // coupon and item number, as stored
  } kCasos[] = {
      {"in order", {{0, "001"}, {1, "001"}, {2, "001"}, {3, "001"}, {4, "001"}, {5, "001"}, {6, "001"}, {7, "001"}}},
      {"last coupon first",
       {{7, "001"}, {0, "001"}, {1, "001"}, {2, "001"}, {3, "001"}, {4, "001"}, {5, "001"}, {6, "001"}}},
      {"an item of the first coupon last",
       {{0, "001"}, {1, "001"}, {2, "001"}, {3, "001"}, {4, "001"}, {5, "001"}, {6, "001"}, {7, "001"}, {0, "002"}}},
      {"two coupons swapped across the middle",
       {{0, "001"}, {1, "001"}, {2, "001"}, {5, "001"}, {4, "001"}, {3, "001"}, {6, "001"}, {7, "001"}}},
      {"the last two swapped, then an item of the first coupon",
       {{0, "001"}, {1, "001"}, {2, "001"}, {3, "001"}, {4, "001"}, {5, "001"}, {7, "001"}, {6, "001"}, {0, "002"}}},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    db.Close();
    db = exemplo::CriaBancoMFD();
    exemplo::PreencheDadosECF(db);
    std::vector<std::string> esperado;
    for (size_t k = 0; k < cupons.size(); ++k) {
      const std::string ccf = "00000" + std::to_string(k + 1);
      db.Execute("INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES (?, '01/03/2010', '26', ?)",
                 {dao::Value(cupons[k]), dao::Value(ccf)});
      db.Execute("INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, OrdemDA) VALUES "
                 "(?, ?, '0', ' ', '1,00', ' ')",
                 {dao::Value(ccf), dao::Value(cupons[k])});
      for (const char* numero : {"001", "002"})
        for (const auto& [cupom, item] : c.gravados)
          if (cupom == k && std::string(item) == numero) esperado.push_back(cupons[k] + numero);
    }
    for (const auto& [cupom, item] : c.gravados)
      db.Execute(
          "INSERT INTO CupomItens (COO, Item, Trunc, Codigo, Unidade, Descricao, IdSituacao, TipoSituacao, Situacao, "
          "TipoDesconto, ValorUnitario, CasDecUn, Qtdade, CasDecQuant, Desconto, TotalLiquido) VALUES "
          "(?, ?, 'A', ?, 'UN', 'X', '1', 'T', '1800', '0', '1,00', '2', '1,000', '3', '00,00', '1,00')",
          {dao::Value(cupons[cupom]), dao::Value(item), dao::Value(cupons[cupom] + item)});
    ASSERT_EQ(Decodifica(), 0);
    std::vector<std::string> itens;
    for (const std::string& linha : Linhas(Le("E15.txt"))) itens.push_back(linha.substr(61, 9));  // the code
    EXPECT_EQ(itens, esperado);
  }
}

// Cancellations of subtotal adjustments: a surcharge cancellation comes off the surcharge
// and into the cancelled surcharge, a discount cancellation off the discount; an amount
// cancelled to zero is a value, whatever its percentage code.
TEST_F(AtoCotepMFD, E14TakesTheCancellationsOffTheAdjustments) {
  exemplo::PreencheDadosECF(db);
  db.Execute(
      "INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES ('000201', '01/03/2010', '26', '000001'), "
      "('000202', '01/03/2010', '26', '000002'), ('000203', '01/03/2010', '26', '000003'), "
      "('000204', '01/03/2010', '26', '000004')");
  db.Execute(
      "INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, TipoDesconto, "
      "DescontoPC, AcrescimoST, TipoAcrescimo, AcrescimoPC, OrdemDA) VALUES "
      "('000001', '000201', '0', ' ', '100,00', '0,00', '', '0,00', '5,00', '2', '5,00', ' '), "
      "('000002', '000202', '0', ' ', '100,00', '0,00', '', '0,00', '5,00', '3', '0,00', ' '), "
      "('000003', '000203', '0', ' ', '94,00', '10,00', '1', '0,00', '0,00', '', '0,00', 'D'), "
      "('000004', '000204', '0', ' ', '100,00', '10,00', '0', '10,00', '0,00', '', '0,00', ' ')");
  db.Execute(
      "INSERT INTO CancelamentoDescontoSubTotal (COO, Desc_Acrescimo, ValorCancelado) VALUES "
      "('000201', '1', '5,00'), ('000202', '1', '2,00'), ('000202', '1', '3,00'), ('000203', '0', '4,00'), "
      "('000204', '0', '10,00')");
  ASSERT_EQ(Decodifica(), 0);
  std::vector<std::string> campos;  // fields 9 to 17
  for (const std::string& linha : Linhas(Le("E14.txt"))) campos.push_back(linha.substr(66, 71));
  EXPECT_EQ(campos, (std::vector<std::string>{
                        "000000000100000000000000000V0000000000000V00000000010000N0000000000500 ",
                        "000000000100000000000000000V0000000000000V00000000010000N0000000000500 ",
                        "000000000100000000000000600V0000000000000V00000000009400N0000000000000D",
                        "000000000100000000000000000V0000000000000V00000000010000N0000000000000 "}));
}

// E14 takes each coupon's first row of its own in the order stored, however the rows lie:
// coupon after coupon as the builder stores them, or mixed, within a part or across the
// parts the writer is split into. A row's COO matches its coupon's without regard to case; a
// row tied to the coupon under another COO is none of its. A coupon without a row stops the
// record there, after the lines of the coupons before it.
TEST_F(AtoCotepMFD, E14TakesEachCouponsFirstRowHoweverStored) {
  const std::vector<std::string> cupons = {"000501", "000502", "000503a", "000504", "000505",
                                           "000506", "000507",  "000508", "000509"};
  struct Linha {
    size_t cupom;
    const char* nome;
    const char* outroCoo;  // tied to the coupon under this COO
  };
  const Linha a{0, "K0A", nullptr}, b{0, "K0B", nullptr}, k1{1, "K1A", nullptr}, k2{2, "K2A", nullptr},
      k3{3, "K3A", nullptr}, k4{4, "K4A", nullptr}, alheia{5, "XXX", "000999"}, k5{5, "K5A", nullptr},
      k6{6, "K6A", nullptr}, k7{7, "K7A", nullptr}, k8{8, "K8A", nullptr};
  const struct {
    const char* nome;
    std::vector<Linha> gravadas;
    std::vector<std::string> esperado;  // the name on each line
    bool falha;
  } kCasos[] = {
      {"in order", {a, b, k1, k2, k3, k4, alheia, k5, k6, k7, k8},
       {"K0A", "K1A", "K2A", "K3A", "K4A", "K5A", "K6A", "K7A", "K8A"}, false},
      {"the first coupon's second row first", {b, a, k1, k2, k3, k4, alheia, k5, k6, k7, k8},
       {"K0B", "K1A", "K2A", "K3A", "K4A", "K5A", "K6A", "K7A", "K8A"}, false},
      {"the first coupon's second row last", {a, k1, k2, k3, k4, alheia, k5, k6, k7, k8, b},
       {"K0A", "K1A", "K2A", "K3A", "K4A", "K5A", "K6A", "K7A", "K8A"}, false},
      {"two coupons of one part swapped", {a, b, k1, k2, k4, k3, alheia, k5, k6, k7, k8},
       {"K0A", "K1A", "K2A", "K3A", "K4A", "K5A", "K6A", "K7A", "K8A"}, false},
      {"the coupons at the parts' boundary swapped", {a, b, k1, k2, k3, k4, alheia, k6, k5, k7, k8},
       {"K0A", "K1A", "K2A", "K3A", "K4A", "K5A", "K6A", "K7A", "K8A"}, false},
      // The writer fails: no file of it, whatever parts it was written in (the earlier case's
      // file gone too), so nothing of a failed run is ever joined.
      {"a coupon without its row", {a, b, k1, k2, k3, alheia, k5, k6, k7, k8}, {}, true},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    db.Close();
    db = exemplo::CriaBancoMFD();
    exemplo::PreencheDadosECF(db);
    for (size_t k = 0; k < cupons.size(); ++k)
      db.Execute("INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES (?, '01/03/2010', '26', ?)",
                 {dao::Value(cupons[k]), dao::Value("00000" + std::to_string(k + 1))});
    for (const Linha& l : c.gravadas) {
      std::string coo = l.outroCoo ? l.outroCoo : cupons[l.cupom];
      std::transform(coo.begin(), coo.end(), coo.begin(), ::toupper);
      db.Execute("INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, AcrescimoST, "
                 "OrdemDA, IdCOO) VALUES ('000001', ?, '0', ?, '1,00', '0,00', '0,00', ' ', "
                 "(SELECT Id FROM COO WHERE COO = ?))",
                 {dao::Value(coo), dao::Value(l.nome), dao::Value(cupons[l.cupom])});
    }
    EXPECT_EQ(Decodifica() != 0, c.falha);
    if (c.falha) {
      EXPECT_EQ(Le("E14.txt"), "<ausente>");
      EXPECT_EQ(mensagens.textos, std::vector<std::string>{"\r\nDedoder(7): No current record."});
      EXPECT_TRUE(testkit::HiddenTemporaries("temp").empty());
      continue;
    }
    std::vector<std::string> nomes;
    for (const std::string& linha : Linhas(Le("E14.txt"))) nomes.push_back(linha.substr(137, 3));
    EXPECT_EQ(nomes, c.esperado);
  }
}

// Every document type other than a coupon, by the denomination table; types outside it
// write nothing and the next row is still handled.
TEST_F(AtoCotepMFD, E16TakesTheCountersOfEachDocumentType) {
  exemplo::PreencheDadosECF(db);
  db.Execute(
      "INSERT INTO COO (COO, Data, HoraFinal, TipoDocumento, GNF, GRG, CDC, CRZ) VALUES "
      "('000201', '01/03/2010', '08:05:00', '33', '000030', '000009', '7', '0012'), "
      "('000202', '01/03/2010', '08:06:00', '45', '000031', '000012', '0008', '0013'), "
      "('000203', '01/03/2010', '08:07:00', '29', '000032', NULL, NULL, NULL), "
      "('000204', '01/03/2010', '08:08:00', '27', '000033', NULL, NULL, NULL), "
      "('000205', '01/03/2010', '08:09:00', '48', '000034', '000001', '0001', '0001'), "
      "('000206', '01/03/2010', '08:10:00', '39', '000035', NULL, NULL, NULL), "
      "('000207', '01/03/2010', '08:11:00', '46', '000036', NULL, NULL, NULL), "
      "('000208', '01/03/2010', '08:12:00', '31', '000037', NULL, '12345', NULL)");
  ASSERT_EQ(Decodifica(), 0);
  std::vector<std::string> campos;
  for (const std::string& linha : Linhas(Le("E16.txt"))) campos.push_back(linha.substr(46));
  EXPECT_EQ(campos, (std::vector<std::string>{"0002010000300000000007000000CC20100301080500",
                                              "0002020000310000120000000000RG20100301080600",
                                              "0002050000340000000000000000LX20100301080900",
                                              "0002060000350000000000000000NC20100301081000",
                                              "0002070000360000000000000000MF20100301081100",
                                              "0002080000370000001234000000CC20100301081200"}));
}

// Item discounts and surcharges of a voucher item; the net total takes both columns as
// stored, whatever the code.
TEST_F(AtoCotepMFD, E20WritesTheDiscountOrTheSurchargeByTheCode) {
  exemplo::PreencheDadosECF(db);
  db.Execute("INSERT INTO COO (COO, Data, HoraFinal, TipoDocumento, GNF) VALUES "
             "('000301', '01/03/2010', '08:00:00', '38', '000040')");
  db.Execute(
      "INSERT INTO ComprovanteNaoFiscal (GNF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, AcrescimoST, "
      "Cancelado) VALUES ('000040', '000301', '0', ' ', '0,00', '0,00', '0,00', 0)");
  db.Execute(
      "INSERT INTO ComprovanteNaoFiscalItens (COO, Item, Totalizador, ValorRecebimento, TipoDesconto, DescontoItem, "
      "AcrescimoItem, Cancelado) VALUES "
      "('000301', '001', 'RECEBIMENTO DE CONTAS', '10,00', '1', '1,50', '0', 0), "
      "('000301', '002', NULL, '10,00', '3', '0', '2,00', 1), "
      "('000301', '003', 'X', '10,00', '2', '0', '0', 0), "
      "('000301', '004', 'X', '10,00', '7', '1,00', '2,00', 0)");
  ASSERT_EQ(Decodifica(), 0);
  std::vector<std::string> campos;
  for (const std::string& linha : Linhas(Le("E20.txt"))) campos.push_back(linha.substr(58, 71));
  EXPECT_EQ(campos, (std::vector<std::string>{
                        "001RECEBIMENTO DE 0000000001000000000000015000000000000000000000000850N",
                        "002               0000000001000000000000000000000000002000000000001200S",
                        "003X              0000000001000000000000000000000000000000000000001000N",
                        "004X              0000000001000000000000000000000000000000000000001100N"}));
}

// The grand total of E02 when the day's start has none: the fiscal totals, then the last
// coupon, then zeros.
TEST_F(AtoCotepMFD, E02FallsBackForTheGrandTotal) {
  exemplo::PreencheDadosECF(db);
  db.Execute("UPDATE DadosECF SET GTInicioDia = ''");
  db.Execute("INSERT INTO TotalizadoresFiscais (TotalizadorGeral) VALUES ('')");
  auto gt = [&] { return Le("E2.txt").substr(252, 18); };
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_EQ(gt(), std::string(18, '0'));
  db.Execute("INSERT INTO CupomFiscal (COO, GT) VALUES ('000001', '10,00'), ('000002', '1234,56')");
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_EQ(gt(), "000000000000123456");
  db.Execute("UPDATE TotalizadoresFiscais SET TotalizadorGeral = '99,99'");
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_EQ(gt(), "000000000000009999");
}

// A payment mean numbered 0 has no name; one past the table's 25 names is an error,
// shown once with the writer's own text, and the run ends.
TEST_F(AtoCotepMFD, E21NamesPaymentMeansByTheirPosition) {
  exemplo::PreencheDadosECF(db);
  db.Execute("INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES ('000401', '01/03/2010', '26', '000001')");
  db.Execute("INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, AcrescimoST, "
             "OrdemDA) VALUES ('000001', '000401', '0', ' ', '3,00', '0,00', '0,00', ' ')");
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro'), ('Cheque')");
  db.Execute("INSERT INTO CupomFormasPgm (COO, IndiceFormasPgm, Valor) VALUES ('000401', '02', '1,00'), "
             "('000401', '0', '2,00')");
  ASSERT_EQ(Decodifica(), 0);
  const std::vector<std::string> linhas = Linhas(Le("E21.txt"));
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].substr(64, 15), "Cheque         ");
  EXPECT_EQ(linhas[1].substr(64, 15), std::string(15, ' '));

  db.Execute("UPDATE CupomFormasPgm SET IndiceFormasPgm = '26' WHERE Valor = '2,00'");
  EXPECT_EQ(Decodifica(), 2);
  EXPECT_EQ(mensagens.textos, std::vector<std::string>{"\r\nMFD_E21Subscript out of range"});
}

// E21 gives each coupon and voucher its payments in the order they were stored, however the
// payment rows lie: document after document as the builder stores them, or mixed, within a
// part or across the parts the writer is split into. A document without payments writes
// nothing; a payment's COO matches its document's without regard to case, and a payment
// tied to a document under another COO, or to a document of another type, is none of its.
TEST_F(AtoCotepMFD, E21KeepsEachDocumentsPaymentsHoweverStored) {
  const struct {
    const char* coo;
    const char* tipo;
  } kDocumentos[] = {{"000501", "26"}, {"000502", "38"}, {"000503", "26"}, {"000504", "26"},
                     {"000505", "26"}, {"000506", "99"}, {"000507", "38"}, {"000508a", "26"}};
  struct Pagamento {
    size_t documento;
    int valor;  // 1 to 9, its reais: which payment it is
    bool cancelado;
    const char* outroCoo;  // tied to the document under this COO
  };
  const Pagamento p1{0, 1, false, nullptr}, p2{0, 2, false, nullptr}, p3{1, 3, true, nullptr},
      p4{3, 4, false, nullptr}, p5{4, 5, false, nullptr}, p6{4, 6, true, nullptr}, p7{5, 7, false, nullptr},
      p8{6, 8, false, nullptr}, alheio{6, 9, false, "000999"}, p9{7, 9, false, nullptr};
  const struct {
    const char* nome;
    std::vector<Pagamento> gravados;
  } kCasos[] = {
      {"in order", {p1, p2, p3, p4, p5, p6, p7, p8, alheio, p9}},
      {"a payment of the first document last", {p1, p3, p4, p5, p6, p7, p8, alheio, p9, p2}},
      {"two documents of one part swapped", {p1, p2, p3, p4, p8, alheio, p5, p6, p7, p9}},
      {"the documents at the parts' boundary swapped", {p1, p2, p3, p5, p6, p4, p7, p8, alheio, p9}},
      {"the second payment of a document first", {p2, p1, p3, p4, p6, p5, p7, alheio, p8, p9}},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    db.Close();
    db = exemplo::CriaBancoMFD();
    exemplo::PreencheDadosECF(db);
    db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro')");
    for (size_t k = 0; k < std::size(kDocumentos); ++k) {
      const dao::Value coo(kDocumentos[k].coo), ccf("00000" + std::to_string(k + 1)),
          gnf("00010" + std::to_string(k + 1));
      db.Execute("INSERT INTO COO (COO, Data, HoraFinal, TipoDocumento, CCF, GNF) VALUES (?, '01/03/2010', "
                 "'08:00:00', ?, ?, ?)",
                 {coo, dao::Value(kDocumentos[k].tipo), ccf, gnf});
      if (std::string(kDocumentos[k].tipo) == "26")
        db.Execute("INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, "
                   "AcrescimoST, OrdemDA) VALUES (?, ?, '0', ' ', '1,00', '0,00', '0,00', ' ')",
                   {ccf, coo});
      else
        db.Execute("INSERT INTO ComprovanteNaoFiscal (GNF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, "
                   "AcrescimoST, OrdemDA, Cancelado) VALUES (?, ?, '0', ' ', '1,00', '0,00', '0,00', ' ', 0)",
                   {gnf, coo});
    }
    for (const Pagamento& g : c.gravados) {
      std::string coo = g.outroCoo ? g.outroCoo : kDocumentos[g.documento].coo;
      std::transform(coo.begin(), coo.end(), coo.begin(), ::toupper);
      db.Execute("INSERT INTO CupomFormasPgm (COO, IndiceFormasPgm, Valor, Cancelado, IdCOO) VALUES (?, '1', ?, ?, "
                 "(SELECT Id FROM COO WHERE COO = ?))",
                 {dao::Value(coo), dao::Value(std::to_string(g.valor) + ",00"), dao::Value(g.cancelado),
                  dao::Value(kDocumentos[g.documento].coo)});
    }
    ASSERT_EQ(Decodifica(), 0) << (mensagens.textos.empty() ? "" : mensagens.textos.front());
    std::vector<std::string> esperado;
    for (size_t k = 0; k < std::size(kDocumentos); ++k) {
      const std::string tipo = kDocumentos[k].tipo;
      if (tipo == "99") continue;
      const std::string contador = "00000" + std::to_string(k + 1), gnf = "00010" + std::to_string(k + 1);
      for (const Pagamento& g : c.gravados) {
        if (g.documento != k || g.outroCoo) continue;
        const std::string valor = std::string(10, '0') + std::to_string(g.valor) + "00";
        esperado.push_back(std::string(kDocumentos[k].coo).substr(0, 6) + (tipo == "26" ? contador : "000000") +
                           (tipo == "26" ? "000000" : gnf) + "Dinheiro       " + valor +
                           (g.cancelado ? "S" + valor : "N" + std::string(13, '0')));
      }
    }
    std::vector<std::string> linhas;
    for (const std::string& linha : Linhas(Le("E21.txt"))) linhas.push_back(linha.substr(46));
    EXPECT_EQ(linhas, esperado);
  }
}

// The COO travels to the queries as a value: a COO holding quotes finds its own rows.
TEST_F(AtoCotepMFD, CooLookupsAreBoundValues) {
  exemplo::PreencheDadosECF(db);
  const std::string coo = "12\") OR (\"1\"=\"1";
  db.Execute("INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES (?, '01/03/2010', '26', '000007')", {coo});
  db.Execute(
      "INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, TotalLiquido, DescontoST, AcrescimoST, OrdemDA, "
      "Cancelado) VALUES ('000007', ?, '0', 'CERTO', '1,00', '0,00', '0,00', ' ', 0), "
      "('000008', '000099', '0', 'ERRADO', '9,00', '0,00', '0,00', ' ', 0)",
      {coo});
  db.Execute("UPDATE DadosECF SET LeituraFim = '00999999'");
  db.Execute("UPDATE DadosECF SET LeituraIni = '00000001'");
  ASSERT_EQ(Decodifica(), 0);
  const std::vector<std::string> linhas = Linhas(Le("E14.txt"));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].substr(46, 12), "000007001211");
  EXPECT_EQ(linhas[0].substr(137, 5), "CERTO");
}

}  // namespace
