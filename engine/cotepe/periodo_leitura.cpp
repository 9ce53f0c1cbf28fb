// The reading period of the detail-tape run and its range test. A COO reading may pass
// from 999999 to 000001: once a COO lower than the one before it has been seen, the
// writer counts every later row in the next million.
#include <string>

#include "engine/conversions.h"
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/estado_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

namespace {
double Numero(std::string texto) { return MFuncoes::ConverteValor(texto); }
}  // namespace

void LePeriodoLeitura() {
  auto& ato = EstadoAto();
  auto dados = Estado().BancoDados.OpenRecordset("Select * From DadosEcf");
  // Only a reading by CRZ has its COO range written; a column not written reads as an
  // empty text, which the range test refuses when its mode needs it.
  auto texto = [&](const char* coluna) { return dados.TextOrEmpty(coluna); };
  ato.LeituraIni = texto("LeituraIni");
  ato.LeituraFim = texto("LeituraFim");
  ato.LeituraCooIni = texto("LeituraCooIni");
  ato.LeituraCooFim = texto("LeituraCooFim");
  const char modo = ato.LeituraIni.empty() ? ' ' : ato.LeituraIni[0];
  ato.ModoLeituraAto = modo == '2' ? 2 : modo == '3' ? 3 : 1;
}

void ReiniciaContagemCoo() {
  EstadoAto().CooAnterior.assign(1, '0');
  EstadoAto().CooReiniciado = 0;
}

bool DentroDoPeriodo(const std::string& data, const std::string& coo) {
  auto& ato = EstadoAto();
  const int16_t modo = ato.ModoLeituraAto;
  const std::string& textoBaixo = modo == 3 ? ato.LeituraCooIni : ato.LeituraIni;
  const std::string& textoAlto = modo == 3 ? ato.LeituraCooFim : ato.LeituraFim;
  const double baixo = Numero(textoBaixo);
  double alto = Numero(textoAlto);
  double valor = AtoCotepe::ValInicial(modo == 2 ? data : coo);
  if (modo == 1) {
    if (textoBaixo > textoAlto) alto += 1000000;
    if (ato.CooReiniciado == 0) {
      if (Numero(ato.CooAnterior) > Numero(coo)) ato.CooReiniciado = -1;
      else ato.CooAnterior = coo;
    }
    if (ato.CooReiniciado != 0) valor += 1000000;
  }
  return baixo <= valor && valor <= alto;
}

}  // namespace MAtoCotepMFD
