// Lmf720: the image reader of the models whose reduction records are 305 bytes long
// (movement date at 299, flags at 303 with the ISSQN-discount bit 7, OPNF from its first
// digit). Everything else is the Lmf reader's.
#pragma once
#include "images/lmf.h"

namespace kestro {

class Lmf720 : public Lmf {
 public:
  Lmf720() : Lmf(kLayoutLmf720) {}

 protected:
  // Never more than the area's maximum, however much room the events leave.
  int64_t ReducoesRestantes(int64_t bytesLivres) const override {
    const int64_t maximo = static_cast<int64_t>(Layout().maximo) * Layout().tamanho;
    return (bytesLivres < maximo ? bytesLivres : maximo) / Layout().tamanho;
  }
};

}  // namespace kestro
