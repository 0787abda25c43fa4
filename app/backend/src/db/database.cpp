#include "db/database.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "db/schema.hpp"
#include "util/clock.hpp"
#include "util/os_error.hpp"

namespace brivel::db {

namespace {

[[noreturn]] void fail(sqlite3* db) { throw Error(sqlite3_errmsg(db)); }

std::string os_error_text(int err) { return os_error::text(err); }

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

// The paths of every open handle's books; a process has one or two.
struct GuardedPath {
  const void* owner;
  std::filesystem::path path;  // resolved
  bool folder;
};
std::mutex g_guarded_mutex;
std::vector<GuardedPath> g_guarded;

std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) out = std::filesystem::absolute(path, ec).lexically_normal();
  return out;
}

bool same_file(const struct stat& a, const std::filesystem::path& b) {
  struct stat st {};
  return ::stat(b.c_str(), &st) == 0 && st.st_dev == a.st_dev && st.st_ino == a.st_ino;
}

// The program's clock in SQL, as `clock_now()`: what a trigger stamps carries the time the
// commands stamp by (a device's own clock, pinned by a test), never SQLite's 'now', which
// reads the machine's.
void clock_now(sqlite3_context* context, int, sqlite3_value**) {
  const std::string now = clock::now_rfc3339();
  sqlite3_result_text(context, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

}  // namespace

void add_functions(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "clock_now", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, clock_now, nullptr,
                                 nullptr, nullptr) != SQLITE_OK)
    fail(db);
}

bool is_books_path(const std::filesystem::path& path) {
  const std::filesystem::path target = resolved(path);
  struct stat target_stat {};
  const bool exists = ::stat(path.c_str(), &target_stat) == 0;
  std::lock_guard<std::mutex> lock(g_guarded_mutex);
  for (const GuardedPath& g : g_guarded) {
    if (target == g.path) return true;
    if (g.folder) {
      const std::string folder = g.path.string() + "/";
      if (target.string().compare(0, folder.size(), folder) == 0) return true;
    } else if (exists && same_file(target_stat, g.path)) {
      return true;
    }
  }
  return false;
}

std::string books_path_refusal(const std::string& path) {
  return "Tidak dapat menyimpan ke " + path +
         ": tempat itu milik pembukuan Brivel (folder data dan file-filenya); pilih folder lain";
}

void Database::guard_path(const std::filesystem::path& path, bool folder) {
  std::lock_guard<std::mutex> lock(g_guarded_mutex);
  g_guarded.push_back(GuardedPath{this, resolved(path), folder});
}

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
void Statement::bind_borrowed(int index, std::string_view value) {
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) fail(db_);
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

// ---- CachedStatement -----------------------------------------------------------------

CachedStatement::CachedStatement(Statement own)
    : own_(std::make_unique<Statement>(std::move(own))), statement_(own_.get()) {}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : own_(std::move(other.own_)), statement_(other.statement_), lent_(other.lent_) {
  other.statement_ = nullptr;
  other.lent_ = nullptr;
}

CachedStatement::~CachedStatement() {
  if (statement_ == nullptr) return;
  statement_->reset();
  if (lent_ != nullptr) *lent_ = false;
}

