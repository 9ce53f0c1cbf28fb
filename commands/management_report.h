// Management report exports: print report lines and close the report.
#pragma once
#include "platform/export.h"

KESTRO_EXPORT int Kestro_FI_RelatorioGerencial(const char* text);
KESTRO_EXPORT int Kestro_FI_FechaRelatorioGerencial();
