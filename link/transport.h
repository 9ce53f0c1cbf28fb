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

// Produto is this model: the whole text, or its start when `prefixo` ("QM270R" is a QM270).
bool ModeloAtual(std::string_view modelo, bool prefixo);
// Models as the transport tells them apart.
bool ModeloQM190();
bool ModeloQM270();   // any name starting "QM270"
bool ModeloQM4400();

// Sets the extended error text (at most 3 characters).
void DefineErroExtendido(std::string_view text);

// Called before every printing command so that cached register answers are re-read.
using InvalidaCachesFn = void (*)();
void DefineInvalidaCaches(InvalidaCachesFn fn);

// Puts RETORNO.TXT in place, whole, when it is open; false when a write into it, its sync or
// its naming failed since it was created: the earlier file then stays as it was.
bool FechaArquivoRetorno();
// Drops the RETORNO.TXT being written (an answer cut short): the earlier file stays.
void DescartaArquivoRetorno();
bool ArquivoRetornoAberto();

// The answer of the last query up to its closing CR: the fields the exports read.
std::string_view CamposResposta();
// The last query's answer does not hold the value asked for: ST2 0x01 and the extended
// error "999" unless the printer's own digits are there. Returns 0, the query's result.
int RecusaResposta();

}  // namespace kestro

bool Kestro_Comunic_LerStatus();
void Kestro_Comunic_MontaST1ST2();
// Reads one answer into buffer (which holds length + 1 bytes), waiting `polls` poll units
// for its first byte and ending at a silence; the count read, 0 when nothing came.
int Kestro_Comunic_LerResposta(char* buffer, size_t length, int polls);
void Kestro_Comunic_AnalisaResposta();
int Kestro_Comunic_EnviarCmdECF(const uint8_t* command, size_t length, int wait);
// 1 with the answer (':', its fields and CR; `expected` bytes when expected > 0) at the start
// of the answer buffer. 0 when the query was refused or not answered, or the answer is an
// error (":E"), malformed or of another length: ST2 0x01 and the extended error tell why.
int Kestro_Comunic_EnviarCmdSemImpressao(const uint8_t* command, size_t length, int expected);
// 1 the whole answer is in RETORNO.TXT; 0 none came, it stopped before its end mark or passed
// the capture's bound; -8 RETORNO.TXT could not be created or written.
int Kestro_Comunic_CapturaRespostaCmdECF(const uint8_t* command, size_t length);
// 1 end of printing; 0 the printer reported an error or stopped answering;
// -1 it was still printing when the bound ran out.
int Kestro_Comunic_AguardaFimImpressao();
void Kestro_Comunic_GuardaStatus();
void Kestro_Comunic_RestauraStatus();
// Starts a new RETORNO.TXT, written beside its name until FechaArquivoRetorno puts it in
// place; false when it cannot be created.
bool Kestro_Comunic_CriaArquivoRetorno();
// 1, or -8 when a write into the return file has failed since it was created.
int Kestro_Comunic_EscreverRetorno(const void* bytes, size_t length);
// STATUS.TXT (when Status is "1") put in place whole: 1, or -8 when it cannot be written.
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
