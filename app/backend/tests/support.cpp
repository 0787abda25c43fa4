/*
 * Gives the tests their scratch folders, a polling wait, a reader of the sync outbox and a fixture
 * that runs commands against a real database file. The fixture opens the database in its own
 * folder, hands the bridge pointers to it and registers the commands. Tests then act through the
 * bridge, while row counts go through a second SQLite connection to the same file.
 */
#include "support.hpp"

#include <sqlite3.h>

#include <random>
#include <stdexcept>
#include <thread>

namespace brivel::testing {

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("brivel-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // Taking the error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so even a zero limit checks it once.
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

json drain_outbox(bridge::Bridge& bridge, const std::string& organization_id, std::optional<int64_t> limit,
                  bool acknowledge) {
  auto call = [&](const std::string& name, const json& args) {
    std::optional<bridge::Reply> reply = bridge.call(name, args);
    if (!reply || !reply->ok)
      throw std::runtime_error(name + " failed: " + (reply ? reply->error_text() : std::string("unknown command")));
    return reply->value();
  };
  json records = json::array();
  // The closing take, whose up_to is null, uses a turn too: with a cap of 3, two acknowledged
  // pages can be drained, and a third ends in the throw.
  for (int pages = 0; pages < kMostOutboxPages; ++pages) {
    const json page = call("take_sync_outbox",
                           {{"organizationId", organization_id}, {"limit", limit ? json(*limit) : json(nullptr)}});
    if (page["up_to"].is_null()) return records;
    for (const json& r : page["records"]) records.push_back(r);
    // Without acknowledgement only the first page is returned, and nothing is marked as taken.
    if (!acknowledge) return records;
    call("ack_sync_outbox", {{"organizationId", organization_id}, {"upTo", page["up_to"]}});
  }
  throw std::runtime_error("the outbox never empties: " + std::to_string(records.size()) + " records in " +
                           std::to_string(kMostOutboxPages) + " pages");
}

BooksTest::BooksTest() {
  db_ = db::Database::open(dir_.path() / "data");
  ai_.provider = std::make_unique<ai::stub_provider::StubProvider>();
  bridge_.state() = bridge::State{db_.get(), &ai_};
  bridge::register_all_commands(bridge_);
  // A second connection for assertions, as another reader of the same file.
  sqlite3_open((dir_.path() / "data" / db::kDatabaseFileName).c_str(), &raw_);
  sqlite3_busy_timeout(raw_, 5000);
  db::add_functions(raw_);
  sqlite3_exec(raw_, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
  conn_ = std::make_unique<db::Connection>(raw_);
}

void BooksTest::reopen() {
  // The old database is released before the file is opened again, and the bridge's raw pointer
  // must then be renewed because it still names the old object.
  db_.reset();
  db_ = db::Database::open(dir_.path() / "data");
  bridge_.state().db = db_.get();
}

BooksTest::~BooksTest() {
  // The wrapper goes first, while the handle it was built on is still open.
  conn_.reset();
  sqlite3_close_v2(raw_);
}

bridge::Reply BooksTest::call(const std::string& name, const json& args) {
  auto reply = bridge_.call(name, args);
  if (!reply) {
    ADD_FAILURE() << "unknown command " << name;
    return bridge::Reply{false, json("unknown command").dump()};
  }
  return *reply;
}

json BooksTest::ok(const std::string& name, const json& args) {
  bridge::Reply reply = call(name, args);
  EXPECT_TRUE(reply.ok) << name << " failed: " << reply.error_text() << "\nargs: " << args.dump();
  return reply.ok ? reply.value() : json();
}

std::string BooksTest::err(const std::string& name, const json& args) {
  bridge::Reply reply = call(name, args);
  EXPECT_FALSE(reply.ok) << name << " unexpectedly succeeded: " << reply.body;
  return reply.error_text();
}

int64_t BooksTest::count(const std::string& table_and_condition) {
  // A query that yields no value gives -1, which no real count can equal.
  return sql().query_integer("SELECT COUNT(*) FROM " + table_and_condition).value_or(-1);
}

}  // namespace brivel::testing
