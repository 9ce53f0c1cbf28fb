// The history records of past runs as the history window lists them: by model folder and
// serial folder under ".\Saida\", each record with its date text; the deletion of every
// file of a run; and the one file a result row may open.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kestro::ordalix {

struct RegistroHistorico {
  std::string texto;    // "dd/MM/yy hh:mm:ss" of the name's stamp
  std::string caminho;  // ".\Saida\" + model + "\" + serial + "\" + "Dec_..." + ".bin"
};
struct SerieHistorico {
  std::string nome;
  std::vector<RegistroHistorico> registros;
};
struct ModeloHistorico {
  std::string nome;
  std::vector<SerieHistorico> series;
};

// Model folders whose name begins with an accepted prefix, their serial folders and the
// "Dec*.bin" records of each, every level sorted by name without regard to case. A folder that
// is a link, or that someone but the user and root may change, is left out with all it holds.
std::vector<ModeloHistorico> ListaHistorico();

// The date text of a record's name: the twelve characters after its last "_" read as
// yyMMddhhmmss.
std::string TextoRegistro(const std::string& nomeRegistro);

std::string PerguntaExclusaoRun(const std::string& modelo, const std::string& serie, const std::string& texto);
// Deletes every file of the record's folder that belongs to its run: the files its grids
// list (a per-day state-programme file only when no later run wrote it again), and any
// prefix, then the record's name without "Dec", then any extension. Nothing, when a folder on
// the way is a link or someone but the user and root may change it.
void ExcluiRun(const std::string& caminhoRegistro);

// The folder of a record, with its final "\".
std::string PastaDoRegistro(const std::string& caminhoRegistro);

// The file a result row names, in the folder of the shown result: only a plain file name
// (no folder part, not "." or "..") of a regular file there. A record is data from disk, and
// what it names is handed to the desktop to open.
std::optional<std::string> ArquivoDaPasta(const std::string& pasta, const std::string& nome);

}  // namespace kestro::ordalix
