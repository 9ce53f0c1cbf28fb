// Rate bases and totalizers.
#include "engine/database/rate_totals.h"

#include <array>

#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/kestrodec.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

constexpr std::array<const char*, 6> kTotalizadoresICMS{"F1", "F2", "I1", "I2", "N1", "N2"};
constexpr std::array<const char*, 6> kTotalizadoresISSQN{"FS1", "FS2", "IS1", "IS2", "NS1", "NS2"};
constexpr int kSlotsAliquota = 16;
constexpr int kPrimeiroTotalizador = 16;
constexpr int kUltimoTotalizador = 27;

using Operacao = std::string (*)(const std::string&, const std::string&);
using MoveCampo = void (*)(const std::string&, const std::string&, const std::string&);

void MoveBaseCalculo(const std::string& valor, const std::string& slot, Operacao opera, MoveCampo move) {
  auto& estado = Estado();
  auto& tabela = estado.Tabela;
  try {
    tabela = estado.BancoDados.OpenRecordset("Select * From Aliquotas");
    const Decimal posicao = Decimal::Le(slot).Trunca(0);
    for (int i = 1; Decimal::DeInteiro(i) < posicao; ++i) {
      tabela.MoveNext();
      ProcessaMensagens();
    }
    std::string tipo;
    if (!tabela.Eof()) {
      const std::string base = opera(tabela.Text("BaseCalculo"), valor);
      tipo = tabela.TextOrEmpty("Tipo");
      tabela.Edit();
      tabela.Set("BaseCalculo", base);
      tabela.Update();
    }
    tabela.Close();
    const bool icms = tipo == "T";
    move("TotalizadoresFiscais", icms ? "TotalBaseCalculoICMS" : "TotalBaseCalculoISSQN", valor);
    move("TotalizadoresFiscais", icms ? "TotalICMS" : "TotalISSQN", valor);
  } catch (const std::exception&) {
    // These totals move silently: a failure ends the move where it stands.
    tabela.Close();
  }
}

void MoveTotalizador(const std::string& codigo, const std::string& valor, bool soma) {
  auto& estado = Estado();
  auto& tabela = estado.Tabela;
  try {
    tabela = estado.BancoDados.OpenRecordset(
        "Select * From Totalizadores where Totalizadores.Totalizador = ?", {codigo});
    if (tabela.Eof()) {
      if (soma) {
        tabela.AddNew();
        tabela.Set("Totalizador", codigo);
        tabela.Set("ValorAcumulado", valor);
        tabela.Update();
      }
    } else {
      const std::string atual = tabela.Text("ValorAcumulado");
      const std::string novo = soma ? SomaValores(atual, valor) : SubtraiValores(atual, valor);
      tabela.Edit();
      tabela.Set("ValorAcumulado", novo);
      tabela.Update();
    }
    tabela.Close();
    const GrupoTotalizador grupo = GrupoDoTotalizador(codigo);
    if (grupo == GrupoTotalizador::Nenhum) return;
    const char* coluna = grupo == GrupoTotalizador::ICMS ? "TotalICMS" : "TotalISSQN";
    if (soma) SomaCampo("TotalizadoresFiscais", coluna, valor);
    else SubtraiCampo("TotalizadoresFiscais", coluna, valor);
  } catch (const std::exception&) {
    tabela.Close();
  }
}

// Walks the first 16 rate slots (stopping at a row without Tipo) and then the totalizers,
// giving each its slot in AliquotasCupom.
template <typename F>
void PercorreSlots(F&& faz) {
  auto& banco = Estado().BancoDados;
  {
    auto aliquotas = banco.OpenRecordset("Select * From Aliquotas");
    for (int k = 0; k < kSlotsAliquota && !aliquotas.Eof(); ++k) {
      if (aliquotas.Get("Tipo").IsNull() || aliquotas.Text("Tipo").empty()) break;
      faz(k, RotuloAliquota(aliquotas.Text("Tipo"), aliquotas.Text("Aliquota")), aliquotas.Text("BaseCalculo"));
      aliquotas.MoveNext();
    }
  }
  auto totalizadores = banco.OpenRecordset("Select * From Totalizadores");
  for (int k = kPrimeiroTotalizador; k <= kUltimoTotalizador; ++k) {
    faz(k, totalizadores.Text("Totalizador"), totalizadores.Text("ValorAcumulado"));
    totalizadores.MoveNext();
  }
}

}  // namespace

std::string RotuloAliquota(const std::string& tipo, const std::string& aliquota) {
  // "&&,&&": character places filled from the right, the comma before the last two.
  std::string mascarado;
  if (aliquota.size() >= 2) mascarado = aliquota.substr(0, aliquota.size() - 2) + "," + aliquota.substr(aliquota.size() - 2);
  else mascarado = "," + aliquota;
  return tipo + mascarado + "%";
}

GrupoTotalizador GrupoDoTotalizador(const std::string& codigo) {
  for (const char* c : kTotalizadoresICMS)
    if (codigo == c) return GrupoTotalizador::ICMS;
  for (const char* c : kTotalizadoresISSQN)
    if (codigo == c) return GrupoTotalizador::ISSQN;
  return GrupoTotalizador::Nenhum;
}

void SomaBaseCalculo(const std::string&, const std::string& valor, const std::string& slot) {
  MoveBaseCalculo(valor, slot, SomaValores, SomaCampo);
}

void SubtraiBaseCalculo(const std::string&, const std::string& valor, const std::string& slot) {
  MoveBaseCalculo(valor, slot, SubtraiValores, SubtraiCampo);
}

void SomaTotalizador(const std::string& codigo, const std::string& valor) { MoveTotalizador(codigo, valor, true); }

void SubtraiTotalizador(const std::string& codigo, const std::string& valor) {
  MoveTotalizador(codigo, valor, false);
}

void LeAliquotasTotalizadores() {
  auto& slots = Estado().AliquotasCupom;
  PercorreSlots([&](int k, const std::string& rotulo, const std::string& valor) {
    slots[static_cast<size_t>(k)] = {rotulo, valor};
  });
}

void EnviaAliquotas() {
  auto& slots = Estado().AliquotasCupom;
  auto manda = Requer(KestroDec().MandaAliq, "Kestro_MFD_MandaAliq");
  int32_t posicao = 0;
  PercorreSlots([&](int k, const std::string&, const std::string& atual) {
    auto& slot = slots[static_cast<size_t>(k)];
    // What the coupon put on the slot since its opening, with its sign.
    slot[1] = SubtraiValores(atual, slot[1]);
    if (Decimal::DeInteiro(0) < Decimal::Le(slot[1])) manda(posicao++, slot[0].c_str(), slot[1].c_str());
  });
}

}  // namespace MBancoMFD
