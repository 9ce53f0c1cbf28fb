// DAO on Jet over SQLite: connections, statement reuse, cursors with Jet's behaviour.
#include "platform/dao.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"
#include "platform/dao_sql.h"
#include "platform/paths.h"

namespace dao {

bool Error::RowRefused() const {
  // The row's own values; a full disk, I/O, a locked or read-only file, memory or a broken
  // connection would fail every row after it too.
  switch (sqlite_ & 0xFF) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
      return code_ == kSqlError;
    default:
      return false;
  }
}

namespace {

// Eight bytes at a time: every value of every row passes here.
bool Ascii(std::string_view s) {
  const char* p = s.data();
  size_t n = s.size();
  uint64_t altos = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    altos |= w;
  }
  for (; n > 0; ++p, --n) altos |= static_cast<unsigned char>(*p);
  return (altos & 0x8080808080808080ull) == 0;
}
std::string ToUtf8(std::string_view cp1252) {
  return Ascii(cp1252) ? std::string(cp1252) : platform::Cp1252ToUtf8(cp1252);
}
std::string FromUtf8(std::string_view utf8) {
  return Ascii(utf8) ? std::string(utf8) : platform::Utf8ToCp1252(utf8);
}

// Names compare as Windows does: without regard to case, accented letters included.
unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

[[noreturn]] void Fail(int32_t code, const std::string& text) { throw Error(code, text); }
[[noreturn]] void NoCurrentRecord() { Fail(kNoCurrentRecord, "No current record."); }

// Sum over texts with a comma (or point) as decimal mark, kept exact at nine decimals:
// the money texts of the databases are not numbers to SQLite.
// SQLite's aggregate memory is only 8-byte aligned: the total is copied in and out.
struct SumState {
  unsigned char total[sizeof(__int128)];
  bool any;
};

bool ParseScaled(std::string_view s, __int128& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) { negative = s[0] == '-'; s.remove_prefix(1); }
  if (s.empty()) return false;
  __int128 value = 0;
  int decimals = -1, digits = 0;
  for (char c : s) {
    if (c == ',' || c == '.') {
      if (decimals >= 0) return false;
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (decimals >= 9) continue;  // beyond the ninth decimal: cut
    if (++digits > 27) return false;
    value = value * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
  }
  for (int d = decimals < 0 ? 0 : decimals; d < 9; ++d) value *= 10;
  out = negative ? -value : value;
  return true;
}

std::string FormatScaled(__int128 v) {
  const bool negative = v < 0;
  if (negative) v = -v;
  std::string digits;
  do { digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10))); v /= 10; } while (v != 0);
  while (digits.size() < 10) digits.insert(digits.begin(), '0');
  std::string whole = digits.substr(0, digits.size() - 9), frac = digits.substr(digits.size() - 9);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string out = negative ? "-" : "";
  out += whole;
  if (!frac.empty()) out += "," + frac;
  return out;
}

void JetSumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
  if (state == nullptr || sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  __int128 v = 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    v = static_cast<__int128>(sqlite3_value_int64(argv[0])) * 1000000000;
  } else {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!ParseScaled(text ? text : "", v)) {
      sqlite3_result_error(ctx, "Data type mismatch in criteria expression.", -1);
      return;
    }
  }
  __int128 total;
  std::memcpy(&total, state->total, sizeof total);
  total += v;
  std::memcpy(state->total, &total, sizeof total);
  state->any = true;
}

void JetSumFinal(sqlite3_context* ctx) {
  auto* state = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
  if (state == nullptr || !state->any) { sqlite3_result_null(ctx); return; }
  __int128 total;
  std::memcpy(&total, state->total, sizeof total);
  const std::string text = FormatScaled(total);
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

struct Prepared {
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::string> names;  // Windows-1252, without the row id column
  std::vector<bool> yesNo;
  int firstField = 0;              // 1 when the row id rides first
};

}  // namespace

std::string Value::AsText() const {
  switch (kind_) {
    case Kind::Null: Fail(kInvalidUseOfNull, "Invalid use of Null");
    case Kind::Integer: return std::to_string(integer_);
    case Kind::Boolean: return integer_ != 0 ? "True" : "False";
    case Kind::Real: {
      char buf[64];
      snprintf(buf, sizeof buf, "%.15g", real_);
      std::string s = buf;
      for (char& c : s)
        if (c == '.') c = ',';
      return s;
    }
    case Kind::Text: return text_;
  }
  return text_;
}

struct StatementImpl;

// The values of queued commands packed one after another: a kind byte, then the number or
// the text's length and bytes. The caller copies bytes instead of values (no per-text
// allocation) and the writer reads them from one run of memory. Only grows, so it allocates
// nothing once the queue has been full.
struct PackedValues {
  std::vector<char> bytes;
  size_t size = 0;

  char* Grow(size_t n) {
    if (size + n > bytes.size()) bytes.resize(std::max(size + n, 2 * bytes.size()));
    char* at = bytes.data() + size;
    size += n;
    return at;
  }

  void Append(const Value* values, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i)
      n += 1 + (values[i].kind() == Value::Kind::Text ? sizeof(uint32_t) + values[i].text().size()
                : values[i].kind() == Value::Kind::Null ? 0 : sizeof(int64_t));
    char* p = Grow(n);
    for (size_t i = 0; i < count; ++i) {
      const Value& v = values[i];
      *p++ = static_cast<char>(v.kind());
      switch (v.kind()) {
        case Value::Kind::Null: break;
        case Value::Kind::Integer:
        case Value::Kind::Boolean: {
          const int64_t x = v.integer();
          std::memcpy(p, &x, sizeof x);
          p += sizeof x;
          break;
        }
        case Value::Kind::Real: {
          const double x = v.real();
          std::memcpy(p, &x, sizeof x);
          p += sizeof x;
          break;
        }
        case Value::Kind::Text: {
          const uint32_t len = static_cast<uint32_t>(v.text().size());
          std::memcpy(p, &len, sizeof len);
          std::memcpy(p + sizeof len, v.text().data(), len);
          p += sizeof len + len;
          break;
        }
      }
    }
  }
};

