// Records E17 and E18: what each Z reduction closed, one line per non-fiscal totalizer
// (E17) or payment mean (E18), from the rows the builder copied at the reduction. One
// routine on two tables; rows with neither a name nor a value write nothing.
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/layouts_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/money_texts.h"
#include "engine/field_format.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

using namespace AtoCotepe;

namespace {

struct TotaisReducao {
  std::span<const Campo> layout;
  const char* arquivo;
  const char* selecao;
  const char* nome;
};

void GeraTotais(const TotaisReducao& tipo) {
  ProcessaMensagens();
  Registro r(tipo.layout);
  r.Prefixo(EstadoAto().PrefixoRegistro);

  auto linhas = Estado().BancoDados.OpenRecordset(tipo.selecao);
  ArquivoRegistro arquivo(tipo.arquivo);
  for (; !linhas.Eof(); linhas.MoveNext()) {
    ProcessaMensagens();
    const std::string coo = Numero(linhas.Text("COO"), 6);
    const std::string data =
        MBancoMFD::InverteData(Numero(MFuncoes::FiltraCaracteres(linhas.Text("Data"), "01234567890"), 8));
    if (!DentroDoPeriodo(data, coo, linhas.Get("IdCOO").integer())) continue;
    r[6] = Numero(linhas.Text("CRZ"), 6);
    r[7] = Alfa(linhas.Text(tipo.nome), 15);
    r[8] = Numero(linhas.Text("ValorAcum"), 13);
    if (MBancoMFD::TemValor(r[7], r[8])) arquivo.Escreve(r.Linha());
  }
  arquivo.Fecha();
}

}  // namespace

// A null CRZ never joins; saying so lets the index SQLite builds for the join hold only the
// COO rows that have one (the reductions') instead of every document's, with the reduction
// rows still the outer loop.
void GeraE17() {
  GeraTotais({Layout::E17, "E17.txt",
              "SELECT E17.*, COO.Data, COO.COO, COO.Id AS IdCOO FROM E17 CROSS JOIN COO ON E17.CRZ = COO.CRZ AND "
              "COO.CRZ IS NOT NULL "
              "ORDER BY E17.CRZ, E17.Código",
              "TotalizadorNF"});
}

void GeraE18() {
  GeraTotais({Layout::E18, "E18.txt",
              "SELECT E18.*, COO.Data, COO.COO, COO.Id AS IdCOO FROM E18 CROSS JOIN COO ON E18.CRZ = COO.CRZ AND "
              "COO.CRZ IS NOT NULL "
              "ORDER BY E18.CRZ, E18.Código",
              "FormPag"});
}

}  // namespace MAtoCotepMFD
