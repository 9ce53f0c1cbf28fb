// Test helpers of the command families: the driver's state values of a coupon, and a table
// of calls that must be refused with nothing reaching the printer and every one of those
// state values left as it was.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/pagamentos.h"
#include "commands/tabela_export.h"
#include "testing/fake_printer.h"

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

struct Recusa {
  const char* nome;
  std::function<int()> chamada;
  int resultado = -2;
};

inline void ConfereRecusas(FakePrinter& p, const std::vector<Recusa>& casos) {
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto antes = EstadoCupom();
    p.ClearLog();
    EXPECT_EQ(c.chamada(), c.resultado);
    EXPECT_EQ(p.Received(), "");
    EXPECT_EQ(EstadoCupom(), antes);
  }
}

}  // namespace testkit
