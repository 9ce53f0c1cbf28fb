// The stored capture sets of ".\mfd\" as the stored-captures window lists them: one row per
// set (name, kind, date of its first part, size of the parts counted), the sort keys of its
// four columns, and the deletion of a set's parts.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kestro::ordalix {

// A row: base name, kind text ("MF", "MFD", "TDM", "RZ"), "dd/MM/yy hh:mm:ss", size text.
using LinhaCaptura = std::array<std::string, 4>;

// The sets of a folder: files whose name begins with a model prefix and whose extension is
// exactly "1", "4", "MF" or "5", one row per base name in sorted order, and a second row of
// kind "RZ" when a ".5" stands beside other parts. In the recovery mode only "MFD" rows. None
// from a folder others may change (platform::PrepareOutputFolder).
std::vector<LinhaCaptura> ListaCapturas(const std::string& pasta, bool recuperacao);

// A size as the list shows it: bytes, KB, MB or GB with two decimals and a comma, right
// aligned in 12 characters ("     1,50 KB").
std::string TamanhoArquivo(uint64_t bytes);
// A last-write time as the list shows it: UTC less exactly three hours, "dd/MM/yy hh:mm:ss".
std::string DataArquivo(std::time_t ultimaEscrita);

// The sort value of a cell of column 0 to 3: the name; the kind's index ("RZ" as it stands);
// the date as yyMMddhhmmss; the size as a unit letter and nine digits of hundredths.
std::string ValorCelula(int coluna, const std::string& texto);
// The sort key of a row: its cells' values in the order the sort column gives, each padded
// to its width, then the row number as four digits.
std::string ChaveOrdem(int coluna, const LinhaCaptura& linha, int numero);

// The sort of the list, kept from one showing to the next.
struct OrdemCapturas {
  int coluna = 0;
  bool descendente = false;
  // A sort button: descending when its column was sorted ascending, else ascending.
  void Clica(int novaColuna);
  // The rows in this order (keys compared without regard to case).
  std::vector<LinhaCaptura> Ordena(const std::vector<LinhaCaptura>& linhas) const;
};

// The deletion question and, when a part cannot go, the message; both name the set.
std::string PerguntaExclusaoCaptura(const std::string& nome, const std::string& tipo);
// Deletes the parts of a set of the kind ("MF" part 4, "MFD" 1 to 3, "TDM" 1 to 4, "RZ" 5),
// only when each is a plain file that can be opened for exclusive writing (a missing part 3
// may be missing) in a folder no one else may change; false with the message otherwise, and
// nothing deleted.
bool ExcluiCaptura(const std::string& pasta, const std::string& nome, const std::string& tipo, std::string& mensagem);

}  // namespace kestro::ordalix
