// The printer model text lives in the decoder's printer data, so the decoders, the
// identification and Zemic's setup call share one text.
#include "mfd/modelo_impressora.h"

#include "mfd/estado_decodificador.h"

namespace kestro::mfd {

std::string_view CodigoImpressora() { return EstadoMFD().Dados.CodigoImpressora; }

void DefineCodigoImpressora(std::string_view texto) {
  EstadoMFD().Dados.CodigoImpressora = std::string(texto.substr(0, kTamanhoModeloImpressora));
}

}  // namespace kestro::mfd
