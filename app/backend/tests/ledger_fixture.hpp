// Fixture for the general-ledger tests: one organization with its default
// chart, a pinned clock, helpers to post through the bridge, and the checks
// that must hold after every test: every entry balances, no line is negative
// or two-sided, and each organization's entry numbers run 1..N without gaps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support.hpp"

namespace brivel::testing {

struct L {
  std::string code;
  double debit = 0;
  double credit = 0;
};

class LedgerTest : public BooksTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every successful command is followed by the invariant checks.
  json ok(const std::string& name, const json& args = json::object());

  // Pins the clock at `rfc3339` (e.g. "2025-03-20T10:00:00Z").
  static void set_now(const std::string& rfc3339);

  std::string make_org(const std::string& name = "Toko Maju");
  std::string account_id(const std::string& code, const std::string& org = "");
  json line(const std::string& code, double debit, double credit, const std::string& org = "");
  json lines(const std::vector<L>& ls, const std::string& org = "");
  // Posts a manual entry; returns its result.
  json post(const std::string& date, const std::string& description, const std::vector<L>& ls,
            const std::string& org = "");
  // Sum of debits minus credits of the account's posted lines.
  double balance(const std::string& code, const std::string& org = "");
  int64_t entries(const std::string& org = "");

  // Every row of the 21 tables, as text: equal snapshots mean untouched books.
  std::string snapshot();
  void expect_invariants();

  // Makes the k-th row write (insert, update or delete in any of the 21
  // tables) fail with "gangguan uji", counting from the next command.
  void install_fault(int k);
  void remove_fault();
  // Runs `command` with the k-th write failing for k = 1, 2, ... until it
  // succeeds; each failure must leave the books as they were. Returns the
  // number of failing runs seen.
  int fail_each_write(const std::function<void()>& prepare, const std::function<bridge::Reply()>& command);

  static const std::vector<std::string>& all_tables();

  std::string org_;
};

}  // namespace brivel::testing
