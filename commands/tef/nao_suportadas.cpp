// The exports that only answer "not supported" (-11), from one row file.
#include <string>

#include "commands/tef/tef_exports.h"
#include "link/terminal_server.h"
#include "link/transport.h"
#include "link/transport_log.h"

namespace {

// Logs the given entry line or the default one, and leaves through the given exit name or the
// export's own, always with kOperacaoIndisponivel.
int NaoSuportada(const char* nome, const char* entrada, const char* saida) {
  if (kestro::LogLigado())
    kestro::LogTexto(entrada != nullptr ? entrada : (std::string("Entrada da Funcao ") + nome).c_str());
  return Kestro_Util_SaidaFuncaoSemStatus(kOperacaoIndisponivel, saida != nullptr ? saida : nome);
}

}  // namespace

// Each row's export takes any arguments and ignores them all.
#define KX_NAO_SUPORTADA(nome, entrada, saida) \
  KESTRO_EXPORT int nome(...) { return NaoSuportada(#nome, entrada, saida); }
#include "commands/tef/nao_suportadas.inc"
#undef KX_NAO_SUPORTADA
