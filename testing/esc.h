// ESC, a command byte and the rest of a printer command, as the tests spell them.
#pragma once
#include <string>

namespace testkit {

inline std::string Esc(int byte, const std::string& rest = "") {
  return std::string{'\x1B', static_cast<char>(byte)} + rest;
}

}  // namespace testkit
