// Generic row access.
#include "engine/database/row_access.h"

#include <charconv>

#include "engine/database/decimal.h"
#include "engine/database/money_texts.h"
#include "engine/database/totais_dia.h"
#include "engine/erro.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

// Accepts a non-empty name that does not start with a digit and whose every byte is an ASCII
// letter, a digit, an underscore or a byte from 0xC0 up. A space or semicolon fails it. It returns
// the same reference, so the call sits inside the statement text.
const std::string& NomeSeguro(const std::string& nome) {
  bool ok = !nome.empty() && !(nome[0] >= '0' && nome[0] <= '9');
  for (unsigned char c : nome)
    ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0xC0);
  if (!ok) FalhaArgumentoInvalido();
  return nome;
}

int16_t LeInteiro16(const std::string& texto) {
  // Plain whole numbers (the common case: slots, counts, decimals) without the decimal
  // arithmetic; anything else takes it.
  {
    // Fast path: spaces trimmed, one sign, then at most nine digits, few enough that valor stays
    // within int32_t; "  0012 " gives 12.
    size_t i = texto.find_first_not_of(' ');
    const size_t fim = texto.find_last_not_of(' ');
    if (i != std::string::npos) {
      const bool negativo = texto[i] == '-';
      if (texto[i] == '-' || texto[i] == '+') ++i;
      // A sign alone leaves i past fim and falls through to the decimal reading, which refuses it.
      if (i <= fim && fim - i < 9) {
        int32_t valor = 0;
        bool digitos = true;
        for (size_t k = i; k <= fim && digitos; ++k) {
          digitos = texto[k] >= '0' && texto[k] <= '9';
          valor = valor * 10 + (texto[k] - '0');
        }
        // A comma, point or inner blank stops the scan, and valor is dropped for the decimal
        // reading.
        if (digitos) {
          if (negativo) valor = -valor;
          if (valor < -32768 || valor > 32767) FalhaOverflow();
          return static_cast<int16_t>(valor);
        }
      }
    }
  }
  // Rounds half to even: "2,5" gives 2, "3.5" gives 4, and "32767,5" becomes 32768 and overflows.
  const Decimal inteiro = Decimal::Le(texto).ArredondaPar(0);
  if (inteiro < Decimal::DeInteiro(-32768) || Decimal::DeInteiro(32767) < inteiro) FalhaOverflow();
  return static_cast<int16_t>(std::stoi(inteiro.Texto(1, 0)));
}

// posicao is read again on every pass, and both "0" and "1" stop at the first row. One past the
// last row leaves Tabela at Eof; moving further, or an empty result, throws.
int16_t PosicionaRegistro(const std::string& consulta, const std::string& posicao,
                          const std::vector<dao::Value>& parametros) {
  auto& estado = Estado();
  estado.Tabela = estado.BancoDados.OpenRecordset(consulta, parametros);
  estado.Tabela.MoveFirst();
  int16_t contador = 1;
  while (contador < LeInteiro16(posicao)) {
    estado.Tabela.MoveNext();
    ++contador;
  }
  return contador;
}

