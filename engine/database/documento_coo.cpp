// Rows of one document by its COO.
#include "engine/database/documento_coo.h"

#include "engine/database/row_access.h"
#include "engine/field_format.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {
dao::Recordset UltimaLinha(const std::string& consulta, const std::vector<dao::Value>& parametros) {
  auto linha = Estado().BancoDados.OpenRecordset(consulta, parametros);
  if (!linha.Eof()) linha.MoveLast();
  return linha;
}
}  // namespace

dao::Recordset AbreDocumento(const std::string& tabela, const std::string& coo) {
  const std::string& t = NomeSeguro(tabela);
  return UltimaLinha("Select * From " + t + " where " + t + ".COO = ?", {dao::Value(coo)});
}

dao::Recordset AbreItem(const std::string& tabela, const std::string& item, const std::string& coo) {
  const std::string& t = NomeSeguro(tabela);
  // The decoder pads an item's number with a blank where it opens the item and not where a
  // later line names it: the numbers match without their blanks.
  const size_t a = item.find_first_not_of(' ');
  const std::string numero = a == std::string::npos ? std::string() : item.substr(a, item.find_last_not_of(' ') - a + 1);
  return UltimaLinha("Select * From " + t + " where Trim(" + t + ".Item) = ? and " + t + ".COO = ?",
                     {dao::Value(numero), dao::Value(coo)});
}

std::string CooSeisDigitos(std::string coo) { return MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6); }

}  // namespace MBancoMFD
