// The transport's view of the loaded configuration ConfiguracaoECF.
#include "link/config_view.h"

#include <string>

#include "link/config.h"
#include "link/registry_exports.h"

namespace kestro::cfg {
namespace {

// Passes CopiaCampo only the first largura characters of value: with largura 2, "123" arrives as
// "12", and a text of largura characters or fewer arrives whole.
void Define(char* campo, std::size_t largura, std::string_view value) {
  // The loaded field holds at most its width; a longer text is cut.
  CopiaCampo(campo, largura, std::string(value.substr(0, largura)));
}

}  // namespace

// Each getter gives a view over the field of the loaded copy, up to its first NUL, so a later
// Define changes what a view taken earlier shows.
std::string_view Porta() { return Config().Porta; }
std::string_view BaudRate() { return Config().BaudRate; }
std::string_view Path() { return Config().Path; }
std::string_view Status() { return Config().Status; }
std::string_view Retorno() { return Config().Retorno; }
std::string_view StatusFuncao() { return Config().StatusFuncao; }
std::string_view ControlePorta() { return Config().ControlePorta; }
std::string_view Log() { return Config().Log; }
std::string_view Emulador() { return Config().Emulador; }
std::string_view Separador() { return Config().Separador; }
std::string_view Produto() { return Config().Produto; }
std::string_view TerminalServer() { return Config().TerminalServer; }
std::string_view ErroExtendidoOk() { return Config().ErroExtendidoOk; }
std::string_view IgnorarPoucoPapel() { return Config().IgnorarPoucoPapel; }

// The second argument is how many characters are kept: a 10-character model keeps its first 7, and
// a port name keeps at most 9.
void DefineProduto(std::string_view value) { Define(Config().Produto, 7, value); }
void DefineControlePorta(std::string_view value) { Define(Config().ControlePorta, 2, value); }
void DefinePorta(std::string_view value) { Define(Config().Porta, 9, value); }
void DefineBaudRate(std::string_view value) { Define(Config().BaudRate, 9, value); }

// Returns the registry export's result unchanged.
int AlteraRegistry(const char* name, const char* value) {
  return Kestro_Registry_AlteraRegistry(name, value);
}

}  // namespace kestro::cfg