namespace {
// The day's totals move in memory: the first row's column, as a query would find it.
template <typename Quantia>
void MudaCampoDia(TabelaDia tabela, int coluna, const Quantia& valor, bool soma) {
  try {
    auto& linhas = Totais().Linhas(tabela);
    if (!linhas.empty()) {
      ValorDia& v = linhas.front()[static_cast<size_t>(coluna)];
      if (soma) v.Soma(valor);
      else v.Subtrai(valor);
    }
  } catch (const dao::DeferredError&) {
    throw;  // a write run behind failed: that ends the run
  } catch (const std::exception&) {
    // These totals move silently: a failure leaves the column as it was.
  }
}

void MudaCampo(std::string_view tabela, std::string_view coluna, const std::string& valor, bool soma) {
  auto& estado = Estado();
  // A table and column that TotaisDia knows move only in memory; an unknown column of such a table
  // falls to the query path.
  if (const auto dia = TotaisDia::Tabela(tabela)) {
    if (const int c = TotaisDia::Coluna(*dia, coluna); c >= 0) return MudaCampoDia(*dia, c, valor, soma);
  }
  try {
    const std::string nomeTabela(tabela), nomeColuna(coluna);
    // Uses Tabela2, not Tabela, so a caller standing on a row of Tabela keeps it. A bad name
    // throws from NomeSeguro inside the try and is swallowed like any other failure.
    estado.Tabela2 = estado.BancoDados.OpenRecordset("Select * From " + NomeSeguro(nomeTabela));
    if (!estado.Tabela2.Eof()) {
      const std::string atual = estado.Tabela2.Text(nomeColuna);
      const std::string novo = soma ? SomaValores(atual, valor) : SubtraiValores(atual, valor);
      estado.Tabela2.Edit();
      estado.Tabela2.Set(nomeColuna, novo);
      estado.Tabela2.Update();
    }
    estado.Tabela2.Close();
  } catch (const dao::DeferredError&) {
    throw;  // a write run behind failed: that ends the run
  } catch (const std::exception&) {
    // These totals move silently: a failure leaves the column as it was.
    estado.Tabela2.Close();
  }
}

std::string LeCampo(const std::string& tabela, const std::string& chave, const dao::Value& valorChave,
                    const std::string& coluna) {
  auto& estado = Estado();
  // Only names are pasted. Both pass NomeSeguro before the statement runs, which covers the
  // repeated tabela. The key value is bound.
  estado.Tabela = estado.BancoDados.OpenRecordset(
      "Select * From " + NomeSeguro(tabela) + " where " + tabela + "." + NomeSeguro(chave) + " = ?", {valorChave});
  // No matching row gives "0"; a matching row whose column is null throws.
  std::string resultado = estado.Tabela.Eof() ? "0" : estado.Tabela.Text(coluna);
  estado.Tabela.Close();
  return resultado;
}
}  // namespace

void MoveCampoDia(TabelaDia tabela, int coluna, const Decimal& valor, bool soma) {
  MudaCampoDia(tabela, coluna, valor, soma);
}

void SomaCampo(std::string_view tabela, std::string_view coluna, const std::string& valor) {
  MudaCampo(tabela, coluna, valor, true);
}

void SubtraiCampo(std::string_view tabela, std::string_view coluna, const std::string& valor) {
  MudaCampo(tabela, coluna, valor, false);
}

std::string LeCampoTexto(const std::string& tabela, const std::string& chave, const std::string& valorChave,
                         const std::string& coluna) {
  return LeCampo(tabela, chave, dao::Value(valorChave), coluna);
}

std::string LeCampoNumero(const std::string& tabela, const std::string& chave, const std::string& valorChave,
                          const std::string& coluna) {
  // The key compares as a number; a key that is no number is refused, never pasted.
  const Decimal numero = Decimal::Le(valorChave);
  // A whole key binds as int64_t and a key with decimals as double, so the comparison is numeric.
  // A text Decimal::Le refuses, such as "1 OR 1=1", throws before any query.
  std::string texto = numero.Texto(1, numero.Casas());
  dao::Value chaveNumerica;
  if (numero.Casas() == 0) {
    int64_t inteiro = 0;
    if (std::from_chars(texto.data(), texto.data() + texto.size(), inteiro).ec != std::errc()) FalhaOverflow();
    chaveNumerica = dao::Value(inteiro);
  } else {
    // Texto writes a decimal comma, and from_chars reads only a point.
    texto[texto.find(',')] = '.';
    double real = 0;
    std::from_chars(texto.data(), texto.data() + texto.size(), real);
    chaveNumerica = dao::Value(real);
  }
  return LeCampo(tabela, chave, chaveNumerica, coluna);
}

void GravaCampo(const std::string& tabela, const std::string& coluna, const std::string& valor) {
  auto& estado = Estado();
  // Reuses Tabela, so a row the caller held there is lost. Unlike SomaCampo, a failure such as an
  // unknown column is not caught.
  estado.Tabela = estado.BancoDados.OpenRecordset("Select * From " + NomeSeguro(tabela));
  if (!estado.Tabela.Eof()) {
    estado.Tabela.Edit();
    estado.Tabela.Set(coluna, valor);
    estado.Tabela.Update();
  }
  estado.Tabela.Close();
}

}  // namespace MBancoMFD
