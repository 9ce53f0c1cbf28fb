// The day's running totals of the thread's database, held in memory while a build moves
// them: the tax-rate slots, the untaxed-sales totalizers, the fiscal totals, the non-fiscal
// totalizers and accumulators, the payment means and the management reports' counters
// (under a hundred rows). Each value keeps
// the text its table holds and its number, read once. The database tells before anything
// reads or changes one of these tables through SQL: its changed values go back to the table
// as texts first, and after a change made there the table is read again when next needed.
// They also go back when the database closes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database/decimal.h"
#include "platform/dao.h"

namespace MBancoMFD {

enum class TabelaDia : uint8_t {
  Aliquotas,
  Totalizadores,
  TotalizadoresFiscais,
  TotalizadorNaoFiscal,
  AcumuladoresNaoFiscal,
  FormasPagamento,
  RelatorioGerencial,
};
inline constexpr size_t kTabelasDia = 7;

// Whether a held table has values to write back, and its change count.
struct MarcaTabelaDia {
  bool Alterada = false;
  uint64_t Versao = 0;
  void Muda();
};

// One value as its table holds it: null or a text. A value moved by an amount keeps its
// number and makes its text only when the text is read: a day total moves many times for
// each time it is read.
class ValorDia {
 public:
  bool Nulo() const { return nulo_; }
  bool Ausente() const { return ausente_; }  // the table has no such column
  // The count of its table's versions when it was last read or set: a copy taken at a
  // later table version still holds its text.
  uint64_t Versao() const { return versao_; }
  // The text; a null or a column the table lacks fails as reading the field would.
  const std::string& Texto() const;
  std::string TextoOuVazio() const { return nulo_ && !ausente_ ? std::string() : Texto(); }
  // Decimal::Le of the text, read once.
  const Decimal& Numero() const;
  // A new text, written back to the table later.
  void Define(std::string texto);
  void Define(std::string texto, const Decimal& numero);
  // Moved by an amount as SomaValores and SubtraiValores move its text (the value read first).
  void Soma(const std::string& quantia);
  void Subtrai(const std::string& quantia);
  void Soma(const Decimal& quantia);
  void Subtrai(const Decimal& quantia);

 private:
  friend class TotaisDia;
  void Soma(const Decimal& quantia, const Decimal& atual);
  void Subtrai(const Decimal& quantia, const Decimal& atual);
  // The number, its text "0,00"-style when next read.
  void DefineNumero(const Decimal& numero);
  mutable std::string texto_;  // stale while textoPendente_
  mutable std::optional<Decimal> numero_;
  mutable bool textoPendente_ = false;
  bool nulo_ = true;
  bool ausente_ = false;  // the table has no such column
  bool alterado_ = false;
  uint64_t versao_ = 0;
  MarcaTabelaDia* tabela_ = nullptr;
  void Mudou();
};

struct LinhaDia {
  int64_t RowId = 0;
  std::vector<ValorDia> Valores;  // in the order of the table's columns (ColunasDia)
  ValorDia& operator[](size_t coluna) { return Valores[coluna]; }
  const ValorDia& operator[](size_t coluna) const { return Valores[coluna]; }
};

// The columns kept of each table, in order.
namespace ColunaDia {
enum Aliquotas : size_t { Tipo, Aliquota, BaseCalculo, Imposto };
enum Totalizadores : size_t { Totalizador, ValorAcumulado };
enum TotalizadorNaoFiscal : size_t { Con, Sigla, ValorNaoFiscal };
enum FormasPagamento : size_t { Descricao, ValorAcumuladoPagamento };
enum RelatorioGerencial : size_t { Titulo, CER };
}  // namespace ColunaDia

class TotaisDia final : public dao::StatementObserver {
 public:
  TotaisDia() = default;
  // At the thread's end what is held goes back to a database still open.
  ~TotaisDia() override;
  TotaisDia(const TotaisDia&) = delete;
  TotaisDia& operator=(const TotaisDia&) = delete;

  // The table's rows in natural order, read from the thread's database when not held.
  std::vector<LinhaDia>& Linhas(TabelaDia tabela);
  // Which table a name is (without regard to case), and a column's place in it (-1: not kept).
  static std::optional<TabelaDia> Tabela(std::string_view nome);
  static int Coluna(TabelaDia tabela, std::string_view nome);
  static const std::vector<const char*>& Colunas(TabelaDia tabela);
  // Changes with every change of a held table's values or rows and never comes back to an
  // earlier count: equal counts mean equal content.
  uint64_t Versao(TabelaDia tabela) const { return tabelas_[static_cast<size_t>(tabela)].Marca.Versao; }

  // Changed values back to their tables.
  void Grava();
  // The same at the decode's end, when no document is in hand: a row refused for its own
  // values costs that row alone. Its changed amounts and counters are written empty instead
  // (its names stay), and `recusada` is told the table, the row (from 1), the cause and
  // whether the empty values went in. Any other failure is thrown.
  using LinhaRecusada = void (*)(TabelaDia tabela, size_t linha, const dao::Error& causa, bool vazia);
  void GravaCadaLinha(LinhaRecusada recusada);
  // Everything held forgotten (nothing written).
  void Descarta();
  // A document starts: what it changes in the held tables from here can be taken back.
  // A table is copied only when the document first touches it.
  void MarcaDocumento();
  // The held tables as they were at the last mark; the rows written since are taken back by
  // the caller (VoltaAoInicioDocumento).
  void VoltaAoDocumento();

  // From here on the thread's database tells it before its statements.
  void Observa();

  bool Watches(std::string_view sql) override;
  void BeforeStatement(std::string_view sql, bool writes) override;
  void BeforeClose() override;
  // A COO row held back goes in (see GravaCOOEmEspera).
  void BeforeUse() override;

 private:
  struct Mantida {
    bool Carregada = false;
    MarcaTabelaDia Marca;
    std::vector<LinhaDia> Linhas;
  };
  void Carrega(TabelaDia tabela);
  void Grava(TabelaDia tabela, LinhaRecusada recusada = nullptr);
  void Descarta(TabelaDia tabela);
  // Before the first change of the document in hand: the table as the mark left it.
  void Guarda(size_t tabela);
  struct Copia {
    uint64_t Marca = 0;  // the mark it was taken under; 0: none
    bool Carregada = false;
    bool Alterada = false;
    std::vector<LinhaDia> Linhas;
  };
  std::array<Mantida, kTabelasDia> tabelas_;
  std::array<Copia, kTabelasDia> copias_;
  uint64_t marca_ = 0;
  bool gravando_ = false;  // its own statements concern nothing held
};

// The thread's.
TotaisDia& Totais();

// Rows of the printer data's tables that the database refused for their values when a report
// began (positions from 1; an empty row holds each one's place): a document that uses one is
// withdrawn. `desde`: every position from there on (not even the empty row went in).
void EsqueceLinhasRecusadas();
void AnotaLinhaRecusada(TabelaDia tabela, size_t posicao, bool desde);
// Throws the builder's error naming `uso` when the row at `indice` (a position from 1, as the
// records give it) of `tabela` was refused.
void ConfereLinhaRecusada(TabelaDia tabela, const std::string& indice, const std::string& uso);

// Texts equal as the tables' NOCASE columns compare them: ASCII letters without regard to case.
bool MesmoTextoSemCaixa(std::string_view a, std::string_view b);

}  // namespace MBancoMFD
