// The DAO layer on a real SQLite file: Jet's order, moves, errors and dialect.
#include "platform/dao.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

namespace {

// Fixture for every DaoTest and WriteBehindTest: SetUp creates t.mdb afresh with Pagto (an
// autoincrement Id plus text columns compared without regard to case) and Livre (a single Nome
// column and no declared key). With no key, Livre's order can only be the order its rows were
// added.
class DaoTest : public testing::Test {
 protected:
  void SetUp() override {
    db.Create("t.mdb");
    // Amounts are stored as comma-decimal texts defaulting to '0,00'; that is why Sum(Valor) in
    // JetDialect must read them and give back "10,05". Cancelado is a NOT NULL boolean defaulting
    // to 0, so every added row starts as False.
    db.Execute("CREATE TABLE Pagto (Id INTEGER PRIMARY KEY AUTOINCREMENT, Descricao TEXT COLLATE NOCASE, "
               "Valor TEXT COLLATE NOCASE DEFAULT '0,00', COO TEXT COLLATE NOCASE, "
               "Cancelado BOOLEAN NOT NULL DEFAULT 0)");
    db.Execute("CREATE TABLE Livre (Nome TEXT COLLATE NOCASE)");
  }

  // Appends one row per value through AddNew/Set/Update on an updatable recordset. It sets only
  // `column`, so the other columns take their defaults. Rows are added in the vector's order,
  // which the natural-order checks depend on.
  void Add(const std::string& table, const std::string& column, std::vector<std::string> values) {
    auto rs = db.OpenRecordset("Select * From " + table);
    for (const auto& v : values) {
      rs.AddNew();
      rs.Set(column, v);
      rs.Update();
    }
  }

  // Walks the recordset from its first row with MoveNext until Eof and collects Text(column) of
  // each row, with `params` bound to the `?` marks. Text throws on a Null, so a column holding a
  // null cannot be collected this way.
  std::vector<std::string> Column(const std::string& sql, const std::string& column, dao::Params params = {}) {
    std::vector<std::string> out;
    auto rs = db.OpenRecordset(sql, params);
    while (!rs.Eof()) {
      out.push_back(rs.Text(column));
      rs.MoveNext();
    }
    return out;
  }

  dao::Database db;
};

using Names = std::vector<std::string>;

// Natural order is the order rows were added, not the order of their values. The "0" added last
// sorts first as text, yet it must come last.
TEST_F(DaoTest, NaturalOrderIsInsertionOrderAndSurvivesDeletes) {
  Add("Livre", "Nome", {"C", "A", "D", "B"});
  EXPECT_EQ(Column("Select * From Livre", "Nome"), (Names{"C", "A", "D", "B"}));
  {
    auto rs = db.OpenRecordset("Select * From Livre");
    rs.MoveNext();
    // MoveNext from the first row (C) lands on A, so A is the row deleted.
    rs.Delete();      // A
    rs.MoveLast();
    rs.Delete();      // B, the last row: a new row must still come after D
  }
  Add("Livre", "Nome", {"E", "0"});
  EXPECT_EQ(Column("Select * From Livre", "Nome"), (Names{"C", "D", "E", "0"}));
  // A WHERE clause with no ORDER BY still keeps the natural order: C, E, 0 with D left out.
  EXPECT_EQ(Column("SELECT * FROM Livre WHERE Nome <> 'D'", "Nome"), (Names{"C", "E", "0"}));
  // An explicit order decides; ties keep the natural order.
  Add("Pagto", "Descricao", {"x", "y"});
  {
    // Both Pagto rows get Valor "1", so ORDER BY Valor DESC ties on every row and the natural
    // order must put x (added first) before y.
    auto rs = db.OpenRecordset("Select * From Pagto");
    rs.Edit(); rs.Set("Valor", "1"); rs.Update();
    rs.MoveNext();
    rs.Edit(); rs.Set("Valor", "1"); rs.Update();
  }
  EXPECT_EQ(Column("Select * From Pagto ORDER BY Valor DESC", "Descricao"), (Names{"x", "y"}));
}

TEST_F(DaoTest, MovesWithoutACurrentRecordFailAsJet) {
  auto empty = db.OpenRecordset("Select * From Livre");
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.Bof());
  EXPECT_EQ(empty.RecordCount(), 0);
  // Each captureless lambda becomes a plain function pointer through unary +, so the braced list
  // has a single element type for the range-for.
  for (auto action : {+[](dao::Recordset& r) { r.MoveFirst(); }, +[](dao::Recordset& r) { r.MoveLast(); },
                      +[](dao::Recordset& r) { r.MoveNext(); }, +[](dao::Recordset& r) { r.Edit(); },
                      +[](dao::Recordset& r) { r.Get("Nome"); }}) {
    try {
      action(empty);
      // Reached only when the action returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const dao::Error& e) {
      EXPECT_EQ(e.code(), dao::kNoCurrentRecord);
      EXPECT_STREQ(e.what(), "No current record.");
    }
  }

