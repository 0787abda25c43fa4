// Organization, chart of accounts, manual journal entries, numbering, listing
// and voiding, through the bridge on a real database file.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/ledger/posting.hpp"
#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

using OrganizationTest = BooksTest;

// A missing organization is answered with a null result, not with an error, so a caller has to
// test for null before reading fields. The second call adds an argument the command does not use
// and must get the same answer.
TEST_F(OrganizationTest, EmptyDatabaseHasNoOrganization) {
  EXPECT_TRUE(ok("get_organization").is_null());
  EXPECT_TRUE(ok("get_organization", {{"unused", 1}}).is_null());
}

TEST_F(OrganizationTest, CreateWritesTheDefaultChartAndRepeatsAreHarmless) {
  // The input holds just a name and a business type. The fiscal year start, currency, tax regime
  // and onboarding flag checked below are therefore filled in by the command.
  json org = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "dagang"}}}});
  EXPECT_EQ(org["name"], "Toko Maju");
  EXPECT_EQ(org["fiscal_year_start"], 1);
  EXPECT_EQ(org["currency"], "IDR");
  EXPECT_EQ(org["tax_regime"], "pph_final_05");
  EXPECT_EQ(org["onboarding_complete"], true);
  EXPECT_EQ(org["created_at"], org["updated_at"]);
  // Comparing whole objects ties the two commands together: the reply to the create call must
  // equal the row read back afterwards, field by field.
  EXPECT_EQ(ok("get_organization"), org);

  json accounts = ok("list_accounts", {{"organizationId", org["id"]}});
  // The size is asserted before front() and back() are used, because both are undefined on an
  // empty list. The list comes sorted by code, so the two ends are the lowest and highest codes of
  // the chart.
  ASSERT_EQ(accounts.size(), 20u);
  EXPECT_EQ(accounts.front()["code"], "1-1000");
  EXPECT_EQ(accounts.back()["code"], "5-2000");

  // Restoring with a known id returns the stored row and writes nothing.
  json again = ok("create_organization", {{"input", {{"name", "Lain"}, {"business_type", "jasa"}, {"id", org["id"]}}}});
  // The name and business type sent with a known id are ignored: the answer still says "Toko
  // Maju", not "Lain".
  EXPECT_EQ(again, org);
  EXPECT_EQ(count("accounts"), 20);

  // Without an id every call is a new organization with its own chart.
  ok("create_organization", {{"input", {{"name", "Kedua"}, {"business_type", "jasa"}, {"id", nullptr}}}});
  // The null id counts as no id. Two organizations of 20 accounts each give 40, which also shows
  // that the repeated call with the known id added no chart.
  EXPECT_EQ(count("organizations"), 2);
  EXPECT_EQ(count("accounts"), 40);
}

using AccountsTest = LedgerTest;

