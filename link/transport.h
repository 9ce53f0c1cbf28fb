// The command transport: status request before each command, ST1/ST2, answer reading
// until the line goes silent, error analysis, the print, query and capture transports,
// RETORNO.TXT and STATUS.TXT, the common exits that choose the CodigoRetorno, and the
// XOR check byte of the newer printers. Process-wide state; one export runs at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestro {

struct StatusECF {
  char area[14] = {};        // ':' and the 12 status characters of the last status answer
  uint8_t N[13] = {};        // N[1]..N[12]: the status nibbles
  char texto[13] = {};       // the 12 status characters as received
  uint8_t ST1 = 0;
  uint8_t ST2 = 0;
  uint8_t erro = 0;          // printer error number, 0 = none
  char ErroExtendido[4] = {};
  bool statusEmCurso = false;
  uint8_t guardado[3] = {};  // error number, ST1, ST2 saved around an inner query
};
StatusECF& Status();

inline constexpr size_t kTamanhoResposta = 16383;
struct RespostaECF {
  char BufferResposta[kTamanhoResposta + 1] = {};
  char RespostaAnterior[kTamanhoResposta + 1] = {};
};
RespostaECF& Resposta();

inline constexpr size_t kTamanhoComando = 228;
uint8_t* BufferComando();  // kTamanhoComando bytes shared by the exports

// One-shot transport words.
int& EstadoComandoLongo();
bool& ComandoPendente();
bool& SemResposta();
int& ResultadoUltimoComando();

// Models as the transport tells them apart.
bool ModeloQM190();
bool ModeloQM270();   // any name starting "QM270"
bool ModeloQM4400();

// Sets the extended error text (at most 3 characters).
void DefineErroExtendido(std::string_view text);

// Called before every printing command so that cached register answers are re-read.
using InvalidaCachesFn = void (*)();
void DefineInvalidaCaches(InvalidaCachesFn fn);

// Closes RETORNO.TXT when it is open.
void FechaArquivoRetorno();
bool ArquivoRetornoAberto();

}  // namespace kestro

bool Kestro_Comunic_LerStatus();
void Kestro_Comunic_MontaST1ST2();
// Reads one answer into buffer (which holds length + 1 bytes), waiting `polls` poll units
// for its first byte and ending at a silence; the count read, 0 when nothing came.
int Kestro_Comunic_LerResposta(char* buffer, size_t length, int polls);
void Kestro_Comunic_AnalisaResposta();
int Kestro_Comunic_EnviarCmdECF(const uint8_t* command, size_t length, int wait);
int Kestro_Comunic_EnviarCmdSemImpressao(const uint8_t* command, size_t length, int expected);
int Kestro_Comunic_CapturaRespostaCmdECF(const uint8_t* command, size_t length);
// 1 end of printing; 0 the printer reported an error or stopped answering;
// -1 it was still printing when the bound ran out.
int Kestro_Comunic_AguardaFimImpressao();
void Kestro_Comunic_GuardaStatus();
void Kestro_Comunic_RestauraStatus();
bool Kestro_Comunic_CriaArquivoRetorno();
int Kestro_Comunic_EscreverRetorno(const void* bytes, size_t length);
int Kestro_Util_GravaStatus(uint8_t byte0, uint8_t st1, uint8_t st2);
int Kestro_Util_SaidaFuncao(int result, const char* name);
int Kestro_Util_SaidaFuncaoSemStatus(int result, const char* name);
int Kestro_Util_SaidaFuncaoConsulta(int result, const char* name);
bool Kestro_Util_ParametroAusente(const char* text);
// Appends the XOR of the command's bytes (also when it is 0). Returns the new length,
// or 0 when the command is longer than 199 bytes or does not fit `capacity`.
size_t Kestro_Util_AnexaXor(uint8_t* command, size_t length, size_t capacity);

namespace kestro {
// Report-start mark: set by the management-report exports, read and cleared by the
// report-line sender for its first line.
bool& InicioRelatorio();
}  // namespace kestro

// Before a document: opens the fiscal day with an X reading when needed (its result in
// ResultadoUltimoComando); true only when the status request failed.
bool Kestro_Comunic_AbreDiaFiscal();

// Sends up to 3000 characters as management-report lines of at most 48 columns; leaves
// through the common exit with the name "Kestro_FI_RelatorioGerencial".
int Kestro_Comunic_EnviarTextoRelatorio(const char* text);
namespace kestro {
// The same, leaving with the calling export's name.
int EnviaTextoRelatorio(const char* text, const char* exitName);
}  // namespace kestro
