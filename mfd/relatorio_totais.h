// Z-report and X-reading bodies of the detail-tape listing, written from the decoder's own
// counters and grand total and from the totals the consumer hands back pair by pair.
#pragma once
#include <string>

namespace kestro {

// Both take every pair of the body (also while GravacaoAtiva is 0) and return 1; they return 0
// when the wait for a pair was released (abort, finalise, consumer gone): the body is then
// left unfinished and the decoder must end.
int Kestro_MFD_RelatorioZ(const std::string& pasta);
int Kestro_MFD_RelatorioX(const std::string& pasta);

}  // namespace kestro
