// Trace lines of the PT8800 family: the nested trace logger of the driver log, written only
// while Log is "1".
#pragma once
#include <string>

#include "link/driver_log.h"
#include "link/transport_log.h"

namespace kestro::pt8800 {

// Levels of the trace logger: entering a function, an argument, a text, leaving with an
// outcome, a built value.
enum Nivel { kEntrada = 0, kParametro = 2, kTexto = 3, kSaida = 4, kValor = 5 };

inline void Rastreia(Nivel nivel, const std::string& texto) {
  if (LogLigado()) Kestro_Util_LogRastreio(texto.c_str(), nivel);
}

}  // namespace kestro::pt8800
