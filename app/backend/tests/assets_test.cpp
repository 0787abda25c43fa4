// The asset register, the monthly depreciation and amortization run and asset
// deletion, through the bridge on a real database.
#include <gtest/gtest.h>

#include <cmath>

#include "support.hpp"
#include "util/clock.hpp"

namespace brivel {
namespace {

using json = nlohmann::json;

// Fixture for the register, the run and deletion. Each test starts with one organization in org_.
// The helpers drive the commands where a command can produce the state, and write rows with SQL
// where the test needs a state set up directly, such as a closed period or a purchase bill.
// entries_of then reads back what a run wrote.
class AssetsTest : public testing::BooksTest {
 protected:
  void SetUp() override { org_ = new_org("Toko Maju"); }

  std::string new_org(const std::string& name) {
    return ok("create_organization", {{"input", {{"name", name}, {"business_type", "retail"}}}})["id"];
  }

  // The organization is filled in only when the input lacks one, so a test can create an asset for
  // a second organization by naming it.
  json create(json input) {
    if (!input.contains("organization_id")) input["organization_id"] = org_;
    return ok("create_fixed_asset", {{"input", input}});
  }
  // Sends no asset_type, so tests built on this helper also depend on the command's default,
  // "fixed", which the register test checks.
  json fixed(const std::string& name, const std::string& date, double cost, int life, double salvage = 0) {
    return create({{"name", name},
                   {"category", "equipment"},
                   {"acquisition_date", date},
                   {"acquisition_cost", cost},
                   {"useful_life_months", life},
                   {"salvage_value", salvage}});
  }
  // Sends no salvage value; the whole cost is spread over the life.
  json prepaid(const std::string& name, const std::string& date, double cost, int life) {
    return create({{"name", name},
                   {"category", "rent"},
                   {"acquisition_date", date},
                   {"acquisition_cost", cost},
                   {"useful_life_months", life},
                   {"asset_type", "prepaid"}});
  }

  // Returns the command's message rather than a number. The month that holds up_to is not itself
  // posted: "2024-05-01" reaches April. An empty org means org_.
  std::string run(const std::string& up_to, const std::string& org = "") {
    return ok("run_depreciation", {{"organizationId", org.empty() ? org_ : org}, {"upToDate", up_to}});
  }
  // The exact message for n entries. Since tests compare the whole text, equality with posted(n)
  // also shows that the run added no note about months it held back.
  static std::string posted(int n) {
    return n == 0 ? "Tidak ada penyusutan yang perlu dibuat saat ini."
                  : std::to_string(n) + " jurnal penyusutan berhasil dibuat.";
  }

  // Writes the closed period straight into the table, so no closing command runs and no closing
  // entries appear among the counts. The id is built from the two dates, so one range can be told
  // apart from another within a test.
  void close_period(const std::string& start, const std::string& end) {
    sql().execute(
        "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status, closed_at) "
        "VALUES (?1, ?2, 'monthly', ?3, ?4, 'closed', '2024-12-01T00:00:00+00:00')",
        "cp-" + start + end, org_, start, end);
  }

  std::string account_code_of(const std::string& account_id) {
    return *sql().query_text("SELECT code FROM accounts WHERE id = ?1", account_id);
  }

