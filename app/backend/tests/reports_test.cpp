// The screen reports and the tax estimate, through the bridge, on books whose
// figures follow from the postings written here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "commands/reports/export.hpp"
#include "report_books.hpp"

namespace brivel::testing {
namespace {

// Tests the report commands by posting entries with chosen amounts and comparing the replies with
// sums written out from the same amounts. TradingQuarter lays down one fixed set of entries that
// its tests share; the others start from the bare ReportBooks and post what they need. Several
// tests then ask a second report, an exported file or the balance check for the same figure, so
// that the reports are held to one another as well. Whole multiples of M are exact in a double,
// which allows EXPECT_EQ on the sums.
constexpr double M = 1'000'000;

// A first quarter of trading: capital, a bank loan, stock bought on credit, a
// sale on credit with its cost, collections and payments, rent, a fixed asset,
// a cash sale with its cost in one four-line entry, a drawing, a repayment, and
// a salary voided inside the quarter; then one April entry and one unposted.
class TradingQuarter : public ReportBooks {
 protected:
  // The order of the posts matters beyond their dates: entry numbers follow it, so Sewa toko is
  // number 7, the cash sale 9, the reversal 13 and the unposted entry 15. The ledger tests expect
  // these numbers, so a post added in the middle shifts them.
  TradingQuarter() {
    post("2025-01-02", "Setoran modal", {{"1-1000", 100 * M, 0}, {"3-1000", 0, 100 * M}});
    post("2025-01-05", "Pinjaman bank", {{"1-2000", 50 * M, 0}, {"2-2000", 0, 50 * M}});
    post("2025-01-10", "Beli stok", {{"1-4000", 20 * M, 0}, {"2-1000", 0, 20 * M}});
    // No line here touches a cash account, so the sale reaches the income statement but not the
    // cash flow; the 10 M collected on 20 January is what the cash flow shows.
    post("2025-01-15", "Penjualan kredit",
         {{"1-3000", 15 * M, 0}, {"4-1000", 0, 15 * M}, {"5-2000", 9 * M, 0}, {"1-4000", 0, 9 * M}}, "invoice");
    post("2025-01-20", "Pelunasan piutang", {{"1-1000", 10 * M, 0}, {"1-3000", 0, 10 * M}});
    post("2025-01-25", "Bayar pemasok", {{"2-1000", 12 * M, 0}, {"1-1000", 0, 12 * M}});
    post("2025-02-01", "Sewa toko", {{"5-1001", 3 * M, 0}, {"1-1000", 0, 3 * M}});
    post("2025-02-10", "Beli etalase", {{"1-7000", 25 * M, 0}, {"1-1000", 0, 25 * M}});
    // The cost lines come before the revenue line on purpose: the cash line's
    // counterpart is still the revenue, the line that moves most the other way.
    post("2025-02-15", "Penjualan tunai",
         {{"1-1000", 8 * M, 0}, {"5-2000", 5 * M, 0}, {"1-4000", 0, 5 * M}, {"4-1000", 0, 8 * M}});
    post("2025-03-01", "Prive", {{"3-1000", 2 * M, 0}, {"1-1000", 0, 2 * M}});
    post("2025-03-05", "Cicilan pinjaman", {{"2-2000", 5 * M, 0}, {"1-1000", 0, 5 * M}});
    salary_ = post("2025-03-10", "Gaji Maret", {{"5-1000", 4 * M, 0}, {"1-1000", 0, 4 * M}});
    // The reversal comes two days after the salary, so a report dated between them sees the salary
    // alone, while one for the whole quarter sees both.
    void_entry(salary_, "2025-03-12");
    post("2025-04-03", "Penjualan April", {{"1-1000", 7 * M, 0}, {"4-1000", 0, 7 * M}});
    const std::string unposted =
        post("2025-02-20", "Dari sinkronisasi", {{"1-1000", 99 * M, 0}, {"4-2000", 0, 99 * M}});
    // Posted first and then unmarked, because the helper produces posted entries. Its 99 M on Kas
    // and on 4-2000 lies inside the quarter, so a report that forgets to filter on is_posted is
    // far off.
    sql().execute("UPDATE journal_entries SET is_posted = 0 WHERE id = ?1", unposted);
  }
  // Covers the commands that take an organization, a start and an end date; the April sale lies
  // just outside.
  json q1(const std::string& command) {
    return ok(command, {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-03-31"}});
  }
  std::string salary_;
};

TEST_F(TradingQuarter, IncomeStatementNetsRevenueAndExpensesOfThePeriod) {
  json is = q1("generate_income_statement");
  EXPECT_EQ(is["period_start"], "2025-01-01");
  EXPECT_EQ(is["period_end"], "2025-03-31");
  // ASSERT stops the test before the lines are indexed. There is one revenue line because 4-2000
  // has nothing but the unposted entry.
  ASSERT_EQ(is["revenue_lines"].size(), 1u);
  EXPECT_EQ(is["revenue_lines"][0],
            (json{{"account_code", "4-1000"}, {"account_name", "Pendapatan Usaha"}, {"amount", 15 * M + 8 * M}}));
  // Salary and its reversal cancel, so Beban Gaji is left out.
  ASSERT_EQ(is["expense_lines"].size(), 2u);
  EXPECT_EQ(is["expense_lines"][0]["account_code"], "5-1001");
  EXPECT_EQ(is["expense_lines"][0]["amount"], 3 * M);
  EXPECT_EQ(is["expense_lines"][1]["account_code"], "5-2000");
  EXPECT_EQ(is["expense_lines"][1]["amount"], 9 * M + 5 * M);
  EXPECT_EQ(is["total_revenue"], 23 * M);
  EXPECT_EQ(is["total_expense"], 3 * M + 14 * M);
  // 23 M of revenue less 3 M of rent and 14 M of cost of goods leaves 6 M, the figure the balance
  // sheet test finds as current earnings.
  EXPECT_EQ(is["net_profit"], 23 * M - 17 * M);
}

TEST_F(TradingQuarter, BalanceSheetCarriesCurrentEarningsAndBalances) {
  json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-03-31"}});
  // Comes to 71 M. The terms follow the posts in order, with the salary as -4 M and its reversal
  // as +4 M; the April receipt and the unposted entry are left out.
  const double kas = 100 * M + 10 * M - 12 * M - 3 * M - 25 * M + 8 * M - 2 * M - 5 * M - 4 * M + 4 * M;
  json assets = json::array();
  // The balances are compared by position, so the asset lines must come in account code order. The
  // codes in the pairs serve as labels for the reader; the loop pushes the balances alone.
  for (auto [code, bal] : std::vector<std::pair<std::string, double>>{{"1-1000", kas},
                                                                      {"1-2000", 50 * M},
                                                                      {"1-3000", 15 * M - 10 * M},
                                                                      {"1-4000", 20 * M - 9 * M - 5 * M},
                                                                      {"1-7000", 25 * M}})
    assets.push_back(bal);
  ASSERT_EQ(bs["asset_lines"].size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(bs["asset_lines"][i]["balance"], assets[i]) << i;
  EXPECT_EQ(bs["liability_lines"][0]["balance"], 20 * M - 12 * M);
  EXPECT_EQ(bs["liability_lines"][1]["balance"], 50 * M - 5 * M);
  // Capital and the current earnings. The second line belongs to no account in the chart, hence
  // its empty code.
  ASSERT_EQ(bs["equity_lines"].size(), 2u);
  EXPECT_EQ(bs["equity_lines"][0]["balance"], 100 * M - 2 * M);
  EXPECT_EQ(bs["equity_lines"][1],
            (json{{"account_code", ""}, {"account_name", "Laba Berjalan"}, {"balance", 23 * M - 17 * M}}));
  // 71 + 50 + 5 + 6 + 25 gives 157 M, which matches liabilities of 8 + 45 and equity of 104.
  EXPECT_EQ(bs["total_assets"], kas + 50 * M + 5 * M + 6 * M + 25 * M);
  EXPECT_EQ(bs["total_equity"], 98 * M + 6 * M);
  // The dates take in the day before the first posting, a day with a four-line entry, the salary
  // without its reversal, the quarter's end and the year's end with the April sale.
  for (const char* date : {"2025-01-01", "2025-01-15", "2025-02-28", "2025-03-10", "2025-03-31", "2025-12-31"})
    expect_balanced(date);
}

TEST_F(TradingQuarter, VoidedEntryCountsAloneWhenItsReversalFallsAfterTheDate) {
  // Between the salary (10 March) and its reversal (12 March).
  json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-03-11"}});
  // 6 M of earnings less the salary of 4 M leaves 2 M. The voided entry must still count here,
  // because its reversal is dated a day later.
  EXPECT_EQ(bs["equity_lines"].back()["balance"], 23 * M - 17 * M - 4 * M);
  expect_balanced("2025-03-11");
}

TEST_F(TradingQuarter, TrialBalanceNetsEachAccountToOneSide) {
  json tb = q1("generate_trial_balance");
  // Keyed by account code so that the checks below need not know the position of a line.
  std::map<std::string, std::pair<double, double>> by_code;
  for (const json& l : tb["lines"]) by_code[l["account_code"]] = {l["debit_balance"], l["credit_balance"]};
  // The same 71 M as on the balance sheet, netted to the debit side with 0 on the other.
  EXPECT_EQ(by_code["1-1000"],
            std::make_pair(100 * M + 10 * M + 8 * M + 4 * M - 12 * M - 3 * M - 25 * M - 2 * M - 5 * M - 4 * M, 0.0));
  EXPECT_EQ(by_code["2-2000"], std::make_pair(0.0, 50 * M - 5 * M));
  EXPECT_EQ(by_code["4-1000"], std::make_pair(0.0, 23 * M));
  // Salary debited and credited alike: listed with both sides 0.
  EXPECT_EQ(by_code["5-1000"], std::make_pair(0.0, 0.0));
  // count() is used because operator[] on a map would add the missing code and so hide its
  // absence.
  EXPECT_EQ(by_code.count("4-2000"), 0u) << "unposted entry must not count";
  // Five asset accounts, two liabilities, one equity, one revenue and three expenses had posted
  // lines in the quarter. The number includes 5-1000 with its zero balances, which a lookup by
  // operator[] could not prove, since that yields zeros for a missing code too.
  EXPECT_EQ(tb["lines"].size(), 12u);
  EXPECT_EQ(tb["lines"][0]["account_type"], "asset");
  EXPECT_DOUBLE_EQ(tb["total_debit"].get<double>(), tb["total_credit"].get<double>());
}

TEST_F(TradingQuarter, GeneralLedgerRunsFromTheOpeningBalance) {
  json gl = ok("generate_general_ledger", {{"organizationId", org_},
                                           {"accountId", account("1-1000")},
                                           {"startDate", "2025-02-01"},
                                           {"endDate", "2025-02-28"}});
  // 98 M: all that moved on Kas before 1 February, the January collection and supplier payment
  // included.
  const double opening = 100 * M + 10 * M - 12 * M;
  EXPECT_EQ(gl["account_code"], "1-1000");
  EXPECT_EQ(gl["account_name"], "Kas");
  EXPECT_EQ(gl["opening_balance"], opening);
  // Rent, fixed asset and cash sale. The unposted entry of 20 February also has a line on Kas and
  // must not make a fourth.
  ASSERT_EQ(gl["entries"].size(), 3u);
  EXPECT_EQ(gl["entries"][0]["description"], "Sewa toko");
  // The running balance goes on from the opening one: 98 M, then 95 M after the rent, 70 M after
  // the fixed asset and 78 M after the sale.
  EXPECT_EQ(gl["entries"][0]["running_balance"], opening - 3 * M);
  EXPECT_EQ(gl["entries"][1]["running_balance"], opening - 3 * M - 25 * M);
  EXPECT_EQ(gl["entries"][2]["running_balance"], opening - 28 * M + 8 * M);
  EXPECT_EQ(gl["entries"][2]["entry_number"], 9);
  EXPECT_EQ(gl["closing_balance"], opening - 28 * M + 8 * M);

  // Credit-normal accounts run negative.
  json loan = ok("generate_general_ledger", {{"organizationId", org_},
                                             {"accountId", account("2-2000")},
                                             {"startDate", "2025-03-01"},
                                             {"endDate", "2025-03-31"}});
  // The ledger counts debit minus credit whatever the account's type: the loan opens at -50 M and
  // the 5 M repayment brings it to -45 M, where the balance sheet shows the same debt as 45 M.
  EXPECT_EQ(loan["opening_balance"], -50 * M);
  EXPECT_EQ(loan["closing_balance"], -50 * M + 5 * M);

  // An account without postings is no error: it gives an empty list and a closing balance equal to
  // its opening one.
  json quiet = ok("generate_general_ledger", {{"organizationId", org_},
                                              {"accountId", account("5-1005")},
                                              {"startDate", "2025-01-01"},
                                              {"endDate", "2025-12-31"}});
  EXPECT_TRUE(quiet["entries"].empty());
  EXPECT_EQ(quiet["closing_balance"], quiet["opening_balance"]);
}

// The reply's text itself, byte for byte: key order, number forms (whole
// rupiah with ".0", sen, a negative balance), escapes, text that is not UTF-8
// mended, and a ledger without lines.
TEST_F(TradingQuarter, GeneralLedgerReplyText) {
  // Takes entry number 16, after the fifteen of the fixture. Its 1234.56 brings the sen into the
  // running balance: 78000000 becomes 78001234.56.
  const std::string odd = post("2025-02-28", "x", {{"1-1000", 1234.56, 0}, {"4-1000", 0, 1234.56}});
  // The description is replaced by SQL after the posting. In X'C328' the first byte opens a
  // two-byte UTF-8 sequence that the second, an ordinary "(", does not continue, so the reply must
  // hold the replacement character followed by "(".
  sql().execute(
      "UPDATE journal_entries SET description = 'Kata \"kutip\" \\ baris' || char(10) || 'tab' || char(9) || "
      "CAST(X'C328' AS TEXT) WHERE id = ?1",
      odd);
  struct Case {
    const char* code;
    const char* start;
    const char* end;
    std::string reply;
  };
  // The replies are raw string literals, in which a backslash stands for itself; the three bytes
  // of the replacement character need escapes and so sit in an ordinary literal between them. The
  // second case has no entries in April and must still give an empty array and both balances, -50
  // M + 5 M.
  const Case cases[] = {
      {"1-1000", "2025-02-01", "2025-02-28",
       R"({"account_code":"1-1000","account_name":"Kas","start_date":"2025-02-01","end_date":"2025-02-28",)"
       R"("entries":[)"
       R"({"date":"2025-02-01","entry_number":7,"description":"Sewa toko","debit_amount":0.0,)"
       R"("credit_amount":3000000.0,"running_balance":95000000.0},)"
       R"({"date":"2025-02-10","entry_number":8,"description":"Beli etalase","debit_amount":0.0,)"
       R"("credit_amount":25000000.0,"running_balance":70000000.0},)"
       R"({"date":"2025-02-15","entry_number":9,"description":"Penjualan tunai","debit_amount":8000000.0,)"
       R"("credit_amount":0.0,"running_balance":78000000.0},)"
       R"({"date":"2025-02-28","entry_number":16,)"
       R"("description":"Kata \"kutip\" \\ baris\ntab\t)"
       "\xEF\xBF\xBD("
       R"(","debit_amount":1234.56,"credit_amount":0.0,"running_balance":78001234.56}],)"
       R"("opening_balance":98000000.0,"closing_balance":78001234.56})"},
      {"2-2000", "2025-04-01", "2025-04-30",
       R"({"account_code":"2-2000","account_name":"Utang Bank","start_date":"2025-04-01","end_date":"2025-04-30",)"
       R"("entries":[],"opening_balance":-45000000.0,"closing_balance":-45000000.0})"},
  };
  for (const Case& c : cases) {
    // call() gives the reply as text. Through ok() the test would see parsed json, where the
    // spelling of numbers and escapes can no longer be checked.
    const bridge::Reply reply =
        call("generate_general_ledger",
             {{"organizationId", org_}, {"accountId", account(c.code)}, {"startDate", c.start}, {"endDate", c.end}});
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, c.reply) << c.code;
  }
}

TEST_F(TradingQuarter, GeneralLedgerRefusesAnAccountOutsideTheOrganization) {
  // The second organization gets a default chart of its own, so it has a 1-1000 too, under another
  // id.
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Lain"}, {"business_type", "jasa"}, {"id", "org-lain"}}}})["id"];
  const std::string foreign =
      *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = '1-1000'", other);
  // An id from another organization, a code given in place of an id, and an id that is nowhere.
  // All three get the same text, so the refusal does not tell that the first account exists
  // elsewhere.
  for (const std::string& id : {foreign, std::string("1-1000"), std::string("tidak-ada")})
    EXPECT_EQ(
        err("generate_general_ledger",
            {{"organizationId", org_}, {"accountId", id}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}}),
        "Akun tidak ditemukan")
        << id;
}

