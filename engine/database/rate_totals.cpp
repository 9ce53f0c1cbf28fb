// Rate bases and totalizers.
#include "engine/database/rate_totals.h"

#include <array>
#include <optional>

#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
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

// A text of one to nine digits between blanks, as a number; anything else: nullopt.
std::optional<int64_t> SoDigitos(const std::string& texto) {
  const size_t i = texto.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  const size_t fim = texto.find_last_not_of(' ');
  if (fim - i >= 9) return std::nullopt;
  int64_t valor = 0;
  for (size_t k = i; k <= fim; ++k) {
    if (texto[k] < '0' || texto[k] > '9') return std::nullopt;
    valor = valor * 10 + (texto[k] - '0');
  }
  return valor;
}

// The rate slot's row moves by the amount and so do the fiscal totals of its tax group.
// lido: the amount when its text was read already (else valor is read here).
void MoveBaseCalculo(const std::string& valor, const Decimal* lido, const std::string& slot, bool soma) {
  auto& estado = Estado();
  estado.Tabela.Close();
  try {
    auto& linhas = Totais().Linhas(TabelaDia::Aliquotas);
    // From the first row, one step per slot after the first; a step from past the last row
    // fails and nothing moves.
    const size_t n = linhas.size();
    size_t passos = 0;
    if (const std::optional<int64_t> inteiro = SoDigitos(slot)) {
      // The common slot text, plain digits: the same steps without the decimal arithmetic.
      if (*inteiro > 1) {
        if (*inteiro > static_cast<int64_t>(n) + 1) return;
        passos = static_cast<size_t>(*inteiro - 1);
      }
    } else {
      const Decimal posicao = Decimal::Le(slot).Trunca(0);
      if (Decimal::DeInteiro(1) < posicao) {
        if (Decimal::DeInteiro(static_cast<int64_t>(n) + 1) < posicao) return;
        passos = static_cast<size_t>(std::stoll((posicao - Decimal::DeInteiro(1)).Texto(1, 0)));
      }
    }
    LinhaDia* linha = passos < n ? &linhas[passos] : nullptr;
    // A null or unreadable base fails before the amount is read; an amount that is no
    // number moves nothing (each move would fail on it).
    if (linha != nullptr) (*linha)[ColunaDia::BaseCalculo].Numero();
    const Decimal quantia = lido != nullptr ? *lido : Decimal::Le(valor);
    bool icms = false;
    if (linha != nullptr) {
      const ValorDia& tipo = (*linha)[ColunaDia::Tipo];
      icms = !(tipo.Nulo() && !tipo.Ausente()) && tipo.Texto() == "T";
      ValorDia& base = (*linha)[ColunaDia::BaseCalculo];
      if (soma) base.Soma(quantia);
      else base.Subtrai(quantia);
    }
    static const int kColunas[2][2] = {
        {TotaisDia::Coluna(TabelaDia::TotalizadoresFiscais, "TotalBaseCalculoISSQN"),
         TotaisDia::Coluna(TabelaDia::TotalizadoresFiscais, "TotalISSQN")},
        {TotaisDia::Coluna(TabelaDia::TotalizadoresFiscais, "TotalBaseCalculoICMS"),
         TotaisDia::Coluna(TabelaDia::TotalizadoresFiscais, "TotalICMS")}};
    const int* colunas = kColunas[icms ? 1 : 0];
    MoveCampoDia(TabelaDia::TotalizadoresFiscais, colunas[0], quantia, soma);
    MoveCampoDia(TabelaDia::TotalizadoresFiscais, colunas[1], quantia, soma);
  } catch (const dao::DeferredError&) {
    throw;  // a write run behind failed: that ends the run
  } catch (const std::exception&) {
    // These totals move silently: a failure ends the move where it stands.
  }
}

// The first totalizer row of the code (the code compared without regard to case).
LinhaDia* TotalizadorDoCodigo(const std::string& codigo) {
  for (LinhaDia& linha : Totais().Linhas(TabelaDia::Totalizadores)) {
    const ValorDia& nome = linha[ColunaDia::Totalizador];
    if (!nome.Nulo() && MesmoTextoSemCaixa(nome.Texto(), codigo)) return &linha;
  }
  return nullptr;
}

void MoveTotalizador(const std::string& codigo, const std::string& valor, bool soma) {
  auto& estado = Estado();
  auto& tabela = estado.Tabela;
  try {
    tabela.Close();
    if (LinhaDia* linha = TotalizadorDoCodigo(codigo)) {
      ValorDia& acumulado = (*linha)[ColunaDia::ValorAcumulado];
      if (soma) acumulado.Soma(valor);
      else acumulado.Subtrai(valor);
    } else if (soma) {
      // A code the table does not list gets its row.
      tabela = estado.BancoDados.OpenRecordset("Select * From Totalizadores");
      tabela.AddNew();
      tabela.Set("Totalizador", codigo);
      tabela.Set("ValorAcumulado", valor);
      tabela.Update();
    }
    tabela.Close();
    const GrupoTotalizador grupo = GrupoDoTotalizador(codigo);
    if (grupo == GrupoTotalizador::Nenhum) return;
    const char* coluna = grupo == GrupoTotalizador::ICMS ? "TotalICMS" : "TotalISSQN";
    if (soma) SomaCampo("TotalizadoresFiscais", coluna, valor);
    else SubtraiCampo("TotalizadoresFiscais", coluna, valor);
  } catch (const dao::DeferredError&) {
    throw;  // a write run behind failed: that ends the run
  } catch (const std::exception&) {
    tabela.Close();
  }
}

