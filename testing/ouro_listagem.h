// Golden listing files for tests: compared byte for byte, every line checked at 48 columns of
// Windows-1252 bytes. With KESTRO_ATUALIZA_OURO set, the file is written instead (then read and
// checked by hand before committing).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/files.h"

namespace testkit {

// Lines longer than 48 bytes (the line end "\r\n" or "}\r\n" not counted).
inline std::string LinhasLongas(const std::string& listagem) {
  std::string longas;
  size_t inicio = 0;
  while (inicio < listagem.size()) {
    size_t fim = listagem.find("\r\n", inicio);
    if (fim == std::string::npos) fim = listagem.size();
    std::string linha = listagem.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '}') linha.pop_back();
    if (linha.size() > 48) longas += "[" + linha + "]\n";
    inicio = fim + 2;
  }
  return longas;
}

inline void ConfereOuro(const std::string& diretorio, const std::string& nome,
                        const std::string& listagem) {
  EXPECT_EQ(LinhasLongas(listagem), "") << nome;
  const std::string caminho = diretorio + "/" + nome;
  if (std::getenv("KESTRO_ATUALIZA_OURO") != nullptr) {
    WriteFile(caminho, listagem);
    return;
  }
  EXPECT_EQ(listagem, ReadFile(caminho)) << nome;
}

}  // namespace testkit
