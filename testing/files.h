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

// Empties the system folder (KESTRO_CONFIG_DIR) and the working folder: a test starts as a
// new process would, whatever an earlier test of the same process stored or left.
void EmptyTestFolders();

}  // namespace testkit