TEST_F(TradingQuarter, CashFlowClassifiesCashLinesByCounterpart) {
  json cf = q1("generate_cash_flow");
  // The whole array is compared, so the order of the lines and the absence of others count as
  // well. Receipts and payments are not netted against each other: the salary stays in the 7 M
  // paid and its reversal stands as 4 M received.
  const json operating = json::array({
      {{"description", "Penerimaan dari pelanggan"}, {"amount", 10 * M + 8 * M}},
      {{"description", "Pembayaran kepada pemasok"}, {"amount", -12 * M}},
      {{"description", "Pembayaran beban operasional"}, {"amount", -3 * M - 4 * M}},
      // The voided salary's reversal is a receipt against an expense account.
      {{"description", "Penerimaan operasional lain"}, {"amount", 4 * M}},
  });
  EXPECT_EQ(cf["operating_lines"], operating);
  EXPECT_EQ(cf["investing_lines"], json::array({{{"description", "Pembelian aset tetap"}, {"amount", -25 * M}}}));
  // The loan went to the Bank, a cash account as Kas is.
  EXPECT_EQ(cf["financing_lines"], json::array({{{"description", "Setoran modal"}, {"amount", 100 * M}},
                                                {{"description", "Penerimaan pinjaman"}, {"amount", 50 * M}},
                                                {{"description", "Penarikan modal / dividen"}, {"amount", -2 * M}},
                                                {{"description", "Pembayaran pinjaman"}, {"amount", -5 * M}}}));
  EXPECT_EQ(cf["total_operating"], 18 * M - 12 * M - 7 * M + 4 * M);
  EXPECT_EQ(cf["total_investing"], -25 * M);
  EXPECT_EQ(cf["total_financing"], 100 * M + 50 * M - 2 * M - 5 * M);
  // Operating 3 M, investing -25 M and financing 143 M make 121 M. With an opening of 0 this is
  // also the closing cash.
  EXPECT_EQ(cf["net_change"], 3 * M - 25 * M + 143 * M);
  EXPECT_EQ(cf["opening_cash"], 0);
  json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-03-31"}});
  EXPECT_EQ(bs["asset_lines"][1]["account_code"], "1-2000");
  // 71 M on Kas and 50 M at the Bank: the cash flow adds its entries up to the same 121 M that the
  // balance sheet takes from the accounts.
  EXPECT_EQ(cf["closing_cash"],
            bs["asset_lines"][0]["balance"].get<double>() + bs["asset_lines"][1]["balance"].get<double>());

  // April alone: opening cash is March's closing.
  json april =
      ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", "2025-04-01"}, {"endDate", "2025-04-30"}});
  // The opening figure has to come from all postings before April, not from the period asked for:
  // 121 M, and 128 M after the April sale.
  EXPECT_EQ(april["opening_cash"], cf["closing_cash"]);
  EXPECT_EQ(april["closing_cash"], cf["closing_cash"].get<double>() + 7 * M);
}

