/*
 * Wraps the C-style text helpers (Kestro_Util_*) for std::string and string_view. Each wrapper
 * copies its input into a zero-filled, NUL-terminated Buffer with room to spare, calls the helper
 * on that buffer, and copies the C string back out.
 */
#include "mfd/formatadores_mfd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "link/formatters.h"
#include "mfd/saida_mfd.h"

namespace kestro::fmt {
namespace {

constexpr size_t kLarguraMaxima = 300;  // what Kestro_Util_PreencheTexto takes

// The text as a NUL-terminated buffer with room for `extra` more bytes: on the stack for the
// short fields of every item, on the heap for a long text.
class Buffer {
 public:
  // Example: a 20-byte text with extra 300 needs 321 bytes, more than the 128 on the stack, so it
  // goes on the heap.
  Buffer(std::string_view texto, size_t extra) {
    const size_t tamanho = texto.size() + extra + 1;
    if (tamanho > sizeof pilha_) {
      heap_.assign(tamanho, '\0');
      dados_ = heap_.data();
    } else {
      std::memset(pilha_, 0, tamanho);
    }
    if (!texto.empty()) std::memcpy(dados_, texto.data(), texto.size());
  }
  // Copying is deleted because dados_ would still point into the source object's pilha_.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  char* data() { return dados_; }

 private:
  char pilha_[128];
  std::vector<char> heap_;
  char* dados_ = pilha_;
};

}  // namespace

void PreencheTexto(std::string& texto, size_t largura, char preenche, bool esquerda) {
  largura = std::min(largura, kLarguraMaxima);
  // Both the text and the width are capped at 300, so the buffer never exceeds 601 bytes.
  Buffer b(std::string_view(texto).substr(0, kLarguraMaxima), largura);
  Kestro_Util_PreencheTexto(b.data(), static_cast<int>(largura), preenche, esquerda ? "E" : "D");
  texto = b.data();
}

std::string ExtraiDigitos(std::string_view texto) {
  Buffer b(texto, 0);
  Buffer out(std::string_view(), texto.size());
  Kestro_Util_ExtraiDigitos(out.data(), b.data());
  return out.data();
}

std::string InverteData(std::string_view data) {
  Buffer b(data, 0);
  char out[9];
  Kestro_Util_InverteData(out, b.data());
  return out;
}

bool CampoVazio(std::string_view campo) {
  // The field is passed with its size and is not copied.
  return Kestro_Util_CampoVazio(campo.data(), static_cast<int>(campo.size()));
}

int32_t CampoParaInteiro(std::string_view campo, size_t n) {
  // A count past the field's end is cut to its size.
  n = std::min(n, campo.size());
  Buffer b(campo.substr(0, n), 0);
  return Kestro_Util_CampoParaInteiro(b.data(), static_cast<int>(n));
}

void RetiraEspacos(std::string& texto) {
  Buffer b(texto, 0);
  mfd::Kestro_Util_RetiraEspacos(b.data());
  texto = b.data();
}

void RetiraEspacosDireita(std::string& texto) {
  Buffer b(texto, 0);
  mfd::Kestro_Util_RetiraEspacosDireita(b.data());
  texto = b.data();
}

}  // namespace kestro::fmt
