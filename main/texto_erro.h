// The system's cause of a failure as the window program tells it: in Portuguese for the
// causes a run meets (a full disk, a folder it may not write in), else the system's own
// text; never a bare number.
#pragma once
#include <string>

namespace kestro {

// The cause's words for an errno value (Windows-1252); empty for 0.
std::string TextoErro(int numero);
// A failure's text with its cause: texto + " (n): " + the words; the text alone for 0.
std::string ComCausa(const std::string& texto, int numero);
// A library call that failed with one of these failed to write, whatever its own text: the
// disk, not the capture, is the cause.
bool ErroDeGravacao(int numero);

}  // namespace kestro
