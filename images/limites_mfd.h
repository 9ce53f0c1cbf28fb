// The COO range of the reductions that the last E12 run selected, kept for the
// process so that Kestro_GetLimMfd can hand it out after the run.
#pragma once
#include "images/campo_intervalo.h"

namespace kestro {

// 20 zero bytes until a first E12 run ends.
CampoIntervalo ResultadoLimitesMfd();
void DefineResultadoLimitesMfd(const CampoIntervalo& limites);

}  // namespace kestro
