// Small file helpers for tests: whole-file reads and writes as bytes, and a file-size limit.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace testkit {

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Runs `call` while no file of the process may grow beyond `bytes` (as on a full disk:
// writes past it fail with EFBIG), then lifts the limit again.
int WithFileSizeLimit(std::size_t bytes, const std::function<int()>& call);

}  // namespace testkit
