// The day's running totals in memory.
#include "engine/database/totais_dia.h"

#include <algorithm>

#include "engine/erro.h"

#include "engine/database/document_rows.h"
#include "engine/database/money_texts.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

// One held table: its name and the columns kept in memory. Id columns are left out because rows
// are found again by rowid.
struct DefinicaoTabela {
  const char* Nome;
  std::vector<const char*> Colunas;
};

// In the order of TabelaDia, columns in the order of ColunaDia.
const std::array<DefinicaoTabela, kTabelasDia>& Definicoes() {
  // Built on first call. A table's position here is its TabelaDia value, and a column's position
  // is its index in LinhaDia::Valores.
  static const std::array<DefinicaoTabela, kTabelasDia> d{{
      {"Aliquotas", {"Tipo", "Aliquota", "BaseCalculo", "Imposto"}},
      {"Totalizadores", {"Totalizador", "ValorAcumulado"}},
      {"TotalizadoresFiscais",
       {"TotalizadorGeral", "VendaBrutaDiaria", "VendaLiquida", "CancelamentoIcms", "DescontoIcms", "AcrescimoICMS",
        "CancelamentoISSQN", "DescontoISSQN", "AcrescimoISS", "TotalICMS", "TotalISSQN", "TotalBaseCalculoICMS",
        "TotalBaseCalculoISSQN"}},
      {"TotalizadorNaoFiscal", {"Con", "Sigla", "ValorAcumulado"}},
      {"AcumuladoresNaoFiscal", {"AcreNaoFiscal", "CancNaoFiscal", "DescNaoFiscal", "TotalNaoFiscal"}},
      {"FormasPagamento", {"Descricao", "Valor_Acumulado"}},
      {"RelatorioGerencial", {"Titulo", "CER"}},
  }};
  return d;
}

// Folds only ASCII A-Z and ignores the locale, so any other byte, including each byte of a
// non-ASCII name, must match exactly.
char Minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool MesmoNome(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Minuscula(a[i]) != Minuscula(b[i])) return false;
  return true;
}

// Whether a statement's text names the table (without regard to case).
bool Menciona(std::string_view sql, std::string_view nome) {
  // A plain substring search, so a name inside a longer word also counts. For example, a statement
  // on TotalizadoresFiscais also counts as naming Totalizadores, and both held tables are then
  // handled.
  if (sql.size() < nome.size()) return false;
  const char primeira = Minuscula(nome[0]);
  for (size_t i = 0; i + nome.size() <= sql.size(); ++i)
    if (Minuscula(sql[i]) == primeira && MesmoNome(sql.substr(i, nome.size()), nome)) return true;
  return false;
}

// Versions count on from one thread-wide counter, so a table read again never takes a
// version an earlier snapshot saw.
uint64_t& Contador() {
  // One counter per thread. Versions are taken with a pre-increment, so the first version is 1 and
  // each later one is larger.
  thread_local uint64_t contador = 0;
  return contador;
}

}  // namespace

// Marks the whole table as changed and gives it a fresh version, which every changed value then
// copies.
void MarcaTabelaDia::Muda() {
  Alterada = true;
  Versao = ++Contador();
}

// Reading a column that the table lacks, or a null value, throws dao-style errors. After
// DefineNumero the text is formatted from the number only when it is first read, then cached.
const std::string& ValorDia::Texto() const {
  if (ausente_) throw dao::Error(dao::kItemNotFound, "Item not found in this collection.");
  if (nulo_) throw dao::Error(dao::kInvalidUseOfNull, "Invalid use of Null");
  if (textoPendente_) {
    texto_ = numero_->Texto(1, 2);
    textoPendente_ = false;
  }
  return texto_;
}

// Parsed from the text on first need and then kept, so reading an absent or null value throws
// through Texto.
const Decimal& ValorDia::Numero() const {
  if (!numero_) numero_ = Decimal::Le(Texto());
  return *numero_;
}

// The cached number is dropped because it no longer matches the new text.
void ValorDia::Define(std::string texto) {
  if (ausente_) throw dao::Error(dao::kItemNotFound, "Item not found in this collection.");
  texto_ = std::move(texto);
  textoPendente_ = false;
  nulo_ = false;
  numero_.reset();
  Mudou();
}

