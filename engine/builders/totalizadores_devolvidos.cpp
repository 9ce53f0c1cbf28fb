// TotalizadoresDevolvidos: the day's totals as the decoder's Z and X reports take them.
#include "engine/builders/totalizadores_devolvidos.h"

#include <array>
#include <string>

#include "engine/database/decimal.h"
#include "engine/database/money_texts.h"
#include "engine/database/rate_totals.h"
#include "engine/database/totais_dia.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

using kestro::ParTotalizador;
using Pares = std::vector<ParTotalizador>;

constexpr char kJuncao = '\xFF';  // joins the two parts of a value
// The decoder's slot: a label of 51 bytes and a value of 55, each with its NUL after it.
constexpr size_t kMaximoRotulo = 51;
constexpr size_t kMaximoValor = 55;
constexpr size_t kSlotsAliquota = 16, kSlotsNaoFiscal = 20, kSlotsRelatorio = 20, kSlotsPagamento = 21;
constexpr std::array<const char*, 6> kCodigosICMS{"F1", "F2", "I1", "I2", "N1", "N2"};
constexpr std::array<const char*, 6> kCodigosISSQN{"FS1", "FS2", "IS1", "IS2", "NS1", "NS2"};
constexpr std::array<const char*, 6> kFixosVenda{"VendaBrutaDiaria",  "CancelamentoIcms",  "DescontoIcms",
                                                 "TotalISSQN",        "CancelamentoISSQN", "DescontoISSQN"};

struct LinhaAliquota {
  std::string Tipo, Rotulo, Base, Imposto;
};

// The day's tables are read as held in memory (the texts their rows hold, in table order):
// a query here would first run every write queued behind. An empty one-row table fails as
// reading its row would.
const LinhaDia& PrimeiraLinha(TabelaDia tabela) {
  const auto& linhas = Totais().Linhas(tabela);
  if (linhas.empty()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  return linhas.front();
}

// The first 16 Aliquotas rows, with their labels and taxes worked out.
std::vector<LinhaAliquota> LeAliquotas() {
  namespace c = ColunaDia;
  std::vector<LinhaAliquota> linhas;
  for (const LinhaDia& r : Totais().Linhas(TabelaDia::Aliquotas)) {
    if (linhas.size() >= kSlotsAliquota) break;
    LinhaAliquota l;
    l.Tipo = r[c::Tipo].TextoOuVazio();
    l.Base = r[c::BaseCalculo].Texto();
    if (l.Tipo == "T" || l.Tipo == "S") {
      const std::string& aliquota = r[c::Aliquota].Texto();
      l.Rotulo = RotuloAliquota(l.Tipo, aliquota);
      l.Imposto = FormataValor(Decimal::Divide(Decimal::Le(aliquota) * Decimal::Le(l.Base), Decimal::DeInteiro(10000), 12),
                               "0.00");
    }
    linhas.push_back(std::move(l));
    ProcessaMensagens();
  }
  return linhas;
}

std::string SomaImpostos(const std::vector<LinhaAliquota>& linhas, const char* tipo) {
  std::string soma = "0";
  for (const auto& l : linhas)
    if (l.Tipo == tipo) soma = SomaValores(l.Imposto, soma);
  return soma;
}

// A column of a held row, by its name.
const std::string& TextoColuna(const LinhaDia& r, TabelaDia tabela, const char* coluna) {
  return r[static_cast<size_t>(TotaisDia::Coluna(tabela, coluna))].Texto();
}

const std::string& Fiscal(const LinhaDia& r, const char* coluna) {
  return TextoColuna(r, TabelaDia::TotalizadoresFiscais, coluna);
}

// Pairs 1 to 9: gross sale, cancellations, discounts, ISSQN, net sale, surcharges.
void Fixos(Pares& p) {
  const LinhaDia& r = PrimeiraLinha(TabelaDia::TotalizadoresFiscais);
  std::array<std::string, 6> v;
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = Fiscal(r, kFixosVenda[i]);
    p.push_back({"", v[i]});
  }
  std::string descontos = SomaValores(v[1], v[2]);
  for (size_t i = 3; i < v.size(); ++i) descontos = SomaValores(descontos, v[i]);
  // A net sale that plainly goes below zero keeps its sign.
  p.push_back({"", SubtraiValores(v[0], descontos)});
  p.push_back({"", Fiscal(r, "AcrescimoICMS")});
  p.push_back({"", Fiscal(r, "AcrescimoISS")});
}

