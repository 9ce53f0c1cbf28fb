// The rows of one document found by its COO. The counter starts again at 1 after 999999, so
// a tape may hold two documents with one COO: the row of the document in hand is the latest
// row of its COO.
#pragma once
#include <string>

#include "platform/dao.h"

namespace MBancoMFD {

// "Select * From <tabela> where <tabela>.COO = ?", standing on the latest row; at its end
// (Eof) when the COO has none.
dao::Recordset AbreDocumento(const std::string& tabela, const std::string& coo);
// The same for the row of one item number of the document.
dao::Recordset AbreItem(const std::string& tabela, const std::string& item, const std::string& coo);
// The document's COO as the tables hold it: its digits, filled with zeros to six.
std::string CooSeisDigitos(std::string coo);

}  // namespace MBancoMFD
