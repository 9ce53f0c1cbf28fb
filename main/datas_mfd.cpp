// Dates of a detail-tape capture's stream header.
#include "main/datas_mfd.h"

#include <cstring>
#include <fstream>

#include "platform/paths.h"

namespace kestro {

bool LeDatasMFD(std::array<char, 20>& campo, const std::string& membro1) {
  std::ifstream f(platform::ResolvePath(membro1), std::ios::binary);
  char cabecalho[256];
  if (!f || !f.read(cabecalho, sizeof cabecalho)) return false;
  const bool marcado = cabecalho[0] == 0x16 && cabecalho[1] == 0x16 && cabecalho[2] == 0x16;
  const char* datas = cabecalho + (marcado ? 204 : 197);
  // The interval is the header's last field: bytes lost or inserted before it (or in the
  // version mark) move it, and the first record's mark after it with it. Stream 1 of the old
  // layout holds no mark.
  for (int k = 220 - 7; k <= 220 + 16; ++k) {
    if (cabecalho[k] == 0x16 && cabecalho[k + 1] == 0x16 && cabecalho[k + 2] == 0x16) {
      datas = cabecalho + k - 16;
      break;
    }
  }
  std::memcpy(campo.data() + 2, datas, 8);
  std::memcpy(campo.data() + 11, datas + 8, 8);
  return true;
}

}  // namespace kestro