TEST_F(AccountsTest, AddedAccountsSortByCodeAndConstraintsRefuse) {
  json added =
      ok("create_account",
         {{"input",
           {{"organization_id", org_}, {"code", "5-1006"}, {"name", "Beban Perawatan"}, {"account_type", "expense"}}}});
  EXPECT_EQ(added["is_active"], true);
  EXPECT_TRUE(added["parent_id"].is_null());
  json list = ok("list_accounts", {{"organizationId", org_}});
  std::vector<std::string> codes;
  for (const json& a : list) codes.push_back(a["code"]);
  // The neighbours at - 1 and at + 1 exist because the default chart starts at 1-1000 and ends at
  // 5-2000, so 5-1006 lands between them. The ASSERT below has to come first, since end() must not
  // be dereferenced.
  auto at = std::find(codes.begin(), codes.end(), "5-1006");
  ASSERT_NE(at, codes.end());
  EXPECT_EQ(*(at - 1), "5-1005");
  EXPECT_EQ(*(at + 1), "5-2000");

  struct Case {
    const char* code;
    const char* type;
    const char* org;  // "" = the fixture's organization
    const char* error_part;
  };
  // Each row breaks one rule. 1-1000 is already in the default chart. "Expense" fails on its
  // capital letter alone, because account types are matched exactly in lower case. The last row
  // has a valid type and a free code but an organization that does not exist.
  const Case refused[] = {
      {"1-1000", "asset", "", "Kode akun 1-1000 sudah digunakan. Gunakan kode lain."},
      {"9-9999", "Expense", "",
       "Jenis akun (account_type) tidak valid; pilihan yang diizinkan: asset, liability, equity, revenue, expense"},
      {"9-9998", "asset", "no-such-org", "Organisasi tidak ditemukan."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.code);
    const int64_t before = count("accounts");
    std::string e = err(
        "create_account",
        {{"input",
          {{"organization_id", *c.org ? c.org : org_}, {"code", c.code}, {"name", "X"}, {"account_type", c.type}}}});
    // The test looks for a part of the message, so text around it may change. The whole message is
    // printed when the part is missing.
    EXPECT_NE(e.find(c.error_part), std::string::npos) << e;
    EXPECT_EQ(count("accounts"), before);
  }
  // The same code in another organization is fine.
  std::string other = make_org("Lain");
  ok("create_account",
     {{"input", {{"organization_id", other}, {"code", "5-1006"}, {"name", "X"}, {"account_type", "expense"}}}});
  EXPECT_TRUE(ok("list_accounts", {{"organizationId", "no-such-org"}}).empty());
}

using JournalTest = LedgerTest;

