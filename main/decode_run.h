// The window program's decode run (ThreadLeitura): one source (the printer on a serial
// port, a capture set stored in ".\mfd\", or a Z report read by the scanner) turned into
// the output files of one run folder, on a thread of its own, in steps I to X: the capture
// (I to VI, the reader), the Z report (VII), the fiscal memory (VIII), the detail tape
// (IX) and the state-programme files (X), then the log file and the history record. Engine
// calls go through the engine's thread; the window hears of everything through Anfitriao.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/componentes.h"
#include "main/configuracao_tela.h"
#include "main/intervalo.h"
#include "main/painel_run.h"
#include "main/pastas_run.h"
#include "main/thread_motor.h"
#include "main/versoes.h"
#include "platform/whole_file.h"
#include "platform/work_lock.h"

namespace kestro::ordalix {

// From now on SIGINT, SIGTERM and SIGHUP (a service stop, Ctrl-C in the terminal that
// started the program) end it as a failed run ends: nothing left half-written, the
// installation free again, a line on standard error and the exit code 3; a run under way
// whose output folder exists writes its log file and its history record, marked failed, with
// the line, so the files it already put in place are accounted for and can be deleted with
// it. A run that had already ended with its log and record ends the process with its own
// code, as they say (0 or 3). Called first in main, before any thread starts.
void EncerraEmInterrupcao();

struct Componentes {
  Leitor& leitor;
  Driver& driver;
  Motor& motor;
  ThreadMotor& thread;  // the thread that called SetupDecoder
  Scanner& scanner;
};

// The window's choices when "Decodificar" is pressed.
struct OpcoesRun {
  std::string porta;                 // selected port ("COM1"), the source when set
  std::string pdf;                   // scanner field: the source when set and no port is
  std::string arquivo, tipoArquivo;  // stored set and its kind text, the source otherwise
  PedidoIntervalo intervalo;         // kind, the edits of that kind, the dates
  EstadoTela tela;                   // VerificaRun: the six flags and the summary texts
  int uf = -1;                       // state-list index
  int opcaoLeitura = 0;              // command line "S"
  bool recuperacao = false;
  std::string legenda;               // the main window's caption, kept in the history record
};

// What the run leaves for the result and history windows.
struct RegistroRun {
  std::string pasta;     // output folder, ending with "\"
  std::string base;      // serial + "_" + yyMMddhhmmss
  std::string conjunto;  // capture-set base name in ".\mfd\"
  int tipoFonte = 0;     // TiposBinario index
};

class DecodeRun {
 public:
  struct Ajustes {
    Versoes versoes;
    // Progress of the engine calls: every 2222 ms for the detail tape, 888 ms for a Z report.
    std::chrono::milliseconds pulsoMFD{2222}, pulsoRZ{888};
  };

  // The libraries' callbacks (CallbackLeitura, CallbackScanner) reach this run.
  DecodeRun(Componentes componentes, Anfitriao& anfitriao, Ajustes ajustes);
  ~DecodeRun();  // waits for a run under way
  DecodeRun(const DecodeRun&) = delete;
  DecodeRun& operator=(const DecodeRun&) = delete;

  // "Decodificar": false when a run is under way, or in the recovery mode when the
  // operator does not confirm.
  bool Inicia(const OpcoesRun& opcoes);
  // "Parar": from the window's thread; returns at once.
  void Para();
  // Waits for the run's thread to end.
  void Aguarda();
  bool EmCurso() const { return emCurso_; }
  // Valid once the run's thread has ended.
  const RegistroRun& registro() const { return registro_; }
  // A run told to stop by a signal, from a thread of its own: its log file and history
  // record, the record marked failed, with the line given; nothing when the run has no output
  // folder yet or has begun writing them itself, and the run writes none after this.
  // The run's own exit code when it had already ended with its log and record, which then
  // stand (0 a run that ended well, 3 one that failed), else -1.
  int Interrompido(const std::string& linha);

  // The functions given to the reader and the scanner at start.
  static void CallbackLeitura(int tipo, const char* texto);
  static int CallbackScanner(const unsigned char* quadros, int tamanho);

 private:
  void Executa();
  bool Corre();
  bool Captura();
  bool Escaneia();
  bool Prepara();
  bool EtapaVII();
  bool EtapaVIII();
  bool EtapaIX();
  bool EtapaX();
  void GeraArquivosNF(int tipo, std::string& caixa, bool& erro);
  void Fim();
  // The run's history record and log file (the record marked when the run failed); what
  // the result window shows. A log that cannot be written takes the run's files back.
  // `gravou` (when given) false when the log or the record could not be written: the run
  // then failed.
  ResultadoRun GravaRegistros(bool falhou, bool* gravou = nullptr);

  void RecebeMensagemLeitura(int tipo, const char* texto);
  int RecebeBitmapRZ(const unsigned char* quadros, int tamanho);
  // ".\mfd\" where the run uses it; false (with its error line) when it is refused.
  bool PastaCapturasUsavel();

