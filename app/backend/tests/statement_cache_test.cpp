// The connection's kept statements: a text lent out while a caller up the stack still
// walks it is prepared afresh, and a handle that goes leaves no read open behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/database.hpp"
#include "support.hpp"

namespace brivel {
namespace {

TEST(StatementCache, NestedUseOfOneTextAndSchemaChangesAfterIt) {
  testing::TempDir dir;
  auto db = db::Database::open_file(dir.path() / "books.db");
  auto conn = db->lock();
  conn->exec("CREATE TABLE t (n INTEGER); CREATE INDEX t_n ON t(n); INSERT INTO t VALUES (1), (2), (3);");
  constexpr const char* kAbove = "SELECT n FROM t WHERE n > ?1 ORDER BY n";

  // Each row of the outer walk asks the same text again: the outer walk goes on where it was.
  std::vector<std::string> pairs;
  {
    auto outer = conn->cached(kAbove, 0);
    while (outer->step()) {
      const int64_t n = outer->integer(0);
      auto inner = conn->cached(kAbove, n);
      while (inner->step()) pairs.push_back(std::to_string(n) + "<" + std::to_string(inner->integer(0)));
    }
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"1<2", "1<3", "2<3"}));

  // A walk left after its first row holds no read once its handle goes: the index can go,
  // and the kept text runs again on the changed schema.
  EXPECT_TRUE(conn->cached(kAbove, 0)->step());
  EXPECT_NO_THROW(conn->exec("DROP INDEX t_n"));
  auto again = conn->cached(kAbove, 2);
  ASSERT_TRUE(again->step());
  EXPECT_EQ(again->integer(0), 3);
}

}  // namespace
}  // namespace brivel