// Every refusal leaves the books as they were and uses no entry number.
TEST_F(JournalTest, PostingRules) {
  // This entry takes number 1, so the books are not empty when the cases run and the first
  // accepted case must receive number 2.
  post("2025-03-01", "Modal awal", {{"1-1000", 1000000, 0}, {"3-1000", 0, 1000000}});
  const std::string kas = account_id("1-1000"), modal = account_id("3-1000");
  // This is the id of a real account with the same code, 3-1000, but in another organization.
  // Looking the id up without regard to the organization would accept it.
  const std::string other_modal = account_id("3-1000", make_org("Toko Lain"));
  auto l = [](const std::string& account, double debit, double credit) {
    return json{{"account_id", account}, {"debit_amount", debit}, {"credit_amount", credit}};
  };
  struct Case {
    const char* name;
    json lines;
    std::string org;
    std::string date;
    std::string error;  // empty: accepted
  };
  // Several cases isolate one check by satisfying the others. All zero, 100 against 100 on one
  // line and -100 against -100 are balanced, so the balance check alone would let them through.
  // 0.29 is there because 0.29 * 100 gives 28.999999999999996 in a double: a test for whole sen
  // that demanded an exact integer would refuse a valid amount. 100 against 100.01 is off by one
  // sen, the smallest difference two valid amounts can have.
  const std::vector<Case> cases = {
      {"balanced", {l(kas, 100, 0), l(modal, 0, 100)}, org_, "2025-03-02", ""},
      // A fraction of a sen is no amount the books hold: refused, naming the line.
      {"within a tenth of a sen",
       {l(kas, 100, 0), l(modal, 0, 100.0005)},
       org_,
       "2025-03-02",
       "Jumlah kredit baris 2 maksimal dua angka desimal"},
      {"integer amounts", {l(kas, 150000, 0), l(modal, 0, 150000)}, org_, "2025-03-02", ""},
      {"to the sen", {l(kas, 0.29, 0), l(modal, 0, 0.29)}, org_, "2025-03-02", ""},
      {"unbalanced", {l(kas, 100, 0), l(modal, 0, 100.01)}, org_, "2025-03-02", "Debit dan kredit tidak seimbang"},
      {"all zero", {l(kas, 0, 0), l(modal, 0, 0)}, org_, "2025-03-02", "Jurnal harus memiliki nilai"},
      {"no lines", json::array(), org_, "2025-03-02", "Jurnal harus memiliki nilai"},
      {"both sides on one line",
       {l(kas, 100, 100)},
       org_,
       "2025-03-02",
       "Satu baris jurnal hanya boleh berisi debit atau kredit, tidak keduanya"},
      {"negative amounts",
       {l(kas, 100, 0), l(modal, -50, 0), l(modal, 0, 50)},
       org_,
       "2025-03-02",
       "Nilai baris jurnal tidak boleh negatif"},
      {"negative that balances",
       {l(kas, -100, 0), l(modal, 0, -100)},
       org_,
       "2025-03-02",
       "Nilai baris jurnal tidak boleh negatif"},
      {"unknown account",
       {l(kas, 100, 0), l("no-such-account", 0, 100)},
       org_,
       "2025-03-02",
       "Akun no-such-account tidak ditemukan"},
      // An account of another organization would be in no report of either.
      {"account of another organization",
       {l(kas, 100, 0), l(other_modal, 0, 100)},
       org_,
       "2025-03-02",
       "Akun " + other_modal + " tidak ditemukan"},
      {"unknown organization",
       {l(kas, 100, 0), l(modal, 0, 100)},
       "no-such-org",
       "2025-03-02",
       "Organisasi tidak ditemukan."},
      {"not a date",
       {l(kas, 100, 0), l(modal, 0, 100)},
       org_,
       "2025-02-30",
       "Tanggal tidak valid: 2025-02-30. Gunakan format YYYY-MM-DD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the snapshot and the next number are read again for each case, because accepted cases
    // change the books for those that follow.
    const std::string before = snapshot();
    const int64_t next = ok("get_next_entry_number", {{"organizationId", org_}});
    json input = {{"organization_id", c.org}, {"date", c.date}, {"description", c.name}, {"lines", c.lines}};
    if (c.error.empty()) {
      json entry = ok("create_journal_entry", {{"input", input}});
      // The number announced before the call is the number the entry gets, so an accepted entry
      // moves the sequence on by one.
      EXPECT_EQ(entry["entry_number"], next);
      EXPECT_EQ(entry["lines"].size(), c.lines.size());
    } else {
      // The full text is compared here, so the line number, the account id and the date inside the
      // messages are part of what is tested.
      EXPECT_EQ(err("create_journal_entry", {{"input", input}}), c.error);
      EXPECT_EQ(snapshot(), before);
      // The number is asked for org_ even when the case names an unknown organization: a refused
      // request must not use up a number of the real one.
      EXPECT_EQ(ok("get_next_entry_number", {{"organizationId", org_}}), next);
    }
  }
}

// The posting helper keeps the balance rule itself, both ways, whatever its
// callers check first: whole sen on every line, and debits equal to credits
// exactly.
TEST_F(JournalTest, PostingHelperRefusesAnEntryUnbalancedEitherWay) {
  const std::string kas = account_id("1-1000"), modal = account_id("3-1000");
  // The helper's message is shorter than the one the bridge command gives for the same fault. The
  // command names the side and the line, as in "Jumlah kredit baris 2 maksimal dua angka desimal".
  const std::string sub_sen = "Nilai baris jurnal maksimal dua angka desimal";
  // One sen too much is tried on the debit side and then on the credit side, since a check written
  // as debit > credit would miss the second. 0.1 + 0.2 is 0.30000000000000004 in a double, so it
  // fails the whole-sen rule before balance matters. Callers must round computed amounts before
  // posting.
  const struct {
    double debit, credit;
    std::string error;  // empty: accepted
  } cases[] = {
      {100, 100, ""},
      {0.29, 0.29, ""},
      {100.01, 100, posting::kUnbalancedText},
      {100, 100.01, posting::kUnbalancedText},
      {100.0005, 100, sub_sen},
      {100, 100.0005, sub_sen},
      {100.0005, 100.0005, sub_sen},  // balanced, but not whole sen
      {0.1 + 0.2, 0.3, sub_sen},      // computed and left unrounded
  };
  for (const auto& c : cases) {
    // std::to_string prints six decimals, so the last case is traced as 0.300000 / 0.300000
    // although its two values differ.
    SCOPED_TRACE(std::to_string(c.debit) + " / " + std::to_string(c.credit));
    const std::vector<posting::Line> lines = {{kas, c.debit, 0, std::nullopt}, {modal, 0, c.credit, std::nullopt}};
    posting::Entry entry{org_, "2025-03-02", "langsung", "manual", std::nullopt, lines};
    const int64_t before = entries();
    // conn stays in scope until the end of the loop body, so the posting and the count after it
    // both happen while it is held.
    auto conn = db_->lock();
    if (c.error.empty()) {
      EXPECT_NO_THROW(posting::check_lines(lines));
      EXPECT_NO_THROW(posting::post(*conn, entry));
      EXPECT_EQ(entries(), before + 1);
    } else {
      try {
        // A try block is used because the message has to be compared, which EXPECT_THROW cannot
        // do. ADD_FAILURE is reached only when nothing was thrown.
        posting::check_lines(lines);
        ADD_FAILURE() << "check_lines accepted it";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.error);
      }
      // post() receives the same lines that check_lines() has just refused and must throw by
      // itself. A caller that skips check_lines() therefore still cannot store such an entry.
      EXPECT_THROW(posting::post(*conn, entry), Error);
      EXPECT_EQ(entries(), before);
    }
  }
}

