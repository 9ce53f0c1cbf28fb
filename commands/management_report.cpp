// Management report exports. Until the serial transport and the port discovery are in,
// no printer can be found: past the terminal-server hook they report 0 (no printer), the
// export frame's result when discovery finds nothing. The transport replaces the bodies.
#include "commands/management_report.h"

#include <string>

#include "link/config.h"
#include "link/driver_log.h"
#include "link/transport_seam.h"

namespace {

// No port discovery yet: no port is ever selected, and the frame returns 0 for that.
int SemImpressora() { return 0; }

}  // namespace

KESTRO_EXPORT int Kestro_FI_RelatorioGerencial(const char* text) {
  const char* texto = text != nullptr ? text : "";
  if (kestro::LogAtivo()) {
    Kestro_Util_Log("Entrada da Funcao Kestro_FI_RelatorioGerencial");
    Kestro_Util_Log((std::string("Parametros: Texto=") + texto).c_str());
  }
  if (kestro::TerminalServerAtivo()) {
    char vazio[3][1] = {"", "", ""};
    return Kestro_QM4406_LeituraSoftwareBasico(0, vazio[0], vazio[1], vazio[2], 2, "1200", texto);
  }
  return SemImpressora();
}

KESTRO_EXPORT int Kestro_FI_FechaRelatorioGerencial() {
  if (kestro::LogAtivo()) Kestro_Util_Log("Entrada da Funcao Kestro_FI_FechaRelatorioGerencial");
  if (kestro::TerminalServerAtivo()) {
    char vazio[3][1] = {"", "", ""};
    return Kestro_QM4406_LeituraSoftwareBasico(0, vazio[0], vazio[1], vazio[2], 1, "1201");
  }
  return SemImpressora();
}