TEST_F(ReportBooks, CashFlowLabelsEachCounterpartGroup) {
  // These two codes are not in the default chart and must exist before post() looks them up.
  add_account("2-3000", "Utang Pajak", "liability");
  add_account("6-1000", "Beban Lain", "expense");
  struct Case {
    const char* code;
    // The sign gives the direction, because the same counterpart can mean different things: 2-2000
    // with 14 is a loan received, with -15 a repayment.
    double amount;  // into cash when positive
    const char* section;
    const char* description;
  } cases[] = {
      {"4-1000", 1, "operating_lines", "Penerimaan dari pelanggan"},
      {"1-3000", 2, "operating_lines", "Penerimaan dari pelanggan"},
      {"2-1000", -4, "operating_lines", "Pembayaran kepada pemasok"},
      {"1-4000", -5, "operating_lines", "Pembayaran kepada pemasok"},
      {"5-2000", -6, "operating_lines", "Pembayaran kepada pemasok"},
      {"5-1000", -7, "operating_lines", "Pembayaran beban operasional"},
      {"6-1000", -8, "operating_lines", "Pembayaran beban operasional"},
      {"2-3000", -9, "operating_lines", "Pembayaran pajak"},
      {"1-7000", -11, "investing_lines", "Pembelian aset tetap"},
      {"1-6000", 12, "investing_lines", "Penjualan aset tetap"},
      {"3-1000", 13, "financing_lines", "Setoran modal"},
      {"2-2000", 14, "financing_lines", "Penerimaan pinjaman"},
      {"2-2000", -15, "financing_lines", "Pembayaran pinjaman"},
  };
  int day = 1;
  for (const Case& c : cases) {
    // Pads the day to two digits, as dates are compared as text: the cases run from 2025-05-01 to
    // 2025-05-13.
    const std::string date = "2025-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    ++day;
    // The entries share one description, so a label can come only from the counterpart account and
    // the direction. A negative amount is negated and its sides exchanged, since journal lines
    // hold no negative figures.
    if (c.amount > 0) post(date, "Setor ke bank", {{"1-1000", c.amount, 0}, {c.code, 0, c.amount}});
    else post(date, "Setor ke bank", {{c.code, -c.amount, 0}, {"1-1000", 0, -c.amount}});
  }
  json cf =
      ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", "2025-05-01"}, {"endDate", "2025-05-31"}});
  for (const Case& c : cases) {
    // Several cases fall into one line, such as 4-1000 and 1-3000 under receipts from customers,
    // so the search asks whether the label is present in its section and leaves the amounts to the
    // net change below.
    bool found = false;
    for (const json& l : cf[c.section])
      if (l["description"] == c.description) found = true;
    EXPECT_TRUE(found) << c.code << " " << c.amount << " → " << c.description << "\n" << cf.dump(1);
  }
  // The thirteen amounts add up to -23. A movement dropped or counted twice would change this sum
  // even where its label is found.
  double expected_net = 0;
  for (const Case& c : cases) expected_net += c.amount;
  EXPECT_EQ(cf["net_change"], expected_net);
  expect_balanced("2025-05-31");
}

