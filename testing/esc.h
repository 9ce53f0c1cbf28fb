// ESC, a command byte and the rest of a printer command, as the tests spell them, and the
// commands a fake printer took that start so.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testing/fake_printer.h"

namespace testkit {

inline std::string Esc(int byte, const std::string& rest = "") {
  return std::string{'\x1B', static_cast<char>(byte)} + rest;
}

// The commands sent that start with ESC and `byte`.
inline std::vector<std::string> Sent(const FakePrinter& p, int byte) {
  std::vector<std::string> out;
  for (const auto& c : p.NonStatusCommands())
    if (c.size() >= 2 && c[0] == '\x1B' && static_cast<uint8_t>(c[1]) == byte) out.push_back(c);
  return out;
}

}  // namespace testkit