  Add("Livre", "Nome", {"a", "b", "c"});
  auto rs = db.OpenRecordset("Select * From Livre");
  EXPECT_EQ(rs.RecordCount(), 1);  // a fresh dynaset has reached one row
  rs.MoveNext();
  rs.MoveNext();
  rs.MoveNext();  // one past the last row: at the end, no error yet
  EXPECT_TRUE(rs.Eof());
  EXPECT_THROW(rs.Text("Nome"), dao::Error);
  EXPECT_THROW(rs.MoveNext(), dao::Error);
  rs.MoveLast();
  EXPECT_EQ(rs.Text("Nome"), "c");
  EXPECT_EQ(rs.RecordCount(), 3);
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
  rs.MoveFirst();
  EXPECT_EQ(rs.Text("nome"), "a");  // names without regard to case
  EXPECT_THROW(rs.Get("NoSuchColumn"), dao::Error);
  // Set without a preceding Edit or AddNew throws.
  EXPECT_THROW(rs.Set("Nome", "z"), dao::Error);  // no Edit
  // An unknown column after Edit gives kItemNotFound, a different code from kNoCurrentRecord.
  try {
    rs.Edit();
    rs.Set("NoSuchColumn", "1");
    ADD_FAILURE();
  } catch (const dao::Error& e) {
    EXPECT_EQ(e.code(), dao::kItemNotFound);
  }
}

// All three rows share one COO, so an update keyed on COO would change all of them. Only the row
// positioned by MoveLast (Id 3) may change.
TEST_F(DaoTest, EditOfTheLastRowTouchesThatRowOnly) {
  Add("Pagto", "COO", {"000010", "000010", "000010"});
  auto rs = db.OpenRecordset("Select * From Pagto");
  rs.MoveLast();
  rs.Edit();
  rs.Set("Descricao", "last");
  rs.Update();
  EXPECT_EQ(rs.Text("Descricao"), "last");  // the edited values show at once
  rs.Close();
  // The Ids stay 1, 2, 3: the Update after Edit changed the row in place and added none.
  EXPECT_EQ(Column("Select * From Pagto", "Id"), (Names{"1", "2", "3"}));
  auto check = db.OpenRecordset("Select * From Pagto");
  // The first row still has a null Descricao. Get returns a null Value, while Text throws on it.
  EXPECT_TRUE(check.Get("Descricao").IsNull());
  EXPECT_EQ(check.Text("Valor"), "0,00");  // the template's default
  EXPECT_THROW(check.Text("Descricao"), dao::Error);  // Invalid use of Null
}

TEST_F(DaoTest, ValuesAreBoundNeverPasted) {
  // The value carries double quotes, single quotes, a semicolon and a comment marker. Bound
  // through `?`, it must match only itself.
  const std::string coo = "1\" OR \"1\"=\"1'; DELETE FROM Pagto; --";
  Add("Pagto", "COO", {"000001", coo});
  EXPECT_EQ(Column("Select * From Pagto where Pagto.COO = ?", "Id", {coo}), (Names{"2"}));
  // The same kind of text bound as a value matches no row at all.
  EXPECT_EQ(Column("Select * From Pagto where Pagto.COO = ?", "Id", {"x\" OR 1=1 --"}), Names{});
  // Execute binds its values the same way as OpenRecordset.
  db.Execute("UPDATE Pagto SET Descricao = ? WHERE COO = ?", {"it's", coo});
  EXPECT_EQ(Column("Select * From Pagto", "COO"), (Names{"000001", coo}));
  // A Jet double-quoted constant holding a single quote must become a SQLite text constant that
  // matches "it's" on row 2 only.
  EXPECT_EQ(Column("Select * From Pagto where Descricao = \"it's\"", "Id"), (Names{"2"}));
  // A `?` with no value supplied throws, rather than matching nothing.
  EXPECT_THROW(db.OpenRecordset("Select * From Pagto where COO = ?"), dao::Error);  // parameter missing
}

