// The FIR family's exports (the restaurant printer), declared from their row files. Text
// outputs hold at most their fields and a terminator; the forwarding exports take the
// outputs of the FI exports they hand their call to (commands/fi/fi_exports.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/export.h"

#include "commands/linhas_declara.h"
#include "commands/fir/fir_mesas.inc"
#include "commands/fir/fir_consultas.inc"
#include "commands/fir/fir_encaminha.inc"
#include "commands/fir/fir_fechamento.inc"
#include "commands/linhas_fim.h"