// A command waiting for the writer thread; its values lie in the queue's PackedValues.
struct Job {
  StatementImpl* statement = nullptr;
  size_t at = 0;  // where its values start
  uint32_t count = 0;
  Origin origin;
  bool mustChange = false;
};

// The writer thread of a connection that writes behind, and what it shares with the caller.
struct Writer {
  // Enough to ride out a run of recordset work on the caller's side; a full queue waits.
  static constexpr size_t kMaxQueued = 1024;
  // The writer is woken for a batch, not for every command: each wake-up costs both threads.
  static constexpr size_t kBatch = 64;
  // The caller gathers this many commands on its side before taking the lock to hand them
  // over; any other use of the connection hands over what is gathered first.
  static constexpr size_t kGathered = 16;

  std::mutex mutex;
  std::condition_variable work, done;
  std::vector<Job> queued, running;
  PackedValues queuedValues, runningValues;
  size_t queuedCount = 0;
  // The caller's side only, no lock.
  std::vector<Job> gathered;
  PackedValues gatheredValues;
  size_t gatheredCount = 0;
  // Mirrors failed, read by the caller without the lock at each command.
  std::atomic<bool> failing{false};
  bool busy = false;     // running a batch outside the lock
  bool waiting = false;  // asleep on work
  bool stop = false;
  bool failed = false;   // a failure not yet raised: what is queued after it is dropped
  std::optional<DeferredError> failure;
  std::thread thread;
};

std::atomic<uint64_t> openings{0};

struct DatabaseImpl {
  sqlite3* db = nullptr;
  std::unique_ptr<Writer> writer;
  const uint64_t opening = openings.fetch_add(1, std::memory_order_relaxed) + 1;
  // Prepared commands still held by their owners: finalized when the connection closes, so
  // the closed connection keeps no cache alive for them.
  std::vector<StatementImpl*> statements;
  bool transaction = false;
  StatementObserver* observer = nullptr;
  bool notifying = false;  // the observer's own statements are not announced to it
  std::unordered_map<std::string, std::vector<Prepared>> idle;  // by SQLite text
  // The same few Jet texts come once per item: translate each once (bounded, like idle).
  std::unordered_map<std::string, detail::TranslatedSql> traducoes;

  const detail::TranslatedSql& Traduz(std::string_view jetSql) {
    std::string chave = ToUtf8(jetSql);
    auto it = traducoes.find(chave);
    if (it != traducoes.end()) return it->second;
    if (traducoes.size() >= 512) traducoes.clear();
    auto traduzido = detail::TranslateJet(chave);
    return traducoes.emplace(std::move(chave), std::move(traduzido)).first->second;
  }

  ~DatabaseImpl() {
    try {
      Close();
    } catch (...) {
    }
  }

  void RunJob(const Job& job, const char* values);

  // Runs what is queued outside the lock; busy keeps the other thread off the connection.
  void RunQueued(std::unique_lock<std::mutex>& lock) {
    Writer& w = *writer;
    std::swap(w.queued, w.running);
    std::swap(w.queuedValues, w.runningValues);
    w.queuedValues.size = 0;
    const size_t n = std::exchange(w.queuedCount, 0);
    bool skip = w.failed;
    w.busy = true;
    w.done.notify_all();  // room in the queue
    lock.unlock();
    std::optional<DeferredError> failure;
    for (size_t i = 0; i < n && !skip; ++i) {
      Job& job = w.running[i];
      try {
        RunJob(job, w.runningValues.bytes.data() + job.at);
      } catch (const Error& e) {
        failure.emplace(e.code(), e.what(), job.origin, e.sqliteCode());
        skip = true;
      } catch (const std::exception& e) {
        failure.emplace(kSqlError, e.what(), job.origin);
        skip = true;
      }
    }
    lock.lock();
    if (failure && !w.failed) {
      w.failed = true;
      w.failing.store(true, std::memory_order_relaxed);
      w.failure = std::move(failure);
    }
    w.busy = false;
    w.done.notify_all();
  }

  void RunWriter() {
    Writer& w = *writer;
    std::unique_lock lock(w.mutex);
    for (;;) {
      while (w.queuedCount == 0 && !w.stop) {
        w.waiting = true;
        w.work.wait(lock);
        w.waiting = false;
      }
      if (w.queuedCount == 0) return;  // stopping, and all is done
      RunQueued(lock);
    }
  }

  void StartWriter() {
    if (writer) return;
    writer = std::make_unique<Writer>();
    writer->thread = std::thread([this] { RunWriter(); });
  }

  // Returns once everything queued has run (with the lock held). What the writer has not
  // taken yet runs here: waking it would cost more than the few commands left.
  void Drain(std::unique_lock<std::mutex>& lock) {
    Writer& w = *writer;
    while (w.gatheredCount > 0 || w.queuedCount > 0 || w.busy) {
      if (w.gatheredCount > 0 && w.queuedCount + w.gatheredCount <= Writer::kMaxQueued) Hand(w);
      else if (w.busy) w.done.wait(lock);
      else RunQueued(lock);
    }
  }

  // What the caller gathered goes to the end of the queue (with the lock held, room made);
  // after a failure it is dropped, as the queue is.
  static void Hand(Writer& w) {
    if (w.failed) {
      DropGathered(w);
      return;
    }
    if (w.queuedCount == 0) {
      std::swap(w.queued, w.gathered);
      std::swap(w.queuedValues, w.gatheredValues);
      w.queuedCount = w.gatheredCount;
    } else {
      const size_t base = w.queuedValues.size;
      std::memcpy(w.queuedValues.Grow(w.gatheredValues.size), w.gatheredValues.bytes.data(), w.gatheredValues.size);
      for (size_t i = 0; i < w.gatheredCount; ++i) {
        if (w.queuedCount == w.queued.size()) w.queued.emplace_back();
        Job& to = w.queued[w.queuedCount++];
        const Job& from = w.gathered[i];
        to.statement = from.statement;
        to.at = base + from.at;
        to.count = from.count;
        to.origin.code = from.origin.code;
        to.origin.document = from.origin.document;
        to.origin.mark = from.origin.mark;
        to.mustChange = from.mustChange;
      }
    }
    DropGathered(w);
  }

