// Test helper of the command families: the driver's state values of a coupon, taken before
// and after a call to see that a refused call left every one of them as it was.
#pragma once
#include <map>
#include <string>

#include "commands/pagamentos.h"
#include "commands/tabela_export.h"

namespace testkit {

inline std::map<std::string, std::string> EstadoCupom() {
  std::map<std::string, std::string> valores;
  for (const char* nome : {"COO", "EmFechamento", "PodeCancelar", "UltimoItem", "ValorRecebido",
                           "ValorPagamentoVinculado", "ValorUltimoCupom"})
    valores[nome] = kestro::LeEstado(nome);
  for (int i = 1; i <= 16; ++i) {
    const std::string nome = kestro::NomeFormaPagamento(i);
    valores[nome] = kestro::LeEstado(nome.c_str());
  }
  return valores;
}

}  // namespace testkit
