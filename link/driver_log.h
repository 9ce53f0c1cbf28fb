// The driver log: one process-wide trace file that every part of KestroDec writes
// through Kestro_Util_Log (also exported for applications), the nested trace logger,
// the start-up banner with the dump of the registry keys, and the status snapshot.
#pragma once
#include "platform/export.h"

// Appends one time-stamped line; 1, or -51 when the log cannot be opened or written.
KESTRO_EXPORT int Kestro_Util_Log(const char* text);

// Nested trace logger: kind 0 enter, 1 leave without text, 2 parameter, 3 text, 4 leave,
// 5 result. 0 when the text is missing, else 1.
int Kestro_Util_LogRastreio(const char* text, int kind);
// One line per value of a key given as a full path ("SOFTWARE\KESTRO\ECF").
void Kestro_Util_LogRegistry(const char* subkey);
// Snapshot of the printer status followed by a framed title.
void Kestro_Util_LogStatus(const char* title);

namespace kestro {

// True when the loaded configuration says Log "1": callers test it before each line.
bool LogAtivo();

// Local time of a log line.
struct MomentoLog {
  int dia, mes, ano, hora, minuto, segundo, milissegundo;
};
using RelogioLog = MomentoLog (*)();
// Replaces the clock of the time stamps (tests); nullptr restores the system clock.
void DefineRelogioLog(RelogioLog relogio);

// Opens the file named by NomeLog as the log file (start-up); false when it cannot be opened.
bool AbreLog();
// Start-up banner and the dump of the driver's keys.
void EscreveBanner();
// Forgets the open log file, a remembered failure and the trace state (a new load).
void ReiniciaLog();

}  // namespace kestro
