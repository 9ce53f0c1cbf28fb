// The Z-report decode run (DecodificaRZ): KestroDec's decoder on the work folder
// "QM510\ReducaoZ\" of the base folder, the Z-report builder into BancoZ, then the record
// files of the report and their join "AtoCotep_Z.txt" (Z_GerarAtoCotep).
#pragma once
#include <cstdint>

// -1 when the builder, the record files and their join all succeeded; 1 the same after the
// decoder's warning that its capture was cut or damaged (the report as far as it was whole);
// 0 otherwise (a capture without any document among the causes), after one message.
int16_t ExecutaDecodificaRZ();
// The printer data into BancoZ, the five record files and their join; false after its
// "Z_Ato (n): " message with what failed, with the database closed.
bool ExecutaZGerarAtoCotep();
