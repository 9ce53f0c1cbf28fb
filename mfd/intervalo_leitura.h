// The test that decides, document by document, whether the listing is written: the reading
// asked by COO, date or CRZ (LeituraIni/LeituraFim), and where the asked interval begins.
#pragma once
#include <string_view>

namespace kestro {

// `carimbo`: the document's seconds since 01/01/2000 (10 digits). True when outside; the first
// document inside after documents outside records the first CRZ and date of the reading.
bool Kestro_MFD_ForaDoIntervalo(std::string_view carimbo);
// `dataTexto`: "dd/mm/yyyy..." compared as yyyymmdd with the asked dates (date readings only).
bool Kestro_MFD_DataForaDoIntervalo(std::string_view dataTexto);
// TipoIntervaloMFD of a reading's start: '0' COO (1), '2' date (2), anything else CRZ (3).
int TipoIntervaloLeitura(std::string_view leituraIni);

}  // namespace kestro
