// Settings of the QM4406 side: the record folder and the micro-terminal's database name.
#pragma once
#include "platform/export.h"

// Both convert the caller's text to upper case in place; "DEFAULT" or an empty (or missing)
// text stores the default (".\" for the folder, "Lumbrad.mdb" for the name). 1 stored; -2 a
// text longer than 199 characters (left as it was); -4 nothing stored (the key is missing
// or the store cannot be written).
KESTRO_EXPORT int Kestro_Registry_QM4406_Path(char* path);
KESTRO_EXPORT int Kestro_Registry_QM4406_NomeArquivo(char* nome);