CachedStatement Connection::lend(std::string_view sql) {
  constexpr size_t kMostKept = 64;
  auto it = kept_.find(std::string(sql));
  if (it == kept_.end() && kept_.size() < kMostKept)
    it = kept_.emplace(std::string(sql), std::make_unique<Kept>(Kept{prepare(sql)})).first;
  if (it == kept_.end() || it->second->lent) return CachedStatement(prepare(sql));
  it->second->lent = true;
  return CachedStatement(&it->second->statement, &it->second->lent);
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// ---- Transaction -------------------------------------------------------------------

Transaction::Transaction(Connection& conn, Nested nested) : conn_(conn) {
  if (conn_.in_transaction()) {
    if (nested == Nested::join) {
      joined_ = true;
      return;
    }
    static int counter = 0;
    savepoint_ = "brivel_sp_" + std::to_string(++counter);
    conn_.exec("SAVEPOINT " + savepoint_);
    spoiled_before_ = conn_.spoiled_;
  } else {
    // IMMEDIATE takes the write lock at the start, where the busy timeout
    // applies: a deferred transaction that reads and then writes fails at
    // once with "database is locked" when another process wrote meanwhile.
    conn_.exec("BEGIN IMMEDIATE");
    conn_.spoiled_ = false;
  }
}

Transaction::~Transaction() {
  if (done_) return;
  if (joined_) {
    conn_.spoiled_ = true;
    return;
  }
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
  // What a joined guard left half done inside this savepoint is undone with it.
  conn_.spoiled_ = savepoint_.empty() ? false : spoiled_before_;
}

void Transaction::commit() {
  if (joined_) {
    done_ = true;
    return;
  }
  // Not done: the destructor rolls back, the half-done work with the rest.
  if (conn_.spoiled_ && !(spoiled_before_ && !savepoint_.empty()))
    throw Error("Perubahan dibatalkan karena salah satu langkahnya gagal");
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

Database::Database(sqlite3* db, std::filesystem::path file) : raw_(db), file_(std::move(file)), conn_(db) {}

std::filesystem::path Database::erasure_marker() const { return file_.string() + "-erase"; }

namespace {

// Makes a file's creation or removal in `folder` survive a crash.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void Database::owe_erasure(Erasure kind) {
  const std::filesystem::path marker = erasure_marker();
  // A marker already there owes at least a checkpoint, perhaps a rebuild
  // still: it stays as it is.
  if (kind == Erasure::checkpoint && ::access(marker.c_str(), F_OK) == 0) {
    erasure_step("marked");
    return;
  }
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  auto refuse = [](int err) {
    throw Error("Organisasi tidak dapat dihapus dengan aman: penanda penghapusan tidak dapat ditulis (" +
                os_error::text(err) + ")");
  };
  if (fd < 0) refuse(errno);
  const std::string_view text = kind == Erasure::rebuild ? "rebuild\n" : "checkpoint\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(marker.c_str());
    refuse(err);
  }
  ::close(fd);
  sync_folder(file_.parent_path());
  erasure_step("marked");
}

void Database::settle_erasure(Connection& conn) {
  const std::filesystem::path marker = erasure_marker();
  char text[32] = {0};
  {
    const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n < 0) return;
  }
  // An unreadable or cut marker owes the most: a rebuild.
  const bool rebuild = std::string_view(text) != "checkpoint\n";
  try {
    // The rebuild goes through the log, so the checkpoint comes after it.
    if (rebuild) conn.exec("VACUUM");
    erasure_step("rebuilt");
    // A reader holding the log open keeps part of it: the marker stays and
    // the next deletion or start finishes the checkpoint.
    Statement st = conn.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!st.step() || st.integer(0) != 0) return;
  } catch (const Error&) {
    return;
  }
  erasure_step("checkpointed");
  ::unlink(marker.c_str());
  sync_folder(file_.parent_path());
}

Database::~Database() {
  sqlite3_close_v2(raw_);
  std::lock_guard<std::mutex> lock(g_guarded_mutex);
  std::erase_if(g_guarded, [this](const GuardedPath& g) { return g.owner == this; });
}

std::unique_ptr<Database> Database::open_file(const std::filesystem::path& file) {
  // The books are private: a new file is made readable by its owner only,
  // and SQLite gives its journal and write-ahead log the database's mode.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) make_private_file(file.string() + suffix);
  // SQLite counts every allocation it makes under a lock of its own unless told
  // otherwise before its first use; nothing here reads the counts, and a sync call
  // allocates millions of times.
  static std::once_flag uncounted;
  std::call_once(uncounted, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    throw Error(message);
  }
  std::unique_ptr<Database> db(new Database(raw, file));
  for (const char* suffix : {"", "-wal", "-shm", "-journal", "-erase"}) db->guard_path(file.string() + suffix, false);
  sqlite3_busy_timeout(raw, 5000);
  add_functions(raw);
  sqlite3_extended_result_codes(raw, 1);
  // Before the first write (the log's mode included): books of a newer format are left as
  // they are.
  schema::refuse_newer_format(db->conn_);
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
  // A deletion cut short (a crash, a kill, a power cut) left its marker: the
  // deleted books may still be readable in freed pages or in the log.
  db->settle_erasure(db->conn_);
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
  std::unique_ptr<Database> db = open_file(directory / kDatabaseFileName);
  // Everything in the data folder is the program's: the lock, and whatever
  // the database may name beside its file.
  db->guard_path(directory, true);
  return db;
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
