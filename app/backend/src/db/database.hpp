// The database handle and the thin SQLite wrapper every command uses.
//
// Owns the one connection to `project_velmor.db`. Invariants:
// - every use of the connection happens under `Database::lock()`;
// - a statement error surfaces as `brivel::Error` carrying SQLite's own message;
// - a `Transaction` that is not committed is rolled back when it goes out of
//   scope, so an error part way through a command never leaves half-written books;
// - once a handler dies abnormally while holding the lock, the handle is
//   poisoned and refuses every later use with "poisoned lock: another task
//   failed inside".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace brivel::db {

inline constexpr const char* kDatabaseFileName = "project_velmor.db";

// The SQL functions the books' triggers call (`clock_now()`, the program's clock). Every
// connection `Database::open` makes has them; one opened apart (a test's second reader)
// needs them before it writes to the books.
void add_functions(sqlite3* db);
inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

// A prepared statement. Parameters are bound by position (?1, ?2, ...);
// columns are read by position after `step()` returned true.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, std::nullopt_t);
  void bind(int index, const std::string& value);
  void bind(int index, std::string_view value);
  void bind(int index, const char* value);
  void bind(int index, double value);
  void bind(int index, int value);
  void bind(int index, int64_t value);
  void bind(int index, bool value);
  // Text SQLite reads in place rather than copying: the caller keeps it alive, unchanged,
  // until the statement is reset or run again (a row's values bound for one insert).
  void bind_borrowed(int index, std::string_view value);
  template <class T>
  void bind(int index, const std::optional<T>& value) {
    if (value) bind(index, *value);
    else bind(index, std::nullopt);
  }
  template <class... A>
  void bind_all(const A&... args) {
    int index = 1;
    (bind(index++, args), ...);
  }

  // Makes a run statement ready to be bound and run again.
  void reset();
  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs the statement to completion; returns the number of rows it changed.
  int64_t run();

  bool is_null(int column) const;
  std::string text(int column) const;
  // The column's text without a copy; valid until the next step.
  std::string_view text_view(int column) const;
  std::optional<std::string> opt_text(int column) const;
  double real(int column) const;
  std::optional<double> opt_real(int column) const;
  int64_t integer(int column) const;
  std::optional<int64_t> opt_integer(int column) const;
  bool flag(int column) const { return integer(column) != 0; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement the connection keeps prepared, lent until the handle goes (see
// Connection::cached). It is reset then, so no read stays open behind it.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  ~CachedStatement();
  Statement& operator*() { return *statement_; }
  Statement* operator->() { return statement_; }

 private:
  friend class Connection;
  CachedStatement(Statement* kept, bool* lent) : statement_(kept), lent_(lent) {}
  explicit CachedStatement(Statement own);
  std::unique_ptr<Statement> own_;  // a text lent out already, prepared for this use alone
  Statement* statement_;
  bool* lent_ = nullptr;
};

// The raw connection. Handlers reach it only through a `Database::Guard`;
// routines such as `log_audit` and the schema upgrade take it directly and
// run inside their caller's lock.
class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements without parameters.
  void exec(std::string_view sql);
  Statement prepare(std::string_view sql);

  // A fixed text run once per row of a larger task (a hook called per product of a
  // sync call) is prepared once for the connection's life: preparing a statement costs
  // more than running it, and a write also compiles the triggers of its table. Only
  // fixed texts belong here; the cache keeps a bounded number of them, and prepares
  // any other (or one lent out already, by a caller up the stack) for the one use.
  template <class... A>
  CachedStatement cached(std::string_view sql, const A&... args) {
    CachedStatement st = lend(sql);
    st->bind_all(args...);
    return st;
  }

  template <class... A>
  Statement query(std::string_view sql, const A&... args) {
    Statement st = prepare(sql);
    st.bind_all(args...);
    return st;
  }
  // Runs a writing statement; returns the number of rows changed.
  template <class... A>
  int64_t execute(std::string_view sql, const A&... args) {
    return query(sql, args...).run();
  }
  // First column of the first row, or nothing when there is no row or it is NULL.
  template <class... A>
  std::optional<std::string> query_text(std::string_view sql, const A&... args) {
    Statement st = query(sql, args...);
    if (!st.step()) return std::nullopt;
    return st.opt_text(0);
  }
  template <class... A>
  std::optional<double> query_real(std::string_view sql, const A&... args) {
    Statement st = query(sql, args...);
    if (!st.step()) return std::nullopt;
    return st.opt_real(0);
  }
  template <class... A>
  std::optional<int64_t> query_integer(std::string_view sql, const A&... args) {
    Statement st = query(sql, args...);
    if (!st.step()) return std::nullopt;
    return st.opt_integer(0);
  }

  bool in_transaction() const;
  sqlite3* raw() const { return db_; }

 private:
  friend class Transaction;
  CachedStatement lend(std::string_view sql);
  struct Kept {
    Statement statement;
    bool lent = false;
  };
  sqlite3* db_;
  std::unordered_map<std::string, std::unique_ptr<Kept>> kept_;
  // A guard that joined the open transaction failed: nothing may commit it.
  bool spoiled_ = false;
};

