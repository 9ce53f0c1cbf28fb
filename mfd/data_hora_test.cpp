// DataHora against the system calendar (timegm) over its whole range, and its cap.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "mfd/data_hora.h"

namespace {

std::string Texto(uint32_t segundos) {
  DataHora d;
  d.Define(segundos);
  CamposDataHora c{};
  c.DeDataHora(d);
  char out[20];
  c.Formata(out);
  return out;
}

TEST(DataHora, EveryDayFrom1970To2104AgreesWithTimegm) {
  std::tm tm{};
  tm.tm_mday = 1;
  tm.tm_mon = 0;
  tm.tm_year = 70;
  int dias = 0;
  for (;; ++dias) {
    tm.tm_hour = dias % 24;  // a different time of day on each day
    tm.tm_min = (dias * 7) % 60;
    tm.tm_sec = (dias * 13) % 60;
    std::tm norm = tm;
    const time_t t = timegm(&norm);
    if (norm.tm_year > 204) break;

    CamposDataHora esperado{};
    esperado.dia = static_cast<uint8_t>(norm.tm_mday);
    esperado.mes = static_cast<uint8_t>(norm.tm_mon + 1);
    esperado.ano = static_cast<uint16_t>(norm.tm_year + 1900);
    esperado.hora = static_cast<uint8_t>(norm.tm_hour);
    esperado.minuto = static_cast<uint8_t>(norm.tm_min);
    esperado.segundo = static_cast<uint8_t>(norm.tm_sec);

    DataHora d;
    d.DeCampos(esperado);
    ASSERT_EQ(d.Segundos(), static_cast<uint32_t>(t)) << norm.tm_mday << "/" << norm.tm_mon + 1
                                                     << "/" << norm.tm_year + 1900;
    CamposDataHora c{};
    c.DeDataHora(d);
    ASSERT_EQ(c.dia, esperado.dia) << t;
    ASSERT_EQ(c.mes, esperado.mes) << t;
    ASSERT_EQ(c.ano, esperado.ano) << t;
    ASSERT_EQ(c.hora, esperado.hora) << t;
    ASSERT_EQ(c.minuto, esperado.minuto) << t;
    ASSERT_EQ(c.segundo, esperado.segundo) << t;
    ASSERT_EQ(c.diaSemana, norm.tm_wday + 1) << t;
    char esperadoTexto[32];
    std::strftime(esperadoTexto, sizeof esperadoTexto, "%d/%m/%Y %H:%M:%S", &norm);
    char texto[20];
    c.Formata(texto);
    ASSERT_STREQ(texto, esperadoTexto) << t;

    tm = norm;
    tm.tm_mday += 1;
  }
  EXPECT_EQ(dias, 49308);  // 1970-01-01 .. 2104-12-31
}

TEST(DataHora, KnownMomentsAndTheCap) {
  EXPECT_EQ(Texto(0), "01/01/1970 00:00:00");
  EXPECT_EQ(Texto(951782400), "29/02/2000 00:00:00");
  EXPECT_EQ(Texto(4133980799u), "31/12/2100 23:59:59");
  EXPECT_EQ(Texto(4133980800u), "01/01/2101 00:00:00");
  EXPECT_EQ(Texto(0xFFFFFFFFu), "31/12/2104 23:59:59");
  EXPECT_EQ(Texto(DataHora::kMaximo), "31/12/2104 23:59:59");

  DataHora d;
  d.Define(0xFDEDAA00u);
  EXPECT_EQ(d.Segundos(), DataHora::kMaximo);
  d.Define(0xFDEDA9FEu);
  EXPECT_EQ(d.Segundos(), 0xFDEDA9FEu);
  const uint32_t acima = 0xFFFFFFF0u;
  d.Atribui(&acima);  // unchanged
  EXPECT_EQ(d.Segundos(), acima);
  CamposDataHora c{};
  c.DeDataHora(d);  // taken as the cap
  EXPECT_EQ(c.ano, 2104);
  EXPECT_EQ(c.segundo, 59);

  DataHora a, b;
  a.Define(4000000000u);
  b.Define(300000000u);
  uint32_t soma = 0;
  EXPECT_EQ(a.Soma(&soma, b), &soma);
  EXPECT_EQ(soma, DataHora::kMaximo);
  b.Define(5);
  a.Soma(&soma, b);
  EXPECT_EQ(soma, 4000000005u);

  // Fields set by hand beyond their width are printed whole and the text cut at 19 bytes.
  CamposDataHora largo{123, 4, 2000, 5, 6, 7, 0};
  char texto[20];
  largo.Formata(texto);
  EXPECT_STREQ(texto, "123/04/2000 05:06:0");

  CamposDataHora ano2000{1, 1, 2000, 0, 0, 0, 0};
  d.DeCampos(ano2000);
  EXPECT_EQ(d.Segundos(), 946684800u);
}

TEST(DataHora, Weekdays) {
  struct Caso {
    uint32_t segundos;
    uint8_t diaSemana;
  } const casos[] = {
      {0, 5},                 // Thursday 01/01/1970
      {2 * 86400, 7},         // Saturday
      {3 * 86400, 1},         // Sunday
      {951782400, 3},         // Tuesday 29/02/2000
  };
  for (const auto& c : casos) {
    DataHora d;
    d.Define(c.segundos);
    CamposDataHora f{};
    f.DeDataHora(d);
    EXPECT_EQ(f.diaSemana, c.diaSemana) << c.segundos;
  }
}

}  // namespace