  // A purchase bill as the purchases feature records it (header only).
  std::string bill(const std::string& org, const std::string& number, const std::string& date,
                   const std::string& category, double total) {
    // One contact per organization: a second bill for the same organization hits the same id, and
    // INSERT OR IGNORE keeps the existing row.
    std::string contact = "contact-" + org;
    sql().execute(
        "INSERT OR IGNORE INTO contacts (id, organization_id, name, contact_type, created_at, updated_at) "
        "VALUES (?1, ?2, 'Pemilik Ruko', 'supplier', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        contact, org);
    // The organization is part of the id because two organizations may both have a "BILL-0001", as
    // the bills test does.
    std::string id = "bill-" + org + "-" + number;
    // The fifth parameter fills both date and due_date, so a bill falls due on the day it is
    // dated.
    sql().execute(
        "INSERT INTO bills (id, organization_id, bill_number, contact_id, date, due_date, status, total_amount, "
        "category, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, 'unpaid', ?6, ?7, "
        "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        id, org, number, contact, date, total, category);
    return id;
  }

  // The asset's entries with their two lines, by entry number.
  struct PostedMonth {
    int64_t number;
    std::string date, description, source_type, debit_code, credit_code, debit_text, credit_text;
    double debit, credit;
  };
  // The codes and texts come from the line with a positive amount on that side, which relies on an
  // entry having one debit and one credit line. The two amounts are sums over all the entry's
  // lines, so an extra line would show up there. Order is by entry number, not by date, which
  // matters where a catch-up entry shares its date with the next month's.
  std::vector<PostedMonth> entries_of(const std::string& asset_id) {
    std::vector<PostedMonth> out;
    auto st = sql().query(
        "SELECT je.entry_number, je.date, je.description, je.source_type, "
        "(SELECT a.code FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = je.id "
        " AND l.debit_amount > 0), "
        "(SELECT a.code FROM journal_lines l JOIN accounts a ON a.id = l.account_id WHERE l.journal_entry_id = je.id "
        " AND l.credit_amount > 0), "
        "(SELECT description FROM journal_lines WHERE journal_entry_id = je.id AND debit_amount > 0), "
        "(SELECT description FROM journal_lines WHERE journal_entry_id = je.id AND credit_amount > 0), "
        "(SELECT SUM(debit_amount) FROM journal_lines WHERE journal_entry_id = je.id), "
        "(SELECT SUM(credit_amount) FROM journal_lines WHERE journal_entry_id = je.id) "
        "FROM journal_entries je WHERE je.source_id = ?1 ORDER BY je.entry_number",
        asset_id);
    while (st.step())
      out.push_back(PostedMonth{st.integer(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6),
                                st.text(7), st.real(8), st.real(9)});
    return out;
  }

  std::string org_;
};

// Three assets go through the register: a fixed one, a prepaid one and one of an unknown type.
// Their codes count up in order of creation, and the list is checked by position, so the order of
// the create calls matters.
TEST_F(AssetsTest, CreateUpdateAndListTheRegister) {
  json a = fixed("Laptop", "2024-01-15", 12000000, 48, 2000000);
  EXPECT_EQ(a["asset_code"], "AST-0001");
  EXPECT_EQ(a["status"], "active");
  EXPECT_EQ(a["depreciation_method"], "straight_line");
  EXPECT_EQ(a["asset_type"], "fixed");
  EXPECT_TRUE(a["source_bill_id"].is_null());
  EXPECT_TRUE(a["notes"].is_null());
  // Creating an asset also writes an audit row, found here by the asset's id, action and entity
  // type together.
  EXPECT_EQ(*sql().query_text("SELECT description FROM audit_log WHERE entity_id = ?1 AND action = 'create' AND "
                              "entity_type = 'fixed_asset'",
                              a["id"].get<std::string>()),
            "Aset tetap: Laptop");

  // Prepaid rent never keeps a salvage value, on creation or on update.
  json rent = create({{"name", "Sewa Ruko"},
                      {"category", "rent"},
                      {"acquisition_date", "2024-02-01"},
                      {"acquisition_cost", 24000000},
                      {"useful_life_months", 24},
                      {"salvage_value", 500000},
                      {"asset_type", "prepaid"},
                      {"notes", "Ruko depan"}});
  EXPECT_EQ(rent["asset_code"], "AST-0002");
  EXPECT_EQ(rent["salvage_value"], 0.0);
  EXPECT_TRUE(ok("update_fixed_asset", {{"input",
                                         {{"id", rent["id"]},
                                          {"name", "Sewa Ruko Utama"},
                                          {"category", "rent"},
                                          {"useful_life_months", 12},
                                          {"salvage_value", 500000}}}})
                  .is_null());
  {
    // The braces end this statement's lifetime before the commands below run.
    auto st = sql().query("SELECT name, useful_life_months, salvage_value, notes FROM fixed_assets WHERE id = ?1",
                          rent["id"].get<std::string>());
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "Sewa Ruko Utama");
    EXPECT_EQ(st.integer(1), 12);
    EXPECT_EQ(st.real(2), 0.0);
    EXPECT_TRUE(st.is_null(3));  // absent notes clear the stored ones
  }

  // A type that is neither "fixed" nor "prepaid" is stored and listed as sent. The asset is
  // created with a life of 1 because the zero life has to be put in by SQL afterwards.
  json odd = create({{"name", "Gudang"},
                     {"category", "building"},
                     {"acquisition_date", "2024-03-01"},
                     {"acquisition_cost", 1000},
                     {"useful_life_months", 1},
                     {"asset_type", "bangunan"}});
  // A life of no month is refused now; a row from an older version may still hold it.
  sql().execute("UPDATE fixed_assets SET useful_life_months = 0 WHERE id = ?1", odd["id"].get<std::string>());

  json list = ok("list_fixed_assets", {{"organizationId", org_}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["asset"]["id"], odd["id"]);  // newest first
  EXPECT_EQ(list[0]["asset"]["asset_type"], "bangunan");
  // A life of zero months must list as a charge of 0 and not divide by zero.
  EXPECT_EQ(list[0]["monthly_depreciation"], 0.0);
  // The divisor is 12, not the 24 given at creation: the list follows the updated life. The result
  // is 2,000,000 a month.
  EXPECT_EQ(list[1]["monthly_depreciation"], 24000000.0 / 12);
  EXPECT_EQ(list[2]["asset"]["id"], a["id"]);
  // A month's depreciation is whole sen, as it posts: (12,000,000 - 2,000,000) / 48 rounded.
  EXPECT_DOUBLE_EQ(list[2]["monthly_depreciation"].get<double>(),
                   std::round((12000000.0 - 2000000.0) / 48 * 100) / 100);
  // No run has happened yet, so nothing is charged and the book value is still the full cost.
  EXPECT_EQ(list[2]["book_value"], 12000000.0);
  EXPECT_EQ(list[2]["total_depreciation"], 0.0);
  // An organization without assets gets an empty array, not null, and sees nothing of org_'s three
  // assets.
  EXPECT_EQ(ok("list_fixed_assets", {{"organizationId", new_org("Lain")}}), json::array());

  EXPECT_EQ(err("update_fixed_asset",
                {{"input", {{"id", "tidak-ada"}, {"name", "X"}, {"category", "other"}, {"useful_life_months", 1}}}}),
            "Aset tidak ditemukan");
}

// Starts from one valid input and spoils a single field at a time, so a refusal can come only from
// that field. The messages are searched for the field's name instead of being compared whole.
TEST_F(AssetsTest, BridgeDecodesAssetInputsStrictly) {
  json base = {{"organization_id", org_},     {"name", "Meja"},
               {"category", "furniture"},     {"acquisition_date", "2024-01-01"},
               {"acquisition_cost", 1200000}, {"useful_life_months", 48}};
  // A fraction, a number sent as text, and 2147483648, which is one more than a signed 32-bit
  // integer can hold. Each must be refused, not rounded, converted or wrapped.
  for (const json& bad_life : {json(48.5), json("48"), json(2147483648LL)}) {
    json input = base;
    input["useful_life_months"] = bad_life;
    EXPECT_NE(err("create_fixed_asset", {{"input", input}}).find("useful_life_months"), std::string::npos);
  }
  for (const char* required : {"acquisition_cost", "useful_life_months"}) {
    json input = base;
    input.erase(required);
    EXPECT_NE(err("create_fixed_asset", {{"input", input}}).find(required), std::string::npos);
  }
  // None of the five refused inputs left a row, and the unspoiled base is then accepted, which
  // shows the base was not the cause.
  EXPECT_EQ(count("fixed_assets"), 0);
  std::string id = ok("create_fixed_asset", {{"input", base}})["id"];
  json update = {{"id", id}, {"name", "Meja"}, {"category", "furniture"}, {"useful_life_months", 48}};
  // For this optional field null is accepted, while the text "0" below is refused although it
  // looks like a number.
  update["salvage_value"] = nullptr;
  EXPECT_TRUE(ok("update_fixed_asset", {{"input", update}}).is_null());
  update["salvage_value"] = "0";
  EXPECT_NE(err("update_fixed_asset", {{"input", update}}).find("salvage_value"), std::string::npos);
}

// A code must be free, not merely one above the number of assets. Deleting from the middle makes
// the two differ.
TEST_F(AssetsTest, AssetCodesNeverCollide) {
  std::vector<std::string> ids;
  for (const char* name : {"A", "B", "C"}) ids.push_back(fixed(name, "2024-01-01", 1000000, 10)["id"]);
  // B held AST-0002. With A and C left, the count points at 3, which is taken, so the next asset
  // has to move on to 4.
  ok("delete_fixed_asset", {{"assetId", ids[1]}});
  // Three assets minus one gives the count 2; AST-0003 is still held by C.
  EXPECT_EQ(fixed("D", "2024-01-01", 1000000, 10)["asset_code"], "AST-0004");
  // Rows minus distinct codes is 0 exactly when no code occurs twice.
  EXPECT_EQ(*sql().query_integer(
                "SELECT COUNT(*) - COUNT(DISTINCT asset_code) FROM fixed_assets WHERE organization_id = ?1", org_),
            0);
  // Another organization numbers on its own.
  EXPECT_EQ(create({{"organization_id", new_org("Lain")},
                    {"name", "X"},
                    {"category", "other"},
                    {"acquisition_date", "2024-01-01"},
                    {"acquisition_cost", 1},
                    {"useful_life_months", 1}})["asset_code"],
            "AST-0001");
  // Numbers grow past four digits.
  sql().execute(
      "INSERT INTO fixed_assets (id, organization_id, name, asset_code, category, acquisition_date, acquisition_cost, "
      "useful_life_months, created_at, updated_at) "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9996) "
      "SELECT 'bulk-' || i, ?1, 'Bulk', 'BULK-' || i, 'other', '2024-01-01', 1, 1, 't', 't' FROM n",
      org_);
  // A, C and D plus 9,996 bulk rows make 9,999 assets, so the next number is 10,000. The bulk
  // codes start with "BULK-" and so take none of the AST numbers. The code widens to five digits
  // and is not cut to four.
  EXPECT_EQ(fixed("E", "2024-01-01", 1000000, 10)["asset_code"], "AST-10000");
}

// A bill is listed when it belongs to the organization, has an asset category, is dated within the
// period and has no asset made from it. The five bills below differ in one of these points or lie
// on a boundary.
TEST_F(AssetsTest, BillsNeedingAnAssetRecord) {
  const std::string rent_bill = bill(org_, "BILL-0001", "2024-03-05", "rent_asset", 12000000);
  // Dated on the last day of the period, which still counts as inside.
  const std::string equipment_bill = bill(org_, "BILL-0002", "2024-03-31", "fixed_asset", 8000000);
  // Inside the period, but an ordinary expense, so it must not appear.
  bill(org_, "BILL-0003", "2024-03-10", "expense", 50000);
  // An asset category, but one day after the period ends.
  bill(org_, "BILL-0004", "2024-04-01", "rent_asset", 1000000);
  const std::string other_org = new_org("Lain");
  const std::string other_bill = bill(other_org, "BILL-0001", "2024-03-06", "rent_asset", 5000000);

  // Asks the command afresh at each call, so the same lambda shows the list before and after an
  // asset is created or deleted.
  auto pending = [&] {
    std::vector<std::string> out;
    for (const json& b : ok("list_bills_needing_amortization",
                            {{"organizationId", org_}, {"periodStart", "2024-03-01"}, {"periodEnd", "2024-03-31"}}))
      out.push_back(b["bill_id"]);
    return out;
  };
  EXPECT_EQ(pending(), (std::vector<std::string>{rent_bill, equipment_bill}));
  // The row is compared as a whole object, so a missing, renamed or additional field fails the
  // test as well as a wrong value.
  json first = ok("list_bills_needing_amortization",
                  {{"organizationId", org_}, {"periodStart", "2024-03-01"}, {"periodEnd", "2024-03-31"}})[0];
  EXPECT_EQ(first, (json{{"bill_id", rent_bill},
                         {"bill_number", "BILL-0001"},
                         {"date", "2024-03-05"},
                         {"category", "rent_asset"},
                         {"total_amount", 12000000.0}}));

  // Another organization cannot make an asset from the bill, so it is not hidden.
  EXPECT_EQ(err("create_fixed_asset", {{"input",
                                        {{"organization_id", other_org},
                                         {"name", "Sewa"},
                                         {"category", "rent"},
                                         {"acquisition_date", "2024-03-05"},
                                         {"acquisition_cost", 12000000},
                                         {"useful_life_months", 12},
                                         {"asset_type", "prepaid"},
                                         {"source_bill_id", rent_bill}}}}),
            "Tagihan tidak ditemukan");
  // The refused creation must not have tied the bill to anything: both bills are still pending.
  EXPECT_EQ(pending().size(), 2u);

  // Registering it from the closing page hides it; deleting the asset brings it back.
  json asset = create({{"name", "Sewa Ruko"},
                       {"category", "rent"},
                       {"acquisition_date", "2024-03-05"},
                       {"acquisition_cost", 12000000},
                       {"useful_life_months", 12},
                       {"asset_type", "prepaid"},
                       {"source_bill_id", rent_bill}});
  EXPECT_EQ(asset["source_bill_id"], rent_bill);
  EXPECT_EQ(pending(), (std::vector<std::string>{equipment_bill}));
  ok("delete_fixed_asset", {{"assetId", asset["id"]}});
  EXPECT_EQ(pending(), (std::vector<std::string>{rent_bill, equipment_bill}));
  // Bills of the other organization are untouched by the creation and deletion above. The argument
  // to count is a table name that may carry its own WHERE clause.
  EXPECT_EQ(count("bills WHERE id = '" + other_bill + "'"), 1);
}

// Follows one asset over several runs. The figures are chosen to divide evenly: (10,000,000 -
// 1,000,000) / 36 is 250,000 a month, so no rounding enters the expected amounts.
TEST_F(AssetsTest, RunPostsEachDueMonthOnceUpToTheMonthBefore) {
  const double cost = 10000000, salvage = 1000000;
  const int life = 36;
  json mesin = fixed("Mesin Jahit", "2024-01-15", cost, life, salvage);
  const std::string id = mesin["id"];

  // The month of acquisition is charged in full even though the asset was bought on the 15th, and
  // April is left out because the run's date lies in it: January, February and March make three.
  EXPECT_EQ(run("2024-04-10"), posted(3));
  std::vector<PostedMonth> months = entries_of(id);
  ASSERT_EQ(months.size(), 3u);
  // Entries are dated the 28th, a day that exists in every month, February included.
  const std::vector<std::string> dates = {"2024-01-28", "2024-02-28", "2024-03-28"};
  for (size_t i = 0; i < months.size(); ++i) {
    EXPECT_EQ(months[i].date, dates[i]);
    EXPECT_EQ(months[i].description, "Penyusutan Mesin Jahit");
    EXPECT_EQ(months[i].source_type, "depreciation");
    // A fixed asset debits depreciation expense and credits accumulated depreciation, not the
    // asset's own account.
    EXPECT_EQ(months[i].debit_code, "5-3000");
    EXPECT_EQ(months[i].credit_code, "1-7001");
    EXPECT_EQ(months[i].debit_text, "Beban penyusutan Mesin Jahit");
    EXPECT_EQ(months[i].credit_text, "Akum. penyusutan Mesin Jahit");
    EXPECT_DOUBLE_EQ(months[i].debit, (cost - salvage) / life);
    EXPECT_DOUBLE_EQ(months[i].credit, (cost - salvage) / life);
  }
  // The run itself supplies these two accounts; no step in this test creates them.
  EXPECT_EQ(*sql().query_text("SELECT name FROM accounts WHERE organization_id = ?1 AND code = '5-3000'", org_),
            "Beban Penyusutan");
  EXPECT_EQ(*sql().query_text("SELECT account_type FROM accounts WHERE organization_id = ?1 AND code = '1-7001'", org_),
            "asset");

  // Running again posts nothing new; the closing page's "next month's start"
  // for April adds April.
  EXPECT_EQ(run("2024-04-10"), posted(0));
  EXPECT_EQ(entries_of(id).size(), 3u);
  EXPECT_EQ(run("2024-05-01"), posted(1));
  EXPECT_EQ(entries_of(id).back().date, "2024-04-28");

  json schedule = ok("list_asset_depreciation", {{"assetId", id}});
  ASSERT_EQ(schedule.size(), 4u);
  // The schedule gives the month's date, its amount and whether it was posted, here for April, the
  // fourth row.
  EXPECT_EQ(schedule[3], (json{{"period_date", "2024-04-28"}, {"amount", (cost - salvage) / life}, {"posted", true}}));
  json listed = ok("list_fixed_assets", {{"organizationId", org_}})[0];
  // Four months at 250,000 make 1,000,000 charged, which leaves a book value of 9,000,000.
  EXPECT_DOUBLE_EQ(listed["total_depreciation"].get<double>(), 4 * ((cost - salvage) / life));
  EXPECT_DOUBLE_EQ(listed["book_value"].get<double>(), cost - 4 * ((cost - salvage) / life));

  // An asset acquired in the month of the date, or later, posts nothing.
  fixed("Baru", "2024-05-20", 1000000, 10);
  fixed("Nanti", "2024-07-01", 1000000, 10);
  // May is the month of the run's date, so "Baru" is not due yet, "Nanti" starts in July, and the
  // machine is already posted through April.
  EXPECT_EQ(run("2024-05-31"), posted(0));

  // Entry numbers continue the organization's one sequence.
  EXPECT_EQ(*sql().query_integer("SELECT MAX(entry_number) FROM journal_entries WHERE organization_id = ?1", org_), 4);
}

// Prepaid rent goes through the same run as fixed assets but with its own accounts, texts and
// source type. 12,000,000 over 12 months is 1,000,000 a month.
TEST_F(AssetsTest, PrepaidRentAmortizesAgainstRentExpense) {
  const double cost = 12000000;
  json rent = prepaid("Sewa Ruko", "2024-01-01", cost, 12);
  EXPECT_EQ(run("2024-03-01"), posted(2));
  std::vector<PostedMonth> months = entries_of(rent["id"]);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].description, "Amortisasi Sewa Ruko");
  EXPECT_EQ(months[0].source_type, "amortization");
  EXPECT_EQ(months[0].debit_code, "5-1001");
  // The credit reduces the prepaid asset's account directly; there is no separate accumulation
  // account as with "1-7001".
  EXPECT_EQ(months[0].credit_code, "1-6000");
  EXPECT_EQ(months[0].debit_text, "Beban sewa Sewa Ruko");
  EXPECT_EQ(months[0].credit_text, "Amortisasi aset hak guna Sewa Ruko");
  EXPECT_EQ(months[0].debit, cost / 12);

