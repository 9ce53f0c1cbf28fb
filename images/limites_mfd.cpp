// Process-wide LimitesMFD result.
#include "images/limites_mfd.h"

namespace kestro {
namespace {
CampoIntervalo g_resultado;
}  // namespace

CampoIntervalo ResultadoLimitesMfd() { return g_resultado; }
void DefineResultadoLimitesMfd(const CampoIntervalo& limites) { g_resultado = limites; }

}  // namespace kestro