// Transaction guard. Nested guards become savepoints, so a helper that needs
// atomicity can open one whether or not its caller already did. A helper that
// writes a lot inside its callers' transactions may join them instead: a
// savepoint keeps a copy of every page it changes, which past 64 KiB SQLite
// writes to a temporary file page by page. A joined guard that fails cannot
// undo its own writes, so it spoils the transaction: no guard around it
// commits (a savepoint opened before it may still roll back and go on), and
// the half-done work never reaches the file.
class Transaction {
 public:
  enum class Nested { savepoint, join };
  explicit Transaction(Connection& conn, Nested nested = Nested::savepoint);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& conn_;
  std::string savepoint_;  // empty for the outermost transaction and a joined guard
  bool joined_ = false;
  bool spoiled_before_ = false;  // the connection's mark when this savepoint began
  bool done_ = false;
};

// A read of several statements seen as one snapshot of the file, and one
// read transaction instead of one per statement. Inside a transaction already
// open it does nothing. Never writes: it ends by rolling back.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& conn);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& conn_;
  bool began_ = false;
};

class Database {
 public:
  // Creates the directory, opens `project_velmor.db` in it, sets the pragmas and
  // brings the schema up to date. Throws `brivel::Error` with the failing
  // library's plain message.
  static std::unique_ptr<Database> open(const std::filesystem::path& directory);
  // Opens a file path directly (tests and tools).
  static std::unique_ptr<Database> open_file(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  class Guard {
   public:
    Guard(Database& db);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Connection& operator*() { return db_.conn_; }
    Connection* operator->() { return &db_.conn_; }

   private:
    Database& db_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Takes the lock for the caller's whole run; throws the poisoned-lock text
  // when an earlier holder died abnormally.
  Guard lock() { return Guard(*this); }

  bool poisoned() const { return poisoned_; }

  // Deleted books must leave no readable page in the file, even when the
  // process dies part way. A deletion calls `owe_erasure` before it commits
  // (a failure refuses the deletion): it leaves a marker beside the file
  // saying what the file still owes, a rebuild (VACUUM) or only a checkpoint
  // that moves the zeroed pages from the log into the file. `settle_erasure`
  // does what is owed and removes the marker once all of it is done; opening
  // the file does the same when a marker was left behind.
  enum class Erasure { checkpoint, rebuild };
  void owe_erasure(Erasure kind);
  void settle_erasure(Connection& conn);
  // Tests stop the process at a named step of the erasure ("marked",
  // "committed", "rebuilt", "checkpointed") to show that the next start
  // finishes it.
  static inline void (*erasure_step_for_tests)(const char* step) = nullptr;
  static void erasure_step(const char* step) {
    if (erasure_step_for_tests != nullptr) erasure_step_for_tests(step);
  }
  // Called by the bridge when a handler died abnormally while it held the lock.
  void poison_if_abandoned();
  void clear_abandoned_mark() { abandoned_ = false; }

 private:
  explicit Database(sqlite3* db, std::filesystem::path file);
  std::filesystem::path erasure_marker() const;
  // Adds `path` (a file, or with `folder` everything in it) to what
  // `is_books_path` reports while this handle is open.
  void guard_path(const std::filesystem::path& path, bool folder);
  sqlite3* raw_;
  std::filesystem::path file_;
  Connection conn_;
  std::mutex mutex_;
  bool poisoned_ = false;
  bool abandoned_ = false;  // the last holder left through an exception
};

// Whether `path` is one of the open books' own files (the database, its log,
// shared-memory and journal files) or lies inside a data folder opened with
// `Database::open`; symbolic links and ".." are followed as far as the path
// exists, and an existing file is also compared by identity. A file written
// there by anything but the database would replace or corrupt the books.
bool is_books_path(const std::filesystem::path& path);
// The refusal of a file write to such a path.
std::string books_path_refusal(const std::string& path);

// Indexes and triggers set aside for one transaction's bulk write, and put
// back from their own stored text before it commits. Both steps belong inside
// the transaction: a rollback brings every object back with the rows.
struct SchemaObject {
  std::string kind;  // "index" or "trigger"
  std::string name;
  std::string sql;
};
// `select` reads (type, name, sql) rows of sqlite_master; no input reaches it.
std::vector<SchemaObject> schema_objects(Connection& conn, std::string_view select);
void drop_schema_objects(Connection& conn, const std::vector<SchemaObject>& objects);
void create_schema_objects(Connection& conn, const std::vector<SchemaObject>& objects);

}  // namespace brivel::db
