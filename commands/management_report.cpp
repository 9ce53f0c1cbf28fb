// Management report exports: open the report when the printer shows none open, print the
// text as report lines, close the report.
#include "commands/management_report.h"

#include <chrono>
#include <thread>

#include "commands/export_frame.h"
#include "commands/model_commands.h"
#include "link/config.h"
#include "link/serial_link.h"
#include "link/terminal_server.h"
#include "link/transport.h"

using namespace kestro;

// A null text is taken as empty. The status is read first: if that read fails, the result is 0 and
// nothing is sent. When bit 0x08 of N[4] is clear, ESC with the model's open byte is sent and the
// pause follows. PodeCancelar becomes "0" on every path past the port check.
KESTRO_EXPORT int Kestro_FI_RelatorioGerencial(const char* text) {
  const char* texto = text != nullptr ? text : "";
  QuadroExport q("Kestro_FI_RelatorioGerencial", Parametros({{"Texto", texto}}));
  if (auto r = q.TerminalServer({"1200", 2, 0}, {texto})) return *r;
  if (auto r = q.PreparaPortaFI()) return *r;
  InicioRelatorio() = true;
  ResultadoUltimoComando() = 1;
  if (!Kestro_Comunic_LerStatus()) {
    ResultadoUltimoComando() = 0;
  } else if (!(Status().N[4] & 0x08)) {
    const uint8_t abre[2] = {0x1B, ComandosDoModelo().abreRelatorio};
    ResultadoUltimoComando() = Kestro_Comunic_EnviarCmdECF(abre, 2, 1);
    std::this_thread::sleep_for(Temporizacao().pausaRelatorio);
  }
  Kestro_Registry_GravaEstado("PodeCancelar", "0");
  // Only a successful open with some text goes on to print it, and then the text sender's result
  // is returned without passing through q.Saida.
  if (ResultadoUltimoComando() == 1 && texto[0] != '\0')
    return Kestro_Comunic_EnviarTextoRelatorio(texto);
  return q.Saida(ResultadoUltimoComando());
}

KESTRO_EXPORT int Kestro_FI_FechaRelatorioGerencial() {
  QuadroExport q("Kestro_FI_FechaRelatorioGerencial");
  if (auto r = q.TerminalServer({"1201", 1, 0})) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // The close byte comes from the model's row; no status is read before it is sent.
  const uint8_t fecha[2] = {0x1B, ComandosDoModelo().fechaRelatorio};
  ResultadoUltimoComando() = Kestro_Comunic_EnviarCmdECF(fecha, 2, 0);
  return q.Saida(ResultadoUltimoComando());
}
