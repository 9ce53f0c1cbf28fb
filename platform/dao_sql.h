// The Jet SQL the system writes, translated for SQLite: TOP n, text constants between
// double quotes, bracketed names, Sum over comma-decimal texts, and the natural order
// (the order rows were added) for a query of one table without its own order.
#pragma once
#include <string>
#include <string_view>

namespace dao::detail {

struct TranslatedSql {
  std::string sql;        // SQLite text; a select of one table carries the row id first
  std::string lastRowSql; // the same query's last row only (empty when not available)
  std::string table;      // the one table of the query (empty for joins and statements)
  bool isSelect = false;
  bool updatable = false; // one table, no aggregate: rows can be edited through it
};

// jetSql is UTF-8.
TranslatedSql TranslateJet(std::string_view jetSql);

inline constexpr const char* kRowIdColumn = "__jet_rowid__";

}  // namespace dao::detail
