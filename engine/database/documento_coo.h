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
using ColunaValor = std::pair<const char*, dao::Value>;

// The coupon row of the document in hand, held by the builder from the coupon's opening and
// added with all its columns at once (one statement instead of an insert and an update per
// line that completes it). The columns its subtotal adjustments read are known without
// reading it back. Once written the row is read back by its COO like any other.
class LinhaCupomEmMaos {
 public:
  // About as many columns as a coupon's lines set.
  static constexpr size_t kColunasPrevistas = 24;
  // Held with the opening's columns. The decode's first coupon row goes in at once: the
  // table's first row makes its counter's row in sqlite_sequence, whose order the file keeps.
  void Abre(std::vector<ColunaValor> colunas);
  // A new decode: its first coupon row is added at its opening again.
  static void NovaDecodificacao();
  // Whether the row is held, not yet in its table.
  bool Mantida() const { return mantida_; }
  // Sets columns of the held row (a column set again takes the later value).
  void Define(const std::vector<ColunaValor>& colunas);
  void Define(std::vector<ColunaValor>&& colunas);
  // Adds the held row to its table (nothing when none is held); from here it is read back.
  void Grava();

  // The adjustment columns as last set (nullopt: null).
  std::optional<std::string> OrdemDA{" "}, DescontoST, AcrescimoST;

 private:
  bool mantida_ = false;
  std::vector<ColunaValor> colunas_;
};

// The document's COO as the tables hold it: its digits, filled with zeros to six.
std::string CooSeisDigitos(std::string coo);

}  // namespace MBancoMFD