  static void DropGathered(Writer& w) {
    w.gatheredCount = 0;
    w.gatheredValues.size = 0;
  }

  // Raises the held failure once; what was queued after it is dropped.
  [[noreturn]] static void Tell(Writer& w) {
    DeferredError e = std::move(*w.failure);
    w.failure.reset();
    w.failed = false;
    w.failing.store(false, std::memory_order_relaxed);
    w.queuedCount = 0;
    w.queuedValues.size = 0;
    DropGathered(w);
    throw e;
  }

  // Before any use of the connection other than a queued command.
  void Sync() {
    if (observer != nullptr && !notifying) {
      Notifying n(*this);
      observer->BeforeUse();
    }
    if (!writer) return;
    std::unique_lock lock(writer->mutex);
    Drain(lock);
    if (writer->failed) Tell(*writer);
  }

  // As Sync, for releases that must not throw: a failure waits for the next use.
  void Quiet() {
    if (!writer) return;
    std::unique_lock lock(writer->mutex);
    Drain(lock);
  }

  void Queue(StatementImpl* statement, const Value* values, size_t count, const Origin& origin, bool mustChange) {
    Writer& w = *writer;
    if (w.failing.load(std::memory_order_relaxed)) {
      std::lock_guard lock(w.mutex);
      if (w.failed) Tell(w);
    }
    if (w.gatheredCount == w.gathered.size()) w.gathered.emplace_back();
    Job& job = w.gathered[w.gatheredCount++];
    job.statement = statement;
    job.at = w.gatheredValues.size;
    job.count = static_cast<uint32_t>(count);
    w.gatheredValues.Append(values, count);
    job.origin.code = origin.code;
    job.origin.document = origin.document;
    job.origin.mark = origin.mark;
    job.mustChange = mustChange;
    if (w.gatheredCount < Writer::kGathered) return;
    std::unique_lock lock(w.mutex);
    if (w.failed) Tell(w);
    // Room for this hand and the next gathering: no more than kMaxQueued ever wait.
    while (w.queuedCount + 2 * Writer::kGathered > Writer::kMaxQueued) {
      if (w.waiting) w.work.notify_one();
      w.done.wait(lock);
      if (w.failed) Tell(w);
    }
    Hand(w);
    if (w.queuedCount >= Writer::kBatch && w.waiting) w.work.notify_one();
  }

  // Runs what is queued and ends the writer; returns a failure not raised yet.
  std::optional<DeferredError> StopWriter() {
    if (!writer) return std::nullopt;
    {
      std::unique_lock lock(writer->mutex);
      Writer& w = *writer;
      while (w.gatheredCount > 0) {
        if (w.queuedCount + w.gatheredCount <= Writer::kMaxQueued) {
          Hand(w);
        } else {
          if (w.waiting) w.work.notify_one();
          w.done.wait(lock);
        }
      }
      w.stop = true;
      w.work.notify_one();
    }
    writer->thread.join();
    std::optional<DeferredError> untold;
    if (writer->failed) untold = std::move(writer->failure);
    writer.reset();
    return untold;
  }

  struct Notifying {
    DatabaseImpl& impl;
    explicit Notifying(DatabaseImpl& i) : impl(i) { impl.notifying = true; }
    ~Notifying() { impl.notifying = false; }
  };

  void Notify(std::string_view sql, bool writes) {
    if (observer == nullptr || notifying) return;
    Notifying n(*this);
    observer->BeforeStatement(sql, writes);
  }

