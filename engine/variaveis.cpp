// One engine state per thread, made at the thread's first use.
#include "engine/variaveis.h"

Variaveis& Estado() {
  thread_local Variaveis estado;
  return estado;
}
