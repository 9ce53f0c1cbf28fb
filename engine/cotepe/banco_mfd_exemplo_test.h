// Test fixture of the detail-tape run: a BancoMFD made from the template and filled by
// hand with one day (two fiscal coupons, a voucher, a cash withdrawal, the Z reduction),
// and the settings and KestroDec fakes that let DecodificaMFD run on it without a decoder.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/database/banco_dados.h"
#include "engine/decodifica_mfd.h"
#include "engine/engine_exports.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "testing/files.h"

namespace exemplo {

inline const char* const kBanco = ".\\temp\\qm510\\mfd\\mfd.mdb";

// BancoMFD of the base folder ".\temp\", fresh from the template.
inline dao::Database CriaBancoMFD() {
  EXPECT_TRUE(platform::CreateFolders(".\\temp\\qm510\\mfd"));
  EXPECT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", kBanco));
  dao::Database db;
  db.Open(kBanco);
  return db;
}

inline void PreencheDadosECF(dao::Database& db) {
  db.Execute(
      "INSERT INTO DadosECF (NumeroSerie, Marca, Modelo, Versao, NumeroUsuario, DataSb, HoraSb, NumeroECF, CNPJ, "
      "CasasDecimaisQtd, CasasDecimaisUn, CRZIni, CRZFim, DataIni, DataFim, IE, RazaoSocial, Endereco, DataUsr, "
      "HoraUsr, CROUsr, GTInicioDia, LeituraIni, LeituraFim, LeituraCooIni, LeituraCooFim) VALUES "
      "('QM0510BR000000012345', 'KESTRO', 'QM510 FI', '01.00.05', '1', '01/02/2009', '', '001', "
      "'12.345.678/0001-95', '3', '2', '0012', '0012', '20100301', '20100302', '123.456.789.110', "
      "'MERCADO SÃO JOÃO LTDA', 'RUA DAS FLORES, 100 - SÃO PAULO - SP', '15/01/2009', '10:30:00', '1', "
      "'1234,56', '00000100', '00000999', '000100', '000999')");
}

// The day: coupon 120 (10 % subtotal discount, an item discount, two payments), voucher
// 121 with a surcharge, withdrawal 122, Z reduction 123, then coupon 321 of the next day
// (a cancelled item whose surcharge was cancelled first, a subtotal surcharge cancelled, a
// reversed payment). Rows as the builder stores them: after their document's COO row, a
// coupon's item numbered with the blank the decoder puts after it ("001 ") and named
// without it ("001") by a later line.
inline void PreencheDia(dao::Database& db) {
  PreencheDadosECF(db);
  db.Execute(
      "INSERT INTO COO (COO, Data, Hora, HoraFinal, TipoDocumento, CCF, GNF, CRZ) VALUES "
      "('000120', '01/03/2010', '09:00:00', '09:01:10', '26', '000149', NULL, NULL), "
      "('000121', '01/03/2010', '10:00:00', '10:00:30', '38', NULL, '000030', NULL), "
      "('000122', '01/03/2010', '18:00:00', '18:00:20', '41', NULL, '000031', NULL), "
      "('000123', '01/03/2010', '23:59:00', '23:59:58', '2', NULL, '000045', '0012'), "
      "('000321', '02/03/2010', '08:30:00', '08:31:00', '26', '000150', NULL, NULL)");
  db.Execute(
      "INSERT INTO CupomFiscal (CCF, COO, CpfCliente, NomeCliente, SubTotal, TotalLiquido, DescontoPC, OrdemDA, "
      "TipoDesconto, DescontoST, AcrescimoPC, TipoAcrescimo, AcrescimoST, Cancelado, GT, TotalBruto) VALUES "
      "('000149', '000120', '123.456.789-09', 'JOSÉ DA SILVA', '100,00', '90,00', '10,00', 'D', '0', '10,00', "
      "'0,00', '', '0,00', 0, '1324,56', '100,00'), "
      "('000150', '000321', '0', ' ', '32,25', '32,25', '0,00', ' ', '', '0,00', '0,00', '3', '5,00', 0, "
      "'1356,81', '32,25')");
  db.Execute("INSERT INTO CancelamentoDescontoSubTotal (Desc_Acrescimo, ValorCancelado, NovoSubtotal, COO) VALUES "
             "('1', '5,00', '32,25', '000321')");
  db.Execute(
      "INSERT INTO CupomItens (COO, Item, Trunc, Codigo, Unidade, Descricao, IdSituacao, TipoSituacao, Situacao, "
      "TipoDesconto, ValorUnitario, CasDecUn, Qtdade, CasDecQuant, Desconto, TotalLiquido, Cancelado, "
      "QtdadeCancelada, ValorCancelado) VALUES "
      "('000120', '001 ', 'A', '7891234567895', 'KG', 'FEIJÃO CARIOCA 1KG', '1', 'T', '18,00', '1', '13,85', '2', "
      "'5,000', '3', '1,50', '67,75', 'N', '0', '0,00'), "
      "('000120', '002 ', 'A', 'P-22', 'UN', 'REFRIGERANTE 2L', '17', '', '', '2', '15,625', '3', '2,000', '3', "
      "'3,20', '32,25', 'N', '0', '0,00'), "
      "('000321', '001 ', 'A', '123456', 'UN', 'SABÃO EM PÓ', '2', 'S', '5,00', '0', '4,5', '2', '1,000', '3', "
      "'00,00', '4,50', 'S', '1,000', '4,50'), "
      "('000321', '002 ', 'T', '123', 'UN', 'ARROZ 5KG', '1', 'T', '1800', '0', '12,9', '2', '2,5', '3', '00,00', "
      "'32,25', 'N', '0', '0,00')");
  db.Execute("INSERT INTO CupomItemDescontoCancelamento (Item, TipoDesconto, ValorDesconto, COO) VALUES "
             "('001', '1', '1,00', '000321')");
  db.Execute(
      "INSERT INTO ComprovanteNaoFiscal (GNF, COO, CpfCliente, NomeCliente, TotalBruto, TotalLiquido, DescontoPC, "
      "OrdemDA, TipoDesconto, DescontoST, AcrescimoPC, TipoAcrescimo, AcrescimoST, Cancelado) VALUES "
      "('000030', '000121', '98.765.432/0001-10', 'EMPRESA CLIENTE', '40,00', '45,00', '0,00', 'A', '', '0,00', "
      "'12,50', '3', '5,00', 0), "
      "('000031', '000122', '0', ' ', '50,00', '50,00', '0,00', ' ', '0', '0,00', '0,00', '', '0,00', 0)");
  db.Execute(
      "INSERT INTO ComprovanteNaoFiscalItens (COO, Item, Totalizador, ValorRecebimento, TipoDesconto, DescontoItem, "
      "AcrescimoItem, Cancelado) VALUES "
      "('000121', '001', 'RECEBIMENTO', '40,00', '0', '0', '0', 0), "
      "('000122', '001', 'Sangria', '50,00', '0', '0', '0', 0)");
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro'), ('CARTAO DE CREDITO VISA'), ('Cheque')");
  for (int i = 4; i <= 20; ++i) db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('')");
  db.Execute("INSERT INTO FormasPagamento (Descricao) VALUES ('TROCO')");
  db.Execute(
      "INSERT INTO CupomFormasPgm (COO, IndiceFormasPgm, Valor, Cancelado) VALUES "
      "('000120', '1', '50,00', 0), ('000120', '2', '40,00', 0), ('000121', '1', '45,00', 0), "
      "('000321', '1', '50,00', 0), ('000321', '3', '12,34', 1)");
  db.Execute(
      "INSERT INTO E17 (CRZ, Indice, TotalizadorNF, ValorAcum) VALUES ('0012', '01', 'Sangria', '50,00'), "
      "('0012', '02', 'Suprimento', '0,00'), ('0012', '03', 'RECEBIMENTO', '40,00'), ('0012', '04', '', '0,00')");
  db.Execute(
      "INSERT INTO E18 (CRZ, Indice, FormPag, ValorAcum) VALUES ('0012', '01', 'Dinheiro', '95,00'), "
      "('0012', '02', 'CARTAO DE CREDITO VISA', '40,00'), ('0012', '03', 'Cheque', '0,00'), ('0012', '04', '', '0,00')");
  db.Execute("INSERT INTO RZ (CRZ, DataMovimento, COO) VALUES ('0012', '20100301', '000123')");
  db.Execute("INSERT INTO TotalizadoresFiscais (TotalizadorGeral) VALUES ('1356,81')");
}

// The join of KestroDec, for a library built without it: E1.txt to E21.txt of the folder,
// in order, into the target.
inline int32_t JuntaRegistros(const char* pasta, const char* nome) {
  std::string base = pasta;
  if (!base.empty() && base.back() != '\\') base += '\\';
  std::ofstream saida(platform::ResolvePath(base + nome), std::ios::binary | std::ios::trunc);
  if (!saida) return -52;
  for (int n = 1; n <= 21; ++n) {
    const std::string arquivo = base + "E" + std::to_string(n) + ".txt";
    if (platform::FileExists(arquivo)) saida << testkit::ReadFile(platform::ResolvePath(arquivo));
  }
  return 1;
}

inline int32_t SemDecoder() { return 1; }
inline int32_t SemDecoder4(const char*, const char*, const char*, int32_t) { return 1; }
inline int32_t VersaoFixa(char* texto) {
  std::copy_n("01.07.00", 8, texto);
  return 1;
}
inline int32_t BancoJaPreenchido() { return 0; }

// Messages shown by the engine, one text each.
struct Mensagens : SaidaEngine {
  std::vector<std::string> textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { textos.emplace_back(texto); }
  void EscreveConsole(int32_t, std::string_view) override {}
  void AtributoConsole(int32_t, int32_t) override {}
};

// Settings of a run on ".\temp\" with message boxes captured, the decoder replaced by
// nothing and the builder by one that leaves the database as the test filled it.
class Execucao : public testing::Test {
 protected:
  void SetUp() override {
    salvo = KestroDec();
    KestroDec().IniciaDownloadMFD = &SemDecoder4;
    KestroDec().FinalizaThread = &SemDecoder;
    KestroDec().VersaoDllE01 = &VersaoFixa;
    if (KestroDec().MontaArquivoGeral == nullptr) KestroDec().MontaArquivoGeral = &JuntaRegistros;
    DefineConstrutorBancoMFD(&BancoJaPreenchido);
    DefineSaidaEngine(&mensagens);
    int16_t modo = 1, timer = 0, divide = 0;
    int32_t console = 1, normal = 7, erro = 12, aviso = 14, janela = 0;
    const std::string pasta = "007.\\temp\\";
    SysString texto = SysAllocStringByteLen(pasta.data(), static_cast<uint32_t>(pasta.size()));
    ASSERT_EQ(SetupDecoder(&modo, &console, &normal, &erro, &aviso, &timer, &texto, &divide, &janela), -1);
    SysFreeString(texto);
    db = CriaBancoMFD();
  }
  void TearDown() override {
    MBancoMFD::FechaBancoDados();
    db.Close();
    DefineSaidaEngine(nullptr);
    DefineConstrutorBancoMFD(nullptr);
    KestroDec() = salvo;
  }
  int32_t Decodifica() {
    db.Close();  // the run opens the file itself
    const int32_t resultado = DecodificaMFD(nullptr, nullptr);
    db.Open(kBanco);
    return resultado;
  }
  static std::string Le(const std::string& nome) {
    const std::string caminho = std::string(".\\temp\\") + nome;
    return platform::FileExists(caminho) ? testkit::ReadFile(platform::ResolvePath(caminho)) : "<ausente>";
  }
  static std::vector<std::string> Linhas(const std::string& conteudo) {
    std::vector<std::string> linhas;
    size_t inicio = 0;
    for (size_t fim; (fim = conteudo.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      linhas.push_back(conteudo.substr(inicio, fim - inicio));
    EXPECT_EQ(inicio, conteudo.size()) << "a line without CR LF";
    return linhas;
  }

  ChamadasKestroDec salvo;
  Mensagens mensagens;
  dao::Database db;
};

}  // namespace exemplo
