// Dates of a detail-tape capture's stream header.
#include "main/datas_mfd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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
  const auto digitos = [](const char* p, int n) {
    for (int i = 0; i < n; ++i)
      if (p[i] < '0' || p[i] > '9') return false;
    return true;
  };
  // Without marks, a first record opened by ':' (a time stamp) a byte early or late shows a
  // byte lost or inserted among the header's digits.
  // Read from the start and back from that record, a field both read alike stands; otherwise
  // the reading in its form (by COO, or a date), back from the record first (the slip is
  // likelier among the fields before); a reading by COO with neither runs from the document
  // after the header's COO to the last one.
  std::string inicio(datas, 8), fim(datas + 8, 8);
  if (!marcado && cabecalho[213] != ':') {
    for (const int k : {212, 214}) {
      if (cabecalho[k] != ':' || cabecalho[k - 1] == ':') continue;
      const char* atras = cabecalho + k - 16;
      const auto naForma = [&](const char* p) {
        if (!digitos(p, 8)) return false;
        if (p[0] == '0' && p[1] == '0') return true;
        const int dia = std::atoi(std::string(p, 2).c_str()), mes = std::atoi(std::string(p + 2, 2).c_str()),
                  ano = std::atoi(std::string(p + 4, 4).c_str());
        return dia >= 1 && dia <= 31 && mes >= 1 && mes <= 12 && ano >= 2000 && ano <= 2031;
      };
      const bool porCOO = (naForma(atras) ? atras : datas)[0] == '0' && (naForma(atras) ? atras : datas)[1] == '0';
      const auto escolhe = [&](const char* lido, const char* deAtras, std::string& campo, const std::string& senao) {
        if (std::memcmp(lido, deAtras, 8) == 0) return;
        campo = naForma(deAtras) ? std::string(deAtras, 8) : naForma(lido) ? std::string(lido, 8) : porCOO ? senao : campo;
      };
      char seguinte[16];
      std::snprintf(seguinte, sizeof seguinte, "00%06d", (std::atoi(std::string(cabecalho + 15, 6).c_str()) + 1) % 1000000);
      escolhe(datas, atras, inicio, seguinte);
      escolhe(datas + 8, atras + 8, fim, "00999999");
      break;
    }
  }
  std::memcpy(campo.data() + 2, inicio.data(), 8);
  std::memcpy(campo.data() + 11, fim.data(), 8);
  // A reading by COO ("00" and six digits) whose start is damaged: the tape's records start
  // after the header's COO, so the reading covers no reduction before it. Read up to the
  // damaged byte, the start would take in the image's earlier reductions.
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