// Define resets numero_, so the number must be assigned after it. A later Numero then needs no
// parsing.
void ValorDia::Define(std::string texto, const Decimal& numero) {
  Define(std::move(texto));
  numero_ = numero;
}

// Reads the current number before parsing the amount, so a null or absent value throws before the
// amount is looked at.
void ValorDia::Soma(const std::string& quantia) {
  const Decimal& atual = Numero();
  Soma(Decimal::Le(quantia), atual);
}

void ValorDia::Subtrai(const std::string& quantia) {
  const Decimal& atual = Numero();
  Subtrai(Decimal::Le(quantia), atual);
}

void ValorDia::Soma(const Decimal& quantia) { Soma(quantia, Numero()); }
void ValorDia::Subtrai(const Decimal& quantia) { Subtrai(quantia, Numero()); }

// The sum is computed before DefineNumero replaces numero_, which atual may refer to.
void ValorDia::Soma(const Decimal& quantia, const Decimal& atual) { DefineNumero(SomaValores(atual, quantia)); }

void ValorDia::Subtrai(const Decimal& quantia, const Decimal& atual) { DefineNumero(SubtraiValores(atual, quantia)); }

// Only marks the text as pending, so repeated sums format the text once, on the next read.
void ValorDia::DefineNumero(const Decimal& numero) {
  if (ausente_) throw dao::Error(dao::kItemNotFound, "Item not found in this collection.");
  numero_ = numero;
  textoPendente_ = true;
  nulo_ = false;
  Mudou();
}

// A value attached to a held table shares that table's new version. A value with no table takes
// its own version from the counter.
void ValorDia::Mudou() {
  alterado_ = true;
  if (tabela_ != nullptr) {
    tabela_->Muda();
    versao_ = tabela_->Versao;
  } else {
    versao_ = ++Contador();
  }
}

// Case-insensitive. The index is cast to TabelaDia, which relies on Definicoes keeping the enum's
// order. Any other name gives nullopt.
std::optional<TabelaDia> TotaisDia::Tabela(std::string_view nome) {
  const auto& d = Definicoes();
  for (size_t i = 0; i < d.size(); ++i)
    if (MesmoNome(nome, d[i].Nome)) return static_cast<TabelaDia>(i);
  return std::nullopt;
}

const std::vector<const char*>& TotaisDia::Colunas(TabelaDia tabela) {
  return Definicoes()[static_cast<size_t>(tabela)].Colunas;
}

// Returns -1 for a name that is not held, including the omitted Id columns.
int TotaisDia::Coluna(TabelaDia tabela, std::string_view nome) {
  // The names as views, their lengths known: most candidates differ in length.
  static const auto vistas = [] {
    std::array<std::vector<std::string_view>, kTabelasDia> v;
    for (size_t t = 0; t < kTabelasDia; ++t)
      for (const char* c : Definicoes()[t].Colunas) v[t].emplace_back(c);
    return v;
  }();
  const auto& colunas = vistas[static_cast<size_t>(tabela)];
  for (size_t i = 0; i < colunas.size(); ++i)
    if (MesmoNome(nome, colunas[i])) return static_cast<int>(i);
  return -1;
}

// Guarda runs before any lazy load, so a copy taken under a document mark also records that the
// table was not yet loaded. Rows reached through the returned vector go away when Descarta clears
// it or VoltaAoDocumento replaces it.
std::vector<LinhaDia>& TotaisDia::Linhas(TabelaDia tabela) {
  Guarda(static_cast<size_t>(tabela));
  Mantida& t = tabelas_[static_cast<size_t>(tabela)];
  if (!t.Carregada) Carrega(tabela);
  return t.Linhas;
}