TEST_F(DaoTest, JetDialect) {
  Add("Pagto", "Descricao", {"Dinheiro", "Troco", "Cheque"});
  {
    auto rs = db.OpenRecordset("Select * From Pagto");
    // Rows in natural order receive Dinheiro 10,25, Troco 0,5 and Cheque -0,70. Set with "VALOR"
    // in upper case still finds Valor.
    for (const char* v : {"10,25", "0,5", "-0,70"}) {
      rs.Edit(); rs.Set("VALOR", v); rs.Update();
      rs.MoveNext();
    }
  }
  // Text constants in either quote, compared without regard to case.
  EXPECT_EQ(Column("Select * From Pagto where Pagto.Descricao = 'TROCO'", "Descricao"), Names{"Troco"});
  // In Jet, a double-quoted word is a text constant, not a column name, and it compares without
  // regard to case.
  EXPECT_EQ(Column("Select * From Pagto where Pagto.Descricao = \"troco\"", "Descricao"), Names{"Troco"});
  // Descending order gives Troco, Dinheiro, Cheque, and TOP 1 keeps Troco.
  EXPECT_EQ(Column("Select top 1 * From Pagto ORDER BY Descricao DESC", "Descricao"), Names{"Troco"});
  // Without an order, TOP 2 takes the first two rows added. The bracketed names must be accepted
  // as plain names.
  EXPECT_EQ(Column("SELECT TOP 2 [Descricao] FROM [Pagto]", "Descricao"), (Names{"Dinheiro", "Troco"}));
  // A table alias with AS keeps the natural order: Dinheiro, then Cheque.
  EXPECT_EQ(Column("SELECT p.Descricao FROM Pagto AS p WHERE p.Descricao <> 'Troco'", "Descricao"),
            (Names{"Dinheiro", "Cheque"}));
  {
    // An alias without AS still gives an updatable, ordered recordset whose last row is Cheque,
    // the last added.
    auto alias = db.OpenRecordset("SELECT * FROM Pagto p");
    alias.MoveLast();
    EXPECT_EQ(alias.Text("Descricao"), "Cheque");
  }
  // Sum reads the comma decimals exactly.
  EXPECT_EQ(Column("SELECT Sum(Valor) AS Total FROM Pagto WHERE (((Cancelado)=False))", "Total"), Names{"10,05"});
  // Sum over no rows is Null, not zero.
  auto none = db.OpenRecordset("SELECT Sum(Valor) AS Total FROM Pagto WHERE Descricao = 'x'");
  EXPECT_TRUE(none.Get("Total").IsNull());
}

TEST_F(DaoTest, YesNoColumns) {
  Add("Pagto", "COO", {"1", "2", "3"});
  {
    // The bound filter leaves only the row with COO 2.
    auto rs = db.OpenRecordset("Select * From Pagto where COO = ?", {"2"});
    rs.Edit();
    // The text "True" is stored in the boolean column as 1, and Text reads it back as "True".
    rs.Set("Cancelado", "True");
    rs.Update();
    EXPECT_EQ(rs.Get("Cancelado").integer(), 1);
    EXPECT_EQ(rs.Text("Cancelado"), "True");
    rs.Edit();
    // A text that is not a yes/no word is refused with an error.
    EXPECT_THROW(rs.Set("Cancelado", "maybe"), dao::Error);
  }
  // False matches rows 1 and 3, and COO <> "3" leaves only 1.
  EXPECT_EQ(Column("Select * From Pagto where Pagto.Cancelado = False AND Pagto.COO <> \"3\"", "COO"), Names{"1"});
  auto rs = db.OpenRecordset("Select * From Pagto where Cancelado = True");
  EXPECT_EQ(rs.Text("COO"), "2");
}

TEST_F(DaoTest, FindFirstAndWindows1252Texts) {
  // A text outside ASCII; it must come back unchanged after being stored and read.
  const std::string text = "VERSÃO Código ÿ";
  Add("Livre", "Nome", {"a", text, "b"});
  auto rs = db.OpenRecordset("Select * From Livre");
  // FindFirst with a bound value moves to the matching row and returns true.
  EXPECT_TRUE(rs.FindFirst("Nome = ?", {text}));
  EXPECT_EQ(rs.Text("Nome"), text);
  // With no match, FindFirst returns false and the current row stays where it was.
  EXPECT_FALSE(rs.FindFirst("Nome = 'zz'"));
  EXPECT_EQ(rs.Text("Nome"), text);  // NoMatch keeps the position
  // A generated column with an accented name. ORDER BY names it as written, and Column reads it as
  // "CÓDIGO", so name matching ignores case on accented letters too.
  db.Execute("CREATE TABLE E17 (Id INTEGER PRIMARY KEY, \"Código\" INTEGER GENERATED ALWAYS AS (Id) VIRTUAL)");
  db.Execute("INSERT INTO E17 (Id) VALUES (7)");
  EXPECT_EQ(Column("SELECT E17.* FROM E17 ORDER BY E17.Código", "CÓDIGO"), Names{"7"});
}

TEST_F(DaoTest, TransactionCommitsOnCloseAndErrorsCarryTheDescription) {
  // The transaction is never committed explicitly; reopening shows that Close committed "kept".
  db.BeginTrans();
  Add("Livre", "Nome", {"kept"});
  auto open = db.OpenRecordset("Select * From Livre");
  db.Close();
  // A recordset that outlives its database's Close throws on its next move.
  EXPECT_THROW(open.MoveNext(), dao::Error);  // the database went away under it
  db.Open("T.MDB");  // file names without regard to case
  EXPECT_EQ(Column("Select * From Livre", "Nome"), Names{"kept"});
  try {
    db.OpenRecordset("Select * From NoTable");
    ADD_FAILURE();
  } catch (const dao::Error& e) {
    // The error text names the missing table.
    EXPECT_NE(std::string(e.what()).find("NoTable"), std::string::npos);
  }
  dao::Database missing;
  // Opening a file that does not exist throws instead of creating it, and the Database stays
  // closed.
  EXPECT_THROW(missing.Open("none.mdb"), dao::Error);
  EXPECT_FALSE(missing.IsOpen());
  {
    // Writes a file that is not a database, for Open to reject.
    FILE* f = std::fopen("bad.mdb", "wb");
    std::fputs("Standard Jet DB, not really", f);
    std::fclose(f);
  }
  EXPECT_THROW(missing.Open("bad.mdb"), dao::Error);  // damaged file: a clear error at once
  EXPECT_FALSE(missing.IsOpen());
}

}  // namespace

