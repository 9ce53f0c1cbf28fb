// A row insert of a fixed table and column list, prepared once per database connection of
// the thread and then run with its values bound by position: the rows the builder adds most
// often skip the query, the column search and the statement text of a recordset's AddNew.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/dao.h"

namespace MBancoMFD {

// A statement of the thread's BancoDados kept by its text (a handful of texts per thread),
// prepared once per connection.
dao::Statement& ComandoPreparado(const std::string& sql);

// Runs the command behind when the connection writes behind, marked with the record and the
// document in hand; exigeLinha: changing no row fails with "No current record.". A COO row
// held back goes first unless leCOO is false: an insert that gives IdCOO.
void ExecutaDepois(dao::Statement& comando, const dao::Value* valores, size_t n, bool exigeLinha = false,
                   bool leCOO = true);
// As above, marked with the given record and document, and nothing held back goes first.
void ExecutaDepois(dao::Statement& comando, const dao::Value* valores, size_t n, const dao::Origin& origem);

class InsercaoPreparada {
 public:
  InsercaoPreparada(const char* tabela, std::initializer_list<const char*> colunas);
  // One row into the thread's BancoDados; as many values as columns (a null leaves the
  // column to its default or its trigger, as a column not set would).
  void Insere(std::initializer_list<dao::Value> valores);

 private:
  std::string sql_;
  size_t colunas_ = 0;
  int idCoo_ = -1;  // the IdCOO column's place
  dao::Statement comando_;
};

}  // namespace MBancoMFD