  // Without "1-6000" prepaid rent is passed over quietly.
  const std::string other = new_org("Tanpa Aset Hak Guna");
  // Removed while the organization is still new, before an asset or a run could make use of the
  // account.
  sql().execute("DELETE FROM accounts WHERE organization_id = ?1 AND code = '1-6000'", other);
  json orphan = create({{"organization_id", other},
                        {"name", "Sewa"},
                        {"category", "rent"},
                        {"acquisition_date", "2024-01-01"},
                        {"acquisition_cost", cost},
                        {"useful_life_months", 12},
                        {"asset_type", "prepaid"}});
  // The full message is compared, so passing over the asset adds no note to it. Five months would
  // have been due.
  EXPECT_EQ(run("2024-06-01", other), posted(0));
  // The months are not marked in the schedule either.
  EXPECT_EQ(count("asset_depreciation WHERE asset_id = '" + orphan["id"].get<std::string>() + "'"), 0);
}

// Covers a run with no assets at all and then assets whose monthly charge comes to nothing or too
// little. In both cases the run must succeed with a count of zero.
TEST_F(AssetsTest, AssetsTheRunPassesOver) {
  const std::string org = new_org("Kosong");
  // Even with nothing to post, the run makes sure its two accounts exist.
  EXPECT_EQ(count("accounts WHERE organization_id = '" + org + "' AND code IN ('5-3000', '1-7001')"), 0);
  EXPECT_EQ(run("2024-06-01", org), posted(0));
  EXPECT_EQ(count("accounts WHERE organization_id = '" + org + "' AND code IN ('5-3000', '1-7001')"), 2);
  // A second run finds the accounts made by the first: there are still two, not four.
  EXPECT_EQ(run("2024-06-01", org), posted(0));
  EXPECT_EQ(count("accounts WHERE organization_id = '" + org + "' AND code IN ('5-3000', '1-7001')"), 2);

  // Cost less salvage is 0, so there is nothing to spread over the twelve months.
  fixed("Salvage sama", "2024-01-01", 1000000, 12, 1000000);
  // Salvage above cost is refused now; a row from an older version may still hold it.
  const std::string above = fixed("Salvage lebih", "2024-01-01", 1000000, 12, 1000000)["id"];
  // Cost less salvage becomes -1,000,000. A run that did not check the sign would post a negative
  // charge.
  sql().execute("UPDATE fixed_assets SET salvage_value = 2000000 WHERE id = ?1", above);
  fixed("Terlalu kecil", "2024-01-01", 0.12, 12);  // 0.01 a month
  const std::string no_life = fixed("Umur nol", "2024-01-01", 1000000, 1)["id"];
  // The asset is made with a life of one month and then set to zero, which would otherwise be the
  // divisor of the monthly charge.
  sql().execute("UPDATE fixed_assets SET useful_life_months = 0 WHERE id = ?1", no_life);
  // The date lies a full year after the acquisitions, so months are due by the calendar and the
  // zero comes from the amounts and lives alone.
  EXPECT_EQ(run("2025-01-01"), posted(0));
  EXPECT_EQ(count("asset_depreciation"), 0);
}

// The monthly charge does not divide evenly: 10,000,000 / 12 rounds to 833,333.33, and twelve of
// those make 9,999,999.96. The book value would then stop at 2,000,000.04.
TEST_F(AssetsTest, ShortLifeEndsFullyDepreciatedAtItsSalvageValue) {
  const double cost = 12000000, salvage = 2000000;
  json a = fixed("Kendaraan", "2023-02-10", cost, 12, salvage);
  // From February 2023 to January 2026 there are 36 calendar months, but the life allows 12, so
  // the charges end in January 2024.
  EXPECT_EQ(run("2026-02-01"), posted(12));
  EXPECT_EQ(entries_of(a["id"]).back().date, "2024-01-28");
  EXPECT_EQ(*sql().query_text("SELECT status FROM fixed_assets WHERE id = ?1", a["id"].get<std::string>()),
            "fully_depreciated");
  json listed = ok("list_fixed_assets", {{"organizationId", org_}})[0];
  // The tolerance of 0.01 is narrower than the 0.04 left by twelve equal rounded charges, so the
  // schedule has to absorb that remainder to pass.
  EXPECT_NEAR(listed["book_value"].get<double>(), salvage, 0.01);
  // A later date posts nothing more: a fully depreciated asset has left the run.
  EXPECT_EQ(run("2027-01-01"), posted(0));
}

// The first half covers a stored date whose year cannot be read, the second the posting day in
// February for leap and common years.
TEST_F(AssetsTest, DatesThatAreNotNumbersAndLeapFebruaries) {
  // The command refuses such a date; a row that holds one from elsewhere
  // (an older version, another device) is still read, here as May 2026.
  json bad = {{"organization_id", org_},     {"name", "Aneh"},
              {"category", "equipment"},     {"acquisition_date", "abcd-05-01"},
              {"acquisition_cost", 1200000}, {"useful_life_months", 12}};
  EXPECT_EQ(err("create_fixed_asset", {{"input", bad}}), "Tanggal tidak valid: abcd-05-01. Gunakan format YYYY-MM-DD.");
  // Created with a valid date first, because the command accepts nothing else; the odd date is
  // then written over it.
  json odd = fixed("Aneh", "2026-01-01", 1200000, 12);
  sql().execute("UPDATE fixed_assets SET acquisition_date = 'abcd-05-01' WHERE id = ?1", odd["id"].get<std::string>());
  // May, June and July: the three months before August.
  EXPECT_EQ(run("2026-08-01"), posted(3));
  std::vector<PostedMonth> months = entries_of(odd["id"]);
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0].date, "2026-05-28");

  json leap = fixed("Kabisat", "2024-02-29", 1200000, 12);
  json common = fixed("Biasa", "2023-02-01", 1200000, 12);
  // The count is not checked here, as this run posts for two assets at once: one month for the
  // leap-year asset and a full life of twelve for the other.
  run("2024-03-01");
  // Even for an asset acquired on 29 February the entry is dated the 28th.
  EXPECT_EQ(entries_of(leap["id"])[0].date, "2024-02-28");
  EXPECT_EQ(entries_of(common["id"])[0].date, "2023-02-28");
}

