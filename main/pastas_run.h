// Where a decode run works and writes: the work folders under ".\temp\", the output folder
// of the printer and the names of the run's files, the model tables of a capture-set name,
// and the stored capture sets of ".\mfd\" (LocalizaBinario). Shared by both front ends.
#pragma once
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro {

// ".\temp\" followed by the name; an empty name gives the folder itself.
std::string CaminhoTemp(const std::string& nome);
// A path of the system as the user finds it: absolute, in the file system's spelling, as
// the system's own text (the file system's names are in the locale's code set).
std::string CaminhoAbsoluto(const std::string& caminho);
// The part of a path after its last "\" (or "/").
std::string NomeDe(const std::string& caminho);
// The refusal of a folder others may change (platform::kFolderOpenToOthers): the label, the
// folder's absolute path, owner and mode, and the commands that close it
// (platform::OpenFolderText).
std::string PastaAbertaAOutros(const std::string& rotulo, const std::string& pasta, bool acentos);
// Why a folder a run uses is refused: the text, which names the folder (and, for one that
// others may change, how to close it), and the system's error to add to it (0 for none).
struct RecusaPasta {
  std::string texto;
  int causa = 0;
};
// The work folder ".\temp\" prepared (platform::PrepareWorkFolder), and the templates beside
// the programs checked; nullopt when they may be used, else the refusal: the installation
// folder others may change, a work folder of another user, a template others may change, or
// the system's error. `acentos` writes the texts of the window program.
std::optional<RecusaPasta> PreparaPastaTrabalho(bool acentos);
// The full path, as the system spells it, of the work database with the longest name a run
// opens: the detail tape's, and with `relatorioZ` a scanned Z report's too.
std::string CaminhoBancoMaisLongo(bool relatorioZ);
// An installation whose folder is too deep for the run's databases: the text with the path's
// length and the limit; nullopt when it fits. `acentos` as below, for the window program,
// which decodes Z reports too.
std::optional<std::string> CaminhoLongoDemais(bool acentos);
// ".\mfd\", where capture sets are read and stored, made or checked where it is used
// (platform::PrepareOutputFolder); nullopt when it may be used, else the refusal.
std::optional<RecusaPasta> PreparaPastaCapturas(bool acentos);
// Creates one folder (its parents too); true when it exists afterwards.
bool CriaPasta(const std::string& pasta);
// Copies a file over any target, whole or not at all (the target keeps what it held until
// the copy is complete); false with errno set as the copy met it (a full disk is ENOSPC).
bool CopiaArquivo(const std::string& origem, const std::string& destino);
// Copies a file into the work folder: made afresh, never synced (a run makes its work files
// again), nothing left at the target when the copy fails; errno as CopiaArquivo.
bool CopiaTrabalho(const std::string& origem, const std::string& destino);
// The same for a work file only read after: a second name of it (a copy where there are no
// hard links).
bool LigaTrabalho(const std::string& origem, const std::string& destino);
// Deletes every file and sub-folder, then the folder; true when all went.
bool ApagaPasta(const std::string& pasta);

// Model type of the fiscal-memory calls for a model prefix (first table name that is a
// prefix of it, without regard to case); 0 when none.
int TipoModelo(const std::string& prefixoModelo);
// Accepted capture-set prefixes by index (0 "MFD" to 8 "BRIV_3"); null for other indices.
const char* PrefixoModelo(int indice);

// A capture-set name split at its last "_": model prefix and serial number.
struct NomeConjunto {
  std::string modelo, serie;
};
// The parts of a name that can become folder and file names: a model that begins with an
// accepted prefix and holds letters, digits and "_", then "_", then a serial of letters and
// digits only. nullopt for anything else ("../x", "QM510_1/2", "OUTRO_1").
std::optional<NomeConjunto> SeparaConjunto(const std::string& nome);

// Work folders of the engine and the driver under ".\temp\", in order; false when one
// cannot be made, or when ".\temp\" itself is gone (it is not made again in a run).
bool CriaPastasTrabalho();
// What a previous run left in the work folders (not "rz.bin").
void LimpaTrabalho();
// Removes the hidden files that killed runs left where runs write (".\Saida\" down to the
// printers' folders, the work folder, ".\mfd\"); a run calls it under the work-folder lock.
void VarreTemporarios();
// E1.txt to E25.txt of a folder: copied into another (created), or deleted.
void CopiaArquivosE(const std::string& origem, const std::string& destino);
void ApagaArquivosE(const std::string& pasta);
// Moves the record files a step left in `origem` into ".\temp\efiles".
void RecolheArquivosE(const std::string& origem);

// The output folder of a run and its time stamp.
class PastaSaida {
 public:
  // Creates ".\Saida\" + model + "\" + serial + "\" (in capitals, so one printer has one
  // folder however its set was named) and takes the local time `agora` as the
  // stamp; when files of that printer already carry the stamp (a run in the same second),
  // the next free second. Folders it makes are closed to others' writes. False when a folder
  // cannot be made (errno set; the folder named by pastaFalha()), or when one that others
  // may write in stands there (named by pastaAberta() too).
  bool Cria(const NomeConjunto& conjunto, std::time_t agora);
  const std::string& pastaAberta() const { return aberta_; }
  const std::string& pastaFalha() const { return falha_; }

  const std::string& pasta() const { return pasta_; }    // ends with "\"
  const std::string& base() const { return base_; }      // serial + "_" + stamp
  const std::string& carimbo() const { return carimbo_; }  // yyMMddhhmmss
  const std::string& serie() const { return serie_; }
  // Folder + prefix + base + "." + extension.
  std::string Nome(const std::string& prefixo, const std::string& extensao) const;
  // "TDM" or "MFD" + the last six serial characters + "_20" + yyMMdd + "_" + hhmmss + ".TXT".
  std::string NomeComCauda(const std::string& prefixo) const;
  // The stamp as "dd/MM/yy hh:mm:ss".
  std::string DataRun() const;

 private:
  std::string pasta_, base_, carimbo_, serie_, aberta_, falha_;
};

// The files a run put in place, so that a run whose log cannot be written takes them back:
// with no log beside them nothing would say where they come from. The earlier file of a
// name the run gives anew is kept aside until the run's end, to go back then.
class SaidasDoRun {
 public:
  // Before a file of the run takes the name at `caminhoSistema` (a system path): the file
  // standing there, if any, is kept aside. 0, or the errno when it can be kept no way (the
  // new file must not take the name then).
  int GuardaAnterior(const std::string& caminhoSistema);
  // A file of the run in place (a path of the run's, ".\Saida\...", or a system path).
  void Anota(const std::string& caminho);
  // The run's log stands: the earlier files kept aside go, and a new run begins afresh.
  void Solta();
  // The log could not be written: every file the run put in place is removed, the earlier
  // file of its name back in its place, and each folder synced. How many files went back,
  // and each file or folder that could not be given back (its path and the errno).
  struct Retirada {
    std::size_t retirados = 0;
    std::vector<std::pair<std::string, int>> falhas;
  };
  Retirada Retira();

 private:
  std::mutex mutex_;
  std::vector<std::string> postos_;                            // system paths
  std::vector<std::pair<std::string, std::string>> guardados_;  // the name, the earlier file aside
};

// A detail-tape part file name ("MFD_003.txt") as a row type: "MFD Indice" for part 0,
// else "MFD parte " + the three digits; nullopt for a name without a part number.
std::optional<std::string> TipoParteMFD(const std::string& nomeArquivo);
// The part files of ".\temp\MFDsplit\", sorted by name.
std::vector<std::string> PartesMFD();

// One row of the stored capture sets (LocalizaBinario): kind, size of the parts counted,
// last-write time of the first part.
struct LinhaBinario {
  int tipo = 0;
  uint64_t tamanho = 0;
  std::time_t data = 0;
};
// The rows of the set `base` in `pasta` (".\mfd\"): first by its first part among ".1",
// ".4", ".MF", ".5"; a second row of kind RZ when a ".5" stands beside other parts.
std::vector<LinhaBinario> LocalizaBinario(const std::string& pasta, const std::string& base);
// The kind of the set: its first row's, 0 when it has no part.
int TipoConjunto(const std::string& pasta, const std::string& base);

}  // namespace kestro
