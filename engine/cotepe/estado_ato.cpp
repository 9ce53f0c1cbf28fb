// One writers' state per thread.
#include "engine/cotepe/estado_ato.h"

EstadoAtoCotepe& EstadoAto() {
  thread_local EstadoAtoCotepe estado;
  return estado;
}
