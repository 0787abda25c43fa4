// The transaction guard: a guard that joins its caller's transaction and fails
// leaves nothing of its work in the file, whoever catches its error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.hpp"
#include "support.hpp"
#include "util/error.hpp"

namespace brivel {
namespace {

using db::Transaction;

struct GuardCase {
  const char* name;
  bool inner_savepoint_around;  // the caller wraps the joined work in a savepoint of its own
  bool joined_fails;
  std::vector<std::string> kept;  // rows in the file afterwards
  bool outer_commit_refused;
};

TEST(TransactionGuard, AJoinedGuardThatFailsNeverReachesTheFile) {
  const GuardCase cases[] = {
      {"joined work done", false, false, {"outer", "joined"}, false},
      {"joined work failed, caught and the caller commits", false, true, {}, true},
      {"joined work failed inside the caller's savepoint", true, true, {"outer"}, false},
      {"joined work done inside the caller's savepoint", true, false, {"outer", "joined"}, false},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    auto db = db::Database::open_file(dir.path() / "books.db");
    auto conn = db->lock();
    conn->exec("CREATE TABLE t (name TEXT)");
    const auto joined_work = [&] {
      Transaction tx(*conn, Transaction::Nested::join);
      conn->execute("INSERT INTO t VALUES ('joined')");
      if (c.joined_fails) throw Error("gagal");
      tx.commit();
    };
    bool refused = false;
    {
      Transaction outer(*conn);
      conn->execute("INSERT INTO t VALUES ('outer')");
      try {
        if (c.inner_savepoint_around) {
          Transaction around(*conn);
          joined_work();
          around.commit();
        } else {
          joined_work();
        }
      } catch (const Error&) {
      }
      try {
        outer.commit();
      } catch (const Error& e) {
        refused = true;
        EXPECT_STREQ(e.what(), "Perubahan dibatalkan karena salah satu langkahnya gagal");
      }
    }
    EXPECT_EQ(refused, c.outer_commit_refused);
    std::vector<std::string> kept;
    for (auto st = conn->query("SELECT name FROM t ORDER BY rowid"); st.step();) kept.push_back(st.text(0));
    EXPECT_EQ(kept, c.kept);
    // The next transaction starts clean.
    Transaction next(*conn);
    conn->execute("INSERT INTO t VALUES ('next')");
    EXPECT_NO_THROW(next.commit());
  }
}

}  // namespace
}  // namespace brivel
