// The record writers of the Z-report run on a BancoZ filled by hand as the Z-report builder
// and Z_GerarAtoCotep store it: the five files against hand-checked ones, every line at its
// record's length, a report without coupons and a short date of movement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cotepe/ato_cotep_z.h"
#include "engine/database/banco_dados.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "testing/files.h"

namespace {

// The database SetUp copies fresh from the template and each test fills by hand; Gera closes this
// handle so that the writers can open the file themselves.
const char* const kBancoZ = ".\\temp\\QM510\\ReducaoZ\\Z.mdb";
const char* const kPasta = ".\\temp\\QM510\\ReducaoZ\\ATOCOTEP";

// Replaces KestroDec's VersaoDllE01 so the version text in the records is known in advance. It
// writes exactly eight characters, with no terminator, and reports success with 1.
int32_t VersaoFixa(char* texto) {
  std::copy_n("01.07.00", 8, texto);
  return 1;
}

// The printer data as Z_GerarAtoCotep stores it, with the blanks of their buffers.
void PreencheDadosECF(dao::Database& db, const std::string& movimento) {
  // The blanks appended to serial, model, version, brand and name copy the fixed-width buffers the
  // stored rows carry. The movement date is a parameter so tests can feed dates that are not
  // dates.
  db.Execute(
      "INSERT INTO DadosECF (NumeroSerie, Modelo, Versao, NumeroUsuario, Marca, NumeroECF, CNPJ, IE, RazaoSocial, "
      "Endereco, CasasDecimaisQtd, CasasDecimaisUn, Data_Movimento, DataSb, HoraSb, DataUsr, HoraUsr, CROUsr, "
      "GTInicioDia) VALUES (?, ?, ?, '00', ?, '001', '12.345.678/0001-95', '123.456.789.110', ?, "
      "'RUA DAS FLORES, 100', '3', '2', ?, '20090115', '103000', '00000000', '000000', '000', '000000000000123456')",
      {"QM051000000012345678", "QM510" + std::string(15, ' '), "01.04.00" + std::string(12, ' '),
       "KESTRO" + std::string(64, ' '), "MERCADO SÃO JOÃO LTDA" + std::string(79, ' '), movimento});
}

// The report: coupon 11 (an item discount, a surcharge on an item booked to F1, a cancelled
// subtotal surcharge and 2,00 of its subtotal discount cancelled), coupon 12 cancelled by
// document 13, a credit voucher, a management report, an X reading and the reduction.
void PreencheRelatorio(dao::Database& db) {
  // COO 000013 repeats CCF 000009 of coupon 12, which ties the cancelling document to it. Only the
  // last row, the reduction, carries a CRZ (0042).
  db.Execute(
      "INSERT INTO COO (COO, Data, Hora, HoraFinal, TipoDocumento, CCF, GNF, CDC, GRG, CRZ) VALUES "
      "('000011', '01/02/2010', '08:30:00', '08:31:35', '26', '000008', NULL, NULL, NULL, NULL), "
      "('000012', '01/02/2010', '08:35:00', '08:36:00', '26', '000009', NULL, NULL, NULL, NULL), "
      "('000013', '01/02/2010', '08:40:00', NULL, '29', '000009', NULL, NULL, NULL, NULL), "
      "('000014', '01/02/2010', '09:00:00', NULL, '33', NULL, '000005', '0007', NULL, NULL), "
      "('000015', '01/02/2010', '09:10:00', NULL, '45', NULL, '000006', NULL, '000012', NULL), "
      "('000016', '01/02/2010', '09:20:00', NULL, '48', NULL, '000007', NULL, NULL, NULL), "
      "('000017', '01/02/2010', '23:59:58', NULL, '2', NULL, '000008', NULL, NULL, '0042')");
  db.Execute(
      "INSERT INTO CupomFiscal (CCF, COO, IdCOO, CpfCliente, NomeCliente, SubTotal, TotalLiquido, OrdemDA, "
      "DescontoST, AcrescimoST, Cancelado) VALUES "
      "('000008', '000011', 1, '12345678909', 'JOÃO DA SILVA', '100,00', '90,00', 'D', '10,00', '5,00', 0), "
      "('000009', '000012', 2, '0', ' ', '20,00', '20,00', '0', NULL, NULL, 1)");
  // The cancelling document gets its own CupomFiscal row holding only its keys, under the CCF of
  // the coupon it cancels.
  db.Execute("INSERT INTO CupomFiscal (CCF, COO, IdCOO) VALUES ('000009', '000013', 3)");
  // Coupon 11 stored a 5,00 subtotal surcharge and a 10,00 subtotal discount; these two rows
  // cancel the whole surcharge and 2,00 of the discount.
  db.Execute(
      "INSERT INTO CancelamentoDescontoSubTotal (Desc_Acrescimo, ValorCancelado, NovoSubtotal, COO) VALUES "
      "('1', '5,00', '90,00', '000011'), ('0', '2,00', '90,00', '000011')");
  // Amounts keep the leading blanks of their buffers, so the writers must cope with padded
  // numbers. The only cancelled item is the single one of coupon 12.
  db.Execute(
      "INSERT INTO CupomItens (COO, Item, Trunc, Codigo, Unidade, IdSituacao, Situacao, TipoDesconto, ValorUnitario, "
      "CasDecUn, Qtdade, CasDecQuant, Desconto, TotalLiquido, Cancelado, QtdadeCancelada, ValorCancelado) VALUES "
      "('000011', '001', 'A', '7891234567890', 'KG ', '01', '18,00', '1', '     2,50', '2', '   2,000', '3', "
      "'0,50', '        4,50', 'N', '0', '0'), "
      "('000011', '002', 'A', '123', 'UN ', '17', 'F1', '3', '    12,90', '2', '   1,500', '3', '1234,56', "
      "'1253,91', 'N', '0', '0'), "
      "('000012', '001', 'T', '789', 'UN ', '02', '05,00', '0', '    20,00', '2', '   1,000', '3', '00,00', "
      "'20,00', 'S', '1,000', '20,00')");
  db.Execute("INSERT INTO CupomItemDescontoCancelamento (Item, TipoDesconto, ValorDesconto, COO) VALUES "
             "('002', '1', '1,00', '000011')");
  // The rates that the items' situations 18,00 and 05,00 point to, stored without a comma.
  db.Execute("INSERT INTO Aliquotas (Tipo, Aliquota) VALUES ('T', '1800'), ('S', '0500')");
}

class AtoCotepZ : public testing::Test {
 protected:
  // The KestroDec calls saved here are restored in TearDown, so the replaced version call does not
  // leak into other tests.
  void SetUp() override {
    salvo = KestroDec();
    KestroDec().VersaoDllE01 = &VersaoFixa;
    ASSERT_TRUE(platform::CreateFolders(".\\temp\\QM510\\ReducaoZ\\AtoCotep"));
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_Z.mdb", kBancoZ));
    db.Open(kBancoZ);
    Estado().CopiaPastaBase = ".\\temp\\";
  }
  void TearDown() override {
    // Closes BancoZ even when a writer threw, because on an error the run leaves the database open
    // to its caller.
    MBancoMFD::FechaBancoDados();
    KestroDec() = salvo;
  }
  void Gera() {
    // Closes the fixture's own handle first, so that the writers work on the file alone.
    db.Close();
    MAtoCotepZ::GeraAtoCotepZ(kPasta);
  }
  static std::string Le(const std::string& nome) {
    const std::string caminho = std::string(kPasta) + "\\" + nome;
    // A missing file reads as "<ausente>", which keeps an absent file apart from an empty one.
    return platform::FileExists(caminho) ? testkit::ReadFile(platform::ResolvePath(caminho)) : "<ausente>";
  }

