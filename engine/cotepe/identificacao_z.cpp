// The Z-report record files: the run of the five writers, and records E01 (the printer and
// the reduction of the report) and E02 (the current user) with the record prefix that E14
// to E16 carry.
#include "engine/cotepe/ato_cotep_z.h"

#include <cctype>

#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/banco_dados.h"
#include "engine/field_format.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepZ {

using namespace AtoCotepe;

namespace {

const std::string kDigitos = "01234567890";
const std::string kMarca = "KESTRO VUZIDOVUR";

// The report's date of movement (ddmmyy in its first six characters) as yyyymmdd in the
// century 2000; zeros when it holds no such date.
std::string DataMovimento(const std::string& movimento) {
  if (movimento.size() < 6) return "00000000";
  for (size_t i = 0; i < 6; ++i)
    if (!std::isdigit(static_cast<unsigned char>(movimento[i]))) return "00000000";
  return "20" + movimento.substr(4, 2) + movimento.substr(2, 2) + movimento.substr(0, 2);
}

// A registration or software date and time as the detail-tape records write them; a report
// that carries none gives zeros, the time too.
void DataHora(const dao::Recordset& dados, const char* colunaData, const char* colunaHora, std::string& data,
              std::string& hora) {
  data = Numero(dados.TextOrEmpty(colunaData), 8);
  hora = NaoZero(data) ? HoraOuOito(dados.TextOrEmpty(colunaHora)) : Numero(dados.TextOrEmpty(colunaHora), 6);
}

}  // namespace

void GeraAtoCotepZ(const std::string& pasta) {
  auto& estado = Estado();
  estado.PastaRegistros = pasta;
  MBancoMFD::AbreBancoDados(estado.CopiaPastaBase + "QM510\\Reducaoz\\" + "Z.mdb");
  for (auto escritor : {&GeraE01, &GeraE02, &GeraE14, &GeraE15, &GeraE16}) escritor();
  MBancoMFD::FechaBancoDados();
}

void GeraE01() {
  auto& ato = EstadoAto();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E01Z);
  {
    auto dados = banco.OpenRecordset("Select * From DadosEcf");
    r[2] = dados.Text("NumeroSerie");
    r[3] = " ";
    r[5] = kMarca;
    r[6] = dados.Text("Modelo");
    r[7] = dados.Text("Versao");
    ato.PrefixoRegistroZ.NumeroSerie = Alfa(r[2], 20);
    ato.PrefixoRegistroZ.MFAdicional = Alfa(r[3], 1);
    ato.PrefixoRegistroZ.Modelo = Alfa(r[6], 20);
    DataHora(dados, "DataSb", "HoraSb", r[8], r[9]);
    r[10] = dados.Text("NumeroECF");
    r[11] = MFuncoes::FiltraCaracteres(dados.Text("CNPJ"), kDigitos);
    ato.CnpjUsuarioZ = Numero(r[11], 14);
    ato.CasasDecimaisQtd = static_cast<int16_t>(std::stoi(Numero(dados.Text("CasasDecimaisQtd"), 1)));
    ato.CasasDecimaisUn = static_cast<int16_t>(std::stoi(Numero(dados.Text("CasasDecimaisUn"), 1)));
    r[15] = DataMovimento(dados.Text("Data_Movimento"));
    r[16] = r[15];
  }
  {
    // The reduction of the report is its last document (zeros when that document carries
    // no CRZ, or when damage left the report no document).
    auto ultimo = banco.OpenRecordset("Select TOP 1 CRZ, Data From COO ORDER BY COO.Id DESC");
    r[13] = ultimo.Eof() ? std::string() : ultimo.TextOrEmpty("CRZ");
    r[14] = r[13];
  }
  BufferKestroDec versao(20);
  Requer(KestroDec().VersaoDllE01, "Kestro_Util_VersaoDllE01")(versao.data());
  r[17] = versao.Texto().substr(0, 8);

  ArquivoRegistro arquivo("E1.txt");
  arquivo.Escreve(r.Linha());
  arquivo.Fecha();
}

void GeraE02() {
  auto& ato = EstadoAto();
  Registro r(Layout::E02);
  {
    auto dados = Estado().BancoDados.OpenRecordset("Select * From DadosEcf");
    r[2] = ato.PrefixoRegistroZ.NumeroSerie;
    r[3] = ato.PrefixoRegistroZ.MFAdicional;
    r[4] = ato.PrefixoRegistroZ.Modelo;
    r[5] = ato.CnpjUsuarioZ;
    r[6] = MFuncoes::FiltraCaracteres(dados.Text("IE"), "1234567890");
    r[7] = dados.Text("RazaoSocial");
    r[8] = dados.Text("Endereco");
    DataHora(dados, "DataUsr", "HoraUsr", r[9], r[10]);
    r[11] = dados.TextOrEmpty("CROUsr");
    r[12] = dados.Text("GTInicioDia");
  }
  r[13] = Numero("", 2);
  ato.PrefixoRegistroZ.NumeroUsuario = r[13];

  ArquivoRegistro arquivo("E2.txt");
  arquivo.Escreve(r.Linha());
  arquivo.Fecha();
}

}  // namespace MAtoCotepZ
