// Messages and status texts by the calling thread's settings.
#include "engine/messages.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "engine/variaveis.h"
#include "platform/console.h"
#include "platform/msgbox.h"

namespace {
std::atomic<SaidaEngine*> saidaAtual{nullptr};

// The console descriptors the engine writes to; any other handle is no console.
FILE* Fluxo(int32_t handle) {
  if (handle == 1) return stdout;
  if (handle == 2) return stderr;
  return nullptr;
}
}  // namespace

void SaidaEngine::CaixaMensagem(std::string_view texto, std::string_view titulo, unsigned estilo) {
  platform::ShowMessageBox(texto, titulo, estilo);
}

void SaidaEngine::AtributoConsole(int32_t handle, int32_t atributo) {
  FILE* fluxo = Fluxo(handle);
  if (fluxo == nullptr || !isatty(fileno(fluxo))) return;
  std::fputs(platform::AnsiForAttributes(static_cast<uint16_t>(atributo)).c_str(), fluxo);
}

void SaidaEngine::EscreveConsole(int32_t handle, std::string_view texto) {
  FILE* fluxo = Fluxo(handle);
  if (fluxo == nullptr) return;
  platform::WriteTerminal(fluxo, texto);
}

// No window system is known to the engine: a caption for a handle that is no window
// has no effect. A front end with windows installs its own output.
void SaidaEngine::TituloJanela(int32_t, std::string_view) {}

void DefineSaidaEngine(SaidaEngine* saida) { saidaAtual.store(saida); }

SaidaEngine& Saida() {
  static SaidaEngine padrao;
  SaidaEngine* s = saidaAtual.load();
  return s != nullptr ? *s : padrao;
}

namespace MFuncoes {

void ExibeMensagem(std::string& texto, int16_t erro) {
  const auto& p = Estado().Parametros;
  const unsigned estilo = erro != 0 ? kEstiloErro : kEstiloAviso;
  const int32_t cor = erro != 0 ? p.CorErro : p.CorAviso;
  texto = "\r\n" + texto;
  if (p.ModoMensagem == 1) {
    Saida().CaixaMensagem(texto, "KestroD", estilo);
  } else if (p.ModoMensagem == 2) {
    texto += "\r\n";
    Saida().AtributoConsole(p.HandleConsole, cor);
    Saida().EscreveConsole(p.HandleConsole, texto);
    Saida().AtributoConsole(p.HandleConsole, p.CorNormal);
    // An error is seen also when standard output goes elsewhere (a file, nowhere).
    if (erro != 0 && p.HandleConsole == 1) {
      Saida().AtributoConsole(2, cor);
      Saida().EscreveConsole(2, texto);
      Saida().AtributoConsole(2, p.CorNormal);
    }
  }
}

void ExibeStatus(std::string& texto) {
  const auto& p = Estado().Parametros;
  if (p.HandleJanela == 0) {
    Saida().AtributoConsole(p.HandleConsole, p.CorNormal);
    Saida().EscreveConsole(p.HandleConsole, texto);
    return;
  }
  std::string limpo;
  for (char c : texto)
    if (c != '\r' && c != '\n' && c != '\t') limpo += c;
  texto = "Zemic - Kestro -> " + limpo;
  Saida().TituloJanela(p.HandleJanela, texto);
}

}  // namespace MFuncoes