  void Check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
      // The connection's text when it tells this failure, else the code's own.
      throw Error(kSqlError,
                  FromUtf8(db && (sqlite3_errcode(db) & 0xFF) == (rc & 0xFF) ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), rc);
  }

  void Close(const std::string& observerError = {}) {
    StopWriter();
    observer = nullptr;
    FinalizeStatements();
    for (auto& [sql, list] : idle)
      for (auto& p : list) sqlite3_finalize(p.stmt);
    idle.clear();
    if (db != nullptr) {
      int rc = SQLITE_OK;
      std::string message = observerError;
      if (transaction) {
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
          message = FromUtf8(sqlite3_errmsg(db));
          sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
      }
      transaction = false;
      sqlite3_close_v2(db);  // statements still held by recordsets are freed with them
      db = nullptr;
      // The run's rows were not stored: that is never a silent success.
      if (rc != SQLITE_OK || !message.empty()) Fail(kSqlError, message);
    }
  }

  void FinalizeStatements();

  sqlite3* Handle() const {
    if (db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
    return db;
  }

  Prepared Take(const std::string& sql) {
    auto it = idle.find(sql);
    if (it != idle.end() && !it->second.empty()) {
      Prepared p = std::move(it->second.back());
      it->second.pop_back();
      return p;
    }
    Prepared p;
    const int rc = sqlite3_prepare_v3(Handle(), sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &p.stmt, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = FromUtf8(sqlite3_errmsg(db));
      sqlite3_finalize(p.stmt);
      Fail(kSqlError, message);
    }
    const int n = sqlite3_column_count(p.stmt);
    if (n > 0 && strcmp(sqlite3_column_name(p.stmt, 0), detail::kRowIdColumn) == 0) p.firstField = 1;
    for (int i = p.firstField; i < n; ++i) {
      p.names.push_back(FromUtf8(sqlite3_column_name(p.stmt, i)));
      const char* type = sqlite3_column_decltype(p.stmt, i);
      p.yesNo.push_back(type != nullptr && strcasecmp(type, "BOOLEAN") == 0);
    }
    return p;
  }

  // Statements are kept for reuse by their text; texts made with pasted values would
  // each be new, so the cache stops growing at a bound and memory stays flat.
  static constexpr size_t kMaxTexts = 512;

  void Give(const std::string& sql, Prepared p) {
    if (p.stmt == nullptr) return;
    sqlite3_reset(p.stmt);
    sqlite3_clear_bindings(p.stmt);
    if (db == nullptr || (idle.size() >= kMaxTexts && idle.find(sql) == idle.end())) {
      sqlite3_finalize(p.stmt);
      return;
    }
    idle[sql].push_back(std::move(p));
  }

  void Bind(sqlite3_stmt* stmt, int index, const Value& v, std::vector<std::string>& keep) {
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case Value::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
      case Value::Kind::Integer:
      case Value::Kind::Boolean: rc = sqlite3_bind_int64(stmt, index, v.integer()); break;
      case Value::Kind::Real: rc = sqlite3_bind_double(stmt, index, v.real()); break;
      case Value::Kind::Text: BindText(stmt, index, v.text(), keep); return;
    }
    Check(rc);
  }

  // Windows-1252 in, UTF-8 bound; an ASCII text (nearly all) is bound where it lies.
  void BindText(sqlite3_stmt* stmt, int index, std::string_view text, std::vector<std::string>& keep) {
    int rc;
    if (Ascii(text)) {
      rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    } else {
      keep.push_back(platform::Cp1252ToUtf8(text));
      rc = sqlite3_bind_text(stmt, index, keep.back().data(), static_cast<int>(keep.back().size()),
                             SQLITE_TRANSIENT);
    }
    Check(rc);
  }

  void CheckCount(sqlite3_stmt* stmt, int bound) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (bound != expected) Fail(kSqlError, "Too few parameters. Expected " + std::to_string(expected) + ".");
  }

  template <typename It>
  void BindAll(sqlite3_stmt* stmt, It begin, It end, int offset = 0) {
    std::vector<std::string> keep;
    int i = offset;
    for (auto it = begin; it != end; ++it) Bind(stmt, ++i, *it, keep);
    CheckCount(stmt, i);
  }
};

// ---------------------------------------------------------------------------------------

Database::Database() = default;
Database::~Database() {
  try {
    Close();
  } catch (...) {
  }
}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    try {
      Close();
    } catch (...) {
    }
    impl_ = std::move(other.impl_);
  }
  return *this;
}

void Database::Create(std::string_view systemPath) {
  if (platform::FileExists(systemPath)) Fail(kCannotOpen, "Database already exists.");
  OpenFile(systemPath, true);
}

void Database::Open(std::string_view systemPath) {
  if (!platform::FileExists(systemPath))
    Fail(kCannotOpen, "Could not find file '" + std::string(systemPath) + "'.");
  OpenFile(systemPath, false);
}

