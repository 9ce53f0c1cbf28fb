// Splits a joined Ato COTEPE file ("Ato.txt") into one file per day of Z reductions for
// the state programmes. Shared by Ordalix and Quadrel; no window code here.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// One Z reduction of the table the caller fills from GetRZ; the first entry is the
// engine's sentinel that stands before the first reduction. An entry with the sentinel's date
// and CRZ further on is a boundary like it: the documents up to its COO go into no day file.
struct EntradaRZ {
  std::string coo;            // 6 digits (more in a boundary that is no COO)
  std::string dataMovimento;  // "yyyymmdd"
  std::string crz;            // 6 digits
  std::string nomeArquivo;    // 12 characters, set by the E01 pass
  std::string textoErro;      // "Erro ao criar" / "Erro ao gravar"
  int causa = 0;              // the system's error number of that failure; 0 when it has none
  std::string status;         // what signing the owner's file gave
  bool dono = false;          // names and opened a per-day file; the caller lists these
  bool erro = false;
  bool semNome = false;       // its date names no day file (outside 2000-2031, or no date): refused
  int arquivo = -1;           // per-day file of this entry (index into the splitter's files)
};

// Builds an entry from one GetRZ item: COO 6, date 8, CRZ 6; a COO wider than 6 (the
// boundary entry of a reading by date or CRZ) keeps every digit.
EntradaRZ EntradaDeGetRZ(const std::string& vinteCaracteres);

class SaidasDoRun;  // main/pastas_run.h

// A day whose documents the split wrote into no day file: the tape read has no reduction of
// that day (damage withdrew it, or the day was still open at the tape's end). Its documents
// stay in the joined file and the database. From its coupons' and other documents' lines.
struct DiaSemArquivo {
  std::string data;             // "yyyymmdd"
  std::string cooIni, cooFim;   // 6 digits each
  bool antesDeReducao = false;  // a later day's reduction was read: the day's own was lost
};

// Programme kinds of the state programmes: 1 plain, 2 with the DF rules.
inline constexpr int kTipoArquivoPlano = 1;
inline constexpr int kTipoArquivoDF = 2;

// Signs a finished per-day file where it was written; the status text of its row, or nullopt
// with errno when the signature line could not be written (a failed write of that day).
using AssinaDia = std::function<std::optional<std::string>(const std::string& arquivo)>;

// Reads the input and writes the per-day files into the output folder (its text ends with
// a backslash; names are appended as they are). Each file is written unnamed (or under a
// hidden name) and, once whole, signed there by `assina` (when given: its text goes to the
// owner's status) and put in place of the file of its name, so a failed or killed split
// leaves the files of an earlier run as they were; the folder is synced once at the end. True when the whole input was read; false with the
// reason in textoErro (at most 63 characters) and no output file changed. Between lines the
// calling thread's task pump runs (platform/pump.h). `parar`, when given, is asked between
// lines (from every thread of the split): once it says so, the split ends as a failed one,
// with kTextoDivisaoParada. `saidas`, when given, keeps aside the earlier file of each name
// a day file takes and notes each day file put in place, for a run that may take them back.
bool DivideAtoPorRZ(const std::string& entrada, const std::string& pastaSaida, std::string& textoErro,
                    std::vector<EntradaRZ>& lista, int tipoArquivo, const AssinaDia& assina = {},
                    const std::function<bool()>& parar = {}, SaidasDoRun* saidas = nullptr,
                    std::vector<DiaSemArquivo>* semArquivo = nullptr);
inline constexpr char kTextoDivisaoParada[] = "Divisao interrompida";

// Length of the line that starts at inicio: through its CR and the LF after it; an LF
// without a CR before it ends the line before the LF; the end of the input ends it too.
size_t TamanhoLinha(const char* inicio, size_t restante);

// The 12-character per-day file name: "QZ", model digit, five serial characters, ".",
// day, month and year-2000 each as one character of 0-9A-V. Empty when the date is
// outside 2000-2031.
std::string NomeArquivoDia(char digitoModelo, const std::string& cincoSerie, const std::string& data);
// Why a date names no day file: "Data fora de 2000 a 2031", or "Data invalida" for one that is
// no date.
std::string TextoDataSemNome(const std::string& data);
// The warning for such a day (without "ATENCAO: "), naming the day and its documents.
std::string AvisoDiaSemArquivo(const DiaSemArquivo& d);

}  // namespace kestro
