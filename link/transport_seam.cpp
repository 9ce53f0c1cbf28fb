// Stand-ins of the command transport used by the configuration and the log: buffers,
// the return file, the port close, the argument check and the terminal-server hook.
#include "link/transport_seam.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "link/config.h"
#include "link/driver_log.h"
#include "platform/paths.h"

namespace kestro {
namespace {
int g_retorno = -1;  // RETORNO.TXT descriptor, -1 when closed
}  // namespace

StatusECF& Status() {
  static StatusECF status{};
  return status;
}

RespostaECF& Resposta() {
  static RespostaECF resposta{};
  return resposta;
}

bool Kestro_Comunic_CriaArquivoRetorno() {
  Status().erro = 0;
  Status().st1 = 0;
  Status().st2 = 0;
  FechaArquivoRetorno();
  const std::string nome = platform::ResolvePath(std::string(Config().Path) + "RETORNO.TXT");
  g_retorno = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return g_retorno >= 0;
}

bool ArquivoRetornoAberto() { return g_retorno >= 0; }

int Kestro_Comunic_EscreverRetorno(const void* bytes, std::size_t length) {
  if (g_retorno >= 0 && length > 0) {
    const ssize_t n = ::write(g_retorno, bytes, length);
    (void)n;  // the answer reaches the caller's file or nothing; the result is 1 either way
  }
  return 1;
}

void FechaArquivoRetorno() {
  if (g_retorno >= 0) ::close(g_retorno);
  g_retorno = -1;
}

}  // namespace kestro

void Kestro_Comunic_FecharSerial() {
  if (kestro::LogAtivo()) {
    Kestro_Util_Log("Entrada da Funcao Kestro_Comunic_FecharSerial");
  }
}

bool Kestro_Util_ParametroAusente(const char* text) {
  if (text != nullptr && text[0] != '\0') return false;
  if (kestro::LogAtivo()) Kestro_Util_Log("Saida de Funcao por Ausencia de Parametro Obrigatorio");
  return true;
}

KESTRO_EXPORT int Kestro_QM4406_LeituraSoftwareBasico(int, char*, char*, char*, int, const char*,
                                                      ...) {
  return 1;
}