TEST_F(ReportBooks, EmptyBooksGiveEmptyReports) {
  const json period = {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-12-31"}};
  json is = ok("generate_income_statement", period);
  EXPECT_TRUE(is["revenue_lines"].empty());
  EXPECT_EQ(is["net_profit"], 0);
  json tb = ok("generate_trial_balance", period);
  EXPECT_TRUE(tb["lines"].empty());
  EXPECT_EQ(tb["total_debit"], 0);
  json cf = ok("generate_cash_flow", period);
  EXPECT_TRUE(cf["operating_lines"].empty());
  EXPECT_EQ(cf["closing_cash"], 0);
  // An organization that does not exist is answered like one without entries: an empty sheet with
  // totals of 0 and no refusal.
  json bs = ok("generate_balance_sheet", {{"organizationId", "tidak-ada"}, {"asOfDate", "2025-12-31"}});
  EXPECT_TRUE(bs["equity_lines"].empty());
  EXPECT_EQ(bs["total_equity"], 0);
  expect_balanced("2025-12-31");
}

// Figures are whole sen: the line's threshold sits between one sen and two.
TEST_F(ReportBooks, CurrentEarningsLineAppearsOnlyAboveOneCent) {
  // earnings is the running result after the case's posting, not the amount posted.
  struct Case {
    double earnings;
    const char* line;  // nullptr: no line
  } cases[] = {{0.01, nullptr}, {0.02, "Laba Berjalan"}, {-0.02, "Rugi Berjalan"}, {-0.01, nullptr}};
  double before = 0;
  int day = 1;
  for (const Case& c : cases) {
    // The books are carried on from case to case, so only the difference is posted: 0.01, then
    // 0.01 more, then -0.04 to reach -0.02, then 0.01 to end at -0.01.
    const double delta = c.earnings - before;
    before = c.earnings;
    const std::string date = "2025-06-0" + std::to_string(day++);
    // A rise is posted as revenue and a fall as an expense, so both kinds of account feed the
    // current earnings.
    if (delta > 0) post(date, "x", {{"1-1000", delta, 0}, {"4-1000", 0, delta}});
    else post(date, "x", {{"5-1000", -delta, 0}, {"1-1000", 0, -delta}});
    json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", date}});
    // The conditional yields a copy, whose life the const reference extends. The empty case is
    // tested first because back() needs at least one element.
    const json& last = bs["equity_lines"].empty() ? json() : bs["equity_lines"].back();
    if (c.line) {
      EXPECT_EQ(last["account_name"], c.line) << c.earnings;
      EXPECT_NEAR(last["balance"].get<double>(), c.earnings, 1e-9);
    } else {
      EXPECT_TRUE(bs["equity_lines"].empty()) << c.earnings;
    }
    // Leaving out the line does not leave out the amount: at 0.01 the list is empty, yet total
    // equity is 0.01 and the sheet still balances.
    EXPECT_NEAR(bs["total_equity"].get<double>(), c.earnings, 1e-9);
    expect_balanced(date);
  }
}

// ---- final income tax --------------------------------------------------------------

TEST_F(ReportBooks, TaxEstimateCountsRevenueMonthByMonth) {
  // The last day of January, the last day of the year and, further down, the first day of the next
  // one test the edges of the months and of the year.
  post("2025-01-31", "Jan", {{"1-1000", 10 * M, 0}, {"4-1000", 0, 10 * M}});
  // Revenue counts when it is posted, not when it is paid: this one goes to receivables, and to
  // the second revenue account.
  post("2025-03-01", "Mar", {{"1-3000", 6 * M, 0}, {"4-2000", 0, 6 * M}});
  post("2025-03-20", "Retur", {{"4-1000", 1 * M, 0}, {"1-1000", 0, 1 * M}});
  post("2025-05-10", "Retur saja", {{"4-1000", 2 * M, 0}, {"1-1000", 0, 2 * M}});
  post("2025-06-10", "Beban", {{"5-1000", 3 * M, 0}, {"1-1000", 0, 3 * M}});
  post("2025-12-31", "Akhir tahun", {{"1-1000", 4 * M, 0}, {"4-1000", 0, 4 * M}});
  post("2026-01-01", "Tahun depan", {{"1-1000", 50 * M, 0}, {"4-1000", 0, 50 * M}});
  json t = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2025}});
  ASSERT_EQ(t["months"].size(), 12u);
  // Half a percent of 10 M is 50000. The three payment fields are present even when nothing has
  // been marked as paid.
  EXPECT_EQ(t["months"][0], (json{{"month", "Januari"},
                                  {"month_number", 1},
                                  {"gross_revenue", 10 * M},
                                  {"tax_amount", 10 * M * 0.005},
                                  {"is_paid", false},
                                  {"paid_date", nullptr},
                                  {"billing_code", nullptr}}));
  EXPECT_EQ(t["months"][2]["gross_revenue"], 6 * M - 1 * M);
  // A month with nothing but returns stays negative, and so does its tax, -10000; neither is
  // raised to 0. June has an expense and no revenue, so it shows 0.
  EXPECT_EQ(t["months"][4]["gross_revenue"], -2 * M);
  EXPECT_EQ(t["months"][4]["tax_amount"], -2 * M * 0.005);
  EXPECT_EQ(t["months"][5]["gross_revenue"], 0);
  EXPECT_EQ(t["months"][11]["month"], "Desember");
  EXPECT_EQ(t["months"][11]["gross_revenue"], 4 * M);
  // 10 + 5 - 2 + 4 gives 17 M, with a tax of 85000 and 3.4 percent of the limit. The 50 M of 1
  // January 2026 must not be in it.
  const double total = 10 * M + 5 * M - 2 * M + 4 * M;
  EXPECT_EQ(t["total_revenue"], total);
  EXPECT_EQ(t["ytd_revenue"], total);
  EXPECT_EQ(t["total_tax"], total * 0.005);
  EXPECT_EQ(t["threshold"], 500 * M);
  EXPECT_EQ(t["threshold_percentage"], total / (500 * M) * 100);
  EXPECT_TRUE(t["threshold_warning"].is_null());
}

