// ResultadoDecodificacao, the history record of a decode run ("Dec_" + base + ".bin" in its
// output folder): the result window's texts, its two grids and the log as CR LF lines,
// byte-delta coded and compressed as an ArquivoFzip.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "main/componentes.h"

namespace kestro::ordalix {

// The record's text before the delta transform.
std::string TextoResultado(const ResultadoRun& r);
// Reads a record's text; a short record gives what it holds. Rows whose first column is
// empty are skipped.
ResultadoRun LeTextoResultado(std::string_view texto);

// Writes the record whole, or not at all; false (errno set) when it was not written.
bool GravaResultado(const ResultadoRun& r, const std::string& registro);
// Opens a record (decompressed into ".\temp\Dec.bin", which stays); nullopt when it cannot
// be decompressed or read.
std::optional<ResultadoRun> AbreResultado(const std::string& registro);
// The same, read in memory: the work folder is left alone (it may belong to a run under way).
std::optional<ResultadoRun> LeResultado(const std::string& registro);

}  // namespace kestro::ordalix