// Separates the month a charge belongs to, kept in the schedule, from the date of its entry, which
// has to lie in an open period. The printer shows a catch-up, the scanner a month that has to
// wait, and the last part shows how closed periods hold back deletion.
TEST_F(AssetsTest, ClosedMonthIsCaughtUpInTheFirstOpenMonthAndLocksDeletion) {
  const double cost = 3000000;
  json a = fixed("Printer", "2024-01-10", cost, 3);
  const std::string id = a["id"];
  close_period("2024-02-01", "2024-02-29");

  // January in January; February, closed, as catch-up in March; March.
  EXPECT_EQ(run("2024-05-01"), posted(3));
  json schedule = ok("list_asset_depreciation", {{"assetId", id}});
  ASSERT_EQ(schedule.size(), 3u);
  for (const json& month : schedule) EXPECT_TRUE(month["posted"]) << month;
  // The schedule row keeps February as its period, although the entry checked below is dated in
  // March.
  EXPECT_EQ(schedule[1]["period_date"], "2024-02-28");
  EXPECT_EQ(schedule[1]["amount"], cost / 3);
  const auto months = entries_of(id);
  ASSERT_EQ(months.size(), 3u);
  // Two entries share the date 2024-03-28, the catch-up first and March's own second. The month
  // named in the description is what tells them apart.
  EXPECT_EQ(months[1].date, "2024-03-28");
  EXPECT_EQ(months[1].description, "Penyusutan Printer (susulan 2024-02)");
  EXPECT_EQ(months[2].date, "2024-03-28");
  // The asset reaches cost less salvage and is done.
  EXPECT_EQ(*sql().query_text("SELECT status FROM fixed_assets WHERE id = ?1", id), "fully_depreciated");
  EXPECT_EQ(ok("list_fixed_assets", {{"organizationId", org_}})[0]["book_value"], 0.0);

  // A month closed with no open month after it within the run waits for a
  // later run; nothing is written for it meanwhile, so deletion goes ahead.
  json b = fixed("Scanner", "2024-06-10", cost, 3);
  close_period("2024-06-01", "2024-06-30");
  // June is the scanner's one due month and July is not reached, so no open month can take it. The
  // printer is already done and adds nothing to the count.
  EXPECT_EQ(run("2024-07-01"), posted(0) +
                                   " Belum diposting karena periodenya sudah ditutup: Scanner 2024-06. Bulan itu "
                                   "diposting sebagai susulan oleh proses berikutnya, pada bulan terbuka pertama "
                                   "sesudahnya.");
  EXPECT_EQ(ok("list_asset_depreciation", {{"assetId", b["id"]}}).size(), 0u);
  EXPECT_TRUE(ok("delete_fixed_asset", {{"assetId", b["id"]}}).is_null());
  EXPECT_EQ(count("asset_depreciation WHERE asset_id = '" + b["id"].get<std::string>() + "'"), 0);

  // A posted month inside a closed period refuses the deletion and changes nothing.
  close_period("2024-03-01", "2024-03-31");
  // Counts taken before the attempt, so the checks after it show that a refusal removes no entry,
  // line or schedule row.
  const int64_t entries = count("journal_entries"), lines = count("journal_lines"), rows = count("asset_depreciation");
  EXPECT_EQ(err("delete_fixed_asset", {{"assetId", id}}),
            "Aset ini memiliki jurnal penyusutan pada periode yang sudah ditutup; periode itu tidak dapat diubah, "
            "sehingga aset ini tidak dapat dihapus.");
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(count("journal_lines"), lines);
  EXPECT_EQ(count("asset_depreciation"), rows);
  EXPECT_EQ(count("fixed_assets WHERE id = '" + id + "'"), 1);

  // Reopened, it can go.
  sql().execute("DELETE FROM closing_periods WHERE organization_id = ?1", org_);
  EXPECT_TRUE(ok("delete_fixed_asset", {{"assetId", id}}).is_null());
  // A second deletion of the same id is an error and does not pass silently.
  EXPECT_EQ(err("delete_fixed_asset", {{"assetId", id}}), "Aset tidak ditemukan");
}