// The cases sit on both sides of the two steps. One rupiah below 400 million gives no warning and
// 400 million does; 500 million exactly already counts as over the limit. At 498 million the
// percentage is 99.6, which the text rounds to 100 while still using the milder wording.
TEST_F(ReportBooks, TaxWarningAtTheLimitAndNearIt) {
  struct Case {
    double revenue;
    const char* warning;  // nullptr: none
    double percentage;
  } cases[] = {
      {399'999'999, nullptr, 399'999'999 / 5e8 * 100},
      {400'000'000, "Omzet sudah mencapai 80% dari batas Rp 500 juta. Perhatikan batas PPh Final.", 80},
      {498'000'000, "Omzet sudah mencapai 100% dari batas Rp 500 juta. Perhatikan batas PPh Final.", 99.6},
      {500'000'000,
       "Omzet sudah melebihi Rp 500 juta/tahun! Anda mungkin tidak lagi memenuhi syarat PPh Final 0,5%. "
       "Konsultasikan dengan konsultan pajak.",
       100},
      {750'000'000,
       "Omzet sudah melebihi Rp 500 juta/tahun! Anda mungkin tidak lagi memenuhi syarat PPh Final 0,5%. "
       "Konsultasikan dengan konsultan pajak.",
       150},
  };
  int year = 2030;
  for (const Case& c : cases) {
    // A year of its own for each case, from 2031 to 2035, keeps the revenue of one case out of the
    // next one's total.
    ++year;
    post(std::to_string(year) + "-07-01", "Omzet", {{"1-1000", c.revenue, 0}, {"4-1000", 0, c.revenue}});
    json t = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", year}});
    EXPECT_DOUBLE_EQ(t["threshold_percentage"].get<double>(), c.percentage) << c.revenue;
    if (c.warning) EXPECT_EQ(t["threshold_warning"], c.warning) << c.revenue;
    else EXPECT_TRUE(t["threshold_warning"].is_null()) << c.revenue;
  }
}

TEST_F(ReportBooks, TaxPaidMarksReplaceAndRemove) {
  // It has to be a real organization, because a mark for an unknown one is refused, as the end of
  // the test shows.
  const std::string other =
      ok("create_organization", {{"input", {{"name", "Lain"}, {"business_type", "jasa"}, {"id", "org-lain"}}}})["id"];
  auto mark = [&](const json& input) { return ok("mark_tax_paid", {{"input", input}}); };
  EXPECT_TRUE(mark({{"organization_id", org_},
                    {"year", 2025},
                    {"month", 3},
                    {"amount", 25000},
                    {"paid_date", "2025-04-10"},
                    {"billing_code", "BILL-1"}})
                  .is_null());
  // The same organization, year and month again, with another amount, date and code: the mark is
  // replaced and not added to, so one row is left, with 30000.5.
  mark({{"organization_id", org_},
        {"year", 2025},
        {"month", 3},
        {"amount", 30000.5},
        {"paid_date", "2025-04-12"},
        {"billing_code", "BILL-2"}});
  // Here billing_code is missing altogether and in the next mark it is null; both must be
  // accepted.
  mark({{"organization_id", org_}, {"year", 2025}, {"month", 4}, {"amount", 1}, {"paid_date", "2025-05-15"}});
  mark({{"organization_id", other},
        {"year", 2025},
        {"month", 5},
        {"amount", 1},
        {"paid_date", "2025-06-15"},
        {"billing_code", nullptr}});
  // Differs from the marks above in its year, so June 2025 has to stay unpaid.
  mark({{"organization_id", org_}, {"year", 2024}, {"month", 6}, {"amount", 1}, {"paid_date", "2024-07-15"}});
  EXPECT_EQ(count("tax_payments WHERE organization_id = '" + org_ + "' AND year = 2025 AND month = 3"), 1);
  EXPECT_EQ(sql().query_real("SELECT amount FROM tax_payments WHERE month = 3"), 30000.5);

  json t = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2025}});
  // months is indexed from 0, so March is 2. It shows the second mark's date and code.
  EXPECT_EQ(t["months"][2]["is_paid"], true);
  EXPECT_EQ(t["months"][2]["paid_date"], "2025-04-12");
  EXPECT_EQ(t["months"][2]["billing_code"], "BILL-2");
  EXPECT_EQ(t["months"][3]["is_paid"], true);
  EXPECT_TRUE(t["months"][3]["billing_code"].is_null());
  EXPECT_EQ(t["months"][4]["is_paid"], false) << "another organization's mark";
  EXPECT_EQ(t["months"][5]["is_paid"], false) << "another year's mark";

  EXPECT_TRUE(ok("unmark_tax_paid", {{"organizationId", org_}, {"year", 2025}, {"month", 3}}).is_null());
  // The second call finds nothing to remove and must succeed all the same.
  EXPECT_TRUE(ok("unmark_tax_paid", {{"organizationId", org_}, {"year", 2025}, {"month", 3}}).is_null());
  EXPECT_EQ(ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2025}})["months"][2]["is_paid"], false);

  // A mark for an organization that does not exist is refused by the database.
  EXPECT_NE(err("mark_tax_paid", {{"input",
                                   {{"organization_id", "tidak-ada"},
                                    {"year", 2025},
                                    {"month", 1},
                                    {"amount", 1},
                                    {"paid_date", "2025-02-01"}}}}),
            "");
}

TEST_F(ReportBooks, BridgeRefusesMalformedReportArguments) {
  EXPECT_EQ(count("tax_payments"), 0);
  // One flaw per call: a missing end date, a null one, a year with a fraction, a year as text, a
  // mark without paid_date and a month with a fraction.
  err("generate_trial_balance", {{"organizationId", org_}, {"startDate", "2025-01-01"}});
  err("generate_trial_balance", {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", nullptr}});
  err("generate_tax_estimation", {{"organizationId", org_}, {"year", 2025.5}});
  err("generate_tax_estimation", {{"organizationId", org_}, {"year", "2025"}});
  err("mark_tax_paid", {{"input", {{"organization_id", org_}, {"year", 2025}, {"month", 1}, {"amount", 1}}}});
  err("unmark_tax_paid", {{"organizationId", org_}, {"year", 2025}, {"month", 1.5}});
  // Together with the count before the calls this shows that the refused mark left no row behind.
  EXPECT_EQ(count("tax_payments"), 0);
}

}  // namespace
}  // namespace brivel::testing

