// The fiscal-day check before a document-opening command: an X reading opens the day when
// the printer shows it closed.
#include "commands/fi_queries.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/transport.h"

using namespace kestro;

bool Kestro_Comunic_AbreDiaFiscal() {
  ResultadoUltimoComando() = 1;
  if (!Kestro_Comunic_LerStatus()) {
    ResultadoUltimoComando() = 0;
    return true;
  }
  if (cfg::Zero(Config().AbrirDiaFiscal)) return false;
  const StatusECF& st = Status();
  const bool diaFechado = ModeloQM4400() ? !(st.N[4] & 0x02) && (st.N[3] & 0x08)
                                         : !(st.N[6] & 0x06) && (st.N[3] & 0x08);
  // A failed X reading does not stop the caller's document.
  if (diaFechado) ResultadoUltimoComando() = Kestro_FI_LeituraX();
  return false;
}
