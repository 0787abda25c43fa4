// Fixture for the sales, purchases and inventory tests: an organization with
// the default chart, made through the bridge, and readers for what the
// commands leave in the journal.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "support.hpp"

namespace brivel::testing {

// One journal line as lines_of reads it back. Tests write the expected lines in the same form and
// compare whole vectors, so the account code, both amounts, the description and the order of the
// lines are all checked at once.
struct PostedLine {
  std::string code;
  double debit = 0;
  double credit = 0;
  std::string description;
};

// Fixture state is the one organization in org_, and the helpers that run commands pass its id
// along. The writers go through the bridge, while most readers query the tables directly, so a
// test compares what a command answered with what it stored.
class TradeTest : public BooksTest {
 protected:
  TradeTest() {
    org_ = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  }

  // Returns the new contact's id. The default type "both" lets one contact stand on an invoice and
  // on a bill in the same test.
  std::string contact(const std::string& name, const std::string& type = "both") {
    return ok("create_contact", {{"input", {{"organization_id", org_}, {"name", name}, {"contact_type", type}}}})["id"];
  }

  // A product is created with a stock of zero or more; a stock below zero is
  // reached as in the shop, by selling more than is held.
  std::string product(const std::string& name, double quantity, double cost, double price = 0) {
    // A negative quantity is clamped to 0 here and then sold below zero. product("x", -5, 200)
    // creates the product with 0 units at 200, and the sale of 5 leaves it at -5 with the average
    // still 200.
    const std::string id = ok("create_product", {{"input",
                                                  {{"organization_id", org_},
                                                   {"name", name},
                                                   {"unit", "pcs"},
                                                   {"initial_cost", cost},
                                                   {"selling_price", price},
                                                   {"initial_quantity", quantity < 0 ? 0.0 : quantity}}}})["id"];
    if (quantity < 0) ok("record_product_sale", {{"productId", id}, {"quantity", -quantity}});
    return id;
  }

  // The due date is fixed at 2026-04-10 whatever `date` is, so a test whose clock stands after
  // that day sees an unpaid invoice as overdue.
  json invoice(const std::string& contact_id, const json& lines, const std::string& date = "2026-03-10") {
    return ok("create_invoice", {{"input",
                                  {{"organization_id", org_},
                                   {"contact_id", contact_id},
                                   {"date", date},
                                   {"due_date", "2026-04-10"},
                                   {"lines", lines}}}});
  }

  // A null category is sent as JSON null, not left out. With is_paid the bill is settled on
  // creation, without a call to pay_bill.
  json bill(const std::string& contact_id, const json& lines, const json& category = nullptr, bool is_paid = false,
            const std::string& date = "2026-03-05") {
    return ok("create_bill", {{"input",
                               {{"organization_id", org_},
                                {"contact_id", contact_id},
                                {"date", date},
                                {"due_date", "2026-04-05"},
                                {"category", category},
                                {"is_paid", is_paid},
                                {"lines", lines}}}});
  }

  json pay_invoice(const std::string& id, double amount, const std::string& date = "2026-03-20") {
    return call_pay("record_invoice_payment", "invoice_id", id, amount, date);
  }
  json pay_bill(const std::string& id, double amount, const std::string& date = "2026-03-21") {
    return call_pay("record_bill_payment", "bill_id", id, amount, date);
  }
  // Builds the arguments without sending them, so a test can hand the same payload to err when it
  // expects a refusal. The key, invoice_id or bill_id, must suit the command it is sent to.
  json payment_input(const std::string& key, const std::string& id, double amount,
                     const std::string& date = "2026-03-20") {
    return {{"input", {{key, id}, {"amount", amount}, {"date", date}, {"organization_id", org_}}}};
  }

  // Ordering by rowid gives the lines in the order they were written, which the vector comparisons
  // depend on. A NULL description is read as an empty string, and an entry id that matches nothing
  // gives an empty vector.
  std::vector<PostedLine> lines_of(const std::string& entry_id) {
    std::vector<PostedLine> out;
    auto st = sql().query(
        "SELECT a.code, jl.debit_amount, jl.credit_amount, COALESCE(jl.description, '') FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id WHERE jl.journal_entry_id = ?1 ORDER BY jl.rowid",
        entry_id);
    while (st.step()) out.push_back({st.text(0), st.real(1), st.real(2), st.text(3)});
    return out;
  }

  // The entry a document or payment posted, by source; the newest when several.
  std::string entry_id(const std::string& source_type, const std::string& source_id) {
    // The highest entry number wins, so after two corrections of one product this gives the
    // second. With no match the result is an empty string, not an error.
    return sql()
        .query_text(
            "SELECT id FROM journal_entries WHERE source_type = ?1 AND source_id = ?2 ORDER BY entry_number DESC "
            "LIMIT 1",
            source_type, source_id)
        .value_or("");
  }

  // A column name can't be bound as a parameter, so it is joined into the SQL while the id is
  // bound. A missing entry and a NULL column both read as an empty string.
  std::string entry_text(const std::string& id, const std::string& column) {
    // `column` is one of the test's own fixed names, never input.
    return sql().query_text("SELECT " + column + " FROM journal_entries WHERE id = ?1", id).value_or("");
  }

  // MAX over an empty table is NULL, which COALESCE turns into 0, so an empty journal gives 0.
  int64_t max_entry_number() {
    return sql().query_integer("SELECT COALESCE(MAX(entry_number), 0) FROM journal_entries").value_or(-1);
  }

  // A missing product gives NAN, which equals nothing, so a comparison with any expected figure
  // fails. A fallback of 0 could pass for an empty stock.
  double product_value(const std::string& id, const std::string& column) {
    return sql().query_real("SELECT " + column + " FROM products WHERE id = ?1", id).value_or(NAN);
  }

  // Every entry balances on its own, so the books as a whole do too.
  void expect_books_balanced() {
    // The LEFT JOIN keeps entries that have no lines, but their two sums are both 0 and would pass
    // as balanced. The second query below exists to catch those.
    auto st = sql().query(
        "SELECT je.entry_number, COALESCE(SUM(jl.debit_amount), 0), COALESCE(SUM(jl.credit_amount), 0) "
        "FROM journal_entries je LEFT JOIN journal_lines jl ON jl.journal_entry_id = je.id GROUP BY je.id");
    while (st.step()) {
      EXPECT_NEAR(st.real(1), st.real(2), 0.001) << "entry #" << st.integer(0) << " does not balance";
    }
    EXPECT_EQ(count("journal_entries je WHERE NOT EXISTS (SELECT 1 FROM journal_lines jl WHERE "
                    "jl.journal_entry_id = je.id)"),
              0)
        << "an entry without lines";
  }

  std::string org_;

 private:
  json call_pay(const std::string& command, const std::string& key, const std::string& id, double amount,
                const std::string& date) {
    return ok(command, payment_input(key, id, amount, date));
  }
};

// Amounts match within 1e-6 because the expected figures are computed in floating point. The
// operator sits in the struct's own namespace so that the comparison of vectors inside EXPECT_EQ
// finds it.
inline bool operator==(const PostedLine& a, const PostedLine& b) {
  return a.code == b.code && std::fabs(a.debit - b.debit) < 1e-6 && std::fabs(a.credit - b.credit) < 1e-6 &&
         a.description == b.description;
}

// GoogleTest prints values through this operator, so a failed comparison shows the code, debit,
// credit and description of each line instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const PostedLine& l) {
  return os << "{" << l.code << " D" << l.debit << " C" << l.credit << " \"" << l.description << "\"}";
}

}  // namespace brivel::testing