namespace brivel::testing {
namespace {

TEST_F(ReportBooks, CashFlowCounterpartTiesGoByAccountCode) {
  // Two equal credit lines against one cash receipt: the lower code wins, on
  // every run, whatever order the lines were written in.
  post("2025-08-01", "Campuran", {{"1-1000", 100, 0}, {"4-1000", 0, 50}, {"2-1000", 0, 50}});
  // The same entry with its credit lines exchanged. 2-1000 wins both times, so both receipts of
  // 100 are "Penerimaan operasional lain"; had 4-1000 won one of them, it would stand under
  // receipts from customers.
  post("2025-08-02", "Campuran", {{"1-1000", 100, 0}, {"2-1000", 0, 50}, {"4-1000", 0, 50}});
  // A payment split over a supplier and an expense: the larger debit wins.
  post("2025-08-03", "Bayar", {{"5-1000", 30, 0}, {"2-1000", 70, 0}, {"1-1000", 0, 100}});
  json cf =
      ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", "2025-08-01"}, {"endDate", "2025-08-31"}});
  EXPECT_EQ(cf["operating_lines"], json::array({{{"description", "Penerimaan operasional lain"}, {"amount", 100 + 100}},
                                                {{"description", "Pembayaran kepada pemasok"}, {"amount", -100}}}));
}

// An entry with two cash lines moves their net, classified against the
// entry's other lines: change given back from a payment is no flow of its own.
TEST_F(ReportBooks, CashFlowEntryWithTwoCashLines) {
  // Kas gets 100 and gives back 30, so the entry moves 70 against revenue; with the sale of 50 the
  // section shows 120.
  post("2025-09-01", "Tukar kembalian", {{"1-1000", 100, 0}, {"1-1000", 0, 30}, {"4-1000", 0, 70}});
  post("2025-09-02", "Jual", {{"1-1000", 50, 0}, {"4-1000", 0, 50}});
  json cf =
      ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", "2025-09-01"}, {"endDate", "2025-09-30"}});
  std::map<std::string, double> operating;
  for (const json& l : cf["operating_lines"]) operating[l["description"]] = l["amount"];
  // The whole map is compared, so a separate line for the 30 given back would fail the test.
  EXPECT_EQ(operating, (std::map<std::string, double>{{"Penerimaan dari pelanggan", 100 - 30 + 50}}));
  EXPECT_EQ(cf["net_change"], 100 - 30 + 50);
  EXPECT_EQ(cf["closing_cash"], 100 - 30 + 50);
}

// A refund credited to an expense and a return debited to revenue lower
// their lines; the income statement on screen and in the CSV, the dashboard,
// the balance sheet's current earnings, the cash flow's net income and the
// assistant all give the one result.
TEST_F(ReportBooks, UnusualBalancesLowerTheirLinesAndEveryReportAgrees) {
  // Revenue is 1000000 - 100000 = 900000 and expense -400000, so the result is 900000 + 400000 =
  // 1300000, more than the revenue itself.
  const double sale = 1'000'000, refund = 400'000, sales_return = 100'000;
  post("2025-03-03", "Penjualan tunai", {{"1-1000", sale, 0}, {"4-1000", 0, sale}});
  post("2025-03-05", "Refund listrik", {{"1-1000", refund, 0}, {"5-1002", 0, refund}});
  post("2025-03-07", "Retur penjualan", {{"4-2000", sales_return, 0}, {"1-1000", 0, sales_return}});
  const double revenue = sale - sales_return;
  const double expense = -refund;
  const double net = revenue - expense;
  const json march = {{"organizationId", org_}, {"startDate", "2025-03-01"}, {"endDate", "2025-03-31"}};

  json is = ok("generate_income_statement", march);
  // 4-2000 stays a revenue line with a negative amount. Moving it to the expenses would keep the
  // net result but change both totals.
  EXPECT_EQ(
      is["revenue_lines"],
      json::array({{{"account_code", "4-1000"}, {"account_name", "Pendapatan Usaha"}, {"amount", sale}},
                   {{"account_code", "4-2000"}, {"account_name", "Pendapatan Lainnya"}, {"amount", -sales_return}}}));
  EXPECT_EQ(is["expense_lines"],
            json::array({{{"account_code", "5-1002"}, {"account_name", "Beban Listrik"}, {"amount", -refund}}}));
  EXPECT_EQ(is["total_revenue"], revenue);
  EXPECT_EQ(is["total_expense"], expense);
  EXPECT_EQ(is["net_profit"], net);

  auto read = [](const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string income_csv = (dir_.path() / "laba.csv").string();
  const std::string cash_csv = (dir_.path() / "kas.csv").string();
  // The export commands take their fields in snake case inside "input", unlike the report
  // commands' camel case arguments. The object is used twice, with the file path replaced in
  // between.
  json in = {{"organization_id", org_}, {"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}};
  in["file_path"] = income_csv;
  ok("export_income_statement_csv", {{"input", in}});
  in["file_path"] = cash_csv;
  ok("export_cash_flow_csv", {{"input", in}});
  EXPECT_EQ(read(income_csv),
            "Laporan Laba Rugi\nPeriode: 2025-03-01 s/d 2025-03-31\n\nKode,Nama Akun,Tipe,Jumlah\n"
            "4-1000,Pendapatan Usaha,revenue,1000000.00\n4-2000,Pendapatan Lainnya,revenue,-100000.00\n"
            "5-1002,Beban Listrik,expense,-400000.00\n\n,Total Pendapatan,,900000.00\n,Total Beban,,-400000.00\n"
            ",Laba Bersih,,1300000.00\n");
  // The cash flow's file is its screen's statement: every cash movement here is on Kas.
  EXPECT_NE(read(cash_csv).find(",Kenaikan (Penurunan) Kas Bersih," +
                                commands::export_::csv_amount(sale + refund - sales_return) + "\n"),
            std::string::npos)
      << read(cash_csv);

  json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2025-03-31"}});
  ASSERT_FALSE(bs["equity_lines"].empty());
  EXPECT_EQ(bs["equity_lines"].back()["account_name"], "Laba Berjalan");
  EXPECT_EQ(bs["equity_lines"].back()["balance"], net);
  json cf = ok("generate_cash_flow", march);
  EXPECT_EQ(cf["net_change"], sale + refund - sales_return);

  // The dashboard's month follows the clock, so the date must be set before the call; 20 March
  // puts the three entries in the current month.
  today_is("2025-03-20");
  json m = ok("get_dashboard_metrics", {{"organizationId", org_}});
  EXPECT_EQ(m["monthly_profit"], net);
  EXPECT_EQ(m["period_results"][0]["revenue"], revenue);
  EXPECT_EQ(m["period_results"][0]["expense"], expense);
  // The question asks for no figures, yet the reply has to carry the same profit, written with
  // dots between the thousands.
  json answer = ok("ask_ai_advisor", {{"organizationId", org_}, {"question", "Halo, apa kabar?"}});
  EXPECT_NE(answer["message"].get<std::string>().find("Laba: Rp 1.300.000"), std::string::npos) << answer["message"];
}

// Voiding the annual closing entry of a reopened year puts both years back as
// they stood before the closing, and the year can be closed again.
TEST_F(ReportBooks, VoidedAnnualClosingEntryLeavesBothYearsAsTheyWere) {
  const double june = 4'000'000, december = 1'000'000, salaries = 1'500'000;
  post("2024-06-15", "Penjualan Juni", {{"1-1000", june, 0}, {"4-1000", 0, june}});
  post("2024-12-10", "Penjualan Desember", {{"1-1000", december, 0}, {"4-1000", 0, december}});
  post("2024-08-31", "Gaji", {{"5-1000", salaries, 0}, {"1-1000", 0, salaries}});
  // 5 M of revenue less 1.5 M of salaries leaves 3.5 M.
  const double revenue = june + december, net = revenue - salaries;
  const json year = {{"organizationId", org_}, {"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}};
  const json january = {{"organizationId", org_}, {"startDate", "2025-01-01"}, {"endDate", "2025-01-31"}};

  // The closing and its voiding take place in January 2025, after the year they concern. The
  // January checks below would show anything that leaked into the new year.
  today_is("2025-01-15");
  const std::string closing = ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2024}});
  // The steps depend on each other: the closing gives the id, the year is reopened, and then the
  // entry is voided.
  ok("unlock_period", {{"organizationId", org_}, {"periodStart", "2024-01-01"}, {"periodEnd", "2024-12-31"}});
  ok("delete_journal_entry", {{"journalEntryId", closing}});

  // The same checks serve the state after the void and the state after closing again, because the
  // results of neither year may differ between them. The trace puts the stage into a failure's
  // message.
  auto expect_results = [&](const char* when) {
    SCOPED_TRACE(when);
    json is = ok("generate_income_statement", year);
    EXPECT_EQ(is["total_revenue"], revenue);
    EXPECT_EQ(is["total_expense"], salaries);
    EXPECT_EQ(is["net_profit"], net);
    json jan = ok("generate_income_statement", january);
    EXPECT_EQ(jan["total_revenue"], 0);
    EXPECT_EQ(jan["total_expense"], 0);
    EXPECT_EQ(ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2025}})["total_revenue"], 0);
    json tax = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2024}});
    EXPECT_EQ(tax["total_revenue"], revenue);
    // December shows first if a closing entry or its reversal is counted as revenue: the closing
    // takes 5 M off the revenue account, the month itself has 1 M.
    EXPECT_EQ(tax["months"][11]["gross_revenue"], december);
  };
  expect_results("after the void");
  // The year stands open again: its result is current earnings, not retained.
  json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2024-12-31"}});
  ASSERT_EQ(bs["equity_lines"].size(), 1u) << bs.dump();
  EXPECT_EQ(bs["equity_lines"][0]["account_name"], "Laba Berjalan");
  EXPECT_EQ(bs["equity_lines"][0]["balance"], net);

  // This must succeed although 2024 already has a closing entry, since that one has been voided.
  ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2024}});
  expect_results("after closing again");
  bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2024-12-31"}});
  // Still one equity line of 3.5 M, but now it is the retained earnings account 3-2000; a current
  // earnings line beside it would count the result twice.
  ASSERT_EQ(bs["equity_lines"].size(), 1u) << bs.dump();
  EXPECT_EQ(bs["equity_lines"][0]["account_code"], "3-2000");
  EXPECT_EQ(bs["equity_lines"][0]["balance"], net);
}

