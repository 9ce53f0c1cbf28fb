// The window program's command line and its state-programme table (ProgramasNF with the
// file kind of each state, TipoArquivoNF).
#pragma once
#include <string>
#include <vector>

namespace kestro::ordalix {

struct LinhaComando {
  bool semMF = false;          // "-MF0"
  bool semMFD = false;         // "-MFD0"
  std::string ufPreset;        // "-NF" and two letters
  bool semAssinatura = false;  // "-AD0"
  int portaPreset = -1;        // "COM" and a number; -1 none
  int opcaoLeitura = 0;        // "S" and a number: 1 keep the speed, 2 block by block, 3 both
  bool recuperacao = false;    // "-RMFKESTRO"
};

// Each argument in upper case, the first matching rule deciding; others are ignored.
LinhaComando LeLinhaComando(const std::vector<std::string>& argumentos);

// State-programme file kinds.
inline constexpr int kNFNenhum = 0, kNFPorDia = 1, kNFPorDiaDF = 2, kNFUnico = 3;

struct ProgramaNF {
  const char* uf;
  const char* nome;  // ProgramasNF
  int tipo;          // TipoArquivoNF
};
inline constexpr int kEstados = 27;
// The row of a state-list index (0 "AC" to 26 "TO"), or null.
const ProgramaNF* ProgramaDoIndice(int indice);
// The state-list index of two letters compared without regard to case, or -1.
int IndiceUF(const std::string& uf);

// Whole number in the manner of the old runtime's conversion: optional sign and digits
// only. False for anything else (empty included).
bool InteiroDe(const std::string& texto, long& valor);

}  // namespace kestro::ordalix