// Observa comes first, so the connection reports later statements to this object. The whole load
// shares one fresh version. A column the table lacks gets FieldIndex < 0 and is marked absent
// instead of failing the load. RowId is kept so that Grava can update the same row.
void TotaisDia::Carrega(TabelaDia tabela) {
  auto& banco = Estado().BancoDados;
  Observa();
  const DefinicaoTabela& d = Definicoes()[static_cast<size_t>(tabela)];
  Mantida& t = tabelas_[static_cast<size_t>(tabela)];
  std::vector<LinhaDia> linhas;
  auto r = banco.OpenRecordset(std::string("Select * From ") + d.Nome);
  const uint64_t versao = ++Contador();
  std::vector<int> indices;
  for (const char* c : d.Colunas) indices.push_back(r.FieldIndex(c));
  for (; !r.Eof(); r.MoveNext()) {
    LinhaDia l;
    l.RowId = r.RowId();
    l.Valores.resize(indices.size());
    for (size_t c = 0; c < indices.size(); ++c) {
      ValorDia& v = l.Valores[c];
      v.tabela_ = &t.Marca;
      v.versao_ = versao;
      if (indices[c] < 0) {
        v.ausente_ = true;
        continue;
      }
      const dao::Value lido = r.Get(indices[c]);
      v.nulo_ = lido.IsNull();
      if (!v.nulo_) v.texto_ = lido.AsText();
    }
    linhas.push_back(std::move(l));
  }
  t.Linhas = std::move(linhas);
  t.Carregada = true;
  t.Marca.Alterada = false;
  t.Marca.Versao = versao;
}

namespace {

// A column that names a slot (a rate, a totalizer, a payment, a report) rather than counting it.
bool ColunaDeNome(TabelaDia tabela, size_t coluna) {
  // These columns identify a row. When a refused row is retried with nulls they are skipped, so
  // the row keeps its identifying name and only its amounts are emptied.
  switch (tabela) {
    case TabelaDia::Aliquotas: return coluna == ColunaDia::Tipo || coluna == ColunaDia::Aliquota;
    case TabelaDia::Totalizadores: return coluna == ColunaDia::Totalizador;
    case TabelaDia::TotalizadorNaoFiscal: return coluna == ColunaDia::Sigla;
    case TabelaDia::FormasPagamento: return coluna == ColunaDia::Descricao;
    case TabelaDia::RelatorioGerencial: return coluna == ColunaDia::Titulo;
    default: return false;
  }
}

}  // namespace

// Does nothing for a table that is not loaded or has not changed. The Gravando guard sets
// gravando_ for the duration and restores the earlier value afterwards. While it is set, Watches
// and BeforeStatement ignore this method's own UPDATEs, which would otherwise write or drop the
// very table being written.
void TotaisDia::Grava(TabelaDia tabela, LinhaRecusada recusada) {
  Mantida& t = tabelas_[static_cast<size_t>(tabela)];
  if (!t.Carregada || !t.Marca.Alterada) return;
  Guarda(static_cast<size_t>(tabela));
  const DefinicaoTabela& d = Definicoes()[static_cast<size_t>(tabela)];
  auto& banco = Estado().BancoDados;
  struct Gravando {
    bool& g;
    bool antes;
    explicit Gravando(bool& gravando) : g(gravando), antes(gravando) { g = true; }
    ~Gravando() { g = antes; }
  } gravando(gravando_);
  // One statement per row with the columns that changed: a day's fiscal row changes most of
  // its columns between two reads.
  std::string sql;
  std::vector<dao::Value> valores;
  // For example, a Totalizadores row where only ValorAcumulado changed gives "UPDATE Totalizadores
  // SET ValorAcumulado = ? WHERE rowid = ?" with the new text and the rowid. With vazia set, the
  // changed columns get NULL instead. It returns false when no column is left to write.
  const auto monta = [&](const LinhaDia& l, bool vazia) {
    sql.clear();
    valores.clear();
    for (size_t c = 0; c < l.Valores.size(); ++c) {
      const ValorDia& v = l.Valores[c];
      if (!v.alterado_ || (vazia && ColunaDeNome(tabela, c))) continue;
      sql += sql.empty() ? std::string("UPDATE ") + d.Nome + " SET " : std::string(", ");
      sql += d.Colunas[c];
      sql += " = ?";
      valores.emplace_back(vazia ? dao::Value() : dao::Value(v.Texto()));
    }
    if (valores.empty()) return false;
    sql += " WHERE rowid = ?";
    valores.emplace_back(l.RowId);
    return true;
  };
  bool algumaRecusada = false;
  for (size_t i = 0; i < t.Linhas.size(); ++i) {
    LinhaDia& l = t.Linhas[i];
    if (monta(l, false)) {
      try {
        banco.Prepare(sql).Execute(valores.data(), valores.size());
      } catch (const dao::Error& e) {
        // Without a handler, or for any error other than a refused row, the error propagates and
        // the later rows and tables stay unwritten. Otherwise the row is retried with its changed
        // amounts set to null. vazia tells the handler whether that retry was written, and the
        // position is 1-based.
        if (recusada == nullptr || !e.RowRefused()) throw;
        // One statement is whole or absent: the row holds what it held before.
        bool vazia = false;
        if (monta(l, true)) {
          try {
            banco.Prepare(sql).Execute(valores.data(), valores.size());
            vazia = true;
          } catch (const dao::Error& e2) {
            if (!e2.RowRefused()) throw;
          }
        }
        algumaRecusada = true;
        recusada(tabela, i + 1, e, vazia);
      }
    }
    // Cleared for refused rows too, so those rows are not sent again. Their held values are
    // dropped just below.
    for (ValorDia& v : l.Valores) v.alterado_ = false;
  }
  t.Marca.Alterada = false;
  // What is held is no longer what the table holds: read it again when next needed.
  if (algumaRecusada) Descarta(tabela);
}

