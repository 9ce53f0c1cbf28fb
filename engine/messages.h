// The engine's only ways to the user: error and warning messages by the thread's
// message mode, and progress texts in a window caption or on the console.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Where the texts go (Windows-1252 bytes). The default shows message boxes through the
// platform layer and writes to the console descriptor; tests and front ends replace it.
class SaidaEngine {
 public:
  virtual ~SaidaEngine() = default;
  virtual void CaixaMensagem(std::string_view texto, std::string_view titulo, unsigned estilo);
  virtual void AtributoConsole(int32_t handle, int32_t atributo);
  virtual void EscreveConsole(int32_t handle, std::string_view texto);
  virtual void TituloJanela(int32_t handle, std::string_view texto);
};

// Process-wide; nullptr restores the default.
void DefineSaidaEngine(SaidaEngine* saida);
SaidaEngine& Saida();

namespace MFuncoes {

inline constexpr unsigned kEstiloErro = 16;   // error icon, OK button
inline constexpr unsigned kEstiloAviso = 48;  // exclamation icon, OK button

// Shows one message by ModoMensagem; texto gets a line break in front of it.
void ExibeMensagem(std::string& texto, int16_t erro);
// Shows one progress text in the window caption or on the console.
void ExibeStatus(std::string& texto);

}  // namespace MFuncoes