namespace {

// Records what a connection announces; Watches says yes to texts naming "Pagto".
struct Observador : dao::StatementObserver {
  // Each announced statement, prefixed "w " when it writes and "r " when it reads.
  std::vector<std::string> vistos;
  // Counts the calls to BeforeClose.
  int fechamentos = 0;
  // Run from BeforeClose, so a test can act on the connection during its close.
  std::function<void()> aoFechar;
  bool Watches(std::string_view sql) override { return sql.find("Pagto") != std::string_view::npos; }
  void BeforeStatement(std::string_view sql, bool writes) override {
    vistos.push_back((writes ? "w " : "r ") + std::string(sql));
  }
  void BeforeClose() override {
    ++fechamentos;
    if (aoFechar) aoFechar();
  }
};

TEST_F(DaoTest, ObserverHearsOfEveryStatementBeforeItRunsAndOfTheClose) {
  Observador o;
  db.SetObserver(&o);
  EXPECT_EQ(&o, db.Observer());
  db.Execute("INSERT INTO Livre (Nome) VALUES ('A')");
  {
    auto rs = db.OpenRecordset("Select * From Pagto");
    rs.AddNew();
    rs.Set("Descricao", "x");
    rs.Update();
    rs.MoveLast();
    rs.Edit();
    rs.Set("Valor", "1,00");
    rs.Update();
    rs.Delete();
  }
  auto livre = db.Prepare("INSERT INTO Livre (Nome) VALUES (?)");
  auto pagto = db.Prepare("INSERT INTO Pagto (Descricao) VALUES (?)");
  livre.Execute({dao::Value("B")});
  pagto.Execute({dao::Value("y")});
  pagto.Execute({dao::Value("z")});
  // The Execute on Livre is announced even though Watches says no. Opening Pagto is a read. The
  // AddNew update, the Edit update and the Delete are each one write, announced only by the table
  // name. The prepared Livre insert is never announced; each Pagto execution is, with its text.
  EXPECT_EQ(o.vistos, (Names{"w INSERT INTO Livre (Nome) VALUES ('A')", "r Select * From Pagto", "w Pagto", "w Pagto",
                             "w Pagto", "w INSERT INTO Pagto (Descricao) VALUES (?)",
                             "w INSERT INTO Pagto (Descricao) VALUES (?)"}));
  // What the observer writes at the close is committed with the rest, and not announced.
  o.aoFechar = [this] { db.Execute("INSERT INTO Livre (Nome) VALUES ('no fecho')"); };
  const size_t antes = o.vistos.size();
  db.Close();
  EXPECT_EQ(1, o.fechamentos);
  // The insert made from BeforeClose is not announced: the count is unchanged.
  EXPECT_EQ(antes, o.vistos.size());
  db.Open("t.mdb");
  EXPECT_EQ(nullptr, db.Observer());  // a new connection has none
  // "no fecho" was committed along with A and B.
  EXPECT_EQ(Column("Select * From Livre", "Nome"), (Names{"A", "B", "no fecho"}));
  // x was added and then deleted through the recordset, leaving y and z.
  EXPECT_EQ(Column("Select * From Pagto", "Descricao"), (Names{"y", "z"}));
}

TEST_F(DaoTest, ObserverThatFailsAtTheCloseIsReportedAfterTheCommit) {
  Observador o;
  db.BeginTrans();
  db.Execute("INSERT INTO Livre (Nome) VALUES ('A')");
  db.SetObserver(&o);
  // The observer fails during the close.
  o.aoFechar = [] { throw dao::Error(dao::kSqlError, "sem espaço"); };
  try {
    db.Close();
    ADD_FAILURE() << "the failure was not reported";
  } catch (const dao::Error& e) {
    // The observer's own error reaches the caller with its message unchanged.
    EXPECT_STREQ("sem espaço", e.what());
  }
  db.Open("t.mdb");
  // A is there, so the commit happened before the observer's failure was reported.
  EXPECT_EQ(Column("Select * From Livre", "Nome"), (Names{"A"}));
}

// Read over the values of the row before gives what Get gives, whatever each field held
// there: a long text after a short one, a null or a number after a text, Windows-1252 bytes.
TEST_F(DaoTest, ReadGivesWhatGetGivesOverTheValuesOfTheRowBefore) {
  db.Execute("CREATE TABLE Misto (T TEXT, N INTEGER, R REAL, S BOOLEAN)");
  const std::string longo(40, 'x');
  // Each column changes kind from row to row. T holds short text, long text, null, then longer
  // text with a non-ASCII letter; N holds 7, null, text, -3; R holds 1.5, null, 2, text; S holds
  // 1, 0, null, 5.
  db.Execute("INSERT INTO Misto VALUES ('curto', 7, 1.5, 1), (?, NULL, NULL, 0), (NULL, 'só', 2, NULL), "
             "(?, -3, 'abc', 5)",
             {dao::Value(longo), dao::Value("VERSÃO " + longo)});
  auto rs = db.OpenRecordset("Select T, N, R, S From Misto");
  const int posicoes[] = {0, 1, 2, 3};
  // Reused on every row, so each Read writes over the values of the row before.
  dao::Value lidos[4];
  int linhas = 0;
  for (; !rs.Eof(); rs.MoveNext(), ++linhas) {
    rs.Read(posicoes, 4, lidos);
    for (int k = 0; k < 4; ++k) {
      // Get by position is the reference each Read result must equal in kind and in every
      // accessor.
      const dao::Value esperado = rs.Get(k);
      SCOPED_TRACE(testing::Message() << "row " << linhas << " field " << k);
      EXPECT_EQ(lidos[k].kind(), esperado.kind());
      EXPECT_EQ(lidos[k].integer(), esperado.integer());
      EXPECT_EQ(lidos[k].real(), esperado.real());
      EXPECT_EQ(lidos[k].text(), esperado.text());
    }
  }
  EXPECT_EQ(linhas, 4);
  // After the last row, Read throws like any access with no current record.
  EXPECT_THROW(rs.Read(posicoes, 1, lidos), dao::Error);  // no current record
  auto outra = db.OpenRecordset("Select T From Misto");
  // Position 1 is past the single field T.
  const int fora[] = {0, 1};
  try {
    outra.Read(fora, 2, lidos);
    ADD_FAILURE() << "a position past the fields was read";
  } catch (const dao::Error& e) {
    EXPECT_EQ(e.code(), dao::kItemNotFound);
  }
}

TEST_F(DaoTest, PreparedCommandsBindByPositionAndRowsKnowTheirIds) {
  auto insere = db.Prepare("INSERT INTO Pagto (Descricao, COO) VALUES (?, ?)");
  // Execute returns the number of rows changed.
  EXPECT_EQ(1, insere.Execute({dao::Value("Ação"), dao::Value("000001")}));
  const int64_t primeiro = db.LastInsertId();
  // A default-constructed Value binds a null.
  EXPECT_EQ(1, insere.Execute({dao::Value(), dao::Value("000002")}));
  EXPECT_EQ(primeiro + 1, db.LastInsertId());
  // One value for two `?` marks throws rather than binding a null to the second.
  EXPECT_THROW(insere.Execute({dao::Value("só um")}), dao::Error);  // too few values
  auto rs = db.OpenRecordset("Select * From Pagto");
  // FieldIndex ignores case and returns -1 for a name that is not there.
  const int descricao = rs.FieldIndex("descricao");
  ASSERT_GE(descricao, 0);
  EXPECT_EQ(-1, rs.FieldIndex("Nada"));
  EXPECT_EQ("Ação", rs.Get(descricao).AsText());
  // Pagto's Id is an INTEGER PRIMARY KEY, so RowId equals the id that LastInsertId reported for
  // the insert.
  EXPECT_EQ(primeiro, rs.RowId());
  rs.MoveNext();
  EXPECT_TRUE(rs.Get(descricao).IsNull());
  EXPECT_EQ("0,00", rs.Text("Valor"));  // the column left out takes its default
  EXPECT_EQ(primeiro + 1, rs.RowId());
  rs.MoveNext();
  // RowId at Eof throws.
  EXPECT_THROW(rs.RowId(), dao::Error);
  db.Close();
  // Closing the database also closes its prepared statements, and they throw afterwards.
  EXPECT_FALSE(insere.IsOpen());
  EXPECT_THROW(insere.Execute({dao::Value("x"), dao::Value("y")}), dao::Error);
}

}  // namespace

