// Rows written per second through the recordset layer inside one transaction: AddNew,
// fifteen fields set by name, Update, on a copy of the detail-tape template.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/dao.h"
#include "platform/paths.h"

namespace {

const char* const kColunas[15] = {"Item",   "Trunc",      "Codigo",       "Unidade",  "Descricao",
                                  "IdSituacao", "TipoSituacao", "Situacao", "TipoDesconto", "ValorUnitario",
                                  "CasDecUn", "Qtdade",     "CasDecQuant",  "Desconto", "COO"};

void AddNewUpdate(benchmark::State& state) {
  platform::RemoveFile("bench.mdb");
  platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "bench.mdb");
  dao::Database db;
  db.Open("bench.mdb");
  db.BeginTrans();
  auto rs = db.OpenRecordset("Select * From CupomItens");
  const std::string valores[15] = {"001", "T", "7891234567890", "UN", "PRODUTO DE TESTE", "1", "T", "T1800", "0",
                                   "12,50", "2", "1,000", "3", "0,00", "000123"};
  int64_t linhas = 0;
  for (auto _ : state) {
    rs.AddNew();
    for (int i = 0; i < 15; ++i) rs.Set(kColunas[i], valores[i]);
    rs.Update();
    ++linhas;
  }
  db.CommitTrans();
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(linhas), benchmark::Counter::kIsRate);
}
BENCHMARK(AddNewUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
