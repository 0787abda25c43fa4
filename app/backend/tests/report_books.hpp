// Books with known figures for the report, dashboard, notification and export
// tests: an organization with the default chart, entries posted through the
// one posting helper, and documents inserted with the columns the sales and
// purchase commands write.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "commands/ledger/posting.hpp"
#include "support.hpp"
#include "util/clock.hpp"

namespace brivel::testing {

// Lays down books for tests to report on. The fixture's constructor creates an organization
// through the bridge and keeps its id in org_, which the helpers below use for their rows. A
// ReportLine names its account by code; post() turns the codes into ids and hands the entry to
// posting::post, while contacts, documents and products are inserted directly. today_is() fixes
// the clock for commands that depend on the current day, and the destructor frees it again.
struct ReportLine {
  const char* code;
  double debit;
  double credit;
};

class ReportBooks : public BooksTest {
 protected:
  ReportBooks() {
    org_ = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  }
  // Without this a date set by today_is() would carry over into the next test of the same process.
  ~ReportBooks() override { clock::set_fixed(std::nullopt); }

  // The code must already be in the organization's chart, since the result is dereferenced at
  // once; codes outside the default chart go in through add_account() first.
  std::string account(const std::string& code) {
    return *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code);
  }
  // Posts a balanced entry; returns its id.
  std::string post(const std::string& date, const std::string& description, std::initializer_list<ReportLine> lines,
                   const std::string& source_type = "manual") {
    posting::Entry e{org_, date, description, source_type, std::nullopt, {}};
    for (const ReportLine& l : lines) e.lines.push_back({account(l.code), l.debit, l.credit, std::nullopt});
    // Books are laid down as they stand, whatever was closed after them.
    e.closed_period = posting::ClosedPeriod::own_rule;
    // Held in a named local so that the lock lasts until the posting has returned.
    auto c = db_->lock();
    return posting::post(*c, e).id;
  }
  // Voids as the journal does: the entry is marked and a swapped copy posted.
  std::string void_entry(const std::string& id, const std::string& reversal_date) {
    // is_posted is left as it is: the voided entry goes on counting, and the reversal cancels it
    // from its own date on.
    sql().execute(
        "UPDATE journal_entries SET source_type = 'voided', description = '[BATAL] ' || description "
        "WHERE id = ?1",
        id);
    posting::Entry e{org_, reversal_date, "Pembalikan", "reversal", id, {}};
    // Debit is column 1 and credit column 2; the loop reads them in the opposite order, which
    // makes the swap.
    auto st = sql().query(
        "SELECT account_id, debit_amount, credit_amount FROM journal_lines "
        "WHERE journal_entry_id = ?1",
        id);
    while (st.step()) e.lines.push_back({st.text(0), st.real(2), st.real(1), std::nullopt});
    auto c = db_->lock();
    return posting::post(*c, e).id;
  }
  void add_account(const std::string& code, const std::string& name, const std::string& type) {
    sql().execute(
        "INSERT INTO accounts (id, organization_id, code, name, account_type, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, 'x', 'x')",
        "acc-" + code, org_, code, name, type);
  }
  std::string contact(const std::string& name, const std::string& type = "both") {
    // The counter is shared with product(), so a contact followed by a product gives c-1 and p-2.
    const std::string id = "c-" + std::to_string(++seq_);
    sql().execute(
        "INSERT INTO contacts (id, organization_id, name, contact_type, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, 'x', 'x')",
        id, org_, name, type);
    return id;
  }
  void invoice(const std::string& number, const std::string& contact_id, const std::string& due, double total,
               const std::string& status = "unpaid") {
    // ?5 fills both date and due_date: the document is issued on the day it falls due. bill() does
    // the same.
    sql().execute(
        "INSERT INTO invoices (id, organization_id, invoice_number, contact_id, date, due_date, status, "
        "total_amount, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, 'x', 'x')",
        "inv-" + number, org_, number, contact_id, due, status, total);
  }
  void bill(const std::string& number, const std::string& contact_id, const std::string& due, double total,
            const std::string& status = "unpaid") {
    sql().execute(
        "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, "
        "total_amount, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, 'x', 'x')",
        "bill-" + number, org_, number, contact_id, due, status, total);
  }
  void product(const std::string& name, double quantity, bool active = true) {
    sql().execute(
        "INSERT INTO products (id, organization_id, name, quantity_on_hand, is_active, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'x', 'x')",
        "p-" + std::to_string(++seq_), org_, name, quantity, active ? 1 : 0);
  }
  static void today_is(const std::string& date) { clock::set_fixed(clock::parse_rfc3339(date + "T09:00:00Z")); }

  // assets = liabilities + equity (the equity total carries current earnings).
  void expect_balanced(const std::string& as_of) {
    json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", as_of}});
    // The totals are sums of doubles, so amounts in sen may differ in the last binary digits.
    EXPECT_NEAR(bs["total_assets"].get<double>(),
                bs["total_liabilities"].get<double>() + bs["total_equity"].get<double>(), 1e-6)
        << "balance sheet as of " << as_of << ": " << bs.dump();
  }

  std::string org_;
  int seq_ = 0;
};

}  // namespace brivel::testing
