// The ports the main window offers: COM1 to COM64 that open now, each through the
// platform's port map; a port that is absent, mapped to nothing or in use is left out.
#pragma once
#include <string>
#include <vector>

namespace kestro::ordalix {

inline constexpr int kMaiorPorta = 64;

std::vector<std::string> ListaPortas();

}  // namespace kestro::ordalix
