// Test fixture: a real SQLite file in a fresh temporary directory and the
// application's full command table, called exactly as the page calls it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/provider.hpp"
#include "ai/stub_provider.hpp"
#include "bridge/bridge.hpp"
#include "db/database.hpp"

namespace brivel::testing {

using json = nlohmann::json;

// A directory removed when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Polls `ready` until it holds or `limit` passes (sized for a loaded
// machine): false when it never held. Waits in the tests go through here, so
// none is unbounded.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(30));

// What a device has yet to send for the organization: its outbox taken a page of `limit`
// records at a time (the command's own page size without one), each page acknowledged as
// the cloud takes it, until it is empty; the records in the order taken. Without
// `acknowledge`, the first page only, left in the outbox (a push whose answer was lost: the
// same changes go again). Throws when a command fails or the outbox still holds pages after
// kMostOutboxPages, so no drain runs on unbounded.
inline constexpr int kMostOutboxPages = 1000;
json drain_outbox(bridge::Bridge& bridge, const std::string& organization_id,
                  std::optional<int64_t> limit = std::nullopt, bool acknowledge = true);

class BooksTest : public ::testing::Test {
 protected:
  BooksTest();

  // Calls a command through the bridge; fails the test if the name is unknown.
  bridge::Reply call(const std::string& name, const json& args = json::object());
  // The command must succeed; returns its result.
  json ok(const std::string& name, const json& args = json::object());
  // The command must fail; returns its error text.
  std::string err(const std::string& name, const json& args = json::object());

  // Closes the books and opens them again, as a restart of the program does
  // (the schema's upgrade steps run again).
  void reopen();

  // Direct SQL for assertions and fixtures.
  db::Connection& sql() { return *conn_; }
  int64_t count(const std::string& table_and_condition);

  TempDir dir_;
  std::unique_ptr<db::Database> db_;
  ai::AIProviderState ai_;
  bridge::Bridge bridge_;

 private:
  std::unique_ptr<db::Connection> conn_;
  struct sqlite3* raw_ = nullptr;

 public:
  ~BooksTest() override;
};

}  // namespace brivel::testing
