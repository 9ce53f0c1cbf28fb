// Step I of a capture from the printer: the interval the operator chose, checked and
// written as the reader takes it, and the reader's option bits.
#pragma once
#include <string>

#include "main/configuracao_tela.h"

namespace kestro::ordalix {

inline constexpr int kIntervaloCOO = 0, kIntervaloData = 1, kIntervaloCRZ = 2;

// "COO", "Data" or "CRZ" (any kind but COO and CRZ is a date interval).
const char* NomeIntervalo(int tipo);

struct Intervalo {
  std::string inicio, fim;  // "%06d" numbers or "ddMMyyyy" dates; "000000" twice: MF alone
  int opcoes = 0;           // bits of DLL_ConfigParameters
  std::string erro;         // not empty: the run ends with it
};

struct PedidoIntervalo {
  int tipo = kIntervaloCOO;
  std::string inicio, fim;  // the COO or CRZ edits
  Data dataInicio, dataFim;
  bool mfDownload = true, mfdDownload = true;
  int opcaoLeitura = 0;  // command line "S": 1 keep the speed, 2 block by block, 3 both
};

Intervalo MontaIntervalo(const PedidoIntervalo& p);

// The interval as the log's header shows it: kind, ": ", first " - " last.
std::string TextoIntervalo(const PedidoIntervalo& p);

}  // namespace kestro::ordalix
