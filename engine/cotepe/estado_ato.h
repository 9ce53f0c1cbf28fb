// Module state of the Ato COTEPE record writers: the reading period and its range test,
// the record prefixes and the printer's decimals. One copy per calling thread, kept
// between runs; each run sets what it uses before its writers read it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Serial number (20), additional-MF letter (1), model (20), user number (2), formatted.
struct PrefixoAto {
  std::string NumeroSerie;
  std::string MFAdicional;
  std::string Modelo;
  std::string NumeroUsuario;
};

struct EstadoAtoCotepe {
  // Reading period of the detail-tape run: 1 by COO, 2 by date, 3 by the COO range of a
  // CRZ reading.
  int16_t ModoLeituraAto = 0;
  std::string LeituraIni;
  std::string LeituraFim;
  std::string LeituraCooIni;
  std::string LeituraCooFim;
  // Where the COO counter restarted in the order the documents were stored: the Id of
  // each COO row that begins a new million, ascending. And the million, counted from the
  // first stored document, in which a reading whose first COO is above its last begins
  // (-1 when no stored document lies at or above its first COO).
  std::vector<int64_t> ReiniciosCoo;
  int32_t CicloInicioLeitura = 0;

  PrefixoAto PrefixoRegistro;   // detail-tape run
  PrefixoAto PrefixoRegistroZ;  // Z-report run
  std::string CnpjUsuarioZ;
  int16_t CasasDecimaisQtd = 0;
  int16_t CasasDecimaisUn = 0;
};

EstadoAtoCotepe& EstadoAto();