  void Envia(int tipo, const std::string& texto) { painel_.Mostra(tipo, texto); }
  bool VerificaAborto();
  // A step's error line (none: true): ErroRun 1 and the run ends with it.
  bool Falha(const std::string& linha);
  // An output of a step, written (and signed) where no one sees it, waiting to take its name
  // with the step's others.
  struct Saida {
    std::unique_ptr<platform::WholeFile> arquivo;
    std::string destino, tipo, status;
    std::string falha;  // the line's start when it cannot take its name
    bool segundoNome = false;  // the bytes of the one before it: the two take their names together
    bool parteDaListagem = false;  // the listing's parts take their names all together or none does
  };
  // Copies a work file into an output of the step, signed when asked; on failure the line
  // "Erro ao copiar <nome> para <file> (n): <cause>." in `linha`, and nothing waits.
  void Prepara(std::vector<Saida>& saidas, const std::string& origem, const std::string& destino,
               const std::string& tipo, bool assinar, const std::string& nome, std::string& linha);
  // The last output prepared (complete, signed) under a second name: a hard link, its bytes
  // written once, or a copy of it where there are none. On failure the line as Prepara's, and
  // neither waits: the two go together.
  void PreparaSegundoNome(std::vector<Saida>& saidas, const std::string& destino, const std::string& tipo,
                          const std::string& nome, std::string& linha);
  // Puts the step's outputs in place together (their data on the disk in one pass, then the
  // names, then one sync of the folder) and lists each one in place, the names and the rows in
  // one step an interruption waits for. One that could not take its name is a failed copy:
  // its line in `linha` when that is empty, else a line of the log.
  void PoeNoLugar(std::vector<Saida>& saidas, std::string& linha);
  bool DecodificaMF(std::vector<Saida>& saidas);
  // The image's fabrication number against the tape's statements of the serial and the set's
  // name, told at the step that weighs them first: the SerieDaCaptura::Decisao.
  int PesaSerie(const std::string& imagem, const std::string& fabricacao, int etapa);
  std::string Cabecalho() const;
  std::string Membro(const char* extensao) const { return ".\\mfd\\" + registro_.conjunto + extensao; }
  void AdicionaArquivo(int grade, const std::string& tipo, const std::string& status, const std::string& caminho);
  // The row's status text; nullopt with errno when the signature line could not be written.
  std::optional<std::string> Assina(const std::string& arquivo);
  // Assina as the signing of the outputs put in place whole.
  std::function<std::optional<std::string>(const std::string&)> Assinatura();
  // Runs an engine call on the engine's thread with the progress pulses of `intervalo`.
  void ExecutaMotor(std::chrono::milliseconds intervalo, const std::function<void()>& chamada);
  void PulsoStatus();
  void MostraCem();
  // A decode that ended with the engine's warning (its capture cut or damaged): the
  // decoder's report as warning lines naming the members the streams came from, and the
  // step's indicator amber.
  void AvisaDanos(int etapa, const std::string& membro1, const std::string& membro2);
  void AbortaCaptura();

  Componentes c_;
  Anfitriao& anfitriao_;
  Ajustes ajustes_;
  PainelRun painel_;
  OpcoesRun o_;
  RegistroRun registro_;
  PastaSaida saida_;
  platform::WorkFolderLock trava_;  // the work folder, from the start of the run to its result
  int tipoModelo_ = 0;
  // The file lists and whether the log and record were written, which an interruption
  // reaches from its own thread.
  std::recursive_mutex registros_;
  bool pastaPronta_ = false;
  bool registrosGravados_ = false;
  bool imagemSemUso_ = false;  // an image beside the tape that the readers cannot take
  bool danoNaFita_ = false;    // the last detail-tape decode finished after a warning
  // The image's fabrication number weighed against the tape's serial, once a run: the serial
  // every output carries (decisaoSerie_ as SerieDaCaptura::Decisao; -1 not weighed yet).
  int decisaoSerie_ = -1;
  std::string serieDaCaptura_, serieEmDuvida_;
  int codigoRun_ = 3;  // the exit code of a run whose log and record were written
  SaidasDoRun saidas_;  // what the run put in place
  std::vector<LinhaGrade> gerados_, notas_;

  std::atomic<bool> emCurso_{false};
  std::atomic<bool> abortar_{false};
  std::atomic<int> erroRun_{0};
  std::atomic<bool> recusaDita_{false};  // the signing key's refusal is in the log
  std::atomic<int> resultadoRun_{0};
  std::atomic<bool> mostrou100_{false};
  std::atomic<bool> timerAtivo_{false};
  std::atomic<bool> statusPendente_{false};
  std::atomic<bool> flagScannerOk_{false};
  std::string nomePDF_;

  // "Parar" during the capture: the reader is aborted off the window's thread, again and
  // again until its call has returned (an abort that came before the call started would
  // otherwise be lost).
  std::mutex mutex_;
  std::condition_variable cv_;
  bool aceitaParar_ = false;
  bool parando_ = false;
  bool capturando_ = false;
  std::thread abortador_;

  std::thread thread_;
};

}  // namespace kestro::ordalix
