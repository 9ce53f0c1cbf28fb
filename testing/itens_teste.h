// Decoded items as a test consumer takes them: the code and the text whose fields each end
// with the byte 255, printed with '|' for that byte.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>

namespace testkit {

struct ItemConsumido {
  int32_t codigo = 0;
  std::string texto;
  bool operator==(const ItemConsumido&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ItemConsumido& i) {
  std::string t;
  for (char c : i.texto) t += c == '\xFF' ? std::string("|") : std::string(1, c);
  return os << i.codigo << ":" << t;
}

// Fields, each followed by the byte 255.
inline std::string Campos(std::initializer_list<std::string> campos) {
  std::string t;
  for (const auto& c : campos) t += c + "\xFF";
  return t;
}

}  // namespace testkit