// The annual closing entry moves the year's result to retained earnings: it
// is no revenue or expense of the year it closes, while every balance keeps it.
TEST_F(ReportBooks, AnnualClosingEntryIsNoResultOfTheYearItCloses) {
  const double june = 4'000'000, december = 1'000'000, salaries = 1'500'000;
  post("2024-06-15", "Penjualan Juni", {{"1-1000", june, 0}, {"4-1000", 0, june}});
  post("2024-12-10", "Penjualan Desember", {{"1-1000", december, 0}, {"4-1000", 0, december}});
  post("2024-08-31", "Gaji", {{"5-1000", salaries, 0}, {"1-1000", 0, salaries}});
  // Run without fixing the clock first: the fiscal year is given as an argument, and the date is
  // set further down for the dashboard.
  ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2024}});
  const double revenue = june + december;
  const double net = revenue - salaries;
  const json year = {{"organizationId", org_}, {"startDate", "2024-01-01"}, {"endDate", "2024-12-31"}};

  json is = ok("generate_income_statement", year);
  EXPECT_EQ(is["total_revenue"], revenue);
  EXPECT_EQ(is["total_expense"], salaries);
  EXPECT_EQ(is["net_profit"], net);
  // The shortest period that holds the year's end. Were the closing entry counted, its 5 M taken
  // off revenue would turn December's 1 M into -4 M.
  json december_only = ok("generate_income_statement",
                          {{"organizationId", org_}, {"startDate", "2024-12-01"}, {"endDate", "2024-12-31"}});
  EXPECT_EQ(december_only["total_revenue"], december);

  json tax = ok("generate_tax_estimation", {{"organizationId", org_}, {"year", 2024}});
  EXPECT_EQ(tax["total_revenue"], revenue);
  EXPECT_EQ(tax["months"][5]["gross_revenue"], june);
  EXPECT_EQ(tax["months"][11]["gross_revenue"], december);

  const std::string income_csv = (dir_.path() / "laba.csv").string();
  const std::string cash_csv = (dir_.path() / "kas.csv").string();
  // What the two exports share; each takes it with its own file path.
  const json file_input = {{"organization_id", org_}, {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}};
  json in = file_input;
  in["file_path"] = income_csv;
  ok("export_income_statement_csv", {{"input", in}});
  in["file_path"] = cash_csv;
  ok("export_cash_flow_csv", {{"input", in}});
  auto read = [](const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  // The figures are written out here as text, 5 M and 3.5 M with two decimals, so the file's
  // number form is tested along with the amount.
  EXPECT_NE(read(income_csv).find(",Total Pendapatan,,5000000.00\n"), std::string::npos) << read(income_csv);
  EXPECT_NE(read(income_csv).find(",Laba Bersih,,3500000.00\n"), std::string::npos) << read(income_csv);
  // The cash flow (the cash accounts' lines) moves no cash for the closing entry.
  EXPECT_NE(read(cash_csv).find(",Kenaikan (Penurunan) Kas Bersih,3500000.00\n"), std::string::npos) << read(cash_csv);

  // Balances keep the closing entry: the result sits in retained earnings and
  // no current earnings are left; the trial balance of the year shows the
  // revenue and expense accounts emptied.
  json bs = ok("generate_balance_sheet", {{"organizationId", org_}, {"asOfDate", "2024-12-31"}});
  // All entries but the closing moved Kas, so the assets are the same 3.5 M as the result.
  EXPECT_EQ(bs["total_assets"], revenue - salaries);
  ASSERT_EQ(bs["equity_lines"].size(), 1u) << bs.dump();
  EXPECT_EQ(bs["equity_lines"][0]["account_code"], "3-2000");
  EXPECT_EQ(bs["equity_lines"][0]["balance"], net);
  json tb = ok("generate_trial_balance", year);
  // Unlike the income statement, the trial balance counts the closing entry, so revenue and
  // expense accounts that are listed must show 0 on both sides.
  for (const json& line : tb["lines"]) {
    if (line["account_type"] != "revenue" && line["account_type"] != "expense") continue;
    EXPECT_EQ(line["debit_balance"], 0) << line.dump();
    EXPECT_EQ(line["credit_balance"], 0) << line.dump();
  }
  EXPECT_EQ(tb["total_debit"], tb["total_credit"]);

  // The dashboard in December 2024: the month, the year, the trend point.
  today_is("2024-12-20");
  json m = ok("get_dashboard_metrics", {{"organizationId", org_}});
  EXPECT_EQ(m["monthly_profit"], december);
  EXPECT_EQ(m["period_results"][0], (json{{"period", "month"},
                                          {"start_date", "2024-12-01"},
                                          {"end_date", "2024-12-31"},
                                          {"revenue", december},
                                          {"expense", 0},
                                          {"net_profit", december}}));
  // Entry 0 is the month and entry 2 the year: December alone has 1 M and no expense, the year 5 M
  // and a result of 3.5 M.
  EXPECT_EQ(m["period_results"][2]["revenue"], revenue);
  EXPECT_EQ(m["period_results"][2]["net_profit"], net);
  EXPECT_EQ(m["cash_position"], revenue - salaries);
  json x = ok("get_dashboard_extra", {{"organizationId", org_}});
  // Index 5 holds the current month. The salaries were posted in August, so its expense is 0.
  EXPECT_EQ(x["monthly_trends"][5], (json{{"month", "Des"}, {"revenue", december}, {"expense", 0}}));

  // The assistant's figures.
  json answer = ok("ask_ai_advisor", {{"organizationId", org_}, {"question", "Halo, apa kabar?"}});
  EXPECT_NE(answer["message"].get<std::string>().find("Pendapatan: Rp 5.000.000"), std::string::npos)
      << answer["message"];
  EXPECT_NE(answer["message"].get<std::string>().find("Laba: Rp 3.500.000"), std::string::npos) << answer["message"];
  json insight = ok("get_ai_insight", {{"organizationId", org_}});
  // The insight speaks of the current month, 1 M in December, whereas the advisor above gives the
  // year's 5 M.
  EXPECT_NE(insight["narrative"].get<std::string>().find("pada Desember 2024. Pendapatan Rp 1.000.000, beban Rp 0"),
            std::string::npos)
      << insight["narrative"];
}

