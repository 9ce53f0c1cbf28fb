// Command line and state-programme table of the window program.
#include "main/linha_comando.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace kestro::ordalix {
namespace {

// The 27 rows run in alphabetical order of the state letters, so a row's position is its
// state-list index: IndiceUF scans the rows for the letters and ProgramaDoIndice reads a row by
// position. The tipo field picks the file kind, and kNFNenhum marks a state without a programme.
constexpr ProgramaNF kProgramas[kEstados] = {
    {"AC", "Não Disponível", kNFNenhum},        {"AL", "Nota Fiscal Alagoana", kNFPorDia},
    {"AM", "Não Disponível", kNFNenhum},        {"AP", "Não Disponível", kNFNenhum},
    {"BA", "Não Disponível", kNFNenhum},        {"CE", "Não Disponível", kNFNenhum},
    {"DF", "Nota Legal", kNFPorDiaDF},          {"ES", "Não Disponível", kNFNenhum},
    {"GO", "Não Disponível", kNFNenhum},        {"MA", "Não Disponível", kNFNenhum},
    {"MG", "Não Disponível", kNFNenhum},        {"MS", "Não Disponível", kNFNenhum},
    {"MT", "Não Disponível", kNFNenhum},        {"PA", "Não Disponível", kNFNenhum},
    {"PB", "Não Disponível", kNFNenhum},        {"PE", "Não Disponível", kNFNenhum},
    {"PI", "Não Disponível", kNFNenhum},        {"PR", "Não Disponível", kNFNenhum},
    {"RJ", "Cupom Mania", kNFUnico},            {"RN", "Não Disponível", kNFNenhum},
    {"RO", "Não Disponível", kNFNenhum},        {"RR", "Não Disponível", kNFNenhum},
    {"RS", "Não Disponível", kNFNenhum},        {"SC", "Não Disponível", kNFNenhum},
    {"SE", "Nota Fiscal Sergipana", kNFPorDia}, {"SP", "Nota Fiscal Paulista", kNFPorDia},
    {"TO", "Não Disponível", kNFNenhum},
};

// Takes the string by value and passes each byte to toupper as unsigned char, so bytes above 127
// never reach it as negative values. LeLinhaComando compares only this upper-case form, which is
// why "-mf0" and "-MF0" act alike.
std::string Maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Calling rfind with start 0 can only find the prefix at the very start, so this is a plain
// "starts with" test that never scans the rest of the string.
bool Comeca(const std::string& s, const char* prefixo) { return s.rfind(prefixo, 0) == 0; }

}  // namespace

bool InteiroDe(const std::string& texto, long& valor) {
  size_t i = 0;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
  if (i == texto.size()) return false;
  for (size_t j = i; j < texto.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(texto[j]))) return false;
  // errno is cleared first so a stale error cannot fail a good number. strtol sets ERANGE on
  // overflow, and the result is then false.
  errno = 0;
  valor = std::strtol(texto.c_str(), nullptr, 10);
  return errno == 0;
}

LinhaComando LeLinhaComando(const std::vector<std::string>& argumentos) {
  LinhaComando l;
  // A later argument of the same rule overwrites an earlier one, so "COM1 COM3" leaves port 3. An
  // argument that matches no rule changes nothing.
  for (const auto& original : argumentos) {
    const std::string a = Maiusculas(original);
    long n = 0;
    if (a == "-MF0") {
      l.semMF = true;
    } else if (a == "-MFD0") {
      l.semMFD = true;
    } else if (Comeca(a, "-NF")) {
      // Takes at most two characters without checking them, so "-NFX" gives "X" and "-NF" gives an
      // empty preset. IndiceUF later returns -1 for such values.
      l.ufPreset = a.substr(3, 2);
    } else if (a == "-AD0") {
      l.semAssinatura = true;
    } else if (Comeca(a, "COM")) {
      // "COM5" sets port 5, while "COMX" or a bare "COM" fails InteiroDe and leaves -1.
      if (InteiroDe(a.substr(3), n)) l.portaPreset = static_cast<int>(n);
    } else if (Comeca(a, "S")) {
      // Every argument starting with S lands here, so "S2" sets 2 while "S" and "SX" leave
      // opcaoLeitura at its current value.
      if (InteiroDe(a.substr(1), n)) l.opcaoLeitura = static_cast<int>(n);
    } else if (Comeca(a, "-RMFKESTRO")) {
      l.recuperacao = true;
    }
  }
  return l;
}

// Gives null for -1, the value IndiceUF returns for unknown letters, and for 27 and above.
const ProgramaNF* ProgramaDoIndice(int indice) {
  return indice >= 0 && indice < kEstados ? &kProgramas[indice] : nullptr;
}

// Compares without regard to case and returns the first matching row, so "sp" and "SP" both give
// 25.
int IndiceUF(const std::string& uf) {
  for (int i = 0; i < kEstados; ++i)
    if (strcasecmp(uf.c_str(), kProgramas[i].uf) == 0) return i;
  return -1;
}

}  // namespace kestro::ordalix
