// Tax slot of an item.
#include "engine/builders/situacao_item.h"

#include "engine/database/documento_coo.h"
#include "engine/database/money_texts.h"
#include "engine/database/row_access.h"
#include "engine/database/totais_dia.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

// The slot number is read from IdSituacao: any number up to 16, zero and below included, is a rate
// slot, and a higher one is a totalizer grouped by its code. With SempreICMS the check stops
// before TipoDaAliquota, so Aliquotas is not read at all.
SituacaoItem::SituacaoItem(std::string id, std::string codigo, GrupoDaAliquota grupoDaAliquota)
    : IdSituacao(std::move(id)), Codigo(std::move(codigo)) {
  Aliquota = LeInteiro16(IdSituacao) <= kUltimoSlotAliquota;
  if (!Aliquota) Grupo = GrupoDoTotalizador(Codigo);
  else if (grupoDaAliquota == GrupoDaAliquota::SempreICMS || TipoDaAliquota(IdSituacao) == "T")
    Grupo = GrupoTotalizador::ICMS;
  else Grupo = GrupoTotalizador::ISSQN;
}

// The same choice as the first constructor, from a slot and rate Tipo the caller has already read,
// so no table is read here.
SituacaoItem::SituacaoItem(std::string id, std::string codigo, GrupoDaAliquota grupoDaAliquota, int16_t slot,
                           const std::string& tipoAliquota)
    : IdSituacao(std::move(id)), Codigo(std::move(codigo)) {
  Aliquota = slot <= kUltimoSlotAliquota;
  if (!Aliquota) Grupo = GrupoDoTotalizador(Codigo);
  else if (grupoDaAliquota == GrupoDaAliquota::SempreICMS || tipoAliquota == "T") Grupo = GrupoTotalizador::ICMS;
  else Grupo = GrupoTotalizador::ISSQN;
}

// For a rate slot the already parsed amount goes to the base; a totalizer still takes the text.
void SituacaoItem::Soma(const std::string& valor, const Decimal& lido) const {
  if (Aliquota) SomaBaseCalculo(lido, IdSituacao);
  else SomaTotalizador(Codigo, valor);
}

void SituacaoItem::Soma(const std::string& valor) const {
  if (Aliquota) SomaBaseCalculo(Codigo, valor, IdSituacao);
  else SomaTotalizador(Codigo, valor);
}

void SituacaoItem::Subtrai(const std::string& valor) const {
  if (Aliquota) SubtraiBaseCalculo(Codigo, valor, IdSituacao);
  else SubtraiTotalizador(Codigo, valor);
}

void SituacaoItem::SomaColuna(Movimento m, const std::string& valor) const {
  if (const char* c = Coluna(m)) SomaCampo("TotalizadoresFiscais", c, valor);
}

void SituacaoItem::SubtraiColuna(Movimento m, const std::string& valor) const {
  if (const char* c = Coluna(m)) SubtraiCampo("TotalizadoresFiscais", c, valor);
}

// The row is chosen by the group, ICMS first and any other group second, and the column by the
// Movimento order Desconto, Acrescimo, Cancelamento; an ISSQN slot with Cancelamento gives
// CancelamentoISSQN.
const char* SituacaoItem::Coluna(Movimento m) const {
  static constexpr const char* kColunas[2][3] = {{"DescontoIcms", "AcrescimoICMS", "CancelamentoIcms"},
                                                 {"DescontoISSQN", "AcrescimoISS", "CancelamentoISSQN"}};
  if (!TemGrupo()) return nullptr;
  return kColunas[Grupo == GrupoTotalizador::ICMS ? 0 : 1][static_cast<int>(m)];
}

SituacaoItem AjustaItem(const std::string& item, const std::string& coo, const std::string& tipo,
                        const std::string& quantia, GrupoDaAliquota grupoDaAliquota) {
  // The slot is read from the row before it is edited, and it is what the caller uses to move the
  // fiscal totals.
  auto linha = AbreItem("CupomItens", item, coo);
  SituacaoItem s(linha.Text("IdSituacao"), linha.Text("Situacao"), grupoDaAliquota);
  const std::string total = linha.Text("TotalLiquido"), atual = linha.Text("Desconto");
  const bool desconto = tipo == "0" || tipo == "1";
  linha.Edit();
  // Desconto always grows by the amount. TotalLiquido falls for types "0" and "1" and rises for
  // any other type: 10,00 with 1,00 of type "0" gives 9,00, and of type "2" gives 11,00.
  linha.Set("Desconto", SomaValores(quantia, atual));
  linha.Set("TipoDesconto", tipo);
  linha.Set("TotalLiquido", desconto ? DiferencaValores(total, quantia) : SomaValores(total, quantia));
  linha.Update();
  return s;
}

std::string TipoDaAliquota(const std::string& idSituacao) {
  // An empty table or a slot past the last row fails as a walk to it would.
  const auto& linhas = Totais().Linhas(TabelaDia::Aliquotas);
  if (linhas.empty()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  const int16_t slot = LeInteiro16(idSituacao);
  // Slot 3 takes 2 steps to reach the third row; slots 1, 0 and below all take the first row. A
  // table with 2 rows and slot 3 throws.
  const size_t passos = slot > 1 ? static_cast<size_t>(slot - 1) : 0;
  if (passos >= linhas.size()) throw dao::Error(dao::kNoCurrentRecord, "No current record.");
  return linhas[passos][ColunaDia::Tipo].TextoOuVazio();
}

SituacaoItem SituacaoDoItem(const std::string& item, const std::string& coo, GrupoDaAliquota grupoDaAliquota) {
  auto linha = AbreItem("CupomItens", item, coo);
  std::string id = linha.Text("IdSituacao");
  std::string codigo = linha.Text("Situacao");
  // Both texts are copied out and the row is closed before the slot is built.
  linha.Close();
  return SituacaoItem(std::move(id), std::move(codigo), grupoDaAliquota);
}

}  // namespace MBancoMFD