// The fiscal row whose Id (its row id) is 1; "0" when there is none.
std::string FiscalDoId1(const char* coluna) {
  for (const LinhaDia& r : Totais().Linhas(TabelaDia::TotalizadoresFiscais))
    if (r.RowId == 1) return Fiscal(r, coluna);
  return "0";
}

// The first totalizer of that code, compared as its NOCASE column compares; "0" when there is none.
std::string ValorTotalizador(const char* codigo) {
  namespace c = ColunaDia;
  for (const LinhaDia& r : Totais().Linhas(TabelaDia::Totalizadores)) {
    const ValorDia& nome = r[c::Totalizador];
    if (nome.Ausente()) nome.Texto();  // a table without the column fails, never gives "0"
    if (!nome.Nulo() && MesmoTextoSemCaixa(nome.Texto(), codigo)) return r[c::ValorAcumulado].Texto();
  }
  return "0";
}

void TotalEDesonerados(Pares& p, const std::vector<LinhaAliquota>& linhas, const char* tipo, const char* colunaBase,
                       const std::array<const char*, 6>& codigos) {
  p.push_back({FiscalDoId1(colunaBase), SomaImpostos(linhas, tipo)});
  for (const char* codigo : codigos) p.push_back({"", ValorTotalizador(codigo)});
}

std::string ValorAliquota(const LinhaAliquota& l) { return l.Base + kJuncao + l.Imposto; }

struct LinhaNomeada {
  std::string Rotulo, Valor;
};

struct Listas {
  std::vector<LinhaAliquota> Aliquotas;
  std::vector<LinhaNomeada> NaoFiscais, Relatorios, Pagamentos;
  std::string TotalNaoFiscal = "0,00";
  std::array<std::string, 3> Acumuladores;
};

Listas LeListas() {
  Listas l;
  l.Aliquotas = LeAliquotas();
  namespace c = ColunaDia;
  for (const LinhaDia& r : Totais().Linhas(TabelaDia::TotalizadorNaoFiscal)) {
    const std::string& valor = r[c::ValorNaoFiscal].Texto();
    l.NaoFiscais.push_back({r[c::Sigla].Texto(), r[c::Con].Texto() + kJuncao + valor});
    l.TotalNaoFiscal = SomaValores(valor, l.TotalNaoFiscal);
    ProcessaMensagens();
  }
  const LinhaDia& acumuladores = PrimeiraLinha(TabelaDia::AcumuladoresNaoFiscal);
  const auto acumulador = [&](const char* coluna) {
    return TextoColuna(acumuladores, TabelaDia::AcumuladoresNaoFiscal, coluna);
  };
  l.Acumuladores = {acumulador("AcreNaoFiscal"), acumulador("DescNaoFiscal"), acumulador("CancNaoFiscal")};
  for (const LinhaDia& r : Totais().Linhas(TabelaDia::RelatorioGerencial))
    l.Relatorios.push_back({r[c::Titulo].Texto(), r[c::CER].Texto()});
  for (const LinhaDia& r : Totais().Linhas(TabelaDia::FormasPagamento))
    l.Pagamentos.push_back({r[c::Descricao].Texto(), r[c::ValorAcumuladoPagamento].Texto()});
  return l;
}

void NaoFiscaisEAcumuladores(Pares& p, const Listas& l) {
  p.push_back({"", l.TotalNaoFiscal});
  for (const auto& a : l.Acumuladores) p.push_back({"", a});
}

// A named list of a reading ends at its first empty label; an empty name among the listed
// rows would end the decoder's list early, so it goes as a single blank.
void ListaX(Pares& p, const std::vector<LinhaNomeada>& linhas, size_t maximo) {
  for (size_t k = 0; k < linhas.size() && k < maximo; ++k)
    p.push_back({linhas[k].Rotulo.empty() ? std::string(" ") : linhas[k].Rotulo, linhas[k].Valor});
  p.push_back({"", ""});
}

}  // namespace