// Guarda runs before clearing so that a document rollback can bring the rows back. The fresh
// version keeps any version seen earlier from matching again.
void TotaisDia::Descarta(TabelaDia tabela) {
  Mantida& t = tabelas_[static_cast<size_t>(tabela)];
  if (!t.Carregada) return;
  Guarda(static_cast<size_t>(tabela));
  t.Carregada = false;
  t.Marca.Alterada = false;
  t.Marca.Versao = ++Contador();
  t.Linhas.clear();
}

// Has no handler, so the first refused row throws and leaves the remaining tables unwritten.
void TotaisDia::Grava() {
  for (size_t i = 0; i < kTabelasDia; ++i) Grava(static_cast<TabelaDia>(i));
}

void TotaisDia::GravaCadaLinha(LinhaRecusada recusada) {
  for (size_t i = 0; i < kTabelasDia; ++i) Grava(static_cast<TabelaDia>(i), recusada);
}

void TotaisDia::Descarta() {
  for (size_t i = 0; i < kTabelasDia; ++i) Descarta(static_cast<TabelaDia>(i));
}

// Starts a new copy generation. Each table is then copied once, the first time it is touched under
// this mark. With marca_ at 0, nothing is copied.
void TotaisDia::MarcaDocumento() {
  ++marca_;
}

void TotaisDia::Guarda(size_t i) {
  Copia& c = copias_[i];
  // Copies only on the first touch under the current mark, so later changes within the same
  // document keep the state from before the document.
  if (marca_ == 0 || c.Marca == marca_) return;
  const Mantida& t = tabelas_[i];
  c.Marca = marca_;
  c.Carregada = t.Carregada;
  c.Alterada = t.Marca.Alterada;
  c.Linhas = t.Linhas;
}

// Restores only the tables touched since the mark. The restored values still point at t.Marca,
// which stays in place inside tabelas_. The fresh version marks the restored rows as different
// from anything read after the mark. Each copy is used once.
void TotaisDia::VoltaAoDocumento() {
  for (size_t i = 0; i < kTabelasDia; ++i) {
    Copia& c = copias_[i];
    if (c.Marca != marca_ || marca_ == 0) continue;
    Mantida& t = tabelas_[i];
    t.Carregada = c.Carregada;
    t.Marca.Alterada = c.Alterada;
    t.Linhas = std::move(c.Linhas);
    t.Marca.Versao = ++Contador();
    c.Linhas.clear();
    c.Marca = 0;
  }
}

// Lets the connection ask whether a statement concerns any held table, by a case-insensitive
// search for the table names.
bool TotaisDia::Watches(std::string_view sql) {
  if (gravando_) return false;  // its own statements, run at once
  for (const DefinicaoTabela& d : Definicoes())
    if (Menciona(sql, d.Nome)) return true;
  return false;
}

// A mentioned table that is loaded is written first, so the statement sees the held changes. If
// the statement writes, the table is then dropped so it is read again afterwards. Reads keep the
// held rows.
void TotaisDia::BeforeStatement(std::string_view sql, bool writes) {
  if (gravando_) return;
  for (size_t i = 0; i < kTabelasDia; ++i) {
    const Mantida& t = tabelas_[i];
    if (!t.Carregada || !Menciona(sql, Definicoes()[i].Nome)) continue;
    Grava(static_cast<TabelaDia>(i));
    if (writes) Descarta(static_cast<TabelaDia>(i));
  }
}

