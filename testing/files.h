// Small file helpers for tests: whole-file reads and writes as bytes.
#pragma once
#include <string>

namespace testkit {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace testkit
