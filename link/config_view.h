// The transport's view of the loaded driver configuration: the values it reads and the
// few it changes in the loaded copy (model, port control, port, speed).
#pragma once
#include <string>
#include <string_view>

namespace kestro::cfg {

std::string_view Porta();
std::string_view BaudRate();
std::string_view Path();
std::string_view Status();
std::string_view Retorno();
std::string_view StatusFuncao();
std::string_view ControlePorta();
std::string_view Log();
std::string_view Emulador();
std::string_view Separador();
std::string_view Produto();
std::string_view TerminalServer();
std::string_view ErroExtendidoOk();
std::string_view IgnorarPoucoPapel();

void DefineProduto(std::string_view value);
void DefineControlePorta(std::string_view value);
void DefinePorta(std::string_view value);
void DefineBaudRate(std::string_view value);

// Writes a value under the ECF key and reloads the configuration: 1, or -4.
int AlteraRegistry(const char* name, const char* value);

// Flags are tested by their first character.
inline bool Um(std::string_view v) { return !v.empty() && v[0] == '1'; }
inline bool Zero(std::string_view v) { return !v.empty() && v[0] == '0'; }

}  // namespace kestro::cfg

