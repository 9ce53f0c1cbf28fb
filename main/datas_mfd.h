// The period of a detail-tape capture as the fiscal-memory records take it: the first and
// last dates of the header of its stream 1, for the 20-byte interval field.
#pragma once
#include <array>
#include <string>

namespace kestro {

// Bytes 2 to 9 and 11 to 18 of the field take the dates at offsets 197 and 205 of the
// stream's first 256 bytes, or seven bytes further on when it begins with three 0x16
// bytes. A reading by COO whose start holds a damaged byte starts after the header's COO.
// False (errno as the read left it) when fewer than 256 bytes can be read.
bool LeDatasMFD(std::array<char, 20>& campo, const std::string& membro1);

}  // namespace kestro
