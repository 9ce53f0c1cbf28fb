// The version texts every run log repeats, and the main window's title. The programs and
// libraries of one build share its version, as Quadrel reports it.
#pragma once
#include <string>

namespace kestro::ordalix {

// The build's version as "%02d.%02d.%02d.%02d".
std::string VersaoArquivo();

struct Versoes {
  std::string programa;   // program path + ": v" + version
  std::string kestroD;    // "KestroD.so..........: v" + version
  std::string kestroDec;  // "KestroDec.so........: v" + version
  std::string tornel;     // "Tornel.so: v" + version
  std::string titulo;     // "Kestro Ordalix v" + version without its last three characters
};
Versoes MontaVersoes(const std::string& caminhoPrograma);

}  // namespace kestro::ordalix
