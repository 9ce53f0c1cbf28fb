// The rows of one document. The counter starts again at 1 after 999999, so a tape may hold
// two documents with one COO: every row that belongs to a document is tied to the document's
// own COO row (column IdCOO, filled by the template when the row is added with the latest
// COO row of its COO, the document in hand). Builders and record writers take a document's
// rows, and an item's rows, through these routines and never by the COO alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dao.h"

namespace MBancoMFD {

// A document: its COO as the tables hold it and the Id of its COO row.
struct DocumentoCOO {
  std::string Coo;
  int64_t Id = 0;
};

// The document in hand of a COO: its latest COO row (Id 0 when the COO has none).
DocumentoCOO DocumentoAtual(const std::string& coo);
// The document whose COO row a selection stands on; colunaId names the row's Id.
DocumentoCOO DocumentoDaLinha(const dao::Recordset& linha, const char* colunaId = "Id");

// Ties a row being added to its document when the document's COO row is known (Id not 0),
// as the template would; it saves the template's lookup on the rows added most often.
void LigaDocumento(dao::Recordset& linha, const DocumentoCOO& documento);
// The IdCOO value of a row being inserted: the document's COO row, or null for the
// template to fill (Id 0).
dao::Value IdDocumento(const DocumentoCOO& documento);

// The rows of a table that belong to the document, in the order they were added.
dao::Recordset AbreLinhasDocumento(const std::string& tabela, const DocumentoCOO& documento);
// The rows of one item of the document, in the order they were added. The decoder pads an
// item's number with a blank where it opens the item and not where a later line names it,
// so the numbers match without their blanks.
dao::Recordset AbreLinhasItem(const std::string& tabela, const std::string& item, const DocumentoCOO& documento);

// The builder's addressing of the document in hand: its latest row of a table (at its end,
// Eof, when the COO has none), and the latest row of one of its items.
dao::Recordset AbreDocumento(const std::string& tabela, const std::string& coo);
dao::Recordset AbreItem(const std::string& tabela, const std::string& item, const std::string& coo);
// The coupon row the builder added at the document's opening and still holds: its row id and
// the columns its subtotal adjustments read, as last written (nullopt: null), so its updates
// need not read it back. RowId 0: not held (read the row back by its COO).
struct LinhaCupomEmMaos {
  int64_t RowId = 0;
  std::optional<std::string> OrdemDA{" "}, DescontoST, AcrescimoST;
};

// Writes the columns of one row of the table, found by its row id, through a statement
// prepared once per column list.
using ColunaValor = std::pair<const char*, dao::Value>;
void AtualizaLinha(const char* tabela, int64_t rowId, std::initializer_list<ColunaValor> colunas);
void AtualizaLinha(const char* tabela, int64_t rowId, const std::vector<ColunaValor>& colunas);

// The document's COO as the tables hold it: its digits, filled with zeros to six.
std::string CooSeisDigitos(std::string coo);

}  // namespace MBancoMFD
