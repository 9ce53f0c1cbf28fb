// FIR tables, menu and counter sales: the rows of fir_mesas.inc and the exports a row
// cannot say (sales in pieces of 65000, the check that opens and closes, programming of
// payment forms, the configuration template).
#include <string>

#include "commands/configuracao.h"
#include "commands/fi/fi_comum.h"
#include "commands/fir/fir_exports.h"
#include "commands/fir/fir_linhas.h"
#include "link/char_maps.h"

using namespace kestro;
using namespace kestro::fi;
using C = kestro::fir::Campo;

#include "commands/linhas_define.h"
#include "commands/fir/fir_mesas.inc"
#include "commands/linhas_fim.h"

namespace {

// The largest quantity one sale command carries.
constexpr long kQuantidadeMaxima = 65000;

// A sale of up to six digits of whole units (as the export's row read them) in pieces of at
// most 65000: the whole pieces first, then the remainder; the first piece not taken stops
// the rest (a refusal of any kind, not only 0: the table must not get the pieces after a
// hole), and its result is the export's; else the last piece's.
template <class Venda>
int VendaEmPartes(const std::optional<std::string>& quantidade, Venda venda) {
  if (!quantidade) return -2;
  const std::string& digitos = *quantidade;
  const long total = std::stol(digitos);
  if (total <= kQuantidadeMaxima) return venda(digitos.c_str());
  const long resto = total % kQuantidadeMaxima;
  int r = 0;
  for (long i = 0; i < (total - resto) / kQuantidadeMaxima; ++i) {
    r = venda("65000");
    if (!Aceito(r)) return r;
  }
  if (resto > 0) r = venda(std::to_string(resto).c_str());
  return r;
}

}  // namespace

KESTRO_EXPORT int Kestro_FIR_RegistrarVenda(const char* Mesa, const char* Codigo,
                                            const char* Quantidade, const char* Marca,
                                            const char* Campo) {
  if (auto r = Entrada<&Kestro_FIR_RegistrarVenda>(kKestro_FIR_RegistrarVenda, Mesa, Codigo,
                                                    Quantidade, Marca, Campo))
    return *r;
  const auto quantidade =
      Lido(kKestro_FIR_RegistrarVenda.nome, 2, Mesa, Codigo, Quantidade, Marca, Campo);
  return VendaEmPartes(quantidade, [&](const char* q) {
    return Kestro_FIR_RegVendCancTransfParc("V", Mesa, "0000", Codigo, q, Marca, Campo);
  });
}

KESTRO_EXPORT int Kestro_FIR_VendeItemBalcao(const char* Codigo, const char* Quantidade,
                                             const char* Marca, const char* Campo) {
  if (auto r = Entrada<&Kestro_FIR_VendeItemBalcao>(kKestro_FIR_VendeItemBalcao, Codigo,
                                                     Quantidade, Marca, Campo))
    return *r;
  const auto quantidade =
      Lido(kKestro_FIR_VendeItemBalcao.nome, 1, Codigo, Quantidade, Marca, Campo);
  return VendaEmPartes(quantidade, [&](const char* q) {
    return Kestro_FIR_VendeItemBalcaoDiv(Codigo, q, Marca, Campo);
  });
}

KESTRO_EXPORT int Kestro_FIR_CancelarVenda(const char* Mesa, const char* Codigo,
                                           const char* Quantidade, const char* Marca,
                                           const char* Campo) {
  if (auto r = Entrada<&Kestro_FIR_CancelarVenda>(kKestro_FIR_CancelarVenda, Mesa, Codigo,
                                                   Quantidade, Marca, Campo))
    return *r;
  return Kestro_FIR_RegVendCancTransfParc("C", Mesa, "0000", Codigo, Quantidade, Marca, Campo);
}

KESTRO_EXPORT int Kestro_FIR_TranferirVenda(const char* MesaOrigem, const char* MesaDestino,
                                            const char* Codigo, const char* Quantidade,
                                            const char* Marca, const char* Campo) {
  if (auto r = Entrada<&Kestro_FIR_TranferirVenda>(kKestro_FIR_TranferirVenda, MesaOrigem,
                                                    MesaDestino, Codigo, Quantidade, Marca,
                                                    Campo))
    return *r;
  return Kestro_FIR_RegVendCancTransfParc("T", MesaOrigem, MesaDestino, Codigo, Quantidade,
                                          Marca, Campo);
}

KESTRO_EXPORT int Kestro_FIR_AbreConferenciaMesa(const char* Mesa, const char* Texto) {
  if (auto r = Entrada<&Kestro_FIR_AbreConferenciaMesa>(kKestro_FIR_AbreConferenciaMesa, Mesa,
                                                         Texto))
    return *r;
  const int conferencia = Kestro_FIR_ConferenciaMesa(Mesa, Texto);
  const int fecha = Kestro_FIR_FechaConferenciaMesa();
  return conferencia + fecha > 1 ? 1 : 0;
}

KESTRO_EXPORT int Kestro_FIR_ProgramaFormasPagamento(const char* cFormas) {
  const LinhaExport& l = kKestro_FIR_ProgramaFormasPagamento;
  if (auto r = Entrada<&Kestro_FIR_ProgramaFormasPagamento>(l, cFormas)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // A name found in the tables goes with 16 characters, a new one with 17.
  return ProgramaFormas(cFormas, [](size_t slot, const std::string& nome, bool cadastrada) {
    std::string texto = cadastrada ? nome.substr(0, 16) : nome;
    Kestro_Util_ConverteTextoEnvio(texto.data());
    return Aceito(EnviaConsulta(Esc(0xE2) + "V" + static_cast<char>('A' + slot) +
                                    Largura(texto, cadastrada ? 16 : 17),
                                7));
  });
}

KESTRO_EXPORT int Kestro_FIR_Cfg(int32_t* Posicao, const char* Valor) {
  if (auto r = Entrada<&Kestro_FIR_Cfg>(kKestro_FIR_Cfg, Posicao, Valor)) return *r;
  return DefineConfiguracao(Posicao, Lido(kKestro_FIR_Cfg.nome, 1, Posicao, Valor),
                            LarguraConfiguracaoFIR);
}

KESTRO_EXPORT int Kestro_FIR_CfgEnviar() {
  // The sender logs the entry line itself.
  LinhaExport l = kKestro_FIR_CfgEnviar;
  l.entrada = "";
  if (auto r = Entrada<&Kestro_FIR_CfgEnviar>(l)) return *r;
  return EnviaConfiguracao(l.nome);
}

KESTRO_EXPORT int Kestro_FIR_CfgComando(const char* Comando) {
  if (auto r = Entrada<&Kestro_FIR_CfgComando>(kKestro_FIR_CfgComando, Comando)) return *r;
  return 0;
}
