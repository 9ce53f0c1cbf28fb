// DataHora: a moment as unsigned seconds since 01/01/1970 00:00:00 on a plain calendar
// (no time zone, no summer time), capped at the last second of 31/12/2104, and its
// calendar fields CamposDataHora. Self-contained: also built into the reader library.
#pragma once
#include <cstdint>

class DataHora;

struct CamposDataHora {
  uint8_t dia;         // 1 to 31
  uint8_t mes;         // 1 to 12
  uint16_t ano;        // 1970 to 2104
  uint8_t hora;        // 0 to 23
  uint8_t minuto;
  uint8_t segundo;
  uint8_t diaSemana;   // 1 Sunday to 7 Saturday

  // All seven fields from the count (a count above the cap is taken as the cap).
  void DeDataHora(const DataHora& valor);
  // "dd/mm/yyyy hh:mm:ss" and a NUL: 20 bytes.
  void Formata(char* out) const;
};

class DataHora {
 public:
  static constexpr uint32_t kMaximo = 0xFDEDA9FFu;  // 31/12/2104 23:59:59

  DataHora() = default;
  // The count, capped.
  void Define(uint32_t segundos);
  // The count, unchanged.
  void Atribui(const uint32_t* segundos);
  // out = this count plus the other's, capped; returns out.
  uint32_t* Soma(uint32_t* out, const DataHora& outro) const;
  // Seconds from 01/01/1970 00:00:00 to the fields' moment (the weekday is not read).
  void DeCampos(const CamposDataHora& campos);
  uint32_t Segundos() const { return segundos_; }

 private:
  uint32_t segundos_ = 0;
};
