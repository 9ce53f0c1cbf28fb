#include "mfd/formatadores_mfd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "link/formatters.h"
#include "mfd/saida_mfd.h"

namespace kestro::fmt {
namespace {

constexpr size_t kLarguraMaxima = 300;  // what Kestro_Util_PreencheTexto takes

// The text as a NUL-terminated buffer with room for `extra` more bytes.
std::vector<char> Buffer(std::string_view texto, size_t extra) {
  std::vector<char> b(texto.size() + extra + 1, '\0');
  std::memcpy(b.data(), texto.data(), texto.size());
  return b;
}

}  // namespace

void PreencheTexto(std::string& texto, size_t largura, char preenche, bool esquerda) {
  largura = std::min(largura, kLarguraMaxima);
  std::vector<char> b = Buffer(std::string_view(texto).substr(0, kLarguraMaxima), largura);
  Kestro_Util_PreencheTexto(b.data(), static_cast<int>(largura), preenche, esquerda ? "E" : "D");
  texto = b.data();
}

std::string ExtraiDigitos(std::string_view texto) {
  std::vector<char> b = Buffer(texto, 0);
  std::vector<char> out(b.size(), '\0');
  Kestro_Util_ExtraiDigitos(out.data(), b.data());
  return out.data();
}

std::string InverteData(std::string_view data) {
  std::vector<char> b = Buffer(data, 0);
  char out[9];
  Kestro_Util_InverteData(out, b.data());
  return out;
}

bool CampoVazio(std::string_view campo) {
  return Kestro_Util_CampoVazio(campo.data(), static_cast<int>(campo.size()));
}

int32_t CampoParaInteiro(std::string_view campo, size_t n) {
  n = std::min(n, campo.size());
  std::vector<char> b = Buffer(campo.substr(0, n), 0);
  return Kestro_Util_CampoParaInteiro(b.data(), static_cast<int>(n));
}

void RetiraEspacos(std::string& texto) {
  std::vector<char> b = Buffer(texto, 0);
  mfd::Kestro_Util_RetiraEspacos(b.data());
  texto = b.data();
}

void RetiraEspacosDireita(std::string& texto) {
  std::vector<char> b = Buffer(texto, 0);
  mfd::Kestro_Util_RetiraEspacosDireita(b.data());
  texto = b.data();
}

}  // namespace kestro::fmt
