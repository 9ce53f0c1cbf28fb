// The date and time that the fiscal-memory outputs stamp from a file's last-access
// time, less 3 hours (Brasília from UTC). The time source can be replaced (tests).
#pragma once
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace kestro {

// Last-access time of a file (resolved path); nothing when it cannot be read.
using FonteHoraArquivo = std::function<std::optional<std::time_t>(const std::string& caminho)>;

// Installs a time source; an empty one puts back the file system's.
void DefineFonteHoraArquivo(FonteHoraArquivo fonte);

// "%04d%02d%02d" and "%02d%02d%02d" of the file's time less 10,800 seconds; false (and
// the texts untouched) when the time cannot be read or converted.
bool DataHoraArquivo(const std::string& caminho, std::string& data, std::string& hora);

// The same from the file's creation time (the older-model converters' E11); the source
// is the file system's birth time, replaceable (tests). False where none is kept.
void DefineFonteHoraCriacao(FonteHoraArquivo fonte);
bool DataHoraCriacao(const std::string& caminho, std::string& data, std::string& hora);

// The current time that the listing prints; replaceable (tests), empty for the clock.
using FonteHoraAtual = std::function<std::time_t()>;
void DefineFonteHoraAtual(FonteHoraAtual fonte);
// The current local time.
std::tm HoraLocalAtual();

}  // namespace kestro
