// The blocks of rows that the parts of a record type read instead of the whole table of
// their documents' rows.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/variaveis.h"
#include "platform/dao.h"

namespace MAtoCotepMFD {

void DelimitaPorBloco(std::vector<Faixa>& partes) {
  if (partes.size() < 2) return;
  for (Faixa& f : partes) f.porBloco = true;
}

// Without an index on IdCOO a part would read the whole table for its range. Where the rows
// are stored by document, the range [de, ate] lies in the rows from the first whose IdCOO
// reaches de up to the one before the first that passes ate, found by halving the rowids.
// Each part finds its own bounds; the neighbours find the same one between them, so the
// blocks cover the table whatever the rows hold. Throws ForaDoBloco when rows without a
// whole IdCOO run too long to look through.
std::pair<int64_t, int64_t> BlocoDaFaixa(const Faixa& faixa, const std::string& tabela) {
  auto& banco = Estado().BancoDados;
  // The first and last rowids, each read off one end of the table (Min and Max together
  // would read it all).
  auto ponta = [&](const char* sentido) -> std::optional<int64_t> {
    auto r = banco.OpenRecordset("SELECT " + tabela + ".rowid AS Linha FROM " + tabela + " ORDER BY " + tabela +
                                 ".rowid" + sentido);
    if (r.Eof()) return std::nullopt;
    const dao::Value v = r.Get(0);
    if (v.kind() != dao::Value::Kind::Integer) throw ForaDoBloco{};
    return v.integer();
  };
  const auto primeira = ponta("");
  if (!primeira) return {INT64_MIN, INT64_MAX};  // no rows: any block is the whole table
  const auto ultima = ponta(" DESC");
  if (!ultima || *ultima == INT64_MAX) throw ForaDoBloco{};
  const int64_t menor = *primeira, maior = *ultima;
  const std::string aPartirDe =
      "SELECT IdCOO FROM " + tabela + " WHERE " + tabela + ".rowid >= ? ORDER BY " + tabela + ".rowid";
  constexpr int kSemIdMaximo = 64;
  // Whether the first row from rowid linha on with a whole IdCOO has reached de (past the
  // last row: it has).
  auto alcancou = [&](int64_t linha, int64_t de) {
    auto r = banco.OpenRecordset(aPartirDe, {dao::Value(linha)});
    for (int n = 0; !r.Eof(); r.MoveNext(), ++n) {
      if (n == kSemIdMaximo) throw ForaDoBloco{};
      const dao::Value id = r.Get(0);
      if (id.kind() == dao::Value::Kind::Integer) return id.integer() >= de;
    }
    return true;
  };
  auto inicio = [&](int64_t de) {
    int64_t a = menor, b = maior + 1;
    while (a < b) {
      const int64_t meio = a + (b - a) / 2;
      if (alcancou(meio, de))
        b = meio;
      else
        a = meio + 1;
    }
    return a;
  };
  return {faixa.de == INT64_MIN ? INT64_MIN : inicio(faixa.de),
          faixa.ate == INT64_MAX ? INT64_MAX : inicio(faixa.ate + 1) - 1};
}

dao::Recordset LinhasDaParte(const std::string& selecao, const std::string& tabela, const Faixa& faixa,
                             const std::optional<std::pair<int64_t, int64_t>>& bloco) {
  const std::string coluna = bloco ? ".rowid" : ".IdCOO";
  return Estado().BancoDados.OpenRecordset(
      selecao + tabela + coluna + " >= ? AND " + tabela + coluna + " <= ? ORDER BY " + tabela + ".rowid",
      {dao::Value(bloco ? bloco->first : faixa.de), dao::Value(bloco ? bloco->second : faixa.ate)});
}

}  // namespace MAtoCotepMFD
