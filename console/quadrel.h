// Quadrel, the console decoder: decodes a stored capture set into the output folder of
// its printer (listings, record files, database, TDM file, state-programme files,
// signatures and log) and ends with an exit code a script can test.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "main/assinatura.h"
#include "main/divide_ato.h"
#include "main/imagem_mf.h"
#include "main/pastas_run.h"
#include "platform/console.h"
#include "platform/dynlib.h"
#include "platform/sysstring.h"
#include "platform/work_lock.h"

namespace kestro::quadrel {

inline constexpr int kOk = 0, kHelp = 1, kWarning = 2, kErro = 3;

// Input kinds of a capture set.
enum TipoEntrada { kNenhum = 0, kMF = 1, kMFD = 2, kTDM = 3, kRZ = 4 };
const char* NomeTipoEntrada(int tipo);

struct UF {
  const char* sigla;
  const char* programa;
  int tipo;  // 0 none, 1 per day, 2 per day with the DF rules, 3 one copied file
};
// The state's row for the two letters after "-NF", or nullptr.
const UF* FindUf(const std::string& duasLetras);

bool IsBinaryName(const std::string& argumento);
int ModelTypeFromName(const std::string& prefixoModelo);

// Letters, digits and '_' only: base names and serial numbers become folder and file names.
bool NomeSeguro(const std::string& nome);

struct Opcoes {
  bool dos = false;
  bool textoMF = true;
  bool textoMFD = true;
  const UF* uf = nullptr;
  bool assinar = true;
  int16_t modoMensagem = 2;
  std::string nomeBase;
  std::string nomeRecusado;  // a set name refused for its characters
  std::string ufRecusada;    // a "-NF" argument that names no state of the table
};
// Reads the command line (arguments after the program name); kHelp when the usage must
// be shown, else kOk.
int LeLinhaComando(const std::vector<std::string>& argumentos, Opcoes& opcoes);

// A row of a file list: label, name, tabs by the name's length, status, CR LF.
std::string LinhaArquivo(const std::string& rotulo, const std::string& nome, const std::string& status);

// The damage and loss report of a 52-byte status member; empty when nothing to report.
std::string RelatorioDanos(const std::string& conteudoStatus);

// The usage text (Windows-1252, CR LF) for the program name.
std::string TextoUso(const std::string& programa);

// The run. Works in the current folder, which must be the installation folder.
class Quadrel {
 public:
  // Error and warning lines go to `erros` too when given (standard error, where it is not
  // the console itself).
  explicit Quadrel(platform::Console& console, platform::Console* erros = nullptr)
      : console_(console), erros_(erros) {}
  // The run; an exception that escapes a step ends it with its message and kErro. The
  // console's colours are the terminal's own again at every exit.
  int Executa(const std::string& programa, const std::vector<std::string>& argumentos);
  // A run told to stop (a signal, a reader that went away), from a thread of its own: once
  // its output folder exists, the log file with the run so far, the line given (its cause)
  // and the summary of a failed run, so the files it already put in place are accounted
  // for (taken back when that log cannot be written). When the run's own log came first:
  // nothing, false, and the process ends with the exit code that log states.
  bool Interrompido(const std::string& linha);

  // Routines of the run, open for tests.
  int FindInputFiles(const std::string& nome);
  int ConvertDosFiles(const std::string& nome);
  // What ConvertDosFiles could not copy: the file, the errno, whether it was the write.
  struct FalhaDos {
    std::string arquivo;
    int erro = 0;
    bool gravando = false;
  };
  bool ReadDataDate(std::array<char, 20>& de);
  void CleanWorkFolder();
  void CreateWorkFolders();
  bool CreateOutputFolder(const std::string& nome);
  std::string OutputPath(const std::string& prefixo, const std::string& extensao) const;
  int SignFile(const std::string& arquivo);
  std::optional<std::string> SignStatusText(const std::string& arquivo);
  // SignStatusText as the signing of the outputs put in place whole.
  Assinador Assinatura();
  std::string ReadDamageReport();
  void WriteLogLine(const std::string& texto);
  int ShowError(const std::string& texto, bool erro = true, int numeroErro = 0);
  // True when the detail-tape listing of the work folder holds no document.
  bool DetalheSemDados() const;
  bool semDados_ = false;  // DetalheSemDados, taken before the parts leave the work folder
  bool danoNaFita_ = false;  // the decode told damage in the capture (result 1)
  const std::string& textoLog() const { return log_; }
  const std::string& pastaSaida() const { return pastaSaida_; }
  const std::string& pastaCaptura() const { return pastaCaptura_; }
  void set_opcoes(const Opcoes& o) { opcoes_ = o; }