void Database::OpenFile(std::string_view systemPath, bool create) {
  Close();
  const std::string path = platform::ResolvePath(systemPath);
  // The library's memory statistics take a process-wide lock at every allocation; nothing
  // here reads them. Set once before the library starts (refused harmlessly after).
  static const bool noMemoryStats = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
  (void)noMemoryStats;
  auto impl = std::make_shared<DatabaseImpl>();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.c_str(), &impl->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = impl->db ? sqlite3_errmsg(impl->db) : sqlite3_errstr(rc);
    Fail(kCannotOpen, FromUtf8(message));
  }
  sqlite3_extended_result_codes(impl->db, 1);
  sqlite3_busy_timeout(impl->db, 2000);
  // A file that is not a database shows here, not at the first query.
  impl->Check(sqlite3_exec(impl->db, "PRAGMA foreign_keys=OFF; SELECT count(*) FROM sqlite_master",
                           nullptr, nullptr, nullptr));
  impl->Check(sqlite3_create_function_v2(impl->db, "jet_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         nullptr, JetSumStep, JetSumFinal, nullptr));
  impl_ = std::move(impl);
}

void Database::Close() {
  // The writes run behind go in first; a failure among them not raised yet is raised
  // once the connection is closed (and the rows before it committed).
  std::optional<DeferredError> untold;
  if (impl_) untold = impl_->StopWriter();
  // What the observer keeps goes in before the commit, through this open connection; a
  // failure there is reported once the connection is closed.
  std::string observerError;
  if (impl_ && impl_->db != nullptr) {
    if (StatementObserver* o = std::exchange(impl_->observer, nullptr)) {
      DatabaseImpl::Notifying n(*impl_);
      try {
        o->BeforeClose();
      } catch (const std::exception& e) {
        observerError = e.what();
        if (observerError.empty()) observerError = "Error";
      }
    }
  }
  auto impl = std::move(impl_);
  if (!impl) return;
  try {
    impl->Close(observerError);
  } catch (const Error&) {
    if (!untold) throw;
  }
  if (untold) throw *untold;
}

bool Database::IsOpen() const { return impl_ && impl_->db != nullptr; }

void Database::Flush() {
  if (!impl_ || impl_->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->Sync();
}

void Database::WriteBehind() {
  if (!impl_ || impl_->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->StartWriter();
}

uint64_t Database::Opening() const { return impl_ && impl_->db != nullptr ? impl_->opening : 0; }

void Database::BeginTrans() {
  if (!impl_) Fail(kObjectClosed, "Object invalid or no longer set.");
  if (impl_->transaction) return;
  impl_->Sync();
  impl_->Check(sqlite3_exec(impl_->Handle(), "BEGIN", nullptr, nullptr, nullptr));
  impl_->transaction = true;
}

void Database::CommitTrans() {
  if (!impl_ || !impl_->transaction) return;
  impl_->Sync();
  impl_->Check(sqlite3_exec(impl_->Handle(), "COMMIT", nullptr, nullptr, nullptr));
  impl_->transaction = false;
}

void Database::Rollback() {
  if (!impl_ || !impl_->transaction) return;
  impl_->Sync();
  impl_->Check(sqlite3_exec(impl_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr));
  impl_->transaction = false;
}

bool Database::InTransaction() const { return impl_ && impl_->transaction; }

int64_t Database::Execute(std::string_view jetSql, Params params) {
  if (!impl_) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->Sync();
  impl_->Notify(jetSql, true);
  const auto translated = impl_->Traduz(jetSql);
  Prepared p = impl_->Take(translated.sql);
  struct Back {
    DatabaseImpl* impl; const std::string& sql; Prepared& p;
    ~Back() { impl->Give(sql, std::move(p)); }
  } back{impl_.get(), translated.sql, p};
  impl_->BindAll(p.stmt, params.begin(), params.end());
  int rc;
  while ((rc = sqlite3_step(p.stmt)) == SQLITE_ROW) {}
  impl_->Check(rc);
  return sqlite3_changes64(impl_->db);
}

// ---------------------------------------------------------------------------------------

struct CursorImpl {
  std::shared_ptr<DatabaseImpl> db;
  detail::TranslatedSql sql;
  std::vector<Value> params;
  Prepared main;
  Prepared last;              // the last row only, for MoveLast on a natural order
  // Where the current row's values come from: the main statement, the last-row
  // statement, or wholly the overlay (after a MoveLast that scanned to the end).
  enum class At { None, Main, Last, Kept } at = At::None;
  bool eof = true, bof = true;
  bool deleted = false;
  int32_t position = 0;       // 1-based position of the current row, 0 when unknown
  int32_t reached = 0;        // rows reached so far
  bool countKnown = false;
  int32_t total = 0;
  // Row being added or edited.
  enum class Mode { None, Add, Edit } mode = Mode::None;
  std::vector<std::optional<Value>> edit;
  std::vector<std::optional<Value>> overlay;  // values stored by Update, shown until the next move
  int64_t rowId = 0;

  ~CursorImpl() { Release(); }

  void Release() {
    if (db) {
      db->Quiet();
      db->Give(sql.sql, std::move(main));
      if (last.stmt != nullptr) db->Give(sql.lastRowSql, std::move(last));
    }
    main = Prepared{};
    last = Prepared{};
    db.reset();
  }

  DatabaseImpl& Db() const {
    if (!db || db->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
    return *db;
  }

  bool Step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    Db().Check(rc);
    return false;
  }

  sqlite3_stmt* Source() const { return at == At::Main ? main.stmt : at == At::Last ? last.stmt : nullptr; }

  void Arrive(At where, bool row) {
    at = row ? where : At::None;
    sqlite3_stmt* stmt = Source();
    deleted = false;
    overlay.assign(main.names.size(), std::nullopt);
    if (stmt != nullptr && main.firstField == 1) rowId = sqlite3_column_int64(stmt, 0);
  }

  void Restart() {
    Db();
    sqlite3_reset(main.stmt);
    const bool row = Step(main.stmt);
    Arrive(At::Main, row);
    eof = bof = !row;
    position = row ? 1 : 0;
    if (row && reached < 1) reached = 1;
    if (!row) { countKnown = true; total = 0; }
  }

  void RequireRow() const {
    Db();
    if (deleted) Fail(kRecordDeleted, "Record is deleted.");
    if (at == At::None || eof || bof) NoCurrentRecord();
  }

  int Index(std::string_view name) const {
    for (size_t i = 0; i < main.names.size(); ++i)
      if (SameName(main.names[i], name))
        return static_cast<int>(i);
    return -1;
  }

  int IndexOrFail(std::string_view name) const {
    const int i = Index(name);
    if (i < 0) Fail(kItemNotFound, "Item not found in this collection.");
    return i;
  }

  Value Column(int i) const {
    Value v;
    ColumnInto(i, v);
    return v;
  }

  // The field at position i written over out, the text's buffer kept: fields are most of a
  // record writer's reads, and rows read over the same values allocate nothing for them.
  void ColumnInto(int i, Value& out) const {
    if (overlay[i]) {
      out = *overlay[i];
      return;
    }
    out.kind_ = Value::Kind::Null;
    out.integer_ = 0;
    out.real_ = 0;
    out.text_.clear();
    sqlite3_stmt* s = Source();
    if (s == nullptr) return;
    sqlite3_value* v = sqlite3_column_value(s, i + main.firstField);
    switch (sqlite3_value_type(v)) {
      case SQLITE_NULL: return;
      case SQLITE_INTEGER: {
        const int64_t n = sqlite3_value_int64(v);
        out.kind_ = main.yesNo[i] ? Value::Kind::Boolean : Value::Kind::Integer;
        out.integer_ = main.yesNo[i] ? (n != 0 ? 1 : 0) : n;
        return;
      }
      case SQLITE_FLOAT:
        out.kind_ = Value::Kind::Real;
        out.real_ = sqlite3_value_double(v);
        return;
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const std::string_view utf8(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v)));
        out.kind_ = Value::Kind::Text;
        if (Ascii(utf8))
          out.text_.assign(utf8);
        else
          out.text_ = platform::Utf8ToCp1252(utf8);
      }
    }
  }

  // A yes/no column takes true and false as the old runtime converts them.
  Value ForColumn(int i, const Value& v) const {
    if (!main.yesNo[i] || v.kind() != Value::Kind::Text) {
      if (main.yesNo[i] && (v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Real))
        return Value(v.kind() == Value::Kind::Integer ? v.integer() != 0 : v.real() != 0);
      return v;
    }
    const std::string& t = v.text();
    if (strcasecmp(t.c_str(), "true") == 0 || strcasecmp(t.c_str(), "verdadeiro") == 0 || t == "-1" || t == "1")
      return Value(true);
    if (strcasecmp(t.c_str(), "false") == 0 || strcasecmp(t.c_str(), "falso") == 0 || t == "0")
      return Value(false);
    Fail(kTypeMismatch, "Data type conversion error.");
  }
};