namespace {

class WriteBehindTest : public DaoTest {
 protected:
  // Linha's N is NOT NULL; Queue relies on this to get a row refused. Every derived test runs
  // inside a transaction with write-behind turned on and `insere` prepared.
  void SetUp() override {
    DaoTest::SetUp();
    db.Execute("CREATE TABLE Linha (N INTEGER NOT NULL, Texto TEXT)");
    db.BeginTrans();
    db.WriteBehind();
    insere = db.Prepare("INSERT INTO Linha (N, Texto) VALUES (?, ?)");
  }

  // Queues rows first..last; row `falha` gets a null N (refused). Stops at a raised failure,
  // which must carry the refused row's origin; returns whether one was raised here.
  bool Queue(int first, int last, int falha = -1) {
    for (int n = first; n <= last; ++n) {
      // Only the row numbered `falha` gets a null N. Its Texto is built with a non-ASCII letter,
      // so the texts cross the Windows-1252 conversion on both sides.
      const dao::Value values[2] = {n == falha ? dao::Value() : dao::Value(n), dao::Value("Ação " + std::to_string(n))};
      try {
        // The origin names the row, so a failure raised later can be traced to its command.
        insere.ExecuteLater(values, 2, dao::Origin{n, "COO " + std::to_string(n)});
      } catch (const dao::DeferredError& e) {
        Expect(e, falha);
        return true;
      }
    }
    return false;
  }

