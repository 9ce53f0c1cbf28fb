// Record E16 of both runs: one line per document other than fiscal coupons and their
// cancellations, with its counters and its two-letter denomination. The Z report takes
// fewer counters from a voucher's and a report's row, and the opening time of a document.
#include <array>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/ato_cotep_z.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {

// The counters a document type takes from its row, in the order they are read.
enum Contador : uint8_t { kCRZ = 1, kCDC = 2, kGRG = 4, kGNF = 8 };

struct Denominacao {
  int16_t tipo;
  const char* sigla;
  uint8_t contadores;   // detail tape
  uint8_t contadoresZ;  // Z report
};

constexpr std::array<Denominacao, 13> kDenominacoes{{
    {2, "RZ", kCRZ | kGNF, kCRZ | kGNF},
    {4, "LX", kGNF, kGNF},
    {6, "LX", kGNF, kGNF},
    {48, "LX", kGNF, kGNF},
    {31, "CC", kCDC | kGNF, kCDC},
    {33, "CC", kCDC | kGNF, kCDC},
    {37, "CC", kCDC | kGNF, kCDC},
    {38, "CN", kGNF, kGNF},
    {41, "CN", kGNF, kGNF},
    {57, "CN", kGNF, kGNF},
    {39, "NC", kGNF, kGNF},
    {45, "RG", kGRG | kGNF, kGRG},
    {46, "MF", kGNF, kGNF},
}};

const Denominacao* Procura(int16_t tipo) {
  for (const Denominacao& d : kDenominacoes)
    if (d.tipo == tipo) return &d;
  return nullptr;
}

const std::string kDigitos = "01234567890";

// The lines of one run: the detail tape's range test, time of closing and counters, or the
// Z report's.
void GeraOutros(bool fitaDetalhe) {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E16);
  r.Prefixo(fitaDetalhe ? EstadoAto().PrefixoRegistro : EstadoAto().PrefixoRegistroZ);

  auto documentos = banco.OpenRecordset("SELECT * From COO  WHERE NOT COO.TipoDocumento=\"26\" ORDER BY COO.Id");
  ArquivoRegistro arquivo("E16.txt");
  for (; !documentos.Eof(); documentos.MoveNext()) {
    if (fitaDetalhe) ProcessaMensagens();
    r[6] = Numero(documentos.Text("COO"), 6);
    const std::string digitos = MFuncoes::FiltraCaracteres(documentos.Text("Data"), kDigitos);
    const std::string data = fitaDetalhe ? MBancoMFD::InverteData(Numero(digitos, 8))
                                         : Numero(MBancoMFD::InverteData(digitos), 8);
    if (fitaDetalhe && !MAtoCotepMFD::DentroDoPeriodo(data, r[6], documentos.Get("Id").integer())) continue;
    const Denominacao* d = Procura(MBancoMFD::LeInteiro16(documentos.Text("TipoDocumento")));
    if (d == nullptr) continue;
    r[7] = "000000";
    r[8] = "000000";
    r[9] = "0000";
    r[10] = "000000";
    r[11] = d->sigla;
    const uint8_t contadores = fitaDetalhe ? d->contadores : d->contadoresZ;
    if (contadores & kCRZ) r[10] = documentos.Text("CRZ");
    if (contadores & kCDC) r[9] = documentos.Text("CDC");
    if (contadores & kGRG) r[8] = documentos.Text("GRG");
    if (contadores & kGNF) r[7] = documentos.Text("GNF");
    r[12] = data;
    // A document whose closing the capture lost has no end time: it reads as zeros.
    r[13] = MFuncoes::FiltraCaracteres(documentos.TextOrEmpty(fitaDetalhe ? "HoraFinal" : "Hora"), kDigitos);
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace

void GeraE16() { GeraOutros(true); }

}  // namespace MAtoCotepMFD

void MAtoCotepZ::GeraE16() { MAtoCotepMFD::GeraOutros(false); }