void TotaisDia::BeforeClose() {
  // Forgotten even when writing fails: the next connection reads its own tables.
  struct Esquece {
    TotaisDia& t;
    // Runs after writing, and also while an exception from writing unwinds.
    ~Esquece() { t.Descarta(); }
  } esquece{*this};
  GravaCOOEmEspera();
  Grava();
}

void TotaisDia::BeforeUse() { GravaCOOEmEspera(); }

// Takes the connection's single observer slot, replacing whatever observer it held.
void TotaisDia::Observa() {
  auto& banco = Estado().BancoDados;
  if (banco.Observer() != this) banco.SetObserver(this);
}

// Exposes the ASCII-only comparison used for the table and column names.
bool MesmoTextoSemCaixa(std::string_view a, std::string_view b) { return MesmoNome(a, b); }

// Acts only while it is still the connection's observer. Errors are swallowed because a destructor
// must not throw. Unregistering afterwards keeps the connection from calling a destroyed object.
TotaisDia::~TotaisDia() {
  auto& banco = Estado().BancoDados;
  if (banco.Observer() != this) return;
  try {
    GravaCOOEmEspera();
    Grava();
  } catch (...) {
  }
  banco.SetObserver(nullptr);
}

namespace {

// Per table, this holds the exact refused positions and, in desde, the lowest position from which
// every row counts as refused. alguma lets a check return at once when nothing was refused.
struct Recusadas {
  std::array<std::vector<size_t>, kTabelasDia> posicoes;
  std::array<size_t, kTabelasDia> desde{};  // 0: none
  bool alguma = false;
};

Recusadas& LinhasRecusadas() {
  thread_local Recusadas r;
  return r;
}

}  // namespace

void EsqueceLinhasRecusadas() { LinhasRecusadas() = {}; }

// desde keeps the lowest position noted. For example, noting 5 and then 3 leaves 3.
void AnotaLinhaRecusada(TabelaDia tabela, size_t posicao, bool desde) {
  Recusadas& r = LinhasRecusadas();
  const auto t = static_cast<size_t>(tabela);
  if (desde) {
    if (r.desde[t] == 0 || posicao < r.desde[t]) r.desde[t] = posicao;
  } else {
    r.posicoes[t].push_back(posicao);
  }
  r.alguma = true;
}

void ConfereLinhaRecusada(TabelaDia tabela, const std::string& indice, const std::string& uso) {
  const Recusadas& r = LinhasRecusadas();
  if (!r.alguma) return;
  size_t posicao = 0;
  // Spaces are skipped, so " 03" gives 3. Any other non-digit means this index is not a position.
  // Stopping above 1000 before multiplying keeps the value from growing without bound.
  for (const char c : indice) {
    if (c == ' ') continue;
    if (c < '0' || c > '9' || posicao > 1000) return;
    posicao = posicao * 10 + static_cast<size_t>(c - '0');
  }
  // Slots above the rates' 16 are the totalizers' table, not this one.
  if (tabela == TabelaDia::Aliquotas && posicao > 16) return;
  const auto t = static_cast<size_t>(tabela);
  const auto& p = r.posicoes[t];
  // For example, with desde at 4 and positions {2}, "02" and "07" throw while "03" returns.
  if ((r.desde[t] == 0 || posicao < r.desde[t]) && std::find(p.begin(), p.end(), posicao) == p.end()) return;
  throw ErroEngine(kErroArgumentoInvalido, uso + ", cuja linha " + std::to_string(posicao) + " de " +
                                              Definicoes()[t].Nome + " o banco recusou");
}

TotaisDia& Totais() {
  // Found once per thread (a lookup of thread data costs a call in a shared library).
  thread_local TotaisDia* const totais = [] {
    Estado();  // made first, so it outlives the totals at the thread's end
    // Constructed on the first call in each thread. Thread-local objects are destroyed in reverse
    // order of construction, so this one goes before the Estado made just above.
    thread_local TotaisDia t;
    return &t;
  }();
  return *totais;
}

}  // namespace MBancoMFD
