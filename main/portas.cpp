// Ports that open now.
#include "main/portas.h"

#include "platform/serial.h"

namespace kestro::ordalix {

std::vector<std::string> ListaPortas() {
  std::vector<std::string> portas;
  for (int n = 1; n <= kMaiorPorta; ++n) {
    platform::SerialPort porta;
    if (porta.Open(n)) portas.push_back("COM" + std::to_string(n));  // closed again at once
  }
  return portas;
}

}  // namespace kestro::ordalix
