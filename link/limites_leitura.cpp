// User bounds of the long reads, from the configuration store.
#include "link/limites_leitura.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "link/serial_link.h"
#include "link/transport_log.h"
#include "platform/store.h"

namespace kestro {
namespace {

// A whole number from 1 to `maximo`; anything else keeps the default, with a line in the log.
std::optional<uint32_t> Valor(std::string_view nome, uint32_t maximo) {
  // A missing value falls back to the default without writing a log line.
  const std::optional<std::string> texto = platform::Registry::Read(kChaveLimites, nome);
  if (!texto) return std::nullopt;
  uint32_t v = 0;
  const auto [fim, erro] = std::from_chars(texto->data(), texto->data() + texto->size(), v);
  // from_chars rejects leading blanks, signs and overflow. Checking fim also rejects trailing text
  // such as "10s", and zero is rejected on its own.
  if (erro != std::errc() || fim != texto->data() + texto->size() || v == 0) {
    LogFormato("Valor invalido de %s em Timings: %s", std::string(nome).c_str(), texto->c_str());
    return std::nullopt;
  }
  // A value over the largest allowed is logged with that limit and replaced by the default.
  if (v > maximo) {
    LogFormato("Valor de %s em Timings acima de %u: %s; usado o padrao", std::string(nome).c_str(), maximo,
               texto->c_str());
    return std::nullopt;
  }
  return v;
}

}  // namespace

std::chrono::milliseconds LimiteTempo(std::string_view nome, std::chrono::milliseconds padrao) {
  const std::optional<uint32_t> v = Valor(nome, kMaximoSegundos);
  return v ? std::chrono::seconds{*v} : padrao;
}

size_t LimiteTamanho(std::string_view nome, size_t padrao) {
  const std::optional<uint32_t> v = Valor(nome, kMaximoMegabytes);
  // Mebibytes become bytes by shifting left 20 bits: 64 gives 67108864.
  return v ? size_t{*v} << 20 : padrao;
}

int PollsDe(std::chrono::milliseconds tempo) {
  const auto poll = std::max(Temporizacao().poll, std::chrono::milliseconds{1});
  // This is ceiling division: 250 ms at a 100 ms poll gives (250 + 99) / 100 = 3. The poll is at
  // least 1 ms so the division is never by zero, and the result is capped at INT_MAX.
  return static_cast<int>(std::min<int64_t>((tempo + poll - std::chrono::milliseconds{1}) / poll, INT_MAX));
}

int PrazoLeitura::Polls(int polls) const {
  const auto resta = fim_ - std::chrono::steady_clock::now();
  if (resta <= resta.zero()) return 0;
  // The remaining time is rounded up to whole milliseconds, so a last fraction still counts as one
  // poll: with 150 ms left and a 100 ms poll, at most 2 polls are allowed.
  return std::min(polls, PollsDe(std::chrono::ceil<std::chrono::milliseconds>(resta)));
}

}  // namespace kestro