// Two assets share one number sequence, which lets the test tell whether deletion removes exactly
// one asset's entries and what happens to the numbers it frees.
TEST_F(AssetsTest, DeletionRemovesEverythingTheRunWroteAndNumbersAreGivenAgain) {
  json keep = fixed("Etalase", "2024-01-05", 2400000, 24);
  EXPECT_EQ(run("2024-03-01"), posted(2));  // entries 1 and 2
  json gone = fixed("Kulkas", "2024-01-05", 6000000, 12);
  // Numbers are given asset by asset, not month by month, so the refrigerator's six entries form
  // one block at the end of the sequence.
  EXPECT_EQ(run("2024-07-01"), posted(4 + 6));  // Etalase Mar-Jun (3-6), Kulkas Jan-Jun (7-12)
  const std::string gone_id = gone["id"];
  EXPECT_EQ(entries_of(gone_id).front().number, 7);
  EXPECT_EQ(entries_of(gone_id).back().number, 12);

  EXPECT_TRUE(ok("delete_fixed_asset", {{"assetId", gone_id}}).is_null());
  EXPECT_EQ(count("journal_entries WHERE source_id = '" + gone_id + "'"), 0);
  // Searches for lines whose entry no longer exists, in any organization: removing an entry must
  // take its lines along.
  EXPECT_EQ(count("journal_lines WHERE journal_entry_id NOT IN (SELECT id FROM journal_entries)"), 0);
  EXPECT_EQ(count("asset_depreciation WHERE asset_id = '" + gone_id + "'"), 0);
  EXPECT_EQ(count("fixed_assets WHERE id = '" + gone_id + "'"), 0);
  // The other asset keeps its January to June entries.
  EXPECT_EQ(entries_of(keep["id"]).size(), 6u);
  EXPECT_EQ(*sql().query_text("SELECT description FROM audit_log WHERE entity_id = ?1 AND action = 'delete' AND "
                              "entity_type = 'fixed_asset'",
                              gone_id),
            "Hapus aset + reversal jurnal penyusutan");

  // The deleted numbers were the highest, so the next entry takes 7 again.
  EXPECT_EQ(run("2024-08-01"), posted(1));
  EXPECT_EQ(entries_of(keep["id"]).back().number, 7);

  // An asset never run: only its row goes.
  json fresh = fixed("Kursi", "2024-08-01", 1000000, 10);
  // Counted before deleting, since an asset without entries must not cause the removal of anyone
  // else's.
  const int64_t entries = count("journal_entries");
  EXPECT_TRUE(ok("delete_fixed_asset", {{"assetId", fresh["id"]}}).is_null());
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(err("delete_fixed_asset", {{"assetId", "tidak-ada"}}), "Aset tidak ditemukan");
}

