// The period of a detail-tape capture as the fiscal-memory records take it: the first and
// last dates of the header of its stream 1, for the 20-byte interval field.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/imagem_mf.h"

namespace kestro {

// Bytes 2 to 9 and 11 to 18 of the field take the dates at offsets 197 and 205 of the
// stream's first 256 bytes, or seven bytes further on when it begins with three 0x16
// bytes. A reading by COO whose start holds a damaged byte starts after the header's COO,
// and so does one whose start the image's reductions prove damaged (InicioLeituraDanificado).
// False (errno as the read left it) when fewer than 256 bytes can be read.
bool LeDatasMFD(std::array<char, 20>& campo, const std::string& membro1,
                const std::vector<ReducaoDaImagem>& reducoes = {});

// The start of a reading by COO that the header states one bit off the capture's first
// document (the one after the header's COO), where the image's reductions prove the reading
// could not start there: the image's reduction at the header's CRZ closes at the header's
// COO (the capture begins with a day), and the start either leaves out the whole of that day,
// its reduction included, or leaves out the first documents of that day, which the capture
// holds (counted from the header's COO), or takes in that reduction, which the capture does not
// hold. A printer sends a reading from its first COO on, so none is a reading it made; the
// first document's COO stands. A start that differs otherwise, or without those reductions, is
// the reading as asked. Without that proof the tape's own first reduction gives it: the one
// after the header's CRZ, closing after its COO, shows the capture's first day (marked layout).
struct InicioLeituraDanificado {
  uint64_t byte = 0;  // of the digit in doubt, in stream 1
  std::string lido, certo;
  int crz = 0;   // the reduction that proves it: the header's CRZ, or the next one
  int coo = 0;   // its COO
  bool daFita = false;  // the tape's reduction, not the image's
  bool emDuvida = false;  // the start falls before that reduction: documents below it stand in the capture
};
std::optional<InicioLeituraDanificado> ConfereInicioLeitura(const std::string& fluxo1,
                                                          const std::vector<ReducaoDaImagem>& reducoes);
// As ConfereInicioLeitura, the start put right in the work copy fluxo1. *erro is an errno when
// the copy could not be written.
std::optional<InicioLeituraDanificado> CorrigeInicioLeitura(const std::string& fluxo1,
                                                          const std::vector<ReducaoDaImagem>& reducoes, int* erro);
// Its warning, naming the tape's first member and the image's.
std::string AvisoInicioLeitura(const InicioLeituraDanificado& d, const std::string& membro1, const std::string& imagem);

}  // namespace kestro
