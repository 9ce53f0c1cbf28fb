// Dates of a detail-tape capture's stream header.
#include "main/datas_mfd.h"

#include <cstdio>
#include <cstdlib>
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
  // A reading by COO ("00" and six digits) whose start is damaged: the tape's records start
  // after the header's COO, so the reading covers no reduction before it. Read up to the
  // damaged byte, the start would take in the image's earlier reductions.
  const auto digitos = [](const char* p, int n) {
    for (int i = 0; i < n; ++i)
      if (p[i] < '0' || p[i] > '9') return false;
    return true;
  };
  const char* coo = cabecalho + (marcado ? 7 : 0) + 15;
  if (!digitos(datas, 8) && datas[0] == '0' && datas[1] == '0' && digitos(datas + 8, 8) && datas[8] == '0' &&
      digitos(coo, 6)) {
    char inicio[16];
    std::snprintf(inicio, sizeof inicio, "00%06d", (std::atoi(std::string(coo, 6).c_str()) + 1) % 1000000);
    std::memcpy(campo.data() + 2, inicio, 8);
  }
  return true;
}

}  // namespace kestro
