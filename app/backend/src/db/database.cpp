#include "db/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "db/schema.hpp"

namespace brivel::db {

namespace {

[[noreturn]] void fail(sqlite3* db) { throw Error(sqlite3_errmsg(db)); }

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Closes an existing file of the books to everyone but its owner (an install
// made before the books were private keeps 0644 files otherwise). Best effort:
// a file system without modes refuses, and the books still open.
void make_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

// ---- Statement ---------------------------------------------------------------------

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw Error(message);
  }
  if (stmt_ == nullptr) throw Error("not an SQL statement");
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

void Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_);
}
void Statement::bind(int index, std::string_view value) {
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail(db_);
}
void Statement::bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
void Statement::bind(int index, const char* value) { bind(index, std::string_view(value)); }
void Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_);
}
void Statement::bind(int index, int value) { bind(index, static_cast<int64_t>(value)); }
void Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_);
}
void Statement::bind(int index, bool value) { bind(index, static_cast<int64_t>(value ? 1 : 0)); }

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_);
}

int64_t Statement::run() {
  while (step()) {
  }
  return sqlite3_changes64(db_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, column));
}
std::string_view Statement::text_view(int column) const {
  const unsigned char* p = sqlite3_column_text(stmt_, column);
  if (p == nullptr) return {};
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}
std::optional<std::string> Statement::opt_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
std::optional<double> Statement::opt_real(int column) const {
  if (is_null(column)) return std::nullopt;
  return real(column);
}
int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
std::optional<int64_t> Statement::opt_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

// ---- Connection --------------------------------------------------------------------

void Connection::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error(error);
  }
}

Statement Connection::prepare(std::string_view sql) { return Statement(db_, sql); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---- Transaction -------------------------------------------------------------------

Transaction::Transaction(Connection& conn) : conn_(conn) {
  if (conn_.in_transaction()) {
    static int counter = 0;
    savepoint_ = "brivel_sp_" + std::to_string(++counter);
    conn_.exec("SAVEPOINT " + savepoint_);
  } else {
    // IMMEDIATE takes the write lock at the start, where the busy timeout
    // applies: a deferred transaction that reads and then writes fails at
    // once with "database is locked" when another process wrote meanwhile.
    conn_.exec("BEGIN IMMEDIATE");
  }
}

Transaction::~Transaction() {
  if (done_) return;
  // Never throw from here: we may already be unwinding from the real error.
  try {
    if (savepoint_.empty()) {
      conn_.exec("ROLLBACK");
    } else {
      conn_.exec("ROLLBACK TO " + savepoint_);
      conn_.exec("RELEASE " + savepoint_);
    }
  } catch (...) {
  }
}

void Transaction::commit() {
  if (savepoint_.empty()) {
    try {
      conn_.exec("COMMIT");
    } catch (...) {
      // A failed COMMIT leaves the transaction open; roll it back so the
      // connection is clean for the next command.
      if (conn_.in_transaction()) {
        try {
          conn_.exec("ROLLBACK");
        } catch (...) {
        }
      }
      done_ = true;
      throw;
    }
  } else {
    conn_.exec("RELEASE " + savepoint_);
  }
  done_ = true;
}

ReadTransaction::ReadTransaction(Connection& conn) : conn_(conn) {
  if (conn_.in_transaction()) return;
  conn_.exec("BEGIN");
  began_ = true;
}

ReadTransaction::~ReadTransaction() {
  if (!began_) return;
  try {
    conn_.exec("ROLLBACK");
  } catch (...) {
  }
}

// ---- Database ----------------------------------------------------------------------

Database::Database(sqlite3* db) : raw_(db), conn_(db) {}

Database::~Database() { sqlite3_close_v2(raw_); }

std::unique_ptr<Database> Database::open_file(const std::filesystem::path& file) {
  // The books are private: a new file is made readable by its owner only,
  // and SQLite gives its journal and write-ahead log the database's mode.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) make_private_file(file.string() + suffix);
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    throw Error(message);
  }
  std::unique_ptr<Database> db(new Database(raw));
  sqlite3_busy_timeout(raw, 5000);
  sqlite3_extended_result_codes(raw, 1);
  db->conn_.exec("PRAGMA journal_mode=WAL;");
  db->conn_.exec("PRAGMA foreign_keys=ON;");
  // Reports read much of the file: a 64 MiB page cache and memory-mapped
  // reads spare them SQLite's default 2 MB cache and a read() per page. The
  // map may cover up to the largest size SQLite allows (just under 2 GiB),
  // which books of a million entries reach; past the map every page is a
  // read() again. Pages are only mapped as they are read.
  db->conn_.exec("PRAGMA cache_size=-65536;");
  db->conn_.exec("PRAGMA mmap_size=2147418112;");
  schema::migrate(db->conn_);
  return db;
}

std::unique_ptr<Database> Database::open(const std::filesystem::path& directory) {
  // The folder holds the books: when we create it, nobody else may read it
  // (made with mode 0700 at once, never briefly open to others).
  std::error_code ec;
  if (directory.has_parent_path()) std::filesystem::create_directories(directory.parent_path(), ec);
  if (ec) throw Error(os_error_text(ec.value()));
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) throw Error(os_error_text(errno));
  // A folder made before that rule is closed to others now; the owner's own
  // rights are left as they are.
  struct stat st {};
  if (::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0)
    ::chmod(directory.c_str(), st.st_mode & 0700);
  return open_file(directory / kDatabaseFileName);
}

Database::Guard::Guard(Database& db) : db_(db), lock_(db.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {
  if (db_.poisoned_) throw Error(kPoisonedLockText);
}

Database::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) db_.abandoned_ = true;
}

void Database::poison_if_abandoned() {
  if (abandoned_) poisoned_ = true;
}

std::vector<SchemaObject> schema_objects(Connection& conn, std::string_view select) {
  std::vector<SchemaObject> out;
  Statement st = conn.query(select);
  while (st.step()) out.push_back(SchemaObject{st.text(0), st.text(1), st.text(2)});
  return out;
}

void drop_schema_objects(Connection& conn, const std::vector<SchemaObject>& objects) {
  for (const SchemaObject& o : objects) {
    std::string quoted = "\"";
    for (char c : o.name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    conn.exec((o.kind == "index" ? "DROP INDEX " : "DROP TRIGGER ") + quoted + "\"");
  }
}

void create_schema_objects(Connection& conn, const std::vector<SchemaObject>& objects) {
  for (const SchemaObject& o : objects) conn.exec(o.sql);
}

}  // namespace brivel::db
