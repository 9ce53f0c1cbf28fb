// Kestro_Zemi_Setup: stores the port and speed, hands the port to the application
// (ControlePorta "0" in the loaded copy) and keeps the model text for the detail-tape side.
#include "commands/zemi_setup.h"

#include <string>

#include "commands/argumentos.h"
#include "commands/export_frame.h"
#include "link/config_view.h"
#include "mfd/modelo_impressora.h"

namespace kestro {

// The same text the printer identification sets and the printer-data exports report.
std::string_view ModeloImpressoraZemi() { return mfd::CodigoImpressora(); }

}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int Kestro_Zemi_Setup(const char* porta, const char* velocidade,
                                    const char* modelo) {
  QuadroExport q("Kestro_Zemi_Setup");
  // A port and a speed the link can open, or nothing stored.
  if (auto r = ConfereArgumentos("Kestro_Zemi_Setup", porta, velocidade, modelo)) return *r;
  const std::string p = porta;
  const std::string v = velocidade;
  cfg::AlteraRegistry("BaudRate", v.c_str());
  cfg::AlteraRegistry("Porta", p.c_str());
  cfg::DefinePorta(p);
  cfg::DefineBaudRate(v);
  cfg::DefineControlePorta("0");
  mfd::DefineCodigoImpressora(modelo != nullptr ? modelo : "");
  return 1;
}
