// What the decode run stands on: the four libraries it binds (the memory reader Tornel,
// the driver KestroDec, the engine KestroD, the scanner Brevix), each as the exports the
// run calls, and the window it reports to. The real ones bind the libraries by name
// (main/bibliotecas.h); tests bring fakes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sysstring.h"

namespace kestro::ordalix {

// Tornel's message callback (kind 0 line, 1 error, 2 file error, 3 progress, 4 report).
using CallbackLeitura = void (*)(int tipo, const char* texto);
// Brevix's data callback: the frames and their byte count; its result is the scan's.
using CallbackScanner = int (*)(const unsigned char* quadros, int tamanho);

// Tornel's five exports.
class Leitor {
 public:
  virtual ~Leitor() = default;
  virtual int ReadMFDBin(const char* porta, const char* inicio, const char* fim) = 0;
  virtual void SetCallbackFuncion(CallbackLeitura callback) = 0;
  virtual void AbortReadMFDBin() = 0;
  virtual int GetMFDFileName(char* nome, unsigned tamanho) = 0;
  virtual void ConfigParameters(int opcoes) = 0;
};

// KestroDec's six exports of the front ends.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual int MontaAtoCotep(const char* imagem, const char* pasta, const char* origem, uint8_t variante,
                            const char* campo1, const char* campo2, int32_t tipoModelo) = 0;
  virtual int LeituraConversaoMF(const char* listagem, const char* imagem, int32_t tipoModelo) = 0;
  virtual int MontaArquivoGeral(const char* pasta, const char* nome) = 0;
  // 256 signature characters into `assinatura`; false when the file could not be signed.
  virtual bool GetEAD(const char* arquivo, const char* chave, char* assinatura) = 0;
  virtual int DescompactarPFD(const char* quadros, const char* pasta) = 0;
  // Why the last DescompactarPFD returned 0 (the frames file and, for damage, its byte).
  virtual std::string ErroDescompactarPFD() { return {}; }
  // What the last decode met in its input that cost data (main/relatorio_mfd.h); 1 when any.
  virtual int DanosDecodificacao(int32_t* fluxoCortado, int64_t* byteCorte, int64_t* bytesIgnorados,
                                 int64_t* primeiroIgnorado, char* avisos, int32_t tamanho) = 0;
  // The COO counter where the last decode ended (its last document); -1 when unknown.
  virtual int64_t UltimoCooDecodificado() { return -1; }
  // The members the next decode's streams come from, as the user has them: the engine's
  // warning names them in place of the work files.
  virtual void NomeiaMembros(const char* membro1, const char* membro2) {
    (void)membro1;
    (void)membro2;
  }
  // The printer's serial as the image beside the tape states it, for the next decode (empty:
  // none): a header serial that disagrees is put right from it.
  virtual void DeclaraSerie(const char* serie) { (void)serie; }
  // The rate table of the image beside the next decode's capture (16 entries of 5, spaces
  // where it names none; null: none): the decoder puts right a rate misread on the layout
  // without marks.
  virtual void AliquotasDaImagem(const char* tabela) { (void)tabela; }
  // The image's last reduction (CRZ, COO) where its COO never wrapped, for the next decode
  // (0, 0: none): a header counter past it is damaged.
  virtual void ContagemDaImagem(int32_t crz, int32_t coo) {
    (void)crz;
    (void)coo;
  }
  // The image's reductions (n: CRZ, COO and the day's non-fiscal total in cents, -1 none), for
  // the next decode (0: none): a supply or withdrawal they contradict is misread.
  virtual void NaoFiscaisDaImagem(const int32_t* crz, const int32_t* coo, const int64_t* total, int32_t n) {
    (void)crz;
    (void)coo;
    (void)total;
    (void)n;
  }
  // Their partial totals, 28 for each of the n reductions given just before, for the next decode:
  // an item sold in one its day's reduction holds nothing in had its index misread.
  virtual void ParciaisDaImagem(const int64_t* parciais, int32_t n) {
    (void)parciais;
    (void)n;
  }
  // The image's member as the user has it, for the next decode (empty: none): the warnings its
  // totals raise name it.
  virtual void NomeiaImagem(const char* membro) { (void)membro; }
  // The image's users' registration moments (14 digits each, user 1 first; empty: none), for
  // the next decode: a header slip among the user's fields is settled by them.
  virtual void UsuariosDaImagem(const char* momentos) { (void)momentos; }
  // The decimals the image's events state ("32"; empty: none), for the next decode: of the
  // pairs an item's total allows for the header's in doubt, the one it states stands.
  virtual void CasasDaImagem(const char* casas) { (void)casas; }
};