// A line sent as -0.0 is stored as 0 and answered as stored.
TEST_F(JournalTest, ReplyCarriesTheAmountsAsStored) {
  // One line carries -0.0 as its credit and the other as its debit, so both columns are covered.
  json input = {
      {"organization_id", org_},
      {"date", "2025-03-02"},
      {"description", "Nol negatif"},
      {"lines", json::array({{{"account_id", account_id("1-1000")}, {"debit_amount", 100}, {"credit_amount", -0.0}},
                             {{"account_id", account_id("3-1000")}, {"debit_amount", -0.0}, {"credit_amount", 100}}})}};
  json entry = ok("create_journal_entry", {{"input", input}});
  json listed = ok("list_journal_entries", {{"organizationId", org_}})[0];
  ASSERT_EQ(entry["lines"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The printed text is compared because -0.0 == 0.0 is true for doubles. As numbers the two
    // replies would match even if one of them kept the sign; as text, "-0.0" and "0.0" differ.
    EXPECT_EQ(entry["lines"][i]["debit_amount"].dump(), listed["lines"][i]["debit_amount"].dump());
    EXPECT_EQ(entry["lines"][i]["credit_amount"].dump(), listed["lines"][i]["credit_amount"].dump());
  }
  // signbit tells the two zeros apart directly. Without these two checks the test would also pass
  // if both the reply and the stored row kept the minus sign.
  EXPECT_FALSE(std::signbit(entry["lines"][0]["credit_amount"].get<double>()));
  EXPECT_FALSE(std::signbit(entry["lines"][1]["debit_amount"].get<double>()));
}

TEST_F(JournalTest, ResultNumberingAndAuditRow) {
  // Asking for the next number does not reserve it: the entry created below still gets 1.
  EXPECT_EQ(ok("get_next_entry_number", {{"organizationId", org_}}), 1);
  json input = {
      {"organization_id", org_},
      {"date", "2025-03-05"},
      {"description", "Setoran modal"},
      {"lines", json::array({{{"account_id", account_id("1-1000")},
                              {"debit_amount", 500000},
                              {"credit_amount", 0},
                              {"description", "kas masuk"}},
                             {{"account_id", account_id("3-1000")}, {"debit_amount", 0}, {"credit_amount", 500000}}})}};
  json entry = ok("create_journal_entry", {{"input", input}});
  EXPECT_EQ(entry["entry_number"], 1);
  EXPECT_EQ(entry["source_type"], "manual");
  // A manual entry has no source, so source_id is null. A reversal puts the id of the voided entry
  // there.
  EXPECT_TRUE(entry["source_id"].is_null());
  EXPECT_EQ(entry["is_voided"], false);
  EXPECT_TRUE(entry["warnings"].empty());
  ASSERT_EQ(entry["lines"].size(), 2u);
  EXPECT_EQ(entry["lines"][0]["description"], "kas masuk");
  // The create reply leaves account_name null. The listing command fills it in, so a caller that
  // needs the name has to read it from there.
  EXPECT_TRUE(entry["lines"][0]["account_name"].is_null());
  EXPECT_TRUE(entry["lines"][1]["description"].is_null());
  EXPECT_EQ(entry["lines"][0]["debit_amount"], 500000.0);

  {
    // Scoped: a live statement would hold the reader's snapshot open.
    auto audit = sql().query(
        "SELECT action, entity_type, entity_id, description FROM audit_log WHERE organization_id = ?1", org_);
    // The audit row points at the entry by its id, while its text shows the number people see,
    // "Jurnal #1".
    ASSERT_TRUE(audit.step());
    EXPECT_EQ(audit.text(0), "create");
    EXPECT_EQ(audit.text(1), "journal");
    EXPECT_EQ(audit.text(2), entry["id"]);
    EXPECT_EQ(audit.text(3), "Jurnal #1: Setoran modal");
  }

  // Six entries take the numbers 2 to 7, which makes 8 the next. It is asked for twice because a
  // read must not advance it.
  for (int i = 2; i <= 7; ++i) post("2025-03-06", "isi", {{"1-1000", 1, 0}, {"3-1000", 0, 1}});
  EXPECT_EQ(ok("get_next_entry_number", {{"organizationId", org_}}), 8);
  EXPECT_EQ(ok("get_next_entry_number", {{"organizationId", org_}}), 8);
  // Numbers are per organization.
  std::string other = make_org("Lain");
  EXPECT_EQ(post("2025-03-06", "pertama", {{"1-1000", 1, 0}, {"3-1000", 0, 1}}, other)["entry_number"], 1);
}

TEST_F(JournalTest, NegativeBalanceWarnings) {
  struct Case {
    const char* name;
    std::vector<L> lines;
    std::vector<std::string> warnings;
  };
  // The cases run on the same books, so their order matters. Cash starts at 0 and the first case
  // takes it to -50,000. The second puts 1,000 on 1-2000, which the third takes back to exactly 0,
  // and 0 does not warn. The fourth credits cash twice with 10,000: both warnings show -70,000,
  // the balance after the whole entry, not -60,000 followed by -70,000.
  const std::vector<Case> cases = {
      {"cash goes below zero",
       {{"5-1000", 50000, 0}, {"1-1000", 0, 50000}},
       {"Saldo Kas (1-1000) menjadi negatif: -Rp 50.000"}},
      {"revenue and liability never warn", {{"1-2000", 1000, 0}, {"4-1000", 0, 500}, {"2-1000", 0, 500}}, {}},
      {"asset staying at zero or above", {{"1-2000", 0, 1000}, {"5-1000", 1000, 0}}, {}},
      {"credited twice, warned twice",
       {{"5-1000", 20000, 0}, {"1-1000", 0, 10000}, {"1-1000", 0, 10000}},
       {"Saldo Kas (1-1000) menjadi negatif: -Rp 70.000", "Saldo Kas (1-1000) menjadi negatif: -Rp 70.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json entry = post("2025-03-10", c.name, c.lines);
    // Comparing with the complete list also checks the order of the warnings, and that a case with
    // an empty list gets none.
    EXPECT_EQ(entry["warnings"], json(c.warnings));
  }
  // A fraction below zero keeps its sen.
  post("2025-03-11", "tutup kas", {{"1-1000", 70000, 0}, {"3-1000", 0, 70000}});
  // The entry before this one brought cash from -70,000 back to exactly 0, so the balance is now
  // -0.4. It is written with a decimal comma and without a trailing zero.
  json entry = post("2025-03-11", "sedikit", {{"5-1000", 0.4, 0}, {"1-1000", 0, 0.4}});
  EXPECT_EQ(entry["warnings"], json({"Saldo Kas (1-1000) menjadi negatif: -Rp 0,4"}));
}

// The balance behind the warning is kept as a running total per account:
// it must follow a void, a line's amount or account changed through another
// connection, and an entry taken out of the posted books.
TEST_F(JournalTest, WarningBalanceFollowsEveryChangeOfTheLines) {
  // This helper is not a pure query. It posts an entry that takes the amount out of cash, so every
  // call lowers the balance the next step starts from.
  const auto warnings_of = [&](double credit) {
    return post("2025-03-12", "keluar", {{"5-1000", credit, 0}, {"1-1000", 0, credit}})["warnings"];
  };
  const auto below = [](const char* amount) {
    return json({std::string("Saldo Kas (1-1000) menjadi negatif: ") + amount});
  };
  const json capital = post("2025-03-12", "modal", {{"1-1000", 100000, 0}, {"3-1000", 0, 100000}});
  // Cash is 100,000 - 150,000 = -50,000 after this entry.
  const json spent = post("2025-03-12", "sewa", {{"5-1000", 150000, 0}, {"1-1000", 0, 150000}});
  EXPECT_EQ(spent["warnings"], below("-Rp 50.000"));
  // Voided: its reversal puts the 150,000 back.
  ok("delete_journal_entry", {{"journalEntryId", spent["id"]}});
  const json rent = post("2025-03-12", "sewa lagi", {{"5-1000", 30000, 0}, {"1-1000", 0, 30000}});
  EXPECT_TRUE(rent["warnings"].empty()) << "100,000 - 30,000";
  // Another connection raises that entry from 30,000 to 130,000 ...
  const std::string rent_id = rent["id"];
  // The filter on amounts above zero picks the debit line here and the credit line in the next
  // statement. Both sides have to change, or the entry would no longer balance.
  sql().execute("UPDATE journal_lines SET debit_amount = 130000 WHERE journal_entry_id = ?1 AND debit_amount > 0",
                rent_id);
  sql().execute("UPDATE journal_lines SET credit_amount = 130000 WHERE journal_entry_id = ?1 AND credit_amount > 0",
                rent_id);
  // Cash is now 100,000 - 130,000 = -30,000, and the 1 posted by this call makes it -30,001. A
  // running total that missed the update would stand at 69,999 and give no warning.
  EXPECT_EQ(warnings_of(1), below("-Rp 30.001"));
  // ... moves its credit from cash to capital ...
  sql().execute(
      "UPDATE journal_lines SET account_id = (SELECT account_id FROM journal_lines WHERE journal_entry_id = ?2 "
      "AND credit_amount > 0) WHERE journal_entry_id = ?1 AND credit_amount > 0",
      rent_id, capital["id"].get<std::string>());
  EXPECT_TRUE(warnings_of(1).empty()) << "100,000 - 2";
  // ... and takes the capital entry out of the posted books.
  sql().execute("UPDATE journal_entries SET is_posted = 0 WHERE id = ?1", capital["id"].get<std::string>());
  // With the 100,000 gone, cash holds just the two earlier withdrawals of 1 and this one, which
  // gives -3.
  EXPECT_EQ(warnings_of(1), below("-Rp 3"));
}

TEST_F(JournalTest, ListingPagesFromTheHighestNumber) {
  // The amounts grow with the entry number, 1,000 for the first and 25,000 for the last, so an
  // entry can be recognised by its amount as well.
  for (int i = 1; i <= 25; ++i)
    post("2025-03-01", "Entri " + std::to_string(i), {{"5-1000", 1000.0 * i, 0}, {"1-2000", 0, 1000.0 * i}});
  auto numbers = [&](const json& args) {
    std::vector<int64_t> out;
    for (const json& e : ok("list_journal_entries", args)) out.push_back(e["entry_number"]);
    return out;
  };
  // Counts down and includes both ends: range(25, 6) holds 20 numbers.
  auto range = [](int64_t from, int64_t to) {
    std::vector<int64_t> out;
    for (int64_t n = from; n >= to; --n) out.push_back(n);
    return out;
  };
  // Without arguments, or with nulls, the listing gives page 1 with 20 entries, numbers 25 to 6.
  EXPECT_EQ(numbers({{"organizationId", org_}}), range(25, 6));
  EXPECT_EQ(numbers({{"organizationId", org_}, {"page", nullptr}, {"pageSize", nullptr}}), range(25, 6));
  EXPECT_EQ(numbers({{"organizationId", org_}, {"page", 2}, {"pageSize", 20}}), range(5, 1));
  // Page 2 of 5 skips the numbers 25 to 21 and returns 20 to 16.
  EXPECT_EQ(numbers({{"organizationId", org_}, {"page", 2}, {"pageSize", 5}}), range(20, 16));
  EXPECT_TRUE(numbers({{"organizationId", org_}, {"pageSize", 0}}).empty());
  // This is the largest 64-bit integer. Multiplying it by the page size to get an offset would
  // overflow, yet the answer must be an empty page.
  EXPECT_TRUE(numbers({{"organizationId", org_}, {"page", 9223372036854775807LL}, {"pageSize", 20}}).empty());
  // A fraction or a string is refused instead of being converted to a page number.
  EXPECT_FALSE(call("list_journal_entries", {{"organizationId", org_}, {"page", 2.5}}).ok);
  EXPECT_FALSE(call("list_journal_entries", {{"organizationId", org_}, {"page", "2"}}).ok);

  json first = ok("list_journal_entries", {{"organizationId", org_}, {"pageSize", 1}})[0];
  EXPECT_EQ(first["description"], "Entri 25");
  ASSERT_EQ(first["lines"].size(), 2u);
  EXPECT_EQ(first["lines"][0]["account_code"], "5-1000");
  EXPECT_EQ(first["lines"][0]["account_name"], "Beban Gaji");
  EXPECT_EQ(first["lines"][0]["debit_amount"], 1000.0 * 25);
  // 1-2000 has been credited with 325,000 in total and never debited, but a listed entry still has
  // no warnings. They belong to the reply of the posting call.
  EXPECT_TRUE(first["warnings"].empty());
}

TEST_F(JournalTest, VoidingPostsAMirrorAndRestoresEveryBalance) {
  for (int i = 1; i <= 4; ++i)
    post("2025-02-01", "isi " + std::to_string(i), {{"1-1000", 200000, 0}, {"3-1000", 0, 200000}});
  // The four entries have put 4 * 200,000 = 800,000 into cash.
  const double kas = balance("1-1000"), perlengkapan = balance("1-5000");
  json atk = post("2025-02-15", "Beli ATK", {{"1-5000", 100000, 0}, {"1-1000", 0, 100000}});
  ASSERT_EQ(atk["entry_number"], 5);
  for (int i = 6; i <= 9; ++i) post("2025-02-20", "isi " + std::to_string(i), {{"1-1000", 1, 0}, {"3-1000", 0, 1}});
  // Cash stands at 700,004 here, after the purchase and four later entries of 1. Adding the
  // 100,000 back gives the 800,004 expected once the purchase is voided.
  const double kas_later = balance("1-1000") + 100000;

  EXPECT_TRUE(ok("delete_journal_entry", {{"journalEntryId", atk["id"]}}).is_null());
  json list = ok("list_journal_entries", {{"organizationId", org_}, {"pageSize", 100}});
  const json& reversal = list[0];
  // The list runs from the highest number down and holds ten entries, so index 10 - 5 = 5 is entry
  // number 5. A page size of 100 keeps them on one page; with a smaller page this index would
  // point elsewhere.
  const json& voided = list[list.size() - 5];
  EXPECT_EQ(voided["entry_number"], 5);
  // Voiding keeps the original row and its number. It marks the description and changes the source
  // type from "manual" to "voided".
  EXPECT_EQ(voided["description"], "[BATAL] Beli ATK");
  EXPECT_EQ(voided["source_type"], "voided");
  EXPECT_EQ(voided["is_voided"], true);
  EXPECT_EQ(reversal["entry_number"], 10);
  EXPECT_EQ(reversal["description"], "[KOREKSI] Pembatalan: Beli ATK");
  EXPECT_EQ(reversal["source_type"], "reversal");
  EXPECT_EQ(reversal["source_id"], atk["id"]);
  EXPECT_EQ(reversal["date"], "2025-03-20");  // the day of voiding
  EXPECT_EQ(reversal["is_voided"], false);
  ASSERT_EQ(reversal["lines"].size(), 2u);
  // The reversal keeps the order and accounts of the original lines and swaps their sides: the
  // debit of 1-5000 comes back as a credit, the credit of cash as a debit.
  EXPECT_EQ(reversal["lines"][0]["account_code"], "1-5000");
  EXPECT_EQ(reversal["lines"][0]["credit_amount"], 100000.0);
  EXPECT_EQ(reversal["lines"][1]["account_code"], "1-1000");
  EXPECT_EQ(reversal["lines"][1]["debit_amount"], 100000.0);
  for (const json& l : reversal["lines"]) EXPECT_EQ(l["description"], "Reversal");
  EXPECT_EQ(balance("1-5000"), perlengkapan);
  EXPECT_EQ(balance("1-1000"), kas_later);
  EXPECT_EQ(kas + 4, kas_later);

  // Neither half of a voided pair can be voided again. A second reversal of the purchase would add
  // another 100,000 to cash.
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", atk["id"]}}), "Jurnal ini sudah dibatalkan sebelumnya.");
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", reversal["id"]}}),
            "Jurnal koreksi tidak dapat dibatalkan lagi.");
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", "no-such-entry"}}), "Jurnal tidak ditemukan");
  // Nine posted entries and one reversal make ten, so the three refused calls have written none.
  EXPECT_EQ(entries(), 10);
}

TEST_F(JournalTest, VoidingRespectsClosedPeriodsOfTheEntryDateOnly) {
  json in_march = post("2025-03-10", "Maret", {{"5-1000", 1000, 0}, {"1-2000", 0, 1000}});
  json in_april = post("2025-04-01", "April", {{"5-1000", 2000, 0}, {"1-2000", 0, 2000}});
  ok("finalize_closing",
     {{"organizationId", org_}, {"periodStart", "2025-03-01"}, {"periodEnd", "2025-03-31"}, {"periodType", "monthly"}});
  const std::string before = snapshot();
  // Today (2025-03-20) is inside the closed month: only the entry's own date counts.
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", in_march["id"]}}),
            "Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.");
  EXPECT_EQ(snapshot(), before);
  // The reversal is dated on the day of voiding, which lies inside the closed month, and is still
  // accepted because the entry itself is dated in April.
  ok("delete_journal_entry", {{"journalEntryId", in_april["id"]}});
  // 1,000 from March plus 2,000 from April minus the reversed 2,000 leaves 1,000.
  EXPECT_EQ(balance("5-1000"), 1000);
}

TEST_F(JournalTest, VoidingAnEntryWrittenElsewhereMirrorsIt) {
  // Entries can arrive from elsewhere (synchronised books) without our checks;
  // voiding still cancels them exactly.
  sql().execute(
      "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, is_posted, "
      "created_at, updated_at) VALUES ('synced', ?1, 1, '2025-01-02', 'Dari cloud', 'seed', 1, 'x', 'x')",
      org_);
  sql().execute(
      "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
      "VALUES ('sl1', 'synced', ?1, 10, 0), ('sl2', 'synced', ?2, 0, 10)",
      account_id("5-1000"), account_id("1-1000"));
  ok("delete_journal_entry", {{"journalEntryId", "synced"}});
  EXPECT_EQ(balance("5-1000"), 0);
  EXPECT_EQ(balance("1-1000"), 0);
  // The inserted entry and its reversal. Both balances are 0 because the pair cancels out, not
  // because the entry was removed.
  EXPECT_EQ(entries(), 2);
}

}  // namespace
}  // namespace brivel::testing
