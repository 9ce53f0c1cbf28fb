// The tax slot a coupon's item was booked to: a rate slot (1 to 16) of Aliquotas or an
// untaxed-sales totalizer named by its code, and the fiscal totals its amounts move.
#pragma once
#include <cstdint>
#include <string>

#include "engine/database/rate_totals.h"

namespace MBancoMFD {

inline constexpr int16_t kUltimoSlotAliquota = 16;

enum class Movimento { Desconto, Acrescimo, Cancelamento };

// How the movements of a rate slot are grouped: by the tax of the rate's type (the detail
// tape), or all on the ICMS side whatever the type (the Z report).
enum class GrupoDaAliquota { PeloTipo, SempreICMS };

struct SituacaoItem {
  std::string IdSituacao, Codigo;
  bool Aliquota = false;
  GrupoTotalizador Grupo = GrupoTotalizador::Nenhum;

  SituacaoItem(std::string id, std::string codigo, GrupoDaAliquota grupoDaAliquota);
  // With the slot read already: its number and, for a rate slot, its rate's Tipo.
  SituacaoItem(std::string id, std::string codigo, GrupoDaAliquota grupoDaAliquota, int16_t slot,
               const std::string& tipoAliquota);
  bool TemGrupo() const { return Grupo != GrupoTotalizador::Nenhum; }
  // The slot's base or the totalizer.
  void Soma(const std::string& valor) const;
  // valor with its text already read as lido.
  void Soma(const std::string& valor, const Decimal& lido) const;
  void Subtrai(const std::string& valor) const;
  // The TotalizadoresFiscais column of the group for a movement; none without a group.
  void SomaColuna(Movimento m, const std::string& valor) const;
  void SubtraiColuna(Movimento m, const std::string& valor) const;
  const char* Coluna(Movimento m) const;
};

// A discount (type "0" or "1") or surcharge given on an item after it was sold: the item's
// Desconto and TotalLiquido move by the amount and its TipoDesconto becomes the type; the
// item's slot is returned. No item row: "No current record."
SituacaoItem AjustaItem(const std::string& item, const std::string& coo, const std::string& tipo,
                        const std::string& quantia, GrupoDaAliquota grupoDaAliquota);

// The Tipo of the rate slot (the first row being 1).
std::string TipoDaAliquota(const std::string& idSituacao);
// The slot of an item of the COO's coupon in hand; no item row: "No current record."
SituacaoItem SituacaoDoItem(const std::string& item, const std::string& coo, GrupoDaAliquota grupoDaAliquota);

}  // namespace MBancoMFD