  // Checks that the origin names row `falha` and that SQLite's message mentions the NOT NULL rule.
  static void Expect(const dao::DeferredError& e, int falha) {
    EXPECT_EQ(falha, e.origin().code);
    EXPECT_EQ("COO " + std::to_string(falha), e.origin().document);
    EXPECT_NE(std::string(e.what()).find("NOT NULL"), std::string::npos) << e.what();
  }

  // Reads Linha through a recordset; as the tests show, this sees every row queued before it.
  std::vector<int> Rows() {
    std::vector<int> out;
    auto rs = db.OpenRecordset("Select N From Linha");
    for (; !rs.Eof(); rs.MoveNext()) out.push_back(static_cast<int>(rs.Get(0).integer()));
    return out;
  }

  static std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int n = first; n <= last; ++n) out.push_back(n);
    return out;
  }

  // The prepared insert shared by Queue and the tests.
  dao::Statement insere;
};

// More rows than the queue holds, so the caller also waits for room.
TEST_F(WriteBehindTest, RowsGoInInOrderAndAnyOtherUseSeesThemAll) {
  // Opening is nonzero while open, 0 after Close, and different after reopening.
  const uint64_t abertura = db.Opening();
  EXPECT_NE(0u, abertura);
  // 3000 rows exceed the queue, so ExecuteLater also waits for room.
  Queue(1, 3000);
  EXPECT_EQ(Range(1, 3000), Rows());
  auto texto = db.OpenRecordset("Select Texto From Linha Where N = 2");
  EXPECT_EQ("Ação 2", texto.Text("Texto"));  // texts cross as Windows-1252 both ways
  texto.Close();
  db.Close();
  EXPECT_EQ(0u, db.Opening());
  db.Open("t.mdb");
  EXPECT_NE(abertura, db.Opening());  // a counter kept for the last opening is read again
  EXPECT_EQ(3000u, Rows().size());
}

TEST_F(WriteBehindTest, TheFirstFailureIsRaisedOnceAndWhatWasQueuedAfterItIsDropped) {
  // Row 1500's failure is raised either by a later ExecuteLater or, if all 3000 were taken first,
  // by the next use of the connection.
  bool raised = Queue(1, 3000, 1500);
  if (!raised) {
    try {
      db.OpenRecordset("Select * From Linha");
    } catch (const dao::DeferredError& e) {
      Expect(e, 1500);
      raised = true;
    }
  }
  ASSERT_TRUE(raised);
  // Rows 1501 to 3000 were queued after the failure and are dropped; 1 to 1499 remain.
  EXPECT_EQ(Range(1, 1499), Rows());  // told once: this use goes through
  // Later commands run again; one that must change a row and changes none fails as Jet's.
  Queue(5000, 5001);
  auto nada = db.Prepare("UPDATE Linha SET Texto = ? WHERE N = ?");
  const dao::Value values[2] = {dao::Value("x"), dao::Value(99999)};
  // The final true demands that the update change a row; N 99999 matches none.
  nada.ExecuteLater(values, 2, dao::Origin{995, "000042"}, true);
  try {
    // The commit reports the update with kNoCurrentRecord and its own origin.
    db.CommitTrans();
    ADD_FAILURE() << "the update that changed nothing was not reported";
  } catch (const dao::DeferredError& e) {
    EXPECT_EQ(dao::kNoCurrentRecord, e.code());
    EXPECT_EQ(995, e.origin().code);
    EXPECT_EQ("000042", e.origin().document);
  }
  std::vector<int> esperado = Range(1, 1499);
  esperado.insert(esperado.end(), {5000, 5001});
  // 5000 and 5001, queued before the failing update, are still committed.
  EXPECT_EQ(esperado, Rows());
}

TEST_F(WriteBehindTest, CloseRaisesAFailureNotToldYetAfterCommittingTheRowsBeforeIt) {
  Queue(1, 10);
  const dao::Value values[2] = {dao::Value(), dao::Value("recusada")};
  // The eleventh command is refused for its null N. Its origin code 2 differs from the row
  // numbers, so the report must carry this command's own origin.
  insere.ExecuteLater(values, 2, dao::Origin{2, "000007"});
  try {
    // Close commits rows 1 to 10 first and then throws the refusal.
    db.Close();
    ADD_FAILURE() << "the refused row was not reported";
  } catch (const dao::DeferredError& e) {
    EXPECT_EQ(2, e.origin().code);
    EXPECT_EQ("000007", e.origin().document);
  }
  // The failure still leaves both the database and the statement closed.
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(insere.IsOpen());
  db.Open("t.mdb");
  EXPECT_EQ(Range(1, 10), Rows());
}

