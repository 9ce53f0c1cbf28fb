// Management report exports: open the report when the printer shows none open, print the
// text as report lines, close the report.
#include "commands/management_report.h"

#include <chrono>
#include <thread>

#include "commands/export_frame.h"
#include "link/config.h"
#include "link/serial_link.h"
#include "link/terminal_server.h"
#include "link/transport.h"

using namespace kestro;

namespace {

// Open and close commands of the management report by model (QM4400 has its own family).
struct ComandosRelatorio {
  uint8_t abre, fecha;
};
ComandosRelatorio Comandos() {
  if (ModeloQM190()) return {0xD3, 0xD4};
  if (ModeloQM270()) return {0xCF, 0xD1};
  return {0xCF, 0xD8};
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_RelatorioGerencial(const char* text) {
  const char* texto = text != nullptr ? text : "";
  QuadroExport q("Kestro_FI_RelatorioGerencial", Parametros({{"Texto", texto}}));
  if (auto r = q.TerminalServer({"1200", 2, 0}, {texto})) return *r;
  if (ModeloQM4400()) return SemFamiliaQM4400(q);
  InicioRelatorio() = true;
  if (auto r = q.PreparaPorta()) return *r;
  ResultadoUltimoComando() = 1;
  if (!Kestro_Comunic_LerStatus()) {
    ResultadoUltimoComando() = 0;
  } else if (!(Status().N[4] & 0x08)) {
    const uint8_t abre[2] = {0x1B, Comandos().abre};
    ResultadoUltimoComando() = Kestro_Comunic_EnviarCmdECF(abre, 2, 1);
    std::this_thread::sleep_for(Temporizacao().pausaRelatorio);
  }
  Kestro_Registry_GravaEstado("PodeCancelar", "0");
  if (ResultadoUltimoComando() == 1 && texto[0] != '\0')
    return Kestro_Comunic_EnviarTextoRelatorio(texto);
  return q.Saida(ResultadoUltimoComando());
}

KESTRO_EXPORT int Kestro_FI_FechaRelatorioGerencial() {
  QuadroExport q("Kestro_FI_FechaRelatorioGerencial");
  if (auto r = q.TerminalServer({"1201", 1, 0})) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  const uint8_t fecha[2] = {0x1B, ModeloQM4400() ? uint8_t{0xD8} : Comandos().fecha};
  ResultadoUltimoComando() = Kestro_Comunic_EnviarCmdECF(fecha, 2, 0);
  return q.Saida(ResultadoUltimoComando());
}
