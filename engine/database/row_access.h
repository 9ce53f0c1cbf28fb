// Generic row access of the database layer on the thread's BancoDados: the n-th row of a
// query, and one column of the first row of a table read, written, added to or
// decreased. Values are always bound; table and column names come from the code and
// are checked to be plain names before they go into a statement.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database/decimal.h"
#include "engine/database/totais_dia.h"
#include "platform/dao.h"

namespace MBancoMFD {

// Opens the query into Tabela and stands on its row number posicao (from 1; "0" and "1"
// give the first); returns the position reached.
int16_t PosicionaRegistro(const std::string& consulta, const std::string& posicao,
                          const std::vector<dao::Value>& parametros = {});
// Silent on any failure: the column stays as it was. A decrease keeps its sign.
void SomaCampo(std::string_view tabela, std::string_view coluna, const std::string& valor);
void SubtraiCampo(std::string_view tabela, std::string_view coluna, const std::string& valor);
// SomaCampo and SubtraiCampo on the first row of a day's table held in memory, by the
// column's place and with the amount already read.
void MoveCampoDia(TabelaDia tabela, int coluna, const Decimal& valor, bool soma);

// The column of the first row whose chave equals valorChave (as text, or as a number for
// LeCampoNumero); "0" when there is none.
std::string LeCampoTexto(const std::string& tabela, const std::string& chave, const std::string& valorChave,
                         const std::string& coluna);
std::string LeCampoNumero(const std::string& tabela, const std::string& chave, const std::string& valorChave,
                          const std::string& coluna);
// Writes the column of the table's first row; an empty table is left as it is.
void GravaCampo(const std::string& tabela, const std::string& coluna, const std::string& valor);

// A table or column name fit to stand in a statement; otherwise "Invalid procedure call".
const std::string& NomeSeguro(const std::string& nome);

// A text read as a 16-bit whole number, as the old runtime reads it.
int16_t LeInteiro16(const std::string& texto);

}  // namespace MBancoMFD
