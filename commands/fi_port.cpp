// Port control on the application's request: with ControlePorta "0" the port opened here
// stays open for the following exports.
#include "commands/fi_queries.h"

#include "commands/export_frame.h"
#include "link/config_view.h"
#include "link/port_discovery.h"
#include "link/serial_link.h"
#include "link/transport.h"

using namespace kestro;

KESTRO_EXPORT int Kestro_FI_AbrePortaSerial() {
  QuadroExport q("Kestro_FI_AbrePortaSerial");
  if (auto r = q.TerminalServer({"600", 1, 0})) return *r;
  StatusECF& st = Status();
  st.ST1 = 0;
  st.ST2 = 0;
  st.erro = 0;
  int resultado;
  if (cfg::Um(cfg::ControlePorta())) {
    if (PortaSelecionada() == 0) Kestro_Util_IniciaECF();
    resultado = PortaSelecionada() != 0 ? 1 : -5;
  } else {
    Kestro_Util_IniciaECF();
    resultado = PortaSelecionada() != 0 ? Kestro_Comunic_AbrirSerial(PortaSelecionada()) : -5;
  }
  return q.Saida(resultado);
}
