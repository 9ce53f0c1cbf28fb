// Number and date conversions.
#include "engine/conversions.h"

#include <charconv>
#include <locale>

#include "engine/erro.h"
#include "engine/variaveis.h"

namespace {
// Mid$ of the old runtime: characters from inicio (1-based), fewer beyond the end.
std::string Meio(const std::string& s, size_t inicio, size_t quantos) {
  if (inicio > s.size()) return {};
  return s.substr(inicio - 1, quantos);
}
}  // namespace

namespace MFuncoes {

double ConverteValor(std::string& texto) {
  // Before SetupDecoder the separator is empty; dropping the comma would read 12,50 as
  // 1250, so the comma then stays.
  const std::string separador = Estado().SeparadorDecimal.empty() ? "," : Estado().SeparadorDecimal;
  std::string trocado;
  for (char c : texto) {
    if (c == ',') trocado += separador;
    else trocado += c;
  }
  texto = trocado;
  // Blanks around the number are allowed; the mark may be either, once.
  size_t a = trocado.find_first_not_of(' '), b = trocado.find_last_not_of(' ');
  if (a == std::string::npos) FalhaTipo();
  std::string numero = trocado.substr(a, b - a + 1);
  for (char& c : numero)
    if (c == ',') c = '.';
  if (!numero.empty() && numero[0] == '+') numero.erase(0, 1);
  double valor = 0;
  const auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), valor,
                                           std::chars_format::fixed);
  if (erro == std::errc::result_out_of_range) FalhaOverflow();
  if (erro != std::errc() || fim != numero.data() + numero.size()) FalhaTipo();
  return valor;
}

std::string InverteDataBarras(const std::string& texto) {
  return Meio(texto, 7, 4) + Meio(texto, 4, 2) + Meio(texto, 1, 2);
}

}  // namespace MFuncoes

std::string SeparadorDecimalLocal() {
  try {
    const std::locale usuario("");
    return std::string(1, std::use_facet<std::numpunct<char>>(usuario).decimal_point());
  } catch (const std::exception&) {
    return ".";
  }
}

std::string TextoSistema(const SysString* handle) {
  if (handle == nullptr || *handle == nullptr) return {};
  return std::string(*handle, SysStringByteLen(*handle));
}
