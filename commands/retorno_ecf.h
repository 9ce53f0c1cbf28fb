// ACK, ST1 and ST2 after the last command, as Kestro_FI_RetornoImpressora reports them. Read
// here without its return file: with Retorno "1" that export writes them into RETORNO.TXT and
// not to its caller, and the callers below need the values themselves.
#pragma once
#include <cstdint>

#include "link/transport.h"

namespace kestro {

struct RetornoECF {
  int32_t ack = 6;
  int32_t st1 = 0;
  int32_t st2 = 0;
};

inline RetornoECF RetornoAtual() { return {6, Status().ST1, Status().ST2}; }

}  // namespace kestro