 private:
  int ExecutaPassos(const std::vector<std::string>& argumentos);
  // The end of a run whose output folder exists: the summary, which says CONCLUIDA only
  // over a run that did not fail, the file lists and the log file (on a failed run too,
  // with its cause); the exit code. A log that cannot be written takes the run's files back.
  int Encerra(bool falhou);
  std::string Resumo(bool erro) const;
  bool CarregaKestroD();
  bool CarregaKestroDec();
  bool PassoMF();
  bool PassoMFD();
  void PassoNF();
  // The listing's parts copied to the output folder: the row label and the copy of each.
  struct ParteMfd {
    std::string rotulo;
    std::string nome;  // in the work folder
    std::string destino;
    bool ok = false;
    int erro = 0;
    std::shared_ptr<platform::WholeFile> arquivo;  // the copy, until it takes its name
  };
  std::vector<ParteMfd> CopyMfdParts();
  // The damage the decode met in the capture, one warning line each, naming the member.
  void ReportInputDamage();
  void ReportCutWarnings(const std::vector<std::string>& inteiras);
  // The image's reductions later than the tape's last: a tape cut between two records.
  // The image's reductions in the tape's reading interval that the tape does not hold, or the
  // COOs of a reading by COO after the tape's last (ultimoCoo, -1 unknown) that the image shows
  // issued; the decode that reported damage (danificada) has said where the tape was lost.
  void ReportLostReductions(const std::string& trabalho, bool danificada, int64_t ultimoCoo);
  bool CopySingleNfFile(std::string& mensagem, std::vector<EntradaRZ>& lista, std::string& caminho,
                        std::string& status);
  void AddFileRow(bool listaNF, const std::string& rotulo, const std::string& nome, const std::string& status);
  // A row whose text is a message, not a path: kept whole (a cause may hold a '/').
  void AddTextRow(bool listaNF, const std::string& rotulo, const std::string& texto, const std::string& status);
  // The row of a file the run put in place, noted for a run that takes its files back.
  void AddPlacedRow(bool listaNF, const std::string& rotulo, const std::string& caminho, const std::string& status);
  // With no log the run's files are taken back, the earlier ones of their names put back:
  // nothing would say where they come from. The lines that say so.
  std::vector<std::string> RetiraSaidas();
  std::string FileListHeader(bool listaNF) const;
  void MoveRecordFiles();
  std::string Membro(const std::string& extensao) const;
  // The fiscal-memory image of the set: ".4", else ".MF".
  std::string Imagem() const;
  // The reductions of the image beside the tape, where the run takes the image as the tape's
  // (none otherwise).
  std::vector<ReducaoDaImagem> ReducoesAoLado() const;
  // The first member is there but shorter than its 256-byte header.
  bool PrimeiroMembroCurto() const;
  // The engine's messages in "-MSG1" mode: a console program's box is its error line.
  int CaixaDoMotor(std::string_view texto, unsigned estilo);
  // Whether the engine's boxes told this warning already.
  bool DitoPeloMotor(const std::string& linha) const;
  // The engine's texts already given during the decode: its damage report leaves them out.
  std::set<std::string> doMotor_;
  // Warnings the engine's box cut at their width: told whole from the damage list instead.
  std::vector<std::string> cortadosDoMotor_;
  // The line in the log only (an engine message with "-MSG0").
  void AnotaNoLog(const std::string& texto);