// A row refused for its own values can be left out and the run go on; a database that cannot
// store anything (full, read-only) cannot. Told apart by SQLite's code, whether the command
// ran at once or behind the caller, never by the message.
TEST_F(WriteBehindTest, ARowRefusedForItsValuesIsToldApartFromADatabaseThatCannotWrite) {
  struct Caso {
    const char* nome;
    const char* prepara;  // run at once before the command
    const char* sql;
    // Compared with sqliteCode() & 0xFF, the primary code without its extended bits.
    int codigo;  // SQLite's primary code
    bool recusada;
  };
  // The two constraint cases refuse one row. Read-only and full are failures of the database
  // itself.
  const std::vector<Caso> casos = {
      {"a null in a column that takes none", "", "INSERT INTO Linha (N, Texto) VALUES (NULL, 'a')", SQLITE_CONSTRAINT,
       true},
      {"a key given twice", "", "INSERT INTO Unico (Chave, Texto) VALUES ('000042', 'b')", SQLITE_CONSTRAINT, true},
      {"a read-only connection", "PRAGMA query_only = 1", "INSERT INTO Linha (N, Texto) VALUES (7, 'c')",
       SQLITE_READONLY, false},
      {"a file at its size limit", "PRAGMA max_page_count = 1",
       "INSERT INTO Linha (N, Texto) VALUES (8, printf('%.*c', 100000, 'x'))", SQLITE_FULL, false},
  };
  // Each case runs once at once and once behind the caller.
  for (const bool atras : {false, true}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + (atras ? ", behind" : ", at once"));
      // A full file takes back the transaction, and what it created.
      db.Execute("CREATE TABLE IF NOT EXISTS Unico (Chave TEXT UNIQUE, Texto TEXT)");
      // OR IGNORE keeps the later rounds from failing on their own duplicate key.
      db.Execute("INSERT OR IGNORE INTO Unico (Chave, Texto) VALUES ('000042', 'x')");
      if (*c.prepara != '\0') db.Execute(c.prepara);
      try {
        if (atras) {
          auto comando = db.Prepare(c.sql);
          // The commands take no values, so nothing is passed, with a count of 0.
          comando.ExecuteLater(nullptr, 0, dao::Origin{26, "000043", 5});
          // Opening a recordset is the use that surfaces the failure of the queued command.
          db.OpenRecordset("Select * From Linha");
        } else {
          db.Execute(c.sql);
        }
        ADD_FAILURE() << "not refused";
      } catch (const dao::DeferredError& e) {
        EXPECT_TRUE(atras);
        EXPECT_EQ(e.origin().document, "000043");
        EXPECT_EQ(e.code(), dao::kSqlError);
        EXPECT_EQ(e.sqliteCode() & 0xFF, c.codigo) << e.what();
        EXPECT_EQ(e.RowRefused(), c.recusada) << e.what();
      } catch (const dao::Error& e) {
        EXPECT_FALSE(atras);
        EXPECT_EQ(e.code(), dao::kSqlError);
        EXPECT_EQ(e.sqliteCode() & 0xFF, c.codigo) << e.what();
        EXPECT_EQ(e.RowRefused(), c.recusada) << e.what();
      }
      db.Execute("PRAGMA query_only = 0");
      db.Execute("PRAGMA max_page_count = 1073741823");
    }
  }
  // Errors of the layer itself carry no SQLite code and refuse no row.
  try {
    // The missing value is caught by the layer before SQLite, so the error carries code 0.
    db.OpenRecordset("Select * From Linha Where N = ?");
    ADD_FAILURE();
  } catch (const dao::Error& e) {
    EXPECT_EQ(e.sqliteCode(), 0) << e.what();
    EXPECT_FALSE(e.RowRefused());
  }
}

// Commands of several statements keep the caller's order through the queue, whatever other
// use of the connection comes between them: each update must find the row inserted before it.
TEST_F(WriteBehindTest, CommandsOfSeveralStatementsKeepTheCallersOrder) {
  auto muda = db.Prepare("UPDATE Linha SET Texto = ? WHERE N = ?");
  for (int n = 1; n <= 2500; ++n) {
    const dao::Value linha[2] = {dao::Value(n), dao::Value("nova")};
    insere.ExecuteLater(linha, 2, dao::Origin{n, "I"});
    const dao::Value troca[2] = {dao::Value("trocada " + std::to_string(n)), dao::Value(n)};
    // With true, each update must change a row, so it fails if it runs before the insert of its
    // row.
    muda.ExecuteLater(troca, 2, dao::Origin{n, "U"}, true);
    // Asked between queued commands, LastInsertId gives n, the rowid of the last insert given.
    if (n % 37 == 0) {
      EXPECT_EQ(n, db.LastInsertId());
    }
  }
  EXPECT_EQ(Range(1, 2500), Rows());
  // Every row must carry the text of its own update.
  auto rs = db.OpenRecordset("Select count(*) AS T From Linha Where Texto = 'trocada ' || N");
  EXPECT_EQ(2500, rs.Get(0).integer());
}

