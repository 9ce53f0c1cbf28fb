// The engine's errors: the old runtime's error numbers with their descriptions, raised
// as exceptions and caught where the procedure that reports them catches.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

class ErroEngine : public std::runtime_error {
 public:
  ErroEngine(int32_t numero, const std::string& descricao) : std::runtime_error(descricao), numero_(numero) {}
  // A failure of the system's (errno `sistema`, 0 when none was given): its cause in words
  // follows the description.
  ErroEngine(int32_t numero, const std::string& descricao, int sistema)
      : std::runtime_error(sistema != 0 ? descricao + ": " + std::strerror(sistema) : descricao),
        numero_(numero),
        sistema_(sistema) {}
  int32_t numero() const { return numero_; }
  int sistema() const { return sistema_; }

 private:
  int32_t numero_;
  int sistema_ = 0;
};

inline constexpr int32_t kErroArgumentoInvalido = 5;
inline constexpr int32_t kErroOverflow = 6;
inline constexpr int32_t kErroIndice = 9;
inline constexpr int32_t kErroTipo = 13;
inline constexpr int32_t kErroEntradaAusente = 453;

[[noreturn]] inline void FalhaArgumentoInvalido() { throw ErroEngine(kErroArgumentoInvalido, "Invalid procedure call or argument"); }
[[noreturn]] inline void FalhaOverflow() { throw ErroEngine(kErroOverflow, "Overflow"); }
[[noreturn]] inline void FalhaIndice() { throw ErroEngine(kErroIndice, "Subscript out of range"); }
[[noreturn]] inline void FalhaTipo() { throw ErroEngine(kErroTipo, "Type mismatch"); }
// A file that could not be written (or made), with errno as the call left it.
[[noreturn]] inline void FalhaEscrita(int sistema) { throw ErroEngine(57, "Device I/O error", sistema); }
[[noreturn]] inline void FalhaCaminho(int sistema) { throw ErroEngine(76, "Path not found", sistema); }
[[noreturn]] inline void FalhaEntradaAusente(const char* nome) {
  throw ErroEngine(kErroEntradaAusente, std::string("Can't find DLL entry point ") + nome + " in KestroDec.so");
}
