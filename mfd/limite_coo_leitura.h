// A damaged bound of a reading by COO, read alike by the decoder and by the image's selection.
#pragma once
#include <string>
#include <string_view>

namespace kestro {

// The bound v (8 bytes as read) of a reading by COO ("00" and six digits) beside the sound bound
// outro, one byte of it damaged: the COO it still names, or empty where that byte leaves it in
// doubt. A byte in the two leading zeros leaves the six digits; a byte of no digit among them
// that is one bit off a single digit keeping the bounds in order is that digit.
inline std::string COODoLimiteDanificado(std::string_view v, std::string_view outro, bool fim) {
  const auto digito = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  if (v.size() != 8) return {};
  int fora = -1, quantos = 0;
  for (int i = 2; i < 8; ++i)
    if (!digito(v[static_cast<size_t>(i)])) {
      fora = i;
      ++quantos;
    }
  if (quantos == 0 && (v[0] != '0') != (v[1] != '0')) {
    const std::string seis = "00" + std::string(v.substr(2));
    return (fim ? seis < outro : seis > outro) ? std::string() : seis;
  }
  if (quantos != 1 || v[0] != '0' || v[1] != '0') return {};
  std::string certo, candidato(v);
  int umBit = 0;
  for (char c = '0'; c <= '9'; ++c) {
    candidato[static_cast<size_t>(fora)] = c;
    if (fim ? candidato < outro : candidato > outro) continue;
    const unsigned bits = static_cast<unsigned char>(c ^ v[static_cast<size_t>(fora)]);
    if ((bits & (bits - 1)) != 0) continue;
    certo = candidato;
    ++umBit;
  }
  return umBit == 1 ? certo : std::string();
}

// A date bound (yyyymmdd) whose six last digits are a COO, beside a COO bound: the pair read as
// dates ends (fimData, yyyymmdd) before the user's registration (usuario, yyyymmdd), so no
// document of the capture lies in it, and the pair is a reading by COO.
inline bool DatasAntesDoUsuario(std::string_view fimData, std::string_view usuario) {
  const auto data = [](std::string_view d) {
    if (d.size() != 8 || d[0] != '2') return false;
    for (char c : d)
      if (static_cast<unsigned char>(c - '0') >= 10) return false;
    const int ano = std::stoi(std::string(d.substr(0, 4))), mes = std::stoi(std::string(d.substr(4, 2))),
              dia = std::stoi(std::string(d.substr(6, 2)));
    return ano <= 2031 && mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
  };
  return data(usuario) && (!data(fimData) || fimData < usuario);
}

}  // namespace kestro
