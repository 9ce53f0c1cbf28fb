// Kestro_Zemi_Setup: stores the port and speed, hands the port to the application
// (ControlePorta "0" in the loaded copy) and keeps the model text for the detail-tape side.
#include "commands/zemi_setup.h"

#include <string>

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
  // The loaded values hold at most 9 characters; longer texts are cut for both stores.
  const std::string p = std::string(porta != nullptr ? porta : "").substr(0, 9);
  const std::string v = std::string(velocidade != nullptr ? velocidade : "").substr(0, 9);
  cfg::AlteraRegistry("BaudRate", v.c_str());
  cfg::AlteraRegistry("Porta", p.c_str());
  cfg::DefinePorta(p);
  cfg::DefineBaudRate(v);
  cfg::DefineControlePorta("0");
  mfd::DefineCodigoImpressora(modelo != nullptr ? modelo : "");
  return 1;
}
