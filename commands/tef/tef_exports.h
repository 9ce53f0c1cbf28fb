// The TEF exports around a card-payment client's file exchange, and the exports that answer
// -11 because the driver does not have the operation; declared from their row files.
#pragma once
#include <cstdint>

#include "platform/export.h"

#include "commands/linhas_declara.h"
#include "commands/tef/tef.inc"
#include "commands/linhas_fim.h"

#define KX_NAO_SUPORTADA(nome, ...) KESTRO_EXPORT int nome(...);
#include "commands/tef/nao_suportadas.inc"
#undef KX_NAO_SUPORTADA

namespace kestro {

// The unit of Kestro_TEF_EsperarArquivo's wait (one check per unit); tests shorten it.
struct TemporizacaoTEF {
  int unidadeEsperaMs = 1000;
};
TemporizacaoTEF& EsperaTEF();

}  // namespace kestro