// Every kind of value reaches the row as it was given, whatever the values queued around it.
TEST_F(WriteBehindTest, ValuesOfEveryKindArriveAsGiven) {
  // A, B and C have no declared type, so each keeps the kind of the value given.
  db.Execute("CREATE TABLE Tipos (N INTEGER, A, B, C)");
  auto tipos = db.Prepare("INSERT INTO Tipos (N, A, B, C) VALUES (?, ?, ?, ?)");
  const std::string longo(300, 'x');
  // The rows cover null, an integer beyond 32 bits, booleans, reals, the empty text, a 300-byte
  // text and a non-ASCII text.
  const std::vector<std::vector<dao::Value>> linhas = {
      {dao::Value(1), dao::Value(), dao::Value(int64_t{-9000000000}), dao::Value(true)},
      {dao::Value(2), dao::Value(2.5), dao::Value(""), dao::Value(longo)},
      {dao::Value(3), dao::Value("Ação"), dao::Value(false), dao::Value(-0.125)},
  };
  // 400 rounds of 3 rows give 1200 commands.
  for (int volta = 0; volta < 400; ++volta)  // crosses several turns of the queue
    for (const auto& linha : linhas) tipos.ExecuteLater(linha.data(), linha.size(), dao::Origin{});
  auto rs = db.OpenRecordset("Select * From Tipos");
  for (int volta = 0; volta < 400; ++volta)
    for (const auto& linha : linhas) {
      ASSERT_FALSE(rs.Eof());
      for (int c = 0; c < 4; ++c) {
        const dao::Value v = rs.Get(c);
        // Booleans come back as integers; every other kind comes back unchanged.
        const dao::Value::Kind esperado =
            linha[c].kind() == dao::Value::Kind::Boolean ? dao::Value::Kind::Integer : linha[c].kind();
        ASSERT_EQ(esperado, v.kind()) << volta << "/" << c;
        EXPECT_EQ(linha[c].integer(), v.integer());
        EXPECT_EQ(linha[c].real(), v.real());
        EXPECT_EQ(linha[c].text(), v.text());
      }
      rs.MoveNext();
    }
  EXPECT_TRUE(rs.Eof());
  // A command given more values than it has parameters fails with its own origin.
  rs.Close();
  const dao::Value demais[3] = {dao::Value(1), dao::Value("a"), dao::Value("b")};
  // Three values for a command with two parameters; the commit reports it with origin 7.
  insere.ExecuteLater(demais, 3, dao::Origin{7, "000070"});
  try {
    db.CommitTrans();
    ADD_FAILURE() << "the command with too many values was not reported";
  } catch (const dao::DeferredError& e) {
    EXPECT_EQ(7, e.origin().code);
    EXPECT_EQ("000070", e.origin().document);
  }
}

TEST_F(WriteBehindTest, DroppingTheConnectionWithRowsQueuedRunsThemAndJoinsItsWriter) {
  // Run twice: once with the statement destroyed before the connection, once after it.
  for (const bool statementFirst : {true, false}) {
    dao::Statement antes;  // outlives the connection
    dao::Database outra;
    outra.Open("t.mdb");
    outra.BeginTrans();
    outra.WriteBehind();
    outra.Execute("CREATE TABLE IF NOT EXISTS Outra (N INTEGER)");
    dao::Statement depois = outra.Prepare("INSERT INTO Outra (N) VALUES (?)");
    // `antes` is declared before `outra`, so after the move the statement is destroyed after the
    // connection.
    if (!statementFirst) antes = std::move(depois);
    dao::Statement& linha = statementFirst ? depois : antes;
    for (int n = 0; n < 1000; ++n) {
      const dao::Value v(n);
      // Neither round ever commits. Dropping `outra` at the end of each round must run and keep
      // all 1000 rows, giving 2000 in total.
      linha.ExecuteLater(&v, 1, dao::Origin{});
    }
  }
  auto rs = db.OpenRecordset("Select count(*) AS Total From Outra");
  EXPECT_EQ(2000, rs.Get(0).integer());
}

// Without WriteBehind, ExecuteLater runs each command at once. The count is 1 immediately, the
// null N throws a plain Error, and the update that changes no row throws kNoCurrentRecord on the
// spot.
TEST_F(DaoTest, WithoutWriteBehindCommandsRunAtOnce) {
  db.Execute("CREATE TABLE Linha (N INTEGER NOT NULL)");
  auto insere = db.Prepare("INSERT INTO Linha (N) VALUES (?)");
  const dao::Value um(1), nulo;
  insere.ExecuteLater(&um, 1, dao::Origin{});
  EXPECT_EQ(1, db.OpenRecordset("Select count(*) AS T From Linha").Get(0).integer());
  EXPECT_THROW(insere.ExecuteLater(&nulo, 1, dao::Origin{}), dao::Error);
  auto muda = db.Prepare("UPDATE Linha SET N = 2 WHERE N = ?");
  const dao::Value nenhum(7);
  try {
    muda.ExecuteLater(&nenhum, 1, dao::Origin{}, true);
    ADD_FAILURE();
  } catch (const dao::Error& e) {
    EXPECT_EQ(dao::kNoCurrentRecord, e.code());
    EXPECT_STREQ("No current record.", e.what());
  }
}

}  // namespace