  ChamadasKestroDec salvo;
  dao::Database db;
};

TEST_F(AtoCotepZ, WritesTheHandCheckedRecordFiles) {
  PreencheDadosECF(db, "311209");
  PreencheRelatorio(db);
  Gera();
  // Record lengths without the closing CR LF.
  const std::vector<std::pair<const char*, size_t>> arquivos = {
      {"E1.txt", 166}, {"E2.txt", 272}, {"E14.txt", 191}, {"E15.txt", 267}, {"E16.txt", 90}};
  for (const auto& [nome, tamanho] : arquivos) {
    const std::string conteudo = Le(nome);
    EXPECT_EQ(conteudo, testkit::ReadFile(std::string(KESTRO_TESTDATA_DIR) + "/rz/" + nome)) << nome;
    // Checks every line that ends in CR LF; text after the last CR LF is not measured.
    for (size_t inicio = 0, fim; (fim = conteudo.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      EXPECT_EQ(fim - inicio, tamanho) << nome;
  }
}

TEST_F(AtoCotepZ, AReportWithoutCouponsLeavesEmptyCouponFiles) {
  PreencheDadosECF(db, "311209");
  // Only the reduction, so no coupon lines are selected.
  db.Execute("INSERT INTO COO (COO, Data, Hora, TipoDocumento, GNF, CRZ) VALUES "
             "('000017', '01/02/2010', '23:59:58', '2', '000008', '0042')");
  // Files of an earlier report in the same folder.
  testkit::WriteFile(platform::ResolvePath(std::string(kPasta) + "\\E15.txt"), "E15 velho\r\n");
  Gera();
  EXPECT_EQ(Le("E14.txt"), "");
  EXPECT_EQ(Le("E15.txt"), "");
  // 92 = one 90-character E16 line plus CR LF.
  EXPECT_EQ(Le("E16.txt").size(), 92u);
}

TEST_F(AtoCotepZ, ADateOfMovementThatIsNoDateGivesZeros) {
  // Too short, empty, and with slashes.
  for (const char* movimento : {"3112", "", "31/12/09"}) {
    db.Execute("DELETE FROM DadosECF");
    PreencheDadosECF(db, movimento);
    db.Execute("DELETE FROM COO");
    db.Execute("INSERT INTO COO (COO, Data, Hora, TipoDocumento, GNF, CRZ) VALUES ('000017', '01/02/2010', '', '2', "
               "'000008', '0042')");
    Gera();
    const std::string linha = Le("E1.txt");
    // 168 = the 166 characters of E01 plus CR LF.
    ASSERT_EQ(linha.size(), 168u) << movimento;
    // The 16 characters from offset 127 must all be '0' for each bad date.
    EXPECT_EQ(linha.substr(127, 16), std::string(16, '0')) << movimento;
    // Reopened because Gera closed the handle, and the next pass deletes rows through it.
    db.Open(kBancoZ);
  }
}

// A report that damage left without documents still states its printer and user: E01 with
// no reduction (CRZ zeros) and E02, and no document line.
TEST_F(AtoCotepZ, AReportWithoutDocumentsStatesOnlyThePrinterAndItsUser) {
  PreencheDadosECF(db, "311209");
  Gera();
  const std::string e1 = Le("E1.txt");
  ASSERT_EQ(e1.substr(0, 3), "E01");
  // "RZ" followed by twelve zeros, since there is no reduction to number.
  EXPECT_NE(e1.find("RZ 000000000000"), std::string::npos) << e1;
  EXPECT_EQ(Le("E2.txt").substr(0, 3), "E02");
  for (const char* nome : {"E14.txt", "E15.txt", "E16.txt"}) {
    const std::string conteudo = Le(nome);
    // Either an empty file or no file at all is accepted.
    EXPECT_TRUE(conteudo.empty() || conteudo == "<ausente>") << nome << ": " << conteudo;
  }
}

}  // namespace
