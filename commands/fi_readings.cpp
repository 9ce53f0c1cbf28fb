// The X reading, which also opens the fiscal day before a document.
#include "commands/export_frame.h"
#include "commands/fi_queries.h"
#include "commands/model_commands.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/transport.h"

using namespace kestro;

KESTRO_EXPORT int Kestro_FI_LeituraX() {
  QuadroExport q("Kestro_FI_LeituraX");
  if (auto r = q.TerminalServer({"1101", 1, 0})) return *r;
  if (auto r = q.PreparaPorta()) return *r;
  // A model without an X reading says so, rather than passing on an earlier command's result.
  const uint8_t comando = ComandosDoModelo().leituraX;
  if (comando == 0) return ResultadoUltimoComando() = OperacaoIndisponivel(q);
  const StatusECF& st = Status();
  // Before the reading that opens the day, the day's first COO is kept.
  if (Kestro_Comunic_LerStatus() && (st.N[3] & 0x08) &&
      ((ModeloQM4400() && !(st.N[4] & 0x04)) || (ModeloQM190() && !(st.N[6] & 0x02)))) {
    char inicial[8] = {}, final[8] = {};
    if (Kestro_FI_COO(inicial, final) == 1 && inicial[0] != '\0')
      Kestro_Registry_GravaEstado("CooInicial", inicial);
  }
  if (auto r = q.PreparaPorta()) return *r;
  const uint8_t bytes[2] = {0x1B, comando};
  ResultadoUltimoComando() = Kestro_Comunic_EnviarCmdECF(bytes, 2, 1);
  Kestro_Registry_GravaEstado("PodeCancelar", "0");
  return q.Saida(ResultadoUltimoComando());
}
