/*
 * Checks MontaIntervalo against one table of requests. Each row holds a request built by the
 * helpers below, the expected first and last, the option bits and the error text. The first, last
 * and bits are compared only when no error comes back, since a failed interval leaves them unset.
 * After the table, TextoIntervalo is checked once for a date interval and once for a counter
 * interval.
 */
#include "main/intervalo.h"

#include <gtest/gtest.h>

namespace kestro::ordalix {
namespace {

// Builds a counter request; both download flags keep their default of true and the reading option
// stays 0, so no option bit is set unless the kind is CRZ.
PedidoIntervalo Contadores(int tipo, const char* inicio, const char* fim) {
  PedidoIntervalo p;
  p.tipo = tipo;
  p.inicio = inicio;
  p.fim = fim;
  return p;
}

PedidoIntervalo Datas(Data inicio, Data fim) {
  PedidoIntervalo p;
  p.tipo = kIntervaloData;
  p.dataInicio = inicio;
  p.dataFim = fim;
  return p;
}

// Takes the request by value and turns off only the detail tape download, so MontaIntervalo writes
// "000000" as both first and last whatever the dates were.
PedidoIntervalo SoMF(PedidoIntervalo p) {
  p.mfdDownload = false;
  return p;
}

// Turning off the fiscal memory download sets the 0x2 bit; reading option 3 then adds both 0x1 and
// 0x8, giving the last case's 0x2 | 0x1 | 0x8.
PedidoIntervalo SoMFD(PedidoIntervalo p, int opcaoLeitura) {
  p.mfDownload = false;
  p.opcaoLeitura = opcaoLeitura;
  return p;
}

TEST(IntervaloTest, ChecksAndWritesTheInterval) {
  const struct {
    const char* nome;
    PedidoIntervalo pedido;
    const char* inicio;
    const char* fim;
    int opcoes;
    const char* erro;
  } casos[] = {
      {"COO 10 to 10", Contadores(kIntervaloCOO, "10", "10"), "000010", "000010", 0, ""},
      {"COO 0 to 5", Contadores(kIntervaloCOO, "0", "5"), "", "", 0, "COO inicial inválido."},
      {"two texts", Contadores(kIntervaloCOO, "abc", "x"), "", "", 0, "COO inicial inválido.\r\nCOO final inválido."},
      {"last below first", Contadores(kIntervaloCRZ, "20", "3"), "", "", 0, "CRZ final menor que CRZ inicial."},
      {"CRZ", Contadores(kIntervaloCRZ, "5", "10"), "000005", "000010", 0x4, ""},
      {"equal dates", Datas({3, 4, 2010}, {3, 4, 2010}), "03042010", "03042010", 0, ""},
      {"dates reversed", Datas({3, 4, 2010}, {2, 4, 2010}), "", "", 0, "Data Final menor que Data Inicial."},
      {"fiscal memory alone", SoMF(Datas({3, 4, 2010}, {9, 4, 2010})), "000000", "000000", 0, ""},
      {"detail tape alone, speed kept, block by block", SoMFD(Contadores(kIntervaloCOO, "1", "2"), 3), "000001",
       "000002", 0x2 | 0x1 | 0x8, ""},
  };
  for (const auto& c : casos) {
    const Intervalo r = MontaIntervalo(c.pedido);
    EXPECT_EQ(r.erro, c.erro) << c.nome;
    // Rows that expect an error give empty texts and 0, and those are never compared.
    if (r.erro.empty()) {
      EXPECT_EQ(r.inicio, c.inicio) << c.nome;
      EXPECT_EQ(r.fim, c.fim) << c.nome;
      EXPECT_EQ(r.opcoes, c.opcoes) << c.nome;
    }
  }
  EXPECT_EQ(TextoIntervalo(Datas({3, 4, 2010}, {5, 4, 2010})), "Data: 03/04/2010 - 05/04/2010");
  EXPECT_EQ(TextoIntervalo(Contadores(kIntervaloCOO, "1", "999999")), "COO: 1 - 999999");
}

}  // namespace
}  // namespace kestro::ordalix
