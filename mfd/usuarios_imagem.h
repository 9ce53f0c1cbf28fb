#pragma once

#include <string>

namespace kestro {

// The fiscal-memory image's users beside the next decode's capture: each user's registration
// moment as the header states its own (day, month, year, hour, minute, second: 14 digits), user 1
// first. For that decode only, taken with the image's rate table; empty: none.
void DefineUsuariosImagem(std::string momentos);
// The running decode's.
const std::string& UsuariosImagemAtuais();

}  // namespace kestro