// Walks the first 16 rate slots (stopping at a row without Tipo) and then the totalizers,
// giving each its slot in AliquotasCupom with its amount's text and value; fewer than 12
// totalizer rows fail. Without `rotulos` the rate slots' labels are not made (their rates
// are still read).
template <bool rotulos = true, typename F>
void PercorreSlots(F&& faz) {
  const auto& aliquotas = Totais().Linhas(TabelaDia::Aliquotas);
  const std::string semRotulo;
  std::string rotulo;
  for (size_t k = 0; k < kSlotsAliquota && k < aliquotas.size(); ++k) {
    const LinhaDia& linha = aliquotas[k];
    const ValorDia& tipo = linha[ColunaDia::Tipo];
    if (tipo.Nulo() || tipo.Texto().empty()) break;
    const std::string& aliquota = linha[ColunaDia::Aliquota].Texto();
    if (rotulos) rotulo = RotuloAliquota(tipo.Texto(), aliquota);
    const ValorDia& base = linha[ColunaDia::BaseCalculo];
    faz(static_cast<int>(k), rotulos ? rotulo : semRotulo, base.Texto(), base);
  }
  const auto& totalizadores = Totais().Linhas(TabelaDia::Totalizadores);
  for (int k = kPrimeiroTotalizador; k <= kUltimoTotalizador; ++k) {
    const size_t t = static_cast<size_t>(k - kPrimeiroTotalizador);
    if (t >= totalizadores.size()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
    const ValorDia& acumulado = totalizadores[t][ColunaDia::ValorAcumulado];
    faz(k, totalizadores[t][ColunaDia::Totalizador].Texto(), acumulado.Texto(), acumulado);
  }
}

}  // namespace

std::string RotuloAliquota(const std::string& tipo, const std::string& aliquota) {
  // "&&,&&": character places filled from the right, the comma before the last two.
  std::string rotulo;
  rotulo.reserve(tipo.size() + aliquota.size() + 2);
  rotulo += tipo;
  const size_t inteiros = aliquota.size() >= 2 ? aliquota.size() - 2 : 0;
  rotulo.append(aliquota, 0, inteiros);
  rotulo += ',';
  rotulo.append(aliquota, inteiros);
  rotulo += '%';
  return rotulo;
}

GrupoTotalizador GrupoDoTotalizador(const std::string& codigo) {
  for (const char* c : kTotalizadoresICMS)
    if (codigo == c) return GrupoTotalizador::ICMS;
  for (const char* c : kTotalizadoresISSQN)
    if (codigo == c) return GrupoTotalizador::ISSQN;
  return GrupoTotalizador::Nenhum;
}

void SomaBaseCalculo(const std::string&, const std::string& valor, const std::string& slot) {
  MoveBaseCalculo(valor, nullptr, slot, true);
}

void SomaBaseCalculo(const Decimal& valor, const std::string& slot) { MoveBaseCalculo({}, &valor, slot, true); }

void SubtraiBaseCalculo(const std::string&, const std::string& valor, const std::string& slot) {
  MoveBaseCalculo(valor, nullptr, slot, false);
}

void SomaTotalizador(const std::string& codigo, const std::string& valor) { MoveTotalizador(codigo, valor, true); }

void SubtraiTotalizador(const std::string& codigo, const std::string& valor) {
  MoveTotalizador(codigo, valor, false);
}

void LeAliquotasTotalizadores() {
  auto& slots = Estado().AliquotasCupom;
  PercorreSlots([&](int k, const std::string& rotulo, const std::string& valor, const ValorDia&) {
    auto& slot = slots[static_cast<size_t>(k)];
    slot[0] = rotulo;
    slot[1] = valor;
  });
}

void EnviaAliquotas() {
  auto& slots = Estado().AliquotasCupom;
  auto manda = Requer(KestroDec().MandaAliq, "Kestro_MFD_MandaAliq");
  int32_t posicao = 0;
  PercorreSlots<false>([&](int k, const std::string&, const std::string& atual, const ValorDia& valor) {
    auto& slot = slots[static_cast<size_t>(k)];
    // Most slots are untouched by a coupon: the same amount text is a zero difference,
    // found without formatting one. The value's number, read once and kept, fails as
    // reading its text would when the text is no amount.
    const Decimal& lido = valor.Numero();
    if (atual == slot[1]) {
      slot[1] = "0,00";
      return;
    }
    // What the coupon put on the slot since its opening, with its sign.
    const Decimal movimento = SubtraiValores(lido, Decimal::Le(slot[1]));
    slot[1] = movimento.Texto(1, 2);
    if (Decimal() < movimento) manda(posicao++, slot[0].c_str(), slot[1].c_str());
  });
}

}  // namespace MBancoMFD
