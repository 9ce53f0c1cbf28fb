// Version texts: KestroDec's file version, the 8-character version of record E01 and the
// Ato COTEPE version. On Linux the file version is the build's project version.
#pragma once
#include "platform/export.h"

// "%d.%d.%d.%d" of KestroDec's version; 1.
KESTRO_EXPORT int Kestro_Util_VersaoDLL(char* out);
// "01.aa.bb" (revisions of KestroDec and of the outside control library), 8 characters; 1.
KESTRO_EXPORT int Kestro_Util_VersaoDllE01(char* out);
// "AC1704 01.00.00", 15 characters without a terminator.
void Kestro_Util_VersaoAtoCotepe(char* out);

namespace kestro {
// The version text of record E01 for the given revisions, 8 characters copied into out.
void VersaoDllE01Texto(char* out, int revisaoDll, int revisaoControle);
}  // namespace kestro
