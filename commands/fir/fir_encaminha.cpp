// The FIR exports that hand their call to the FI export of the same purpose.
#include "commands/fi/fi_exports.h"
#include "commands/fir/fir_exports.h"
#include "commands/fir/fir_linhas.h"
#include "mfd/reducao_z.h"

using namespace kestro;

#include "commands/linhas_define.h"
#include "commands/fir/fir_encaminha.inc"
#include "commands/linhas_fim.h"