// One matched bank line is enough to hold the whole asset, even though two of its three entries
// are free. The refusal must leave all tables as they were.
TEST_F(AssetsTest, DeletionIsOneChangeOrNone) {
  json a = fixed("Komputer", "2024-01-05", 2400000, 24);
  run("2024-04-01");
  std::vector<PostedMonth> months = entries_of(a["id"]);
  ASSERT_EQ(months.size(), 3u);

  // A bank line reconciled with one of its entries holds that entry: the
  // deletion is refused with a message the user can act on, before anything goes.
  std::string entry_id = *sql().query_text(
      "SELECT id FROM journal_entries WHERE source_id = ?1 ORDER BY entry_number LIMIT 1", a["id"].get<std::string>());
  std::string bank =
      ok("create_bank_account", {{"input",
                                  {{"organization_id", org_},
                                   {"account_id", *sql().query_text("SELECT id FROM accounts WHERE organization_id = "
                                                                    "?1 AND code = '1-2000'",
                                                                    org_)},
                                   {"name", "BCA"}}}})["id"];
  // The link to the entry is set directly in the row, so no reconciliation command is involved.
  // The amount, -100,000, matches the month's charge of 2,400,000 / 24.
  sql().execute(
      "INSERT INTO bank_transactions (id, bank_account_id, date, description, amount, reconciled_journal_entry_id, "
      "created_at) VALUES ('line-1', ?1, '2024-01-28', 'Debit', -100000, ?2, 't')",
      bank, entry_id);

  const int64_t entries = count("journal_entries"), lines = count("journal_lines"), rows = count("asset_depreciation");
  EXPECT_EQ(err("delete_fixed_asset", {{"assetId", a["id"]}}),
            "Aset tidak dapat dihapus karena jurnal penyusutannya sudah direkonsiliasi dengan mutasi bank. Batalkan "
            "rekonsiliasi mutasi tersebut terlebih dahulu.");
  EXPECT_EQ(count("journal_entries"), entries);
  EXPECT_EQ(count("journal_lines"), lines);
  EXPECT_EQ(count("asset_depreciation"), rows);
  EXPECT_EQ(count("fixed_assets"), 1);
  // The audit trail must not report a deletion that did not take place.
  EXPECT_EQ(count("audit_log WHERE action = 'delete'"), 0);
}

