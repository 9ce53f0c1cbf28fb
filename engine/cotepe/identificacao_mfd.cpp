// Records E01 (the printer and the extent of the file) and E02 (the current user) of the
// detail-tape run, and the record prefix that E02 to E21 carry.
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/builders/documentos_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/field_format.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

#include <array>
#include <optional>
#include <string>

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {
const std::string kDigitos = "01234567890";

// Takes the TotalizadorGeral of the first TotalizadoresFiscais row; when that is missing or empty,
// the GT of the CupomFiscal row with the highest Id; empty when neither gives one.
std::string UltimoGT() {
  auto& banco = Estado().BancoDados;
  std::string gt;
  {
    auto totais = banco.OpenRecordset("Select * From TotalizadoresFiscais");
    if (!totais.Eof()) gt = totais.TextOrEmpty("TotalizadorGeral");
  }
  if (gt.empty()) {
    auto cupom = banco.OpenRecordset("SELECT TOP 1 CupomFiscal.GT From CupomFiscal ORDER BY CupomFiscal.Id DESC");
    if (!cupom.Eof()) gt = cupom.TextOrEmpty("GT");
  }
  return gt;
}
}  // namespace

// Writes E01 and sets the serial number, additional-MF letter and model of the detail-tape prefix,
// padded to 20, 1 and 20 characters; E02 reads that prefix, so this or LeDadosECF must run before
// it.
void GeraE01() {
  ProcessaMensagens();
  auto& ato = EstadoAto();
  auto dados = Estado().BancoDados.OpenRecordset("Select * From DadosEcf");
  Registro r(Layout::E01);
  r[2] = dados.Text("NumeroSerie");
  r[3] = " ";
  r[5] = dados.Text("Marca");
  r[6] = dados.Text("Modelo");
  r[7] = dados.Text("Versao");
  ato.PrefixoRegistro.NumeroSerie = Alfa(r[2], 20);
  ato.PrefixoRegistro.MFAdicional = Alfa(r[3], 1);
  ato.PrefixoRegistro.Modelo = Alfa(r[6], 20);
  r[8] = dados.Text("DataSb");
  r[9] = HoraOuOito(dados.Text("HoraSb"));
  r[10] = dados.Text("NumeroECF");
  r[11] = MFuncoes::FiltraCaracteres(dados.Text("CNPJ"), kDigitos);
  // The quantity and unit decimals, each taken as one digit, go into the module state, where later
  // writers of the run read them.
  ato.CasasDecimaisQtd = static_cast<int16_t>(std::stoi(Numero(dados.Text("CasasDecimaisQtd"), 1)));
  ato.CasasDecimaisUn = static_cast<int16_t>(std::stoi(Numero(dados.Text("CasasDecimaisUn"), 1)));
  // An interval the database refused at the decode's end is left null: the stored
  // documents' own is taken for it.
  static constexpr const char* kPeriodo[4] = {"CRZIni", "CRZFim", "DataIni", "DataFim"};
  std::optional<std::array<std::string, 4>> gravado;
  for (size_t i = 0; i < 4; ++i) {
    if (!dados.Get(kPeriodo[i]).IsNull()) {
      r[13 + i] = dados.Text(kPeriodo[i]);
      continue;
    }
    // The stored period is read at most once, at the first null column, and serves any later null
    // one; element i matches kPeriodo[i], so fields 13 to 16 take CRZ start, CRZ end, start date
    // and end date in that order.
    if (!gravado) gravado = MBancoMFD::PeriodoGravado();
    r[13 + i] = (*gravado)[i];
  }
  BufferKestroDec versao(20);
  Requer(KestroDec().VersaoDllE01, "Kestro_Util_VersaoDllE01")(versao.data());
  // Field 17 is the first eight characters of the version text the DLL wrote into the 20-character
  // buffer.
  r[17] = versao.Texto().substr(0, 8);
  dados.Close();

  ArquivoRegistro arquivo("E1.txt");
  arquivo.Escreve(r.Linha());
  arquivo.Fecha();
}

// Fills all four prefix fields from DadosEcf without writing a record; any exception is shown with
// the text "Dados ECF: " in front and then rethrown as ErroJaExibido.
void LeDadosECF() {
  try {
    auto& prefixo = EstadoAto().PrefixoRegistro;
    auto dados = Estado().BancoDados.OpenRecordset("Select * From DadosEcf");
    prefixo.NumeroSerie = Alfa(dados.Text("NumeroSerie"), 20);
    prefixo.MFAdicional = Alfa(" ", 1);
    prefixo.Modelo = Alfa(dados.Text("Modelo"), 20);
    prefixo.NumeroUsuario = Numero(dados.Text("NumeroUsuario"), 2);
  } catch (const std::exception& e) {
    std::string texto = std::string("Dados ECF: ") + e.what();
    MFuncoes::ExibeMensagem(texto, -1);
    throw ErroJaExibido();
  }
}

// Copies the serial, letter and model already in the prefix, then sets the prefix's user number
// from field 13, which records E03 onward carry.
void GeraE02() {
  ProcessaMensagens();
  auto& prefixo = EstadoAto().PrefixoRegistro;
  auto dados = Estado().BancoDados.OpenRecordset("Select * From DadosEcf");
  Registro r(Layout::E02);
  r[2] = prefixo.NumeroSerie;
  r[3] = prefixo.MFAdicional;
  r[4] = prefixo.Modelo;
  r[5] = MFuncoes::FiltraCaracteres(dados.Text("CNPJ"), kDigitos);
  r[6] = MFuncoes::FiltraCaracteres(dados.Text("IE"), kDigitos);
  r[7] = dados.Text("RazaoSocial");
  r[8] = dados.Text("Endereco");
  r[9] = dados.Text("DataUsr");
  r[10] = HoraOuOito(dados.Text("HoraUsr"));
  r[11] = dados.Text("CROUsr");
  r[13] = Alfa(dados.Text("NumeroUsuario"), 2);
  prefixo.NumeroUsuario = r[13];
  // The grand total: at the start of the day, else the fiscal totals, else the last coupon.
  std::string gt = dados.TextOrEmpty("GTInicioDia");
  // The DadosEcf recordset is closed before UltimoGT opens its own queries.
  dados.Close();
  if (gt.empty()) gt = UltimoGT();
  // With no grand total from any of the three sources, field 12 is written as "0".
  if (gt.empty()) gt = "0";
  r[12] = gt;

  ArquivoRegistro arquivo("E2.txt");
  arquivo.Escreve(r.Linha());
  arquivo.Fecha();
}

}  // namespace MAtoCotepMFD
