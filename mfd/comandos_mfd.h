// The detail-tape family's printer commands for the newer generation: the raw command with
// its XOR check byte, the printer identification, the detail-tape print and the burn-in
// of a new printer's tables. Each sends through the command transport on the caller's thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/export.h"

namespace kestro::mfd {

// Longest command that takes a check byte.
inline constexpr size_t kTamanhoMaximoComando = 199;

// Sends `length` command bytes followed by their XOR (also when it is 0) as a printing
// command without end-of-print wait. The transport's result (1 sent and answered, 0 failed),
// 0 when no printer port is found, -1 when the port is unusable, -2 for an empty command or
// one longer than kTamanhoMaximoComando (nothing is sent then).
int EnviaComandoComXor(const uint8_t* command, size_t length);

// Reads register `registrador` (1C 52 C8, its three digits and the XOR byte) as a query whose
// answer is `resposta` bytes long: ':' and four characters, the register's characters, CR.
// Its first `largura` characters, or nothing when the query failed or they did not all come.
std::optional<std::string> LeRegistrador(int registrador, int resposta, size_t largura);

}  // namespace kestro::mfd

// Results as EnviaComandoComXor; the command is a text.
KESTRO_EXPORT int Kestro_MFD_EnviarCmd(const char* comando);
KESTRO_EXPORT int Kestro_MFD_EnviarCmdComXor(const char* comando);
// The model code of the connected printer (10043, 10052 to 10054, 10058 to 10064 or 100047),
// 0 when no printer port is found, the command failed or the answer names no known model,
// -1 when the port is unusable.
KESTRO_EXPORT int Kestro_MFD_IdentificaImpressora();
// Prints the detail tape for a date range (tipo 1, dates dd/mm/yyyy) or a COO range (other
// kinds, at most 6 digits each). The send's result; -2 for a missing or malformed limit.
KESTRO_EXPORT int Kestro_MFD_ImprimirFD(int tipo, const char* de, const char* ate);
// Programs a new printer's tables (modo 1; other modes send nothing and give 1). 1 when every
// command went through, else the result of the first that failed (nothing sent after it).
KESTRO_EXPORT int Kestro_MFD_BurnIn(int modo);
