/*
 * Parses a fourteen-digit ddmmyyyyhhmmss text into checked fields. It converts between those
 * fields and a seconds-since-2000 count by going through DataHora's seconds since 1970, shifted by
 * a fixed constant.
 */
#include "reader/data_hora_mfd.h"

#include <cstdio>

namespace tornel {
namespace {

// Seconds from 01/01/1970 to 01/01/2000 00:00:00: 10957 days of 86400 seconds.
constexpr uint32_t kSegundos1970a2000 = 946684800;

// Gregorian rule: 2000 is a leap year, 2100 is not.
bool Bissexto(int ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

int DiasDoMes(int mes, int ano) {
  static constexpr int kDias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mes == 2 && Bissexto(ano) ? 29 : kDias[mes - 1];
}

}  // namespace

std::optional<CamposDataHora> LeDataHora(std::string_view t) {
  if (t.size() < 14) return std::nullopt;
  // Only the first fourteen characters must be digits; anything after them is ignored.
  for (size_t i = 0; i < 14; ++i)
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (t[at + i] - '0');
    return v;
  };
  const int dia = num(0, 2), mes = num(2, 2), ano = num(4, 4);
  const int hora = num(8, 2), minuto = num(10, 2), segundo = num(12, 2);
  // The day is checked against its month, so 29022001 fails while 29022000 passes.
  if (mes < 1 || mes > 12 || ano < 1970 || ano > 2104 || dia < 1 || dia > DiasDoMes(mes, ano) || hora > 23 ||
      minuto > 59 || segundo > 59)
    return std::nullopt;
  CamposDataHora c{};
  c.dia = static_cast<uint8_t>(dia);
  c.mes = static_cast<uint8_t>(mes);
  c.ano = static_cast<uint16_t>(ano);
  c.hora = static_cast<uint8_t>(hora);
  c.minuto = static_cast<uint8_t>(minuto);
  c.segundo = static_cast<uint8_t>(segundo);
  return c;
}

uint32_t SegundosDesde2000(const CamposDataHora& campos) {
  DataHora d;
  d.DeCampos(campos);
  // A moment at or before 2000 gives 0 instead of wrapping the unsigned subtraction.
  return d.Segundos() > kSegundos1970a2000 ? d.Segundos() - kSegundos1970a2000 : 0;
}

std::string DiaDe(uint32_t segundos2000) {
  DataHora d;
  const uint64_t desde1970 = static_cast<uint64_t>(segundos2000) + kSegundos1970a2000;
  // Sums beyond DataHora::kMaximo are clamped rather than truncated to 32 bits.
  d.Define(desde1970 > DataHora::kMaximo ? DataHora::kMaximo : static_cast<uint32_t>(desde1970));
  CamposDataHora c{};
  c.DeDataHora(d);
  char texto[16];
  std::snprintf(texto, sizeof texto, "%02u%02u%04u", static_cast<unsigned>(c.dia), static_cast<unsigned>(c.mes),
                static_cast<unsigned>(c.ano));
  return texto;
}

}  // namespace tornel
