// Small text helpers the listing writers share with the driver's formatters and the line
// writer's trims; kept here, private to mfd/, until those units are in place.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestro::local {

// Cut to `largura`, or padded with `preenche` on the left (esquerda) or the right.
inline void PreencheTexto(std::string& texto, size_t largura, char preenche, bool esquerda) {
  if (texto.size() > largura) {
    texto.resize(largura);
  } else if (texto.size() < largura) {
    const std::string fill(largura - texto.size(), preenche);
    texto = esquerda ? fill + texto : texto + fill;
  }
}

inline std::string ExtraiDigitos(std::string_view texto) {
  std::string out;
  for (char c : texto)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

// "DDMMYYYY" into "YYYYMMDD"; a shorter text comes back as it is.
inline std::string InverteData(std::string_view data) {
  if (data.size() < 8) return std::string(data);
  return std::string(data.substr(4, 4)) + std::string(data.substr(2, 2)) +
         std::string(data.substr(0, 2));
}

// True when every byte is 0xFF or a blank (an empty field is empty).
inline bool CampoVazio(std::string_view campo) {
  for (char c : campo)
    if (c != ' ' && c != '\xFF') return false;
  return true;
}

// Value of the leading decimal digits of the first n (at most 15) characters.
inline int32_t CampoParaInteiro(std::string_view campo, size_t n) {
  if (n > 15) n = 15;
  const std::string parte(campo.substr(0, n));
  return static_cast<int32_t>(std::strtoll(parte.c_str(), nullptr, 10));
}

// Blanks, tabs and CR removed at both ends.
inline void RetiraEspacos(std::string& texto) {
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t ini = 0;
  while (ini < texto.size() && branco(texto[ini])) ++ini;
  size_t fim = texto.size();
  while (fim > ini && branco(texto[fim - 1])) --fim;
  texto = texto.substr(ini, fim - ini);
}

// Blanks, tabs and CR removed at the end, never the first character.
inline void RetiraEspacosDireita(std::string& texto) {
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  size_t fim = texto.size();
  while (fim > 1 && branco(texto[fim - 1])) --fim;
  texto.resize(fim);
}

}  // namespace kestro::local
