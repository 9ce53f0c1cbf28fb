// Log lines of the link and the command exports, formatted and tested against Log.
#include "link/transport_log.h"

#include <cstdarg>
#include <cstdio>

#include "link/config_view.h"
#include "link/driver_log.h"

namespace kestro {

bool LogLigado() { return cfg::Um(cfg::Log()); }

void LogTexto(const char* text) {
  if (LogLigado()) Kestro_Util_Log(text);
}

void LogFormato(const char* format, ...) {
  if (!LogLigado()) return;
  char line[3400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Kestro_Util_Log(line);
}

}  // namespace kestro