// A run is a single transaction: January is already written when February fails, so zero rows
// afterwards show that the earlier month was rolled back too.
TEST_F(AssetsTest, AFailedRunLeavesNothingBehind) {
  json a = fixed("Oven", "2024-01-05", 1200000, 12);
  // The second month's schedule row is refused after its entry was written.
  sql().exec(
      "CREATE TRIGGER refuse_february BEFORE INSERT ON asset_depreciation WHEN NEW.period_date = '2024-02-28' "
      "BEGIN SELECT RAISE(ABORT, 'jadwal ditolak'); END;");
  // The text raised by the trigger reaches the caller unchanged as the command's error.
  EXPECT_EQ(err("run_depreciation", {{"organizationId", org_}, {"upToDate", "2024-05-01"}}), "jadwal ditolak");
  EXPECT_EQ(count("journal_entries"), 0);
  EXPECT_EQ(count("journal_lines"), 0);
  EXPECT_EQ(count("asset_depreciation"), 0);
  // The two accounts the run supplies are part of the same transaction and disappear with it.
  EXPECT_EQ(count("accounts WHERE organization_id = '" + org_ + "' AND code IN ('5-3000', '1-7001')"), 0);

  sql().exec("DROP TRIGGER refuse_february");
  // With the trigger gone, the same call posts January to April, so the failure left no mark that
  // would make a month be skipped.
  EXPECT_EQ(run("2024-05-01"), posted(4));
  std::vector<PostedMonth> months = entries_of(a["id"]);
  ASSERT_EQ(months.size(), 4u);
  EXPECT_EQ(months[0].number, 1);  // the failed run used no number
  EXPECT_EQ(months[3].number, 4);
}

