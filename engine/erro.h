// The engine's errors: the old runtime's error numbers with their descriptions, raised
// as exceptions and caught where the procedure that reports them catches.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

class ErroEngine : public std::runtime_error {
 public:
  ErroEngine(int32_t numero, const std::string& descricao) : std::runtime_error(descricao), numero_(numero) {}
  int32_t numero() const { return numero_; }

 private:
  int32_t numero_;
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
[[noreturn]] inline void FalhaEntradaAusente(const char* nome) {
  throw ErroEngine(kErroEntradaAusente, std::string("Can't find DLL entry point ") + nome + " in KestroDec.so");
}
