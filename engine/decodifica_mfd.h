// The detail-tape decode run (DecodificaMFD): KestroDec's decoder, the database builder
// and the Ato COTEPE writers on the calling thread, ending in "Ato.txt" of the base
// folder. Result 0 ok, 1 finished after a builder warning, 2 error or abort.
#pragma once
#include <cstdint>

using ConstrutorBancoMFD = int32_t (*)();

// Replaces the database builder of the run (tests); nullptr restores MontaBancoMFD.
void DefineConstrutorBancoMFD(ConstrutorBancoMFD construtor);

// The body of the export: the decoder's run on the thread's settings.
int32_t ExecutaDecodificaMFD();