// A voided month is posted again where its reversal sits, so every month
// carries one month's charge: the reversal's month nets its own charge.
TEST_F(AssetsTest, AVoidedMonthAndItsRerunLeaveEachMonthOneCharge) {
  // Voiding dates the reversal on the current day, so the clock is fixed to make that day 15
  // December and the months below predictable.
  clock::set_fixed(clock::parse_rfc3339("2025-12-15T09:00:00Z"));
  const double monthly = 100000;
  json a = fixed("Etalase", "2025-09-01", 12 * monthly, 12);
  EXPECT_EQ(run("2025-12-01"), posted(3));  // September to November
  // The entry is looked up through the schedule by its period, which names November directly.
  const std::string november = *sql().query_text(
      "SELECT journal_entry_id FROM asset_depreciation WHERE period_date = '2025-11-28' AND asset_id = ?1",
      a["id"].get<std::string>());
  ok("delete_journal_entry", {{"journalEntryId", november}});  // the reversal is dated today, in December
  EXPECT_EQ(run("2026-01-01"), posted(2));                     // November again, and December

  // Reads the expense from the income statement, so the test sees the net effect of charge,
  // reversal and repeat as a report shows it.
  auto charged = [&](const std::string& from, const std::string& to) {
    return ok("generate_income_statement",
              {{"organizationId", org_}, {"startDate", from}, {"endDate", to}})["total_expense"]
        .get<double>();
  };
  // November keeps its original 100,000. December holds the reversal of -100,000, November's
  // repeat of 100,000 and its own 100,000, which again nets to 100,000.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"2025-09-01", "2025-09-30"},
                                                                                 {"2025-10-01", "2025-10-31"},
                                                                                 {"2025-11-01", "2025-11-30"},
                                                                                 {"2025-12-01", "2025-12-31"}})
    EXPECT_EQ(charged(from, to), monthly) << from;
  const auto months = entries_of(a["id"]);
  EXPECT_EQ(months.back().date, "2025-12-28");
  // The repeat takes the reversal's date, the 15th, and is numbered before December's regular
  // entry, hence the second to last place.
  EXPECT_EQ(months[months.size() - 2].date, "2025-12-15");
  EXPECT_EQ(months[months.size() - 2].description, "Penyusutan Etalase (posting ulang 2025-11)");
  // Three months plus two posted would be five rows; four shows that November's row was not
  // duplicated.
  EXPECT_EQ(ok("list_asset_depreciation", {{"assetId", a["id"]}}).size(), 4u);
  // The fixed time is not part of the fixture, so it is released here for the tests that run later
  // in the same process.
  clock::set_fixed(std::nullopt);
}

// A catch-up month voided is posted again where its reversal sits, not back
// in the month that caught it up: that month keeps the charges it had.
TEST_F(AssetsTest, AVoidedCatchUpMonthIsPostedAgainWhereItsReversalSits) {
  // With a life of 12 months the cost is 2,400,000, so each month's charge is a round 200,000.
  const double monthly = 200000;
  clock::set_fixed(clock::parse_rfc3339("2026-06-15T09:00:00Z"));
  json a = fixed("Mesin Kopi", "2026-01-05", 12 * monthly, 12);
  // One period covers three months, which makes May the first open month for all of them.
  close_period("2026-02-01", "2026-04-30");
  EXPECT_EQ(run("2026-06-15"), posted(5));  // January; February to April caught up in May; May
  // April's period is in the closed range while its entry sits in May; searching by period date
  // finds it regardless.
  const std::string april = *sql().query_text(
      "SELECT journal_entry_id FROM asset_depreciation WHERE period_date = '2026-04-28' AND asset_id = ?1",
      a["id"].get<std::string>());
  ok("delete_journal_entry", {{"journalEntryId", april}});  // its reversal is dated today, in June

  // Moved into July so that June is complete and due, while the reversal stays dated in June.
  clock::set_fixed(clock::parse_rfc3339("2026-07-10T09:00:00Z"));
  EXPECT_EQ(run("2026-07-10"), posted(2));  // April again, and June
  auto charged = [&](const std::string& from, const std::string& to) {
    return ok("generate_income_statement",
              {{"organizationId", org_}, {"startDate", from}, {"endDate", to}})["total_expense"]
        .get<double>();
  };
  EXPECT_EQ(charged("2026-01-01", "2026-01-31"), monthly);
  // The closed months show no expense: neither the first run nor the repeat wrote into them.
  EXPECT_EQ(charged("2026-02-01", "2026-04-30"), 0);
  // Four charges of 200,000 make 800,000. A repeat dated in May would raise this to 1,000,000.
  EXPECT_EQ(charged("2026-05-01", "2026-05-31"), 4 * monthly);                   // February to May, as before the void
  EXPECT_EQ(charged("2026-06-01", "2026-06-30"), -monthly + monthly + monthly);  // reversal, April again, June
  // One row for each month from January to June, with April present once despite being posted
  // twice.
  EXPECT_EQ(ok("list_asset_depreciation", {{"assetId", a["id"]}}).size(), 6u);
  clock::set_fixed(std::nullopt);
}

// Salvage above cost would depreciate upwards: refused when the asset is
// made and when it is changed; equal to cost (nothing to spread) is kept.
TEST_F(AssetsTest, SalvageAboveCostIsRefused) {
  const std::string refused = "Nilai sisa tidak boleh melebihi harga perolehan.";
  // The salvage value is one sen above the cost, the smallest excess the books can hold.
  json input = {{"organization_id", org_},          {"name", "Mesin"},          {"category", "equipment"},
                {"acquisition_date", "2025-01-10"}, {"acquisition_cost", 1000}, {"useful_life_months", 10},
                {"salvage_value", 1000.01}};
  EXPECT_EQ(err("create_fixed_asset", {{"input", input}}), refused);
  EXPECT_EQ(count("fixed_assets"), 0);
  // Equality is the accepted boundary, and the same input serves again to show that the salvage
  // value alone caused the refusal.
  input["salvage_value"] = 1000;
  const std::string id = ok("create_fixed_asset", {{"input", input}})["id"];
  // An update carries no cost, so its salvage value of 2,000 has to be compared with the stored
  // cost of 1,000.
  const json update = {
      {"id", id}, {"name", "Mesin"}, {"category", "equipment"}, {"useful_life_months", 10}, {"salvage_value", 2000}};
  EXPECT_EQ(err("update_fixed_asset", {{"input", update}}), refused);
  // The refused update left the stored value as it was.
  EXPECT_EQ(sql().query_real("SELECT salvage_value FROM fixed_assets WHERE id = ?1", id), 1000);
  // Five months are due by date, but cost less salvage is 0, so nothing is posted.
  EXPECT_EQ(run("2025-06-01"), posted(0));
}

}  // namespace
}  // namespace brivel
