// The table of KestroDec calls, bound when the engine library loads.
#include "engine/kestrodec.h"

ChamadasKestroDec& KestroDec() {
  static ChamadasKestroDec chamadas;
  return chamadas;
}
