// The least of the command transport that the configuration, the log and the settings
// printout need before the transport itself exists: the status and answer buffers, the
// return file RETORNO.TXT, the port close, the required-argument check and the
// terminal-server hook. The transport takes these over and fills them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/export.h"

namespace kestro {

// StatusECF: the status of the last status request and answer.
struct StatusECF {
  char area[13 + 1];    // ':' and the 12 status characters
  char texto[12 + 1];   // the 12 status characters as received
  uint8_t st1;
  uint8_t st2;
  uint8_t erro;         // printer error number, 0 = none
  char erroExtendido[3 + 1];
};
StatusECF& Status();

// RespostaECF: the answer buffer every answer is read into, and the last printing answer.
inline constexpr std::size_t kTamanhoResposta = 16383;
struct RespostaECF {
  char BufferResposta[kTamanhoResposta + 1];
  char RespostaAnterior[kTamanhoResposta + 1];
};
RespostaECF& Resposta();

// Return file RETORNO.TXT in Path: created empty, kept open until closed.
bool Kestro_Comunic_CriaArquivoRetorno();
bool ArquivoRetornoAberto();
int Kestro_Comunic_EscreverRetorno(const void* bytes, std::size_t length);
void FechaArquivoRetorno();

}  // namespace kestro

// Closes the serial port when it is open (no port can be open yet).
void Kestro_Comunic_FecharSerial();

// True (and logs when Log is "1") when a required text argument is missing or empty.
bool Kestro_Util_ParametroAusente(const char* text);

// The terminal-server hook: output kind, three output buffers, argument count, the export's
// code, then the export's input texts. Returns 1 and changes nothing.
KESTRO_EXPORT int Kestro_QM4406_LeituraSoftwareBasico(int kind, char* out1, char* out2,
                                                      char* out3, int count, const char* code,
                                                      ...);
