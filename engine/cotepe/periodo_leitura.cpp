// The reading period of the detail-tape run and its range test. The COO counter starts
// again at 1 after 999999, so a COO range is read against the order in which the documents
// were stored (the COO table's order), worked out once per run from every document: each
// record type then selects the same documents, whatever rows it happens to see.
#include <algorithm>
#include <string>

#include "engine/conversions.h"
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/estado_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/erro.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

namespace {

// A fall of more than half the counter's range from one stored document to the next is
// the counter starting again; a smaller one is no restart.
constexpr double kQuedaReinicio = 500000;

double Numero(std::string texto) { return MFuncoes::ConverteValor(texto); }

bool LeLimite(const std::string& texto, double& valor) {
  try {
    valor = Numero(texto);
    return true;
  } catch (const ErroEngine&) {
    return false;  // the range test refuses it when a writer asks
  }
}

// The COO bounds of the mode: the CRZ reading's COO range, or the COO reading's own.
const std::string& LimiteBaixo(const EstadoAtoCotepe& ato) {
  return ato.ModoLeituraAto == 3 ? ato.LeituraCooIni : ato.LeituraIni;
}
const std::string& LimiteAlto(const EstadoAtoCotepe& ato) {
  return ato.ModoLeituraAto == 3 ? ato.LeituraCooFim : ato.LeituraFim;
}

int32_t Ciclo(const EstadoAtoCotepe& ato, int64_t idCoo) {
  const auto& r = ato.ReiniciosCoo;
  return static_cast<int32_t>(std::upper_bound(r.begin(), r.end(), idCoo) - r.begin());
}

// Walks every document in stored order: where the counter restarted, and in which million
// a reading that wraps (its first COO above its last) begins: that of the first document at
// or above its first COO.
void LeReiniciosCoo(EstadoAtoCotepe& ato) {
  ato.ReiniciosCoo.clear();
  ato.CicloInicioLeitura = -1;
  double baixo = 0, alto = 0;
  const bool volta = ato.ModoLeituraAto != 2 && LeLimite(LimiteBaixo(ato), baixo) &&
                     LeLimite(LimiteAlto(ato), alto) && baixo > alto;
  double anterior = 0;
  auto documentos = Estado().BancoDados.OpenRecordset("Select Id, COO From COO ORDER BY COO.Id");
  const int colunaId = documentos.FieldIndex("Id"), colunaCoo = documentos.FieldIndex("COO");
  for (; !documentos.Eof(); documentos.MoveNext()) {
    const dao::Value texto = documentos.Get(colunaCoo);
    const double coo = texto.IsNull() ? 0 : AtoCotepe::ValInicial(texto.AsText());
    if (coo <= 0) continue;  // no counter to follow
    if (coo < anterior - kQuedaReinicio) ato.ReiniciosCoo.push_back(documentos.Get(colunaId).integer());
    anterior = coo;
    if (volta && ato.CicloInicioLeitura < 0 && coo >= baixo)
      ato.CicloInicioLeitura = static_cast<int32_t>(ato.ReiniciosCoo.size());
  }
}

}  // namespace

void LePeriodoLeitura() {
  auto& ato = EstadoAto();
  {
    auto dados = Estado().BancoDados.OpenRecordset("Select * From DadosEcf");
    // Only a reading by CRZ has its COO range written; a column not written reads as an
    // empty text, which the range test refuses when its mode needs it (a CRZ reading's is
    // made open below).
    auto texto = [&](const char* coluna) { return dados.TextOrEmpty(coluna); };
    ato.LeituraIni = texto("LeituraIni");
    ato.LeituraFim = texto("LeituraFim");
    ato.LeituraCooIni = texto("LeituraCooIni");
    ato.LeituraCooFim = texto("LeituraCooFim");
  }
  const char modo = ato.LeituraIni.empty() ? ' ' : ato.LeituraIni[0];
  ato.ModoLeituraAto = modo == '2' ? 2 : modo == '3' ? 3 : 1;
  // A reading by CRZ takes its COO range from the reductions that bound it in the capture: the
  // one before the first CRZ, the last CRZ's own. A capture without one of them (it starts
  // at the first CRZ, or was cut before the last) leaves the range open on that side.
  if (ato.ModoLeituraAto == 3) {
    if (ato.LeituraCooIni.empty()) ato.LeituraCooIni = "00000000";
    if (ato.LeituraCooFim.empty()) ato.LeituraCooFim = "00999999";
  }
  LeReiniciosCoo(ato);
}

namespace {

// The limits as numbers, read again only when their texts or the decimal mark change: every
// record line asks.
struct LimitesLidos {
  std::string baixoTexto, altoTexto, separador;
  double baixo = 0, alto = 0;
  bool lidos = false;
};

void Limites(const EstadoAtoCotepe& ato, double& baixo, double& alto) {
  thread_local LimitesLidos cache;
  const std::string& b = LimiteBaixo(ato);
  const std::string& a = LimiteAlto(ato);
  const std::string& separador = Estado().SeparadorDecimal;
  if (!cache.lidos || cache.baixoTexto != b || cache.altoTexto != a || cache.separador != separador) {
    cache.lidos = false;
    cache.baixo = Numero(b);
    cache.alto = Numero(a);
    cache.baixoTexto = b;
    cache.altoTexto = a;
    cache.separador = separador;
    cache.lidos = true;
  }
  baixo = cache.baixo;
  alto = cache.alto;
}

}  // namespace

bool DentroDoPeriodo(const std::string& data, const std::string& coo, int64_t idCoo) {
  const auto& ato = EstadoAto();
  double baixo = 0, alto = 0;
  Limites(ato, baixo, alto);
  const double valor = AtoCotepe::ValInicial(ato.ModoLeituraAto == 2 ? data : coo);
  // A date reading, or a COO range within one million: the counter's restarts play no part.
  if (ato.ModoLeituraAto == 2 || baixo <= alto) return baixo <= valor && valor <= alto;
  // The range wraps: from its first COO up to 999999 in the million it begins in, then from
  // 1 up to its last COO in the next.
  const int32_t ciclo = Ciclo(ato, idCoo);
  return (ciclo == ato.CicloInicioLeitura && valor >= baixo) ||
         (ciclo == ato.CicloInicioLeitura + 1 && valor <= alto);
}

}  // namespace MAtoCotepMFD
