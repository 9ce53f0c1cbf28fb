// FI queries over the driver's state values and constants.
#include <cstdio>

#include "commands/fi/fi_comum.h"
#include "commands/fi/fi_exports.h"
#include "commands/pagamentos.h"
#include "link/formatters.h"

using namespace kestro;
using namespace kestro::fi;

#include "commands/linhas_define.h"
#include "commands/fi/fi_registradores.inc"
#include "commands/linhas_fim.h"

namespace kestro {
// The firmware version text of the link state: no answer of the older printers carries it.
std::string_view VersaoFirmwareECF() { return "0000"; }
}  // namespace kestro

namespace {

// A text built from the state values, written as a query's output.
template <auto F>
int ConsultaEstado(const LinhaExport& l, char* saida, std::string (*valor)()) {
  const QuadroExport q(l.NomeSaida(), QuadroExport::SemEntrada{});
  if (auto r = Entrada<F>(l, saida)) return *r;
  if (!TemSaida(saida)) return -2;
  if (auto r = PreparaConsultaCompleta(q)) return *r;
  q.EscreveTexto(saida, valor());
  return q.SaidaConsulta(1);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI_ValorPagoUltimoCupom(char* Valor) {
  return ConsultaEstado<&Kestro_FI_ValorPagoUltimoCupom>(
      kKestro_FI_ValorPagoUltimoCupom, Valor, [] {
        char texto[32];
        std::snprintf(texto, sizeof texto, "%014llu",
                      static_cast<unsigned long long>(SomaFormasPagamento()));
        return std::string(texto).substr(std::string(texto).size() - 14);
      });
}

KESTRO_EXPORT int Kestro_FI_UltimoItemVendido(char* Item) {
  return ConsultaEstado<&Kestro_FI_UltimoItemVendido>(kKestro_FI_UltimoItemVendido, Item, [] {
    std::string item = SoDigitos(LeEstado("UltimoItem").c_str());
    return std::string(Kestro_Util_ZerosEsquerda(item.data(), 4));
  });
}

KESTRO_EXPORT int Kestro_FI_VersaoFirmware(char* Versao) {
  return ConsultaEstado<&Kestro_FI_VersaoFirmware>(kKestro_FI_VersaoFirmware, Versao, [] {
    return "0" + std::string(VersaoFirmwareECF().substr(0, 3));
  });
}
