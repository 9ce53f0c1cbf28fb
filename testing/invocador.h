// Calls an export through its own signature with made-up arguments: "1" for each text (or
// an empty text where its bit is set in `vazios`), 1 for each integer, and a buffer of its
// own for each output; or with texts of the caller's. Header-only: for tests that walk
// export tables.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace testkit {

template <class T>
T Argumento(size_t i, uint32_t vazios) {
  if constexpr (std::is_same_v<T, const char*>) {
    return (vazios >> i & 1) != 0 ? "" : "1";
  } else if constexpr (std::is_same_v<T, char*>) {
    static char buffers[16][4096];
    return buffers[i];
  } else if constexpr (std::is_same_v<T, int16_t*>) {
    static int16_t valores[16];
    return &valores[i];
  } else if constexpr (std::is_same_v<T, int32_t*>) {
    static int32_t valores[16];
    return &valores[i];
  } else if constexpr (std::is_same_v<T, uint32_t*>) {
    static uint32_t valores[16];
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

// The same with one text of the caller's for each argument: texts as given (nullptr
// included), writable texts a copy, integers the text's value (an integer by reference: a
// variable holding it, nullptr for no text), outputs a buffer of their own.
template <class T>
T ArgumentoDeTexto(size_t i, const std::vector<const char*>& textos) {
  static char escritos[16][128];
  if constexpr (std::is_same_v<T, const char*>) {
    return textos[i];
  } else if constexpr (std::is_same_v<T, char*>) {
    if (textos[i] == nullptr) return nullptr;
    std::snprintf(escritos[i], sizeof escritos[i], "%s", textos[i]);
    return escritos[i];
  } else if constexpr (std::is_same_v<T, int32_t*>) {
    static int32_t valores[16];
    if (textos[i] == nullptr) return nullptr;
    valores[i] = static_cast<int32_t>(std::atoi(textos[i]));
    return &valores[i];
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(std::atoi(textos[i] != nullptr ? textos[i] : "0"));
  } else {
    return Argumento<T>(i, 0);
  }
}

template <class... A, size_t... I>
int ChamaComTextos(int (*f)(A...), const std::vector<const char*>& textos,
                   std::index_sequence<I...>) {
  return f(ArgumentoDeTexto<A>(I, textos)...);
}

template <class... A>
std::function<int(const std::vector<const char*>&)> InvocadorTextos(int (*f)(A...)) {
  return [f](const std::vector<const char*>& textos) {
    return ChamaComTextos(f, textos, std::index_sequence_for<A...>{});
  };
}

}  // namespace testkit