TEST_F(ReportBooks, ReportIndexesArriveWithTheUpgradeAndRepeatHarmlessly) {
  // A file from before still has the first two report indexes, which the
  // covering ones took over.
  sql().exec(
      "CREATE INDEX IF NOT EXISTS idx_journal_lines_entry ON journal_lines(journal_entry_id);"
      "CREATE INDEX IF NOT EXISTS idx_journal_entries_date ON journal_entries(date);");
  // Opening the file again runs every upgrade step again.
  reopen();
  // The first opening upgrades a file with the old indexes, the second one a file that is already
  // upgraded; neither may fail or bring the old ones back.
  reopen();
  EXPECT_EQ(count("sqlite_master WHERE type = 'index' AND name IN ('idx_journal_lines_entry_sums', "
                  "'idx_journal_entries_org_date_described')"),
            2);
  EXPECT_EQ(count("sqlite_master WHERE type = 'index' AND name IN ('idx_journal_lines_entry', "
                  "'idx_journal_entries_date')"),
            0);
  // The books must still take a posting and give a balanced sheet after the indexes were
  // exchanged.
  post("2025-01-02", "Modal", {{"1-1000", 10, 0}, {"3-1000", 0, 10}});
  expect_balanced("2025-12-31");
}

// A year with more entries than the reads look up one by one: the general
// ledger and the cash flow of the whole year read in whole passes, those of
// each month entry by entry. Both must show the same lines in the same order,
// whether the year's rows lie together in the file or each among four rows of
// the year before (the parameter: one year row in every `spread` rows).
class ManyEntries : public ReportBooks, public ::testing::WithParamInterface<int> {};

TEST_P(ManyEntries, AYearReadsAsItsMonthsDo) {
  const int spread = GetParam();
  // Scaled by spread so that 2025 gets 22000 entries either way: with 1 all rows fall in that
  // year, with 5 there are 110000 rows and one in five does.
  const int kEntries = 22'000 * spread;
  // Short ids, and long ones that share their first eight characters.
  const std::string kId = "CASE WHEN i % 2 = 0 THEN 'e' || i ELSE 'journal-entry-' || i END";
  // Written straight into the file, as a sync pull or an older version
  // would: four kinds of entry in turn (a cash sale, an expense paid in
  // cash, a sale on credit, a payment out to a receivable, which the cash
  // flow names by the entry's description), every 97th unposted, and every
  // 11th with two cash lines.
  sql().exec("BEGIN");
  // The day is i / spread modulo 365, so no date runs past the end of its year. Every row's number
  // differs from its neighbour's, while many entries share a day, which makes the order within a
  // day part of the comparison.
  sql().execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, is_posted, "
      "created_at, updated_at) SELECT " +
          kId +
          ", ?1, i, "
          "date(CASE WHEN i % ?3 = 0 THEN '2025-01-01' ELSE '2024-01-01' END, '+' || (i / ?3 % 365) || ' days'), "
          "'Entri ' || (i % 7), 'manual', i % 97 != 0, 'x', 'x' FROM n",
      org_, kEntries, spread);
  // kind is a condition on i that picks the entries, debit and credit are SQL expressions in i,
  // and suffix keeps apart the ids of lines in one entry, as in l44a and l44c.
  auto lines = [&](const std::string& kind, const std::string& code, const std::string& debit,
                   const std::string& credit, const std::string& suffix) {
    // The statement does not use ?4; the 0 bound there fills the position so that suffix arrives
    // as ?5.
    sql().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "SELECT 'l' || i || ?5, " +
            kId + ", (SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?3), " + debit + ", " + credit +
            " FROM n WHERE " + kind,
        org_, kEntries, code, 0, suffix);
  };
  lines("i % 4 = 0", "1-1000", "i * 1000", "0", "a");
  lines("i % 4 = 0", "4-1000", "0", "i * 1000", "b");
  lines("i % 4 = 1", "5-1001", "i * 100", "0", "a");
  lines("i % 4 = 1", "1-1000", "0", "i * 100", "b");
  lines("i % 4 = 2", "1-3000", "i * 10", "0", "a");
  lines("i % 4 = 2", "4-1000", "0", "i * 10", "b");
  lines("i % 4 = 3", "1-3000", "i * 7", "0", "a");
  lines("i % 4 = 3", "1-1000", "0", "i * 7", "b");
  // The second cash line of every 11th entry, balanced by capital.
  lines("i % 11 = 0", "1-1000", "i", "0", "c");
  lines("i % 11 = 0", "3-1000", "0", "i", "d");
  sql().exec("COMMIT");

  const std::string cash = account("1-1000");
  auto ledger = [&](const std::string& from, const std::string& to) {
    return ok("generate_general_ledger",
              {{"organizationId", org_}, {"accountId", cash}, {"startDate", from}, {"endDate", to}});
  };
  auto cash_flow = [&](const std::string& from, const std::string& to) {
    return ok("generate_cash_flow", {{"organizationId", org_}, {"startDate", from}, {"endDate", to}});
  };
  const json year = ledger("2025-01-01", "2025-12-31");
  const json year_flow = cash_flow("2025-01-01", "2025-12-31");
  json months = json::array();
  // Amounts are summed by description, because a label may turn up in many months but stands in
  // the year's statement for all of them. The sums are whole numbers, so adding them in another
  // order gives the same double.
  std::map<std::string, double> month_flows, year_flows;
  for (const char* section : {"operating_lines", "investing_lines", "financing_lines"})
    for (const json& line : year_flow[section])
      year_flows[line["description"].get<std::string>()] += line["amount"].get<double>();
  for (int m = 1; m <= 12; ++m) {
    // SQLite does the calendar: m - 1 months after 1 January, then one month on and one day back,
    // so February runs from 2025-02-01 to 2025-02-28 and no day is missed or read twice.
    const std::string from = sql().query_text("SELECT date('2025-01-01', ?1 || ' months')", m - 1).value();
    const std::string last = sql().query_text("SELECT date(?1, '+1 month', '-1 day')", from).value();
    const json month = ledger(from, last);
    // Appended month after month, so the list must match the year's in order too. Entries carry
    // their running balance, hence each month has to open where the last one closed.
    for (const json& e : month["entries"]) months.push_back(e);
    const json flow = cash_flow(from, last);
    for (const char* section : {"operating_lines", "investing_lines", "financing_lines"})
      for (const json& line : flow[section])
        month_flows[line["description"].get<std::string>()] += line["amount"].get<double>();
  }
  // About three quarters of the 22000 entries touch Kas. The bound makes sure that the year is
  // really large and the comparison does not pass on empty lists.
  EXPECT_GT(year["entries"].size(), 15'000u);
  EXPECT_EQ(year["entries"], months);
  EXPECT_EQ(year_flows, month_flows);
  EXPECT_EQ(year_flows.count("Entri 3"), 1u);  // named by the entry's description
  EXPECT_FALSE(year["entries"][0]["description"].get<std::string>().empty());
  // Kas is the one cash account used here, so its ledger and the cash flow must close on the same
  // amount.
  EXPECT_EQ(year["closing_balance"].get<double>(), year_flow["closing_cash"].get<double>());
  // The sum has no date limit: with a spread of 5 it includes the rows of 2024, which the year's
  // reports can know only through their opening balance.
  EXPECT_EQ(year["closing_balance"].get<double>(),
            sql()
                .query_real("SELECT SUM(jl.debit_amount - jl.credit_amount) FROM journal_lines jl "
                            "JOIN journal_entries je ON je.id = jl.journal_entry_id "
                            "WHERE jl.account_id = ?1 AND je.is_posted = 1",
                            cash)
                .value());
}

// 1 leaves no rows of 2024 between those of 2025; 5 puts four of them between one row and the
// next.
INSTANTIATE_TEST_SUITE_P(RowsTogetherOrApart, ManyEntries, ::testing::Values(1, 5));

}  // namespace
}  // namespace brivel::testing
