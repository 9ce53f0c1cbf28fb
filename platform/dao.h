// DAO on Jet, standing on SQLite: a database opened by path, recordsets opened with Jet
// SQL, rows added, edited and deleted through them, fields read and written by name.
// Texts cross this interface as Windows-1252 bytes; the files hold UTF-8. Values from
// input travel as bound parameters ('?' in the SQL text), never pasted into a statement.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "platform/export.h"

namespace dao {

// Jet error numbers the callers may look at; the description is the text shown.
enum ErrorCode : int32_t {
  kTypeMismatch = 13,
  kOverflow = 6,
  kInvalidUseOfNull = 94,
  kNoCurrentRecord = 3021,
  kUpdateWithoutEdit = 3020,
  kRecordDeleted = 3167,
  kItemNotFound = 3265,
  kObjectClosed = 3420,
  kCannotOpen = 3024,
  kSqlError = 3000,
};

class PLATFORM_API Error : public std::runtime_error {
 public:
  Error(int32_t code, const std::string& description, int sqliteCode = 0)
      : std::runtime_error(description), code_(code), sqlite_(sqliteCode) {}
  int32_t code() const { return code_; }
  // SQLite's (extended) result code behind a kSqlError; 0 when SQLite gave none.
  int sqliteCode() const { return sqlite_; }
  // A row the database refused for its own values (a constraint, a type, a size): the other
  // rows can still be written. Not a full disk, an I/O or a connection fault.
  bool RowRefused() const;

 private:
  int32_t code_;
  int sqlite_;
};

// Where a write run later was asked for: the record being handled and its document, so a
// failure found afterwards still names them.
struct Origin {
  int32_t code = 0;
  std::string document;
  uint64_t mark = 0;  // the caller's count of the document it belongs to (0: none kept)
};

// A write run later failed; raised at the connection's next use after the failure (or by
// Close), carrying the first failure's description and where that write was asked for.
class PLATFORM_API DeferredError : public Error {
 public:
  DeferredError(int32_t code, const std::string& description, Origin origin, int sqliteCode = 0)
      : Error(code, description, sqliteCode), origin_(std::move(origin)) {}
  const Origin& origin() const { return origin_; }

