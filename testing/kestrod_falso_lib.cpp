// A stand-in for the decoding engine KestroD with the four exports Quadrel binds, for the
// failures the real engine does not show on demand. KESTROD_FALSO chooses:
//   "excecao": the detail-tape decode throws;
//   "rz_curto": the decode leaves a small Ato.txt and listing part, and the reduction table
//               announces three entries but fails at the second;
//   "caixa": the decode fails after telling why in a message box (message mode 1).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/export.h"
#include "platform/msgbox.h"
#include "platform/sysstring.h"

namespace {

std::string Modo() {
  const char* m = std::getenv("KESTROD_FALSO");
  return m != nullptr ? m : "";
}

std::string Linha(const char* tipo, size_t largura) {
  std::string l(largura, ' ');
  l.replace(0, 3, tipo);
  l.replace(3, 20, "QM051000000012345678");
  return l + "\r\n";
}

}  // namespace

KESTRO_EXPORT int16_t SetupDecoder(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, SysString*,
                                   int16_t*, int32_t*) {
  return -1;
}

KESTRO_EXPORT int32_t DecodificaMFD(SysString*, SysString*) {
  if (Modo() == "excecao") throw std::runtime_error("falha simulada");
  if (Modo() == "caixa") {
    platform::ShowMessageBox("\r\nBanco MFD 0: Tipo de Documento (COD = 22977) nao suportado.", "KestroD", 16);
    return 2;
  }
  std::ofstream("temp/Ato.txt", std::ios::binary) << Linha("E01", 166) << Linha("E02", 272);
  std::ofstream("temp/MFDsplit/MFD_001.txt", std::ios::binary) << "COO:000101\r\n";
  return 0;
}

KESTRO_EXPORT int16_t SetupNFP(int32_t*) { return -1; }

KESTRO_EXPORT int32_t GetRZ(int32_t* indice, SysString* texto) {
  if (*indice == 0) return 3;
  if (*indice != 1) return 0;
  if (*texto != nullptr) SysFreeString(*texto);
  *texto = SysAllocString("00010020101210000005");
  return 1;
}