  platform::Console& console_;
  platform::Console* erros_;
  platform::WorkFolderLock trava_;  // the work folder, for the whole run
  Opcoes opcoes_;
  std::string programa_;
  std::string versao_;
  std::string pastaCaptura_ = ".\\mfd\\";
  PastaSaida saida_;
  std::string pastaSaida_;
  std::string carimbo_;  // yyMMddhhmmss
  std::string serie_;
  std::string prefixoModelo_;
  int tipoModelo_ = 0;
  int tipoEntrada_ = kNenhum;
  bool passoMF_ = false, passoMFD_ = false, passoNF_ = false;
  // The serial every output of the run carries, where the image's fabrication number was
  // weighed against the tape's (empty: the image's as it stands); serieDaFita_ where the
  // tape's outvoted the image's, imagemEmDuvida_ where nothing decided between them.
  std::string serieDaCaptura_;
  bool serieDaFita_ = false, imagemEmDuvida_ = false;
  std::set<std::string> aliquotasDaFita_;  // positions whose tape rate was kept against the image's
  bool falha_ = false;
  std::string mensagem_;
  int aviso_ = kOk;
  bool erroAssinatura_ = false;
  bool erroNF_ = false;
  bool avisoChave_ = false;  // the missing signing key has been reported
  bool avisoRecusa_ = false;  // the key's refusal has been reported
  // The log and the file lists, which an interruption reads from its own thread.
  std::recursive_mutex registro_;
  bool pastaPronta_ = false;  // the output folder exists: a log can be written there
  bool encerrado_ = false;    // the run's log file was written, or failed for good
  int codigoFinal_ = 0;       // the exit code the run's log states
  std::string log_;
  std::string listaGeral_, listaNF_;
  int linhasGeral_ = 0, linhasNF_ = 0;
  SaidasDoRun colocados_;  // the files the run put in place

  platform::DynamicLibrary kestroD_, kestroDec_;
  using SetupDecoderFn = int16_t (*)(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, SysString*,
                                     int16_t*, int32_t*);
  using DecodificaMFDFn = int32_t (*)(SysString*, SysString*);
  using SetupNFPFn = int16_t (*)(int32_t*);
  using GetRZFn = int32_t (*)(int32_t*, SysString*);
  using MontaAtoCotepFn = int (*)(const char*, const char*, const char*, uint8_t, const char*, const char*,
                                  int32_t);
  using LeituraConversaoFn = int (*)(const char*, const char*, int32_t);
  using MontaArquivoGeralFn = int (*)(const char*, const char*);
  using GetEADFn = unsigned char (*)(const char*, const char*, char*);
  using DanosFn = int (*)(int32_t*, int64_t*, int64_t*, int64_t*, char*, int32_t);
  using NomeiaMembrosFn = int (*)(const char*, const char*);
  using AliquotasImagemFn = int (*)(const char*);
  using ContagemImagemFn = int (*)(int32_t, int32_t);
  using NaoFiscaisImagemFn = int (*)(const int32_t*, const int32_t*, const int64_t*, int32_t);
  using ParciaisImagemFn = int (*)(const int64_t*, int32_t);
  using UsuariosImagemFn = int (*)(const char*);
  using CasasImagemFn = int (*)(const char*);
  using ContadoresFn = int (*)(char*, char*, char*, char*);
  SetupDecoderFn setupDecoder_ = nullptr;
  DecodificaMFDFn decodificaMFD_ = nullptr;
  SetupNFPFn setupNFP_ = nullptr;
  GetRZFn getRZ_ = nullptr;
  MontaAtoCotepFn montaAtoCotep_ = nullptr;
  LeituraConversaoFn leituraConversao_ = nullptr;
  MontaArquivoGeralFn montaArquivoGeral_ = nullptr;
  GetEADFn getEAD_ = nullptr;
  DanosFn danos_ = nullptr;
  NomeiaMembrosFn nomeiaMembros_ = nullptr;
  using DeclaraSerieFn = int (*)(const char*);
  DeclaraSerieFn declaraSerie_ = nullptr;
  AliquotasImagemFn aliquotasImagem_ = nullptr;
  ContagemImagemFn contagemImagem_ = nullptr;
  NaoFiscaisImagemFn naoFiscaisImagem_ = nullptr;  // optional: a library without it checks none
  ParciaisImagemFn parciaisImagem_ = nullptr;  // optional, the same
  using NomeiaImagemFn = int (*)(const char*);
  NomeiaImagemFn nomeiaImagem_ = nullptr;  // optional: a library without it names no image
  UsuariosImagemFn usuariosImagem_ = nullptr;
  CasasImagemFn casasImagem_ = nullptr;  // optional
  ContadoresFn contadores_ = nullptr;
  FalhaDos falhaDos_;
};

}  // namespace kestro::quadrel