// KestroD's eight exports. The engine keeps its state per calling thread: every call goes
// through the engine's own thread (main/thread_motor.h).
class Motor {
 public:
  virtual ~Motor() = default;
  virtual int16_t SetupDecoder(int16_t* modoMensagem, int32_t* console, int32_t* corNormal, int32_t* corErro,
                               int32_t* corAviso, int16_t* modoTimer, SysString* pastaBase, int16_t* divide,
                               int32_t* janela) = 0;
  virtual int32_t DecodificaMFD(SysString* texto1, SysString* texto2) = 0;
  virtual int16_t DecodificaRZ() = 0;
  virtual void ConverteArquivoBanco(SysString* pasta, SysString* banco) = 0;
  virtual int16_t SetupNFP(int32_t* abre) = 0;
  virtual int32_t GetRZ(int32_t* indice, SysString* item) = 0;
  virtual int32_t DecStatus(int16_t* tipo) = 0;
  virtual int16_t DecAbort() = 0;
};

// Brevix's two exports.
class Scanner {
 public:
  virtual ~Scanner() = default;
  // Shows the scan window modally on the calling thread; the callback's result, or 0.
  virtual int ExecuteScan() = 0;
  virtual int SetCallbackFunction(CallbackScanner callback) = 0;
};

// Pictures of the ten step indicators.
// Aviso: done, but with a warning (data the step could not have).
enum class Led : uint8_t { Ocioso, Atual, Feito, Erro, Aviso };
using Leds = std::array<Led, 10>;

// A row of the result window's grids: type (or date), file name, signature state.
struct LinhaGrade {
  std::string tipo, arquivo, status;
  bool operator==(const LinhaGrade&) const = default;
};
inline constexpr int kGradeGerados = 0, kGradeNF = 1;

// What the result window shows at the end of a run, and what the history record keeps.
struct ResultadoRun {
  std::string legenda;  // the main window's caption
  std::string entrada, serie, tipoEntrada, data, tipoSaida, nf, assinatura;
  std::vector<LinhaGrade> gerados, notas;
  std::string log;
  std::string pasta;  // output folder, for the folder button
};

// The window the run reports to. Texts are Windows-1252.
class Anfitriao {
 public:
  virtual ~Anfitriao() = default;

  // Notifications come from any of the run's threads (the run's, the reader's worker, the
  // engine's), in order; they return without waiting for the window's thread.
  // A log line as taken ("\r\n" added; type 3 replaces the previous progress line).
  virtual void Mensagem(int tipo, const std::string& texto) = 0;
  virtual void Indicadores(const Leds& leds, int etapaAtual) = 0;
  virtual void AdicionaArquivo(int grade, const LinhaGrade& linha) = 0;
  // The scanned member's name for the scanner field (edPDF).
  virtual void MostraPDF(const std::string& nome) = 0;
  // The run's thread has ended: "Decodificar" may be enabled again.
  virtual void FimRun() = 0;

  // The run's thread waits for these.
  // A message box captioned "Ordalix"; the button pressed (platform/msgbox.h values).
  virtual int Caixa(const std::string& texto, unsigned estilo) = 0;
  // The result window, shown modally.
  virtual void MostraResultado(const ResultadoRun& resultado) = 0;
  // Runs f on the window's thread (the scan window belongs there).
  virtual void NaJanela(const std::function<void()>& f) = 0;
};

}  // namespace kestro::ordalix