 private:
  Origin origin_;
};

// A field value: null, whole number, yes/no, real or Windows-1252 text.
class PLATFORM_API Value {
 public:
  enum class Kind : uint8_t { Null, Integer, Boolean, Real, Text };
  Value() = default;
  Value(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Value(const char* text) : kind_(Kind::Text), text_(text) {}
  Value(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  Value(int64_t n) : kind_(Kind::Integer), integer_(n) {}
  Value(int32_t n) : kind_(Kind::Integer), integer_(n) {}
  Value(bool b) : kind_(Kind::Boolean), integer_(b ? 1 : 0) {}  // stored as 1 or 0
  Value(double d) : kind_(Kind::Real), real_(d) {}

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  int64_t integer() const { return integer_; }
  double real() const { return real_; }
  const std::string& text() const { return text_; }
  // The value as text, as the old runtime converts it (yes/no as "True" or "False");
  // null raises "Invalid use of Null".
  std::string AsText() const;

 private:
  friend struct CursorImpl;  // reads a field over a value, keeping its text's buffer

  Kind kind_ = Kind::Null;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
};

using Params = std::initializer_list<Value>;

class Recordset;
class Statement;
struct DatabaseImpl;
struct CursorImpl;
struct StatementImpl;

// Told before a database runs anything for its caller, so a caller that keeps some tables
// in memory can write them back first (and read them again after a change it did not make).
class PLATFORM_API StatementObserver {
 public:
  virtual ~StatementObserver() = default;
  // Whether statements of this Jet text concern the observer; asked once for a prepared
  // statement, which is then announced at each run only when they do.
  virtual bool Watches(std::string_view sql) = 0;
  // sql: the Jet text of a query, a command or a prepared statement, or the name of the table
  // a recordset adds a row to, edits or deletes from; writes: it may change rows. A query is
  // announced when it is opened, not as its rows are read.
  virtual void BeforeStatement(std::string_view sql, bool writes) = 0;
  // The connection is about to close (commit); nothing may be written after this.
  virtual void BeforeClose() = 0;
  // Before any use of the connection other than a queued command (a query, a cursor, an
  // immediate command, a prepare): a row the caller holds back instead of queueing it
  // goes in first. Not told of the observer's own statements.
  virtual void BeforeUse() {}
};

class PLATFORM_API Database {
 public:
  Database();
  ~Database();  // closes (and so commits)
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;

  // Opens an existing database file by system path; a missing file is an error, as Jet's.
  void Open(std::string_view systemPath);
  // Makes a new, empty database file (DBEngine.CreateDatabase); fails when it exists.
  void Create(std::string_view systemPath);
  // Commits an open transaction, then closes; recordsets still open become invalid. A
  // commit that fails is reported (the database is closed all the same).
  void Close();
  bool IsOpen() const;

  // One transaction for a whole run: nothing is rolled back on a failure, the run's
  // rows are committed when it ends (CommitTrans or Close).
  void BeginTrans();
  void CommitTrans();
  void Rollback();
  bool InTransaction() const;

  // INSERT INTO, UPDATE, DELETE FROM (Jet SQL); returns the rows affected.
  int64_t Execute(std::string_view jetSql, Params params = {});
  Recordset OpenRecordset(std::string_view jetSql, Params params = {});
  Recordset OpenRecordset(std::string_view jetSql, const std::vector<Value>& params);
  // A command (INSERT INTO, UPDATE, DELETE FROM) prepared once and run many times with its
  // parameters bound by position.
  Statement Prepare(std::string_view jetSql);
  // The row id of the last row inserted through this connection.
  int64_t LastInsertId() const;

  // From here commands given to Statement::ExecuteLater run on a writer thread of this
  // connection, in the order given, while the caller goes on; any other use of the
  // connection waits for them first. The first failure among them is raised at the next use
  // (the writes queued after it are dropped); one not raised by then is raised by Close,
  // after the commit. Without this, ExecuteLater runs at once.
  void WriteBehind();
  // Waits for the commands queued behind; the first failure among them is raised here.
  void Flush();
  // A number of its own for each opening in the process (0 when closed): a caller that
  // keeps a value read from a connection (a counter) knows when to read it again.
  uint64_t Opening() const;

  // At most one observer per open connection (nullptr removes it); the connection forgets it
  // when it closes.
  void SetObserver(StatementObserver* observer);
  StatementObserver* Observer() const;

 private:
  void OpenFile(std::string_view systemPath, bool create);
  std::shared_ptr<DatabaseImpl> impl_;
};

// A dynaset: rows in the query's order (a table's natural order is the order the rows
// were added), moves that fail without a current record, rows added, edited, deleted.
class PLATFORM_API Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;  // closes what was open here

  bool IsOpen() const;
  void Close();

  bool Eof() const;
  bool Bof() const;
  void MoveFirst();
  void MoveNext();
  void MoveLast();
  // Rows reached so far, as a dynaset counts them: 1 for a fresh non-empty recordset,
  // all of them after MoveLast.
  int32_t RecordCount();
  // Moves to the first row satisfying the criteria (a Jet where-expression); false
  // (NoMatch) leaves the position where it was.
  bool FindFirst(std::string_view criteria, Params params = {});

  void AddNew();
  void Edit();
  void Update();
  void CancelUpdate();
  void Delete();

  int FieldCount() const;
  std::string FieldName(int index) const;
  bool HasField(std::string_view name) const;
  Value Get(std::string_view name) const;
  Value Get(int index) const;
  // The fields at positions[0..count) into into[0..count), each as Get gives it and failing
  // as Get would; a text reuses the buffer of the value it replaces, so rows read over the
  // same values allocate nothing for texts that fit.
  void Read(const int* positions, size_t count, Value* into) const;
  std::string Text(std::string_view name) const { return Get(name).AsText(); }
  // The position of a field by name (-1 when the query has none), for reading by index.
  int FieldIndex(std::string_view name) const;
  // The row id of the current row.
  int64_t RowId() const;
  // A column a row may leave null (codes, flags, adjustments never made), read as empty.
  std::string TextOrEmpty(std::string_view name) const {
    const Value v = Get(name);
    return v.IsNull() ? std::string() : v.AsText();
  }
  void Set(std::string_view name, const Value& value);

 private:
  friend class Database;
  explicit Recordset(std::unique_ptr<CursorImpl> impl);
  std::unique_ptr<CursorImpl> impl_;
};

// A prepared command; it gives its statement back to the connection when destroyed.
class PLATFORM_API Statement {
 public:
  Statement();
  ~Statement();
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;

  bool IsOpen() const;
  // Binds the values to the parameters in order and runs the command; returns the rows
  // changed. The values must be as many as the parameters.
  int64_t Execute(const Value* values, size_t count);
  int64_t Execute(Params params) { return Execute(params.begin(), params.size()); }
  // The command with these values, run behind when the connection writes behind (else now).
  // mustChange: changing no row is a failure, "No current record.".
  void ExecuteLater(const Value* values, size_t count, const Origin& origin, bool mustChange = false);

 private:
  friend class Database;
  explicit Statement(std::unique_ptr<StatementImpl> impl);
  std::unique_ptr<StatementImpl> impl_;
};

// The longest full path, in bytes, a database can be opened under: SQLite's default file
// system's mxPathname, less the "-journal" its journal's name adds.
PLATFORM_API size_t LongestDatabasePath();

}  // namespace dao
