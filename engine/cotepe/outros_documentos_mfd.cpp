// Record E16: one line per document other than fiscal coupons and their cancellations,
// with its counters and its two-letter denomination.
#include <array>

#include "engine/cotepe/ato_cotep_mfd.h"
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
  uint8_t contadores;
};

constexpr std::array<Denominacao, 13> kDenominacoes{{
    {2, "RZ", kCRZ | kGNF},
    {4, "LX", kGNF},
    {6, "LX", kGNF},
    {48, "LX", kGNF},
    {31, "CC", kCDC | kGNF},
    {33, "CC", kCDC | kGNF},
    {37, "CC", kCDC | kGNF},
    {38, "CN", kGNF},
    {41, "CN", kGNF},
    {57, "CN", kGNF},
    {39, "NC", kGNF},
    {45, "RG", kGRG | kGNF},
    {46, "MF", kGNF},
}};

const Denominacao* Procura(int16_t tipo) {
  for (const Denominacao& d : kDenominacoes)
    if (d.tipo == tipo) return &d;
  return nullptr;
}

}  // namespace

void GeraE16() {
  ProcessaMensagens();
  auto& banco = Estado().BancoDados;
  Registro r(Layout::E16);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  auto documentos = banco.OpenRecordset("SELECT * From COO  WHERE NOT COO.TipoDocumento=\"26\" ORDER BY COO.Id");
  ArquivoRegistro arquivo("E16.txt");
  for (; !documentos.Eof(); documentos.MoveNext()) {
    ProcessaMensagens();
    r[6] = Numero(documentos.Text("COO"), 6);
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(documentos.Text("Data"), "01234567890"), 8));
    if (!DentroDoPeriodo(data, r[6], documentos.Get("Id").integer())) continue;
    const Denominacao* d = Procura(MBancoMFD::LeInteiro16(documentos.Text("TipoDocumento")));
    if (d == nullptr) continue;
    r[7] = "000000";
    r[8] = "000000";
    r[9] = "0000";
    r[10] = "000000";
    r[11] = d->sigla;
    if (d->contadores & kCRZ) r[10] = documentos.Text("CRZ");
    if (d->contadores & kCDC) r[9] = documentos.Text("CDC");
    if (d->contadores & kGRG) r[8] = documentos.Text("GRG");
    if (d->contadores & kGNF) r[7] = documentos.Text("GNF");
    r[12] = data;
    r[13] = MFuncoes::FiltraCaracteres(documentos.Text("HoraFinal"), "01234567890");
    arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace MAtoCotepMFD
