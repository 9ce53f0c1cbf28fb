// The names a shared library exports: the defined global and weak symbols of its dynamic
// symbol table, read from the ELF file (what dlsym can find by name).
#pragma once
#include <set>
#include <string>

namespace testkit {

// Throws std::runtime_error when the file cannot be read or is no 64-bit ELF object.
std::set<std::string> ExportedSymbols(const std::string& libraryPath);

}  // namespace testkit
