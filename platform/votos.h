// The value most sources state, for putting a misread value right by the others.
#pragma once

#include <map>
#include <string>

namespace platform {

// The value the most votes give, when at least `minimo` give it and no other value as many;
// empty otherwise.
inline std::string MaisVotado(const std::map<std::string, int>& votos, int minimo) {
  std::string certo;
  int mais = 0, empatados = 0;
  for (const auto& [valor, n] : votos) {
    if (n > mais) {
      mais = n;
      empatados = 0;
      certo = valor;
    } else if (n == mais) {
      ++empatados;
    }
  }
  return mais >= minimo && empatados == 0 ? certo : std::string();
}

}  // namespace platform
