// The calendar of DataHora: Gregorian leap years, counted from 01/01/1972 in steps of
// 12 years where no century year falls inside.
#include "mfd/data_hora.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kDia = 86400;
constexpr uint16_t kAcumulado[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Leap year; a century year when divisible by 400 (its century divisible by 4).
bool Bissexto(uint32_t ano) {
  if (ano % 4 != 0) return false;
  if (ano % 100 != 0) return true;
  return (ano / 100) % 4 == 0;
}

uint32_t DiasDoAno(uint32_t ano) { return Bissexto(ano) ? 366 : 365; }

// True when a century year lies in [inicio, inicio + anos).
bool TemSeculo(uint32_t inicio, uint32_t anos) {
  const uint32_t proximo = (inicio + 99) / 100 * 100;
  return proximo < inicio + anos;
}

}  // namespace

void DataHora::Define(uint32_t segundos) { segundos_ = segundos > kMaximo ? kMaximo : segundos; }

void DataHora::Atribui(const uint32_t* segundos) {
  if (segundos != nullptr) segundos_ = *segundos;
}

uint32_t* DataHora::Soma(uint32_t* out, const DataHora& outro) const {
  const uint64_t soma = static_cast<uint64_t>(segundos_) + outro.segundos_;
  *out = soma > kMaximo ? kMaximo : static_cast<uint32_t>(soma);
  return out;
}

void DataHora::DeCampos(const CamposDataHora& c) {
  uint32_t dias = 0;
  const uint32_t ano = c.ano;
  if (ano < 1972) {
    dias = 365u * (ano >= 1970 ? ano - 1970 : 0);
  } else {
    const uint32_t desde = ano - 1972;
    dias = 730 + 1461 * (desde / 4);
    const uint32_t resto = desde % 4;
    if (resto > 0) dias += 366 + 365 * (resto - 1);
    // Century years from 2100 up to the year's own century that are not leap years.
    for (uint32_t seculo = 2100; seculo < ano; seculo += 100) {
      if (!Bissexto(seculo)) --dias;
    }
  }
  const unsigned m = c.mes >= 1 && c.mes <= 12 ? c.mes - 1u : 0u;
  dias += kAcumulado[Bissexto(ano) ? 1 : 0][m] + c.dia;
  const uint64_t total =
      ((static_cast<uint64_t>(dias) * 24 + c.hora) * 60 + c.minuto) * 60 + c.segundo - kDia;
  segundos_ = static_cast<uint32_t>(total);
}

void CamposDataHora::DeDataHora(const DataHora& valor) {
  const uint32_t s = valor.Segundos() > DataHora::kMaximo ? DataHora::kMaximo : valor.Segundos();
  segundo = static_cast<uint8_t>(s % 60);
  minuto = static_cast<uint8_t>(s / 60 % 60);
  hora = static_cast<uint8_t>(s / 3600 % 24);
  const uint32_t d = s / kDia;
  const uint32_t semana = (d + 5) % 7;
  diaSemana = static_cast<uint8_t>(semana == 0 ? 7 : semana);

  uint32_t a = 0;
  uint32_t diaDoAno = 0;
  if (d < 731) {
    a = 1970 + d / 365;
    diaDoAno = d % 365;
  } else {
    const uint32_t alvo = d - 730;  // days since 01/01/1972
    a = 1972;
    uint32_t contados = 0;
    // Whole 12-year steps (three leap cycles) while no century year falls inside.
    while (!TemSeculo(a, 12) && contados + 4383 <= alvo) {
      contados += 4383;
      a += 12;
    }
    while (contados + DiasDoAno(a) <= alvo) {
      contados += DiasDoAno(a);
      ++a;
    }
    diaDoAno = alvo - contados;
  }
  ano = static_cast<uint16_t>(a);
  const uint16_t* tabela = kAcumulado[Bissexto(a) ? 1 : 0];
  unsigned m = 1;
  while (m < 12 && tabela[m] <= diaDoAno) ++m;
  mes = static_cast<uint8_t>(m);
  dia = static_cast<uint8_t>(diaDoAno - tabela[m - 1] + 1);
}

void CamposDataHora::Formata(char* out) const {
  // Every stamp of the listing comes through here: plain digits when each field fits its
  // width, the library's formatting (a longer field shifts the rest) otherwise.
  if (dia < 100 && mes < 100 && ano < 10000 && hora < 100 && minuto < 100 && segundo < 100) {
    const auto dois = [](char* p, unsigned v) {
      p[0] = static_cast<char>('0' + v / 10);
      p[1] = static_cast<char>('0' + v % 10);
    };
    dois(out, dia);
    out[2] = '/';
    dois(out + 3, mes);
    out[5] = '/';
    dois(out + 6, ano / 100u);
    dois(out + 8, ano % 100u);
    out[10] = ' ';
    dois(out + 11, hora);
    out[13] = ':';
    dois(out + 14, minuto);
    out[16] = ':';
    dois(out + 17, segundo);
    out[19] = '\0';
    return;
  }
  char texto[64];
  std::snprintf(texto, sizeof texto, "%02u/%02u/%04u %02u:%02u:%02u", static_cast<unsigned>(dia),
                static_cast<unsigned>(mes), static_cast<unsigned>(ano), static_cast<unsigned>(hora),
                static_cast<unsigned>(minuto), static_cast<unsigned>(segundo));
  std::memcpy(out, texto, 19);
  out[19] = '\0';
}
