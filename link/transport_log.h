// Log lines of the link and the command exports: written only while Log is "1".
#pragma once

namespace kestro {

bool LogLigado();
void LogTexto(const char* text);
void LogFormato(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kestro
