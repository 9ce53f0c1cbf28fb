// A database read back by a test: the rows of a query as texts, "<null>" for a null value.
#pragma once
#include <string>
#include <vector>

#include "platform/dao.h"

namespace testkit {

using TabelaTexto = std::vector<std::vector<std::string>>;

inline TabelaTexto LinhasBanco(const std::string& banco, const std::string& consulta,
                               const std::vector<const char*>& colunas) {
  dao::Database db;
  db.Open(banco);
  TabelaTexto linhas;
  for (auto r = db.OpenRecordset(consulta); !r.Eof(); r.MoveNext()) {
    std::vector<std::string> l;
    for (const char* c : colunas) {
      const dao::Value v = r.Get(c);
      l.push_back(v.IsNull() ? "<null>" : v.AsText());
    }
    linhas.push_back(std::move(l));
  }
  return linhas;
}

}  // namespace testkit