std::vector<ParTotalizador> TotalizadoresReducaoZ() {
  const Listas l = LeListas();
  Pares p;
  Fixos(p);
  for (size_t k = 0; k < kSlotsAliquota; ++k) {
    if (k >= l.Aliquotas.size()) p.push_back({"", ""});
    else if (l.Aliquotas[k].Tipo == "T") p.push_back({l.Aliquotas[k].Rotulo, ValorAliquota(l.Aliquotas[k])});
    else p.push_back({"", l.Aliquotas[k].Base + kJuncao + "0,00"});
  }
  TotalEDesonerados(p, l.Aliquotas, "T", "TotalBaseCalculoICMS", kCodigosICMS);
  for (size_t k = 0; k < kSlotsAliquota; ++k) {
    if (k < l.Aliquotas.size() && l.Aliquotas[k].Tipo == "S")
      p.push_back({l.Aliquotas[k].Rotulo, ValorAliquota(l.Aliquotas[k])});
    else p.push_back({"", ""});
  }
  TotalEDesonerados(p, l.Aliquotas, "S", "TotalBaseCalculoISSQN", kCodigosISSQN);
  for (size_t k = 0; k < kSlotsNaoFiscal; ++k)
    p.push_back(k < l.NaoFiscais.size() ? ParTotalizador{l.NaoFiscais[k].Rotulo, l.NaoFiscais[k].Valor}
                                        : ParTotalizador{"", std::string("0") + kJuncao + "0"});
  NaoFiscaisEAcumuladores(p, l);
  for (size_t k = 0; k < kSlotsRelatorio; ++k)
    p.push_back(k < l.Relatorios.size() ? ParTotalizador{l.Relatorios[k].Rotulo, l.Relatorios[k].Valor}
                                        : ParTotalizador{"", "0"});
  for (size_t k = 0; k < kSlotsPagamento; ++k)
    p.push_back(k < l.Pagamentos.size() ? ParTotalizador{l.Pagamentos[k].Rotulo, l.Pagamentos[k].Valor}
                                        : ParTotalizador{"", "0"});
  return p;
}

std::vector<ParTotalizador> TotalizadoresLeitura() {
  const Listas l = LeListas();
  Pares p;
  Fixos(p);
  for (const char* tipo : {"T", "S"}) {
    for (const auto& a : l.Aliquotas)
      if (a.Tipo == tipo) p.push_back({a.Rotulo, ValorAliquota(a)});
    p.push_back({"", ""});
    const bool icms = std::string_view(tipo) == "T";
    TotalEDesonerados(p, l.Aliquotas, tipo, icms ? "TotalBaseCalculoICMS" : "TotalBaseCalculoISSQN",
                      icms ? kCodigosICMS : kCodigosISSQN);
  }
  ListaX(p, l.NaoFiscais, kSlotsNaoFiscal);
  NaoFiscaisEAcumuladores(p, l);
  ListaX(p, l.Relatorios, kSlotsRelatorio);
  // Payment means end at a pair whose label and value are both empty: a listed row must not
  // look like one, and after a full list the end pair goes only when the last label is not
  // empty, as the decoder takes it.
  size_t k = 0;
  for (; k < l.Pagamentos.size() && k < kSlotsPagamento; ++k) {
    const auto& f = l.Pagamentos[k];
    p.push_back({f.Rotulo, f.Rotulo.empty() && f.Valor.empty() ? std::string("0") : f.Valor});
  }
  if (k < kSlotsPagamento || !l.Pagamentos[k - 1].Rotulo.empty()) p.push_back({"", ""});
  return p;
}

void DevolveTotalizadores(kestro::TipoRelatorio tipo, const std::vector<ParTotalizador>& pares) {
  const std::string erro = kestro::ConfereSequenciaRelatorio(tipo, pares);
  if (!erro.empty()) throw ErroEngine(kErroArgumentoInvalido, erro);
  std::vector<std::string> rotulos, valores;
  rotulos.reserve(pares.size());
  valores.reserve(pares.size());
  for (const auto& par : pares) {
    rotulos.push_back(par.Rotulo.substr(0, kMaximoRotulo));
    valores.push_back(par.Valor.substr(0, kMaximoValor));
  }
  if (auto lista = KestroDec().TotalizadoresLista) {
    // The whole report in one hand-over: the decoder takes pair after pair without waiting
    // for this thread between them.
    std::vector<const char*> r, v;
    for (size_t i = 0; i < pares.size(); ++i) {
      r.push_back(rotulos[i].c_str());
      v.push_back(valores[i].c_str());
    }
    lista(r.data(), v.data(), static_cast<int32_t>(pares.size()));
    return;
  }
  auto entrega = Requer(KestroDec().Totalizadores, "setKestro_MFD_Totalizadores_Disponibiliza");
  for (size_t i = 0; i < pares.size(); ++i) entrega(rotulos[i].c_str(), valores[i].c_str());
}

}  // namespace MBancoMFD
