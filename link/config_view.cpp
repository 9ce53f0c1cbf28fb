// The transport's view of the loaded configuration (stand-in until the configuration unit
// is merged: defaults of the driver, values written through the registry store).
#include "link/config_view.h"

#include <string>

#include "platform/store.h"

namespace kestro::cfg {
namespace {

struct Valores {
  std::string Porta = "DEFAULT", BaudRate = "38400", Path = ".\\", Status = "0", Retorno = "0",
              StatusFuncao = "0", ControlePorta = "1", Log = "0", Emulador = "0", Separador = ",",
              Produto = "DEFAULT", TerminalServer = "0", ErroExtendidoOk = "000",
              IgnorarPoucoPapel = "1";
};

Valores& V() {
  static Valores v;
  return v;
}

void Recarrega() {
  Valores& v = V();
  auto le = [](const char* nome, std::string& campo) {
    if (auto valor = platform::Registry::Read("ECF", nome)) campo = *valor;
  };
  le("Porta", v.Porta);
  le("BaudRate", v.BaudRate);
  le("Path", v.Path);
  le("Status", v.Status);
  le("Retorno", v.Retorno);
  le("StatusFuncao", v.StatusFuncao);
  le("ControlePorta", v.ControlePorta);
  le("Log", v.Log);
  le("Emulador", v.Emulador);
  le("Separador", v.Separador);
  le("Produto", v.Produto);
  le("TerminalServer", v.TerminalServer);
  le("ErroExtendidoOk", v.ErroExtendidoOk);
  le("IgnorarPoucoPapel", v.IgnorarPoucoPapel);
}

}  // namespace

std::string_view Porta() { return V().Porta; }
std::string_view BaudRate() { return V().BaudRate; }
std::string_view Path() { return V().Path; }
std::string_view Status() { return V().Status; }
std::string_view Retorno() { return V().Retorno; }
std::string_view StatusFuncao() { return V().StatusFuncao; }
std::string_view ControlePorta() { return V().ControlePorta; }
std::string_view Log() { return V().Log; }
std::string_view Emulador() { return V().Emulador; }
std::string_view Separador() { return V().Separador; }
std::string_view Produto() { return V().Produto; }
std::string_view TerminalServer() { return V().TerminalServer; }
std::string_view ErroExtendidoOk() { return V().ErroExtendidoOk; }
std::string_view IgnorarPoucoPapel() { return V().IgnorarPoucoPapel; }

void DefineProduto(std::string_view value) { V().Produto = value; }
void DefineControlePorta(std::string_view value) { V().ControlePorta = value; }
void DefinePorta(std::string_view value) { V().Porta = value; }
void DefineBaudRate(std::string_view value) { V().BaudRate = value; }

int AlteraRegistry(const char* name, const char* value) {
  if (!platform::Registry::Write("ECF", name, value != nullptr ? value : "")) return -4;
  Recarrega();
  return 1;
}

}  // namespace kestro::cfg
