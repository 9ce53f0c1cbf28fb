// Calls an export through its own signature with made-up arguments: "1" for each text (or
// an empty text where its bit is set in `vazios`), 1 for each integer, and a buffer of its
// own for each output. Header-only: for tests that walk export tables.
#pragma once
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace testkit {

template <class T>
T Argumento(size_t i, uint32_t vazios) {
  if constexpr (std::is_same_v<T, const char*>) {
    return (vazios >> i & 1) != 0 ? "" : "1";
  } else if constexpr (std::is_same_v<T, char*>) {
    static char buffers[12][4096];
    return buffers[i];
  } else if constexpr (std::is_same_v<T, int16_t*>) {
    static int16_t valores[12];
    return &valores[i];
  } else if constexpr (std::is_same_v<T, int32_t*>) {
    static int32_t valores[12];
    return &valores[i];
  } else {
    return T{1};
  }
}

template <class... A, size_t... I>
int Chama(int (*f)(A...), [[maybe_unused]] uint32_t vazios, std::index_sequence<I...>) {
  return f(Argumento<A>(I, vazios)...);
}

template <class... A>
std::function<int(uint32_t)> Invocador(int (*f)(A...)) {
  return [f](uint32_t vazios) { return Chama(f, vazios, std::index_sequence_for<A...>{}); };
}

}  // namespace testkit