Recordset Database::OpenRecordset(std::string_view jetSql, Params params) {
  return OpenRecordset(jetSql, std::vector<Value>(params.begin(), params.end()));
}

Recordset Database::OpenRecordset(std::string_view jetSql, const std::vector<Value>& params) {
  if (!impl_ || impl_->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->Sync();
  impl_->Notify(jetSql, false);
  auto cursor = std::make_unique<CursorImpl>();
  cursor->sql = impl_->Traduz(jetSql);
  if (!cursor->sql.isSelect) Fail(kSqlError, "Invalid operation.");
  cursor->params = params;
  cursor->main = impl_->Take(cursor->sql.sql);
  cursor->db = impl_;
  impl_->BindAll(cursor->main.stmt, cursor->params.begin(), cursor->params.end());
  cursor->Restart();
  return Recordset(std::move(cursor));
}

// ---------------------------------------------------------------------------------------

Recordset::Recordset() = default;
Recordset::Recordset(std::unique_ptr<CursorImpl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&& other) noexcept {
  if (this != &other) impl_ = std::move(other.impl_);
  return *this;
}

bool Recordset::IsOpen() const { return impl_ != nullptr; }
void Recordset::Close() { impl_.reset(); }

static CursorImpl& Open(const std::unique_ptr<CursorImpl>& impl) {
  if (!impl) Fail(kObjectClosed, "Object invalid or no longer set.");
  if (impl->db) impl->db->Sync();
  return *impl;
}

bool Recordset::Eof() const { return Open(impl_).eof; }
bool Recordset::Bof() const { return Open(impl_).bof; }

void Recordset::MoveFirst() {
  auto& c = Open(impl_);
  c.mode = CursorImpl::Mode::None;
  if (c.countKnown && c.total == 0) NoCurrentRecord();
  c.Restart();
  if (c.eof) NoCurrentRecord();
}

void Recordset::MoveNext() {
  auto& c = Open(impl_);
  c.Db();
  c.mode = CursorImpl::Mode::None;
  if (c.eof) NoCurrentRecord();
  if (c.at != CursorImpl::At::Main) {  // standing on the last row found by MoveLast
    c.Arrive(CursorImpl::At::None, false);
    c.eof = true;
    c.bof = false;
    return;
  }
  const bool row = c.Step(c.main.stmt);
  c.Arrive(CursorImpl::At::Main, row);
  c.bof = false;
  if (row) {
    if (c.position > 0) ++c.position;
    if (c.position > c.reached) c.reached = c.position;
  } else {
    c.eof = true;
    if (c.position > 0) { c.countKnown = true; c.total = c.position; }
    c.position = 0;
  }
}

void Recordset::MoveLast() {
  auto& c = Open(impl_);
  c.Db();
  c.mode = CursorImpl::Mode::None;
  if (!c.sql.lastRowSql.empty()) {
    // Natural order: the last row is the highest row id, found without a scan.
    if (c.last.stmt == nullptr) c.last = c.db->Take(c.sql.lastRowSql);
    sqlite3_reset(c.last.stmt);
    sqlite3_clear_bindings(c.last.stmt);
    c.db->BindAll(c.last.stmt, c.params.begin(), c.params.end());
    const bool row = c.Step(c.last.stmt);
    if (!row) { c.eof = c.bof = true; c.Arrive(CursorImpl::At::None, false); NoCurrentRecord(); }
    c.Arrive(CursorImpl::At::Last, true);
    c.eof = c.bof = false;
    c.position = 0;
    return;
  }
  c.Restart();
  if (c.eof) NoCurrentRecord();
  // Scan to the end, keeping the last row's id and values.
  int32_t count = 1;
  int64_t lastId = c.rowId;
  std::vector<std::optional<Value>> values;
  auto keep = [&] {
    values.clear();
    for (int i = 0; i < static_cast<int>(c.main.names.size()); ++i) values.emplace_back(c.Column(i));
  };
  keep();
  while (c.Step(c.main.stmt)) {
    ++count;
    c.Arrive(CursorImpl::At::Main, true);
    lastId = c.rowId;
    keep();
  }
  c.at = CursorImpl::At::Kept;
  c.overlay = std::move(values);
  c.rowId = lastId;
  c.eof = c.bof = false;
  c.deleted = false;
  c.position = count;
  c.reached = count;
  c.countKnown = true;
  c.total = count;
}

int32_t Recordset::RecordCount() {
  auto& c = Open(impl_);
  c.Db();
  if (c.at == CursorImpl::At::Last) {
    {
      // After MoveLast on a natural order: count the query's rows.
      const std::string countSql = "SELECT count(*) FROM (" + c.sql.sql + ")";
      Prepared p = c.db->Take(countSql);
      c.db->BindAll(p.stmt, c.params.begin(), c.params.end());
      c.Step(p.stmt);
      c.total = static_cast<int32_t>(sqlite3_column_int64(p.stmt, 0));
      c.db->Give(countSql, std::move(p));
      c.countKnown = true;
    }
    return c.total;
  }
  if (c.countKnown && c.total == 0) return 0;
  return c.reached;
}

bool Recordset::FindFirst(std::string_view criteria, Params params) {
  auto& c = Open(impl_);
  auto& db = c.Db();
  if (!c.sql.updatable) Fail(kSqlError, "Operation is not supported for this type of object.");
  const auto test = detail::TranslateJet(ToUtf8("SELECT 1 FROM " + std::string(FromUtf8(c.sql.table)) +
                                                " WHERE rowid = ? AND (" + std::string(criteria) + ")"));
  std::string sql = test.sql;
  Prepared p = db.Take(sql);
  struct Back {
    DatabaseImpl& db; const std::string& sql; Prepared& p;
    ~Back() { db.Give(sql, std::move(p)); }
  } back{db, sql, p};
  // Remember where we stand, to come back on NoMatch.
  const bool wasEof = c.eof, wasBof = c.bof;
  const int64_t wasId = c.rowId;
  c.Restart();
  while (!c.eof) {
    sqlite3_reset(p.stmt);
    sqlite3_clear_bindings(p.stmt);
    std::vector<Value> all{Value(c.rowId)};
    all.insert(all.end(), params.begin(), params.end());
    db.BindAll(p.stmt, all.begin(), all.end());
    if (c.Step(p.stmt)) return true;
    MoveNext();
  }
  // No match: back to the row we stood on.
  c.Restart();
  if (!wasEof && !wasBof)
    while (!c.eof && c.rowId != wasId) MoveNext();
  else if (wasEof && !c.bof)
    while (!c.eof) MoveNext();
  return false;
}

void Recordset::AddNew() {
  auto& c = Open(impl_);
  c.Db();
  if (!c.sql.updatable) Fail(kSqlError, "Cannot update. Database or object is read-only.");
  c.mode = CursorImpl::Mode::Add;
  c.edit.assign(c.main.names.size(), std::nullopt);
}

void Recordset::Edit() {
  auto& c = Open(impl_);
  if (!c.sql.updatable) Fail(kSqlError, "Cannot update. Database or object is read-only.");
  c.RequireRow();
  c.mode = CursorImpl::Mode::Edit;
  c.edit.assign(c.main.names.size(), std::nullopt);
}

void Recordset::CancelUpdate() { Open(impl_).mode = CursorImpl::Mode::None; }

void Recordset::Update() {
  auto& c = Open(impl_);
  auto& db = c.Db();
  if (c.mode == CursorImpl::Mode::None) Fail(kUpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
  db.Notify(c.sql.table, true);
  std::vector<int> columns;
  std::vector<Value> values;
  for (size_t i = 0; i < c.edit.size(); ++i)
    if (c.edit[i]) { columns.push_back(static_cast<int>(i)); values.push_back(*c.edit[i]); }
  std::string sql;
  auto quoted = [&](int i) {
    std::string name = ToUtf8(c.main.names[i]), out = "\"";
    for (char ch : name) { out += ch; if (ch == '"') out += '"'; }
    return out + "\"";
  };
  if (c.mode == CursorImpl::Mode::Add) {
    sql = "INSERT INTO " + c.sql.table;
    if (columns.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t k = 0; k < columns.size(); ++k) {
        names += (k ? "," : "") + quoted(columns[k]);
        marks += k ? ",?" : "?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
  } else {
    c.RequireRow();
    if (columns.empty()) { c.mode = CursorImpl::Mode::None; return; }
    sql = "UPDATE " + c.sql.table + " SET ";
    for (size_t k = 0; k < columns.size(); ++k) sql += (k ? "," : "") + quoted(columns[k]) + "=?";
    sql += " WHERE rowid=?";
    values.emplace_back(c.rowId);
  }
  Prepared p = db.Take(sql);
  struct Back {
    DatabaseImpl& db; const std::string& sql; Prepared& p;
    ~Back() { db.Give(sql, std::move(p)); }
  } back{db, sql, p};
  db.BindAll(p.stmt, values.begin(), values.end());
  int rc;
  while ((rc = sqlite3_step(p.stmt)) == SQLITE_ROW) {}
  db.Check(rc);
  if (c.mode == CursorImpl::Mode::Edit)
    for (int i : columns) c.overlay[i] = c.ForColumn(i, *c.edit[i]);
  c.mode = CursorImpl::Mode::None;
}

void Recordset::Delete() {
  auto& c = Open(impl_);
  auto& db = c.Db();
  if (!c.sql.updatable) Fail(kSqlError, "Cannot update. Database or object is read-only.");
  c.RequireRow();
  db.Notify(c.sql.table, true);
  const std::string sql = "DELETE FROM " + c.sql.table + " WHERE rowid=?";
  Prepared p = db.Take(sql);
  std::vector<Value> v{Value(c.rowId)};
  db.BindAll(p.stmt, v.begin(), v.end());
  int rc;
  while ((rc = sqlite3_step(p.stmt)) == SQLITE_ROW) {}
  db.Give(sql, std::move(p));
  db.Check(rc);
  c.deleted = true;
  c.countKnown = false;
}

int Recordset::FieldCount() const { return static_cast<int>(Open(impl_).main.names.size()); }
std::string Recordset::FieldName(int index) const {
  const auto& c = Open(impl_);
  if (index < 0 || index >= static_cast<int>(c.main.names.size())) Fail(kItemNotFound, "Item not found in this collection.");
  return c.main.names[index];
}
bool Recordset::HasField(std::string_view name) const { return Open(impl_).Index(name) >= 0; }
int Recordset::FieldIndex(std::string_view name) const { return Open(impl_).Index(name); }

int64_t Recordset::RowId() const {
  const auto& c = Open(impl_);
  c.RequireRow();
  return c.rowId;
}

Value Recordset::Get(std::string_view name) const {
  const auto& c = Open(impl_);
  return Get(c.IndexOrFail(name));
}

Value Recordset::Get(int index) const {
  const auto& c = Open(impl_);
  if (index < 0 || index >= static_cast<int>(c.main.names.size())) Fail(kItemNotFound, "Item not found in this collection.");
  if (c.mode != CursorImpl::Mode::None && c.edit[index]) return c.ForColumn(index, *c.edit[index]);
  if (c.mode == CursorImpl::Mode::Add) return Value();
  c.RequireRow();
  return c.Column(index);
}

void Recordset::Read(const int* positions, size_t count, Value* into) const {
  const auto& c = Open(impl_);
  if (c.mode != CursorImpl::Mode::None) {
    for (size_t k = 0; k < count; ++k) into[k] = Get(positions[k]);
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    const int index = positions[k];
    if (index < 0 || index >= static_cast<int>(c.main.names.size()))
      Fail(kItemNotFound, "Item not found in this collection.");
    if (k == 0) c.RequireRow();
    c.ColumnInto(index, into[k]);
  }
}

void Recordset::Set(std::string_view name, const Value& value) {
  auto& c = Open(impl_);
  c.Db();
  const int i = c.IndexOrFail(name);
  if (c.mode == CursorImpl::Mode::None) Fail(kUpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
  c.edit[i] = c.ForColumn(i, value);
}

// ---------------------------------------------------------------------------------------

struct StatementImpl {
  std::shared_ptr<DatabaseImpl> db;
  std::string jetSql;  // as announced to an observer
  std::string sql;     // SQLite text, the key of the statement's reuse
  Prepared prepared;
  bool announced = false;  // the observer watches statements of this text

  int64_t Run(const Value* values, size_t count) {
    sqlite3_stmt* stmt = prepared.stmt;
    sqlite3_reset(stmt);  // every parameter is bound again (BindAll checks the count)
    db->BindAll(stmt, values, values + count);
    return Step();
  }

  // Runs the bound command to its end; the rows it changed.
  int64_t Step() {
    int rc;
    while ((rc = sqlite3_step(prepared.stmt)) == SQLITE_ROW) {}
    db->Check(rc);
    return sqlite3_changes64(db->db);
  }

  // As Run, for a command that had to change a row: changing none is "No current record.".
  void RunChanging(const Value* values, size_t count, bool mustChange) {
    if (Run(values, count) == 0 && mustChange) NoCurrentRecord();
  }
  void StepChanging(bool mustChange) {
    if (Step() == 0 && mustChange) NoCurrentRecord();
  }

  ~StatementImpl() {
    if (!db) return;
    db->Quiet();
    auto& list = db->statements;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    db->Give(sql, std::move(prepared));
  }
};

void DatabaseImpl::FinalizeStatements() {
  for (StatementImpl* s : statements) {
    sqlite3_finalize(s->prepared.stmt);
    s->prepared.stmt = nullptr;
  }
  statements.clear();
}

Statement Database::Prepare(std::string_view jetSql) {
  if (!impl_ || impl_->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->Sync();
  auto s = std::make_unique<StatementImpl>();
  s->jetSql = std::string(jetSql);
  s->sql = impl_->Traduz(jetSql).sql;
  s->prepared = impl_->Take(s->sql);
  s->db = impl_;
  impl_->statements.push_back(s.get());
  s->announced = impl_->observer != nullptr && impl_->observer->Watches(jetSql);
  return Statement(std::move(s));
}

int64_t Database::LastInsertId() const {
  if (!impl_ || impl_->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->Sync();
  return sqlite3_last_insert_rowid(impl_->db);
}

void Database::SetObserver(StatementObserver* observer) {
  if (!impl_ || impl_->db == nullptr) Fail(kObjectClosed, "Object invalid or no longer set.");
  impl_->observer = observer;
}

StatementObserver* Database::Observer() const { return impl_ ? impl_->observer : nullptr; }

Statement::Statement() = default;
Statement::Statement(std::unique_ptr<StatementImpl> impl) : impl_(std::move(impl)) {}
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

bool Statement::IsOpen() const { return impl_ && impl_->db && impl_->db->db != nullptr && impl_->prepared.stmt; }

int64_t Statement::Execute(const Value* values, size_t count) {
  if (!IsOpen()) Fail(kObjectClosed, "Object invalid or no longer set.");
  DatabaseImpl& db = *impl_->db;
  db.Sync();
  if (impl_->announced) db.Notify(impl_->jetSql, true);
  return impl_->Run(values, count);
}

void Statement::ExecuteLater(const Value* values, size_t count, const Origin& origin, bool mustChange) {
  if (!IsOpen()) Fail(kObjectClosed, "Object invalid or no longer set.");
  DatabaseImpl& db = *impl_->db;
  // Announced now, in the caller's order: what an observer writes goes in before this.
  if (impl_->announced) db.Notify(impl_->jetSql, true);
  if (db.writer) return db.Queue(impl_.get(), values, count, origin, mustChange);
  impl_->RunChanging(values, count, mustChange);
}

void DatabaseImpl::RunJob(const Job& job, const char* values) {
  StatementImpl& s = *job.statement;
  sqlite3_stmt* stmt = s.prepared.stmt;
  sqlite3_reset(stmt);  // every parameter is bound again
  std::vector<std::string> keep;
  const char* p = values;
  for (uint32_t i = 1; i <= job.count; ++i) {
    const auto kind = static_cast<Value::Kind>(*p++);
    switch (kind) {
      case Value::Kind::Null: Check(sqlite3_bind_null(stmt, static_cast<int>(i))); break;
      case Value::Kind::Integer:
      case Value::Kind::Boolean:
      case Value::Kind::Real: {
        char raw[8];
        std::memcpy(raw, p, sizeof raw);
        p += sizeof raw;
        if (kind == Value::Kind::Real) {
          double x;
          std::memcpy(&x, raw, sizeof x);
          Check(sqlite3_bind_double(stmt, static_cast<int>(i), x));
        } else {
          int64_t x;
          std::memcpy(&x, raw, sizeof x);
          Check(sqlite3_bind_int64(stmt, static_cast<int>(i), x));
        }
        break;
      }
      case Value::Kind::Text: {
        uint32_t len;
        std::memcpy(&len, p, sizeof len);
        p += sizeof len;
        BindText(stmt, static_cast<int>(i), std::string_view(p, len), keep);
        p += len;
        break;
      }
    }
  }
  CheckCount(stmt, static_cast<int>(job.count));
  s.StepChanging(job.mustChange);
}

size_t LongestDatabasePath() {
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const int limite = vfs != nullptr ? vfs->mxPathname : 512;
  // The journal's name, the full path and "-journal", must fit in the limit too.
  return limite > 8 ? static_cast<size_t>(limite - 8) : 0;
}

}  // namespace dao
