// Bounds of the driver's long reads from the printer that a user may change: values of the
// configuration store's key "Timings" (seconds or mebibytes, see the README), read at each
// reception; a missing or malformed value leaves the built-in bound. And the overall
// deadline those receptions run against.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestro {

inline constexpr const char* kChaveLimites = "Timings";
// The largest values taken: a day, and the size of the largest answer a reading keeps.
inline constexpr uint32_t kMaximoSegundos = 24 * 60 * 60;
inline constexpr uint32_t kMaximoMegabytes = 64;

// The value `nome` of the key in seconds, or `padrao` when it is missing or is not a
// whole number from 1 to kMaximoSegundos.
std::chrono::milliseconds LimiteTempo(std::string_view nome, std::chrono::milliseconds padrao);
// The value `nome` in mebibytes (1 to kMaximoMegabytes), or `padrao` (bytes) as above.
size_t LimiteTamanho(std::string_view nome, size_t padrao);

// A time in poll units of the serial link, rounded up.
int PollsDe(std::chrono::milliseconds tempo);

// A time from the start of a reception after which it gives up.
class PrazoLeitura {
 public:
  explicit PrazoLeitura(std::chrono::milliseconds limite)
      : fim_(std::chrono::steady_clock::now() + limite) {}
  bool Vencido() const { return std::chrono::steady_clock::now() >= fim_; }
  // `polls` poll units of the serial link, fewer when the deadline comes first (0 once
  // it has passed), so that no wait runs past it.
  int Polls(int polls) const;

 private:
  std::chrono::steady_clock::time_point fim_;
};

}  // namespace kestro
