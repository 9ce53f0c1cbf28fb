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
  return UltimaLinha("Select * From " + t + " where " + t + ".Item = ? and " + t + ".COO = ?",
                     {dao::Value(item), dao::Value(coo)});
}

std::string CooSeisDigitos(std::string coo) { return MFuncoes::FormataCampo(coo, "NUMERO", "ESQUERDA", 6); }

}  // namespace MBancoMFD
