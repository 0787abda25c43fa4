// Closed periods, adjustment entries and the annual closing entry, through the
// bridge on a real database file.
#include <gtest/gtest.h>

#include "ledger_fixture.hpp"

namespace brivel::testing {
namespace {

using ClosingTest = LedgerTest;

// Argument object for the commands that address a period by its exact dates, such as unlock_period
// and list_adjustment_entries.
json range(const std::string& org, const std::string& start, const std::string& end) {
  return {{"organizationId", org}, {"periodStart", start}, {"periodEnd", end}};
}
// finalize_closing takes the same range plus a type. The type is not checked here, so a test can
// pass a bad one.
json closing(const std::string& org, const std::string& start, const std::string& end, const std::string& type) {
  json args = range(org, start, end);
  args["periodType"] = type;
  return args;
}

// The steps build on one another: each check depends on which ranges are closed at that point, so
// reordering them changes the expected answers.
TEST_F(ClosingTest, CloseAndUnlockRoundTrip) {
  // An empty org stands for the fixture's own organization; pass another id to check that a closed
  // period does not spill over.
  auto closed = [&](const std::string& date, const std::string& org = "") {
    return ok("is_period_closed", {{"organizationId", org.empty() ? org_ : org}, {"date", date}}).get<bool>();
  };
  std::string id = ok("finalize_closing", closing(org_, "2025-03-01", "2025-03-31", "monthly"));
  // A plain close writes no journal entry, so the link to one stays null. The annual closing entry
  // fills it in.
  EXPECT_EQ(count("closing_periods WHERE id = '" + id +
                  "' AND status = 'closed' AND closed_at IS NOT NULL "
                  "AND closing_journal_entry_id IS NULL"),
            1);
  // Closing an identical range twice is refused, and no second row appears.
  EXPECT_EQ(err("finalize_closing", closing(org_, "2025-03-01", "2025-03-31", "monthly")), "Periode ini sudah ditutup");
  EXPECT_EQ(count("closing_periods"), 1);

  // The days just outside and just inside each end: both the start and the end date count as
  // closed.
  const std::pair<const char*, bool> dates[] = {
      {"2025-02-28", false}, {"2025-03-01", true}, {"2025-03-31", true}, {"2025-04-01", false}};
  for (auto [date, expected] : dates) EXPECT_EQ(closed(date), expected) << date;
  std::string other = make_org("Lain");
  EXPECT_FALSE(closed("2025-03-15", other));
  // The row covers 10 May but has status 'open'. A date is closed by the status of the row, not by
  // the mere presence of one.
  sql().execute(
      "INSERT INTO closing_periods (id, organization_id, period_type, start_date, end_date, status) "
      "VALUES ('open-row', ?1, 'monthly', '2025-05-01', '2025-05-31', 'open')",
      org_);
  EXPECT_FALSE(closed("2025-05-10"));

  // Nested and overlapping ranges stand side by side; only an exact range reopens.
  ok("finalize_closing", closing(org_, "2025-03-01", "2025-03-30", "monthly"));
  // 1 to 15 March lies inside both closed ranges but equals neither, so there is nothing to
  // reopen.
  EXPECT_EQ(err("unlock_period", range(org_, "2025-03-01", "2025-03-15")),
            "Periode tidak ditemukan atau sudah terbuka");
  EXPECT_EQ(ok("unlock_period", range(org_, "2025-03-01", "2025-03-30")), "Periode berhasil dibuka kembali");
  // 15 March is still covered by the range ending on the 31st. A date opens only when no closed
  // range contains it any more, as the next two steps show.
  EXPECT_TRUE(closed("2025-03-15"));
  ok("unlock_period", range(org_, "2025-03-01", "2025-03-31"));
  EXPECT_FALSE(closed("2025-03-15"));
  EXPECT_EQ(err("unlock_period", range(org_, "2025-03-01", "2025-03-31")),
            "Periode tidak ditemukan atau sudah terbuka");
  // The open row is never "reopened": it is not a closed period.
  EXPECT_EQ(err("unlock_period", range(org_, "2025-05-01", "2025-05-31")),
            "Periode tidak ditemukan atau sudah terbuka");

  // A month inside a closed year stays closed when the month alone is reopened.
  ok("finalize_closing", closing(org_, "2025-06-01", "2025-06-30", "monthly"));
  // The annual range overlaps the closed June and is still accepted, since only an identical range
  // counts as a duplicate.
  ok("finalize_closing", closing(org_, "2025-01-01", "2025-12-31", "annual"));
  ok("unlock_period", range(org_, "2025-06-01", "2025-06-30"));
  EXPECT_TRUE(closed("2025-06-15"));
}

// Each call has one bad argument and is otherwise valid, so each message can be traced to its own
// check. One snapshot serves all three, because none may write.
TEST_F(ClosingTest, FinalizeRefusesBadTypeDatesAndOrganizations) {
  const std::string before = snapshot();
  EXPECT_EQ(err("finalize_closing", closing(org_, "2025-03-01", "2025-03-31", "weekly")),
            "Jenis periode (period_type) tidak valid; pilihan yang diizinkan: monthly, annual");
  EXPECT_EQ(err("finalize_closing", closing("no-such-org", "2025-03-01", "2025-03-31", "monthly")),
            "Organisasi tidak ditemukan.");
  // Month and day must be zero-padded: 2025-3-1 is refused even though it can be read as a date.
  EXPECT_EQ(err("finalize_closing", closing(org_, "2025-3-1", "2025-03-31", "monthly")),
            "Tanggal tidak valid: 2025-3-1. Gunakan format YYYY-MM-DD.");
  EXPECT_EQ(snapshot(), before);
}

using AdjustmentTest = LedgerTest;

TEST_F(AdjustmentTest, CreateRulesAndAuditRow) {
  // This takes entry number 1, which is why the first accepted adjustment further down is expected
  // to be number 2.
  post("2025-03-01", "isi", {{"1-1000", 5, 0}, {"3-1000", 0, 5}});
  ok("finalize_closing", closing(org_, "2025-02-01", "2025-02-28", "monthly"));
  // Leaves only the date and the lines to the caller, so a refusal depends on those two.
  auto input = [&](const std::string& date, const std::vector<L>& ls) {
    return json{
        {"input", {{"organization_id", org_}, {"date", date}, {"description", "Akrual gaji"}, {"lines", lines(ls)}}}};
  };
  struct Case {
    const char* name;
    std::string date;
    std::vector<L> lines;
    std::string error;
  };
  // Each row breaks one rule and keeps the others where it can. The two-sided line has 100 on both
  // sides, and the negative one sums to 300 - 100 = 200 against 200, so both balance in total and
  // only the check on single lines can refuse them. The all-zero entry balances as well, but has
  // no value.
  const std::vector<Case> refused = {
      {"no lines", "2025-03-31", {}, "Jurnal penyesuaian harus memiliki nilai"},
      {"all zero", "2025-03-31", {{"5-1000", 0, 0}, {"2-1000", 0, 0}}, "Jurnal penyesuaian harus memiliki nilai"},
      {"off by two cents",
       "2025-03-31",
       {{"5-1000", 100000.02, 0}, {"2-1000", 0, 100000}},
       "Debit dan kredit tidak seimbang"},
      {"closed month",
       "2025-02-28",
       {{"5-1000", 100000, 0}, {"2-1000", 0, 100000}},
       "Periode untuk tanggal ini sudah ditutup dan tidak dapat diubah. Gunakan tanggal dalam periode yang masih "
       "terbuka."},
      {"two-sided line",
       "2025-03-31",
       {{"5-1000", 100, 100}},
       "Satu baris jurnal hanya boleh berisi debit atau kredit, tidak keduanya"},
      {"negative line",
       "2025-03-31",
       {{"5-1000", 300, 0}, {"5-1001", -100, 0}, {"2-1000", 0, 200}},
       "Nilai baris jurnal tidak boleh negatif"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const std::string before = snapshot();
    EXPECT_EQ(err("create_adjustment_entry", input(c.date, c.lines)), c.error);
    EXPECT_EQ(snapshot(), before);
  }

  std::string id = ok("create_adjustment_entry", input("2025-03-31", {{"5-1000", 100000, 0}, {"2-1000", 0, 100000}}));
  // Number 2 also shows that the refused attempts used up no entry numbers.
  EXPECT_EQ(count("journal_entries WHERE id = '" + id +
                  "' AND source_type = 'adjustment' AND entry_number = 2 "
                  "AND source_id IS NULL AND is_posted = 1"),
            1);
  EXPECT_EQ(count("journal_lines WHERE journal_entry_id = '" + id + "'"), 2);
  // The audit text repeats the entry number and the description, so it depends on the number
  // assigned when the entry is saved.
  EXPECT_EQ(count("audit_log WHERE entity_type = 'adjustment' AND action = 'create' AND entity_id = '" + id +
                  "' AND description = 'Jurnal penyesuaian #2: Akrual gaji'"),
            1);
  // An adjustment balances as every entry does, exactly in whole sen: a
  // fraction of a sen is refused naming its line, and a sen apart is apart
  // (two such entries would leave the trial balance two apart).
  EXPECT_EQ(err("create_adjustment_entry", input("2025-03-31", {{"5-1000", 100000.009, 0}, {"2-1000", 0, 100000}})),
            "Jumlah debit baris 1 maksimal dua angka desimal");
  // Lines are counted from 1 in the message, and the side at fault is named: here the credit of
  // the second line.
  EXPECT_EQ(err("create_adjustment_entry", input("2025-03-31", {{"5-1000", 100000, 0}, {"2-1000", 0, 100000.009}})),
            "Jumlah kredit baris 2 maksimal dua angka desimal");
  // Both amounts have at most two decimals, so the precision check passes and the difference of
  // 0.01 is what gets refused.
  EXPECT_EQ(err("create_adjustment_entry", input("2025-03-31", {{"5-1000", 100000.01, 0}, {"2-1000", 0, 100000}})),
            "Debit dan kredit tidak seimbang");
  ok("create_adjustment_entry", input("2025-03-31", {{"5-1000", 100000.01, 0}, {"2-1000", 0, 100000.01}}));
  // The opening post and the two accepted adjustments; the three refusals in between added
  // nothing.
  EXPECT_EQ(entries(), 3);
}

// The list is expected by date, then in the order the entries were numbered. Entries outside the
// range and manual entries inside it are left out.
TEST_F(AdjustmentTest, ListShowsAdjustmentKindsOfThePeriodInOrder) {
  post("2025-03-05", "manual", {{"5-1000", 10, 0}, {"1-2000", 0, 10}});
  // One debit against two credits of half the amount, for example 3000 against 1500 and 1500. Each
  // entry therefore has three lines, and its total is the sum of one side, not of both.
  auto adjust = [&](const std::string& date, double amount) {
    return ok("create_adjustment_entry",
              {{"input",
                {{"organization_id", org_},
                 {"date", date},
                 {"description", "Penyesuaian " + date},
                 {"lines", lines({{"5-1001", amount, 0}, {"2-1000", 0, amount / 2}, {"2-2000", 0, amount / 2}})}}}})
        .get<std::string>();
  };
  // The later date is created first, so a list in order of creation would fail the comparison
  // below.
  std::string late = adjust("2025-03-31", 3000);
  std::string early = adjust("2025-03-10", 1000);
  adjust("2025-04-01", 500);  // the day after the period
  // Entries of the asset run and stock count are written by other features;
  // here they are plain rows of those kinds.
  for (const char* kind : {"depreciation", "amortization", "stock_opname", "stock_revaluation"}) {
    // The kind serves as id, description and source_type at once, which lets the expected list
    // name these rows by kind. Numbers continue from the highest in the organization, so the rows
    // follow the adjustment of the same day.
    sql().execute(
        "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, is_posted, "
        "created_at, updated_at) VALUES (?1, ?2, (SELECT MAX(entry_number) + 1 FROM journal_entries WHERE "
        "organization_id = ?2), '2025-03-31', ?1, ?1, 1, 'x', 'x')",
        std::string(kind), org_);
    // Each entry gets a balanced pair of 700, with line ids made from the kind plus '-d' or '-c'.
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) "
        "VALUES (?1 || '-d', ?1, ?2, 700, 0), (?1 || '-c', ?1, ?3, 0, 700)",
        std::string(kind), account_id("5-1000"), account_id("1-7000"));
  }
  json list = ok("list_adjustment_entries", range(org_, "2025-03-01", "2025-03-31"));
  std::vector<std::string> ids;
  for (const json& e : list) ids.push_back(e["id"]);
  // The amortization row is inserted like the others but is not among the expected kinds. The
  // manual entry of 5 March and the adjustment of 1 April are absent too.
  EXPECT_EQ(ids, (std::vector<std::string>{early, late, "depreciation", "stock_opname", "stock_revaluation"}));
  EXPECT_EQ(list[1]["total"], 3000.0);
  EXPECT_EQ(list[1]["source_type"], "adjustment");
  // An assertion and not an expectation, because the checks after it index into the lines.
  ASSERT_EQ(list[1]["lines"].size(), 3u);
  EXPECT_EQ(list[1]["lines"][0]["account_code"], "5-1001");
  EXPECT_EQ(list[1]["lines"][0]["account_name"], "Beban Sewa");
  EXPECT_EQ(list[3]["total"], 700.0);

  // A voided adjustment leaves the list.
  ok("delete_journal_entry", {{"journalEntryId", early}});
  // Five entries less the voided one. The voided entry is gone from the list although its date
  // lies in the range.
  EXPECT_EQ(ok("list_adjustment_entries", range(org_, "2025-03-01", "2025-03-31")).size(), 4u);
}

// One line of a closing entry as the tests compare it, with the account given by code so that
// expected values can be written by hand.
struct YearLine {
  std::string code;
  double debit;
  double credit;
  std::string description;
};

class AnnualClosing : public LedgerTest {
 protected:
  // Returns the id of the closing entry. Besides posting that entry, the command closes the year,
  // so later writes dated in it are refused.
  std::string close(int year) {
    return ok("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", year}});
  }
  // Ordered by rowid, that is, in the order the lines were inserted. The expected lists therefore
  // also fix the order in which the closing entry is built.
  std::vector<YearLine> closing_lines(const std::string& entry_id) {
    std::vector<YearLine> out;
    auto st = sql().query(
        "SELECT a.code, jl.debit_amount, jl.credit_amount, jl.description FROM journal_lines jl "
        "JOIN accounts a ON a.id = jl.account_id WHERE jl.journal_entry_id = ?1 ORDER BY jl.rowid",
        entry_id);
    while (st.step()) out.push_back(YearLine{st.text(0), st.real(1), st.real(2), st.text(3)});
    return out;
  }
  void expect_lines(const std::string& entry_id, const std::vector<YearLine>& expected) {
    auto got = closing_lines(entry_id);
    // A size mismatch leaves this helper before the loop can read past the end of either list. The
    // calling test still continues.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(expected[i].code);
      EXPECT_EQ(got[i].code, expected[i].code);
      // Amounts are sums of doubles, so they are compared within a tiny tolerance, while codes and
      // descriptions must match exactly.
      EXPECT_NEAR(got[i].debit, expected[i].debit, 1e-9);
      EXPECT_NEAR(got[i].credit, expected[i].credit, 1e-9);
      EXPECT_EQ(got[i].description, expected[i].description);
    }
  }
};

// Closing puts each balance on its opposite side and carries the difference to 3-2000. Profit:
// 50,000,000 - 20,000,000 - 10,000,000 = 20,000,000 in credit. Loss: 15,000,000 - 10,000,000 =
// 5,000,000 in debit. With a zero net the line is still written, with 0 on both sides and the
// profit wording.
TEST_F(AnnualClosing, ProfitLossAndZeroNet) {
  struct Case {
    const char* name;
    double revenue;
    double salaries;
    double cogs;
    YearLine retained;
  };
  const Case cases[] = {
      {"profit",
       50000000,
       20000000,
       10000000,
       {"3-2000", 0, 50000000.0 - 20000000 - 10000000, "Laba bersih ke Laba Ditahan"}},
      {"loss", 10000000, 15000000, 0, {"3-2000", 15000000.0 - 10000000, 0, "Rugi bersih dari Laba Ditahan"}},
      {"zero net", 7000000, 7000000, 0, {"3-2000", 0, 0, "Laba bersih ke Laba Ditahan"}},
  };
  // Raised before use, so the cases run in 2021, 2022 and 2023. They share one database, and each
  // needs a year that is not yet closed.
  int year = 2020;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++year;
    const std::string y = std::to_string(year);
    post(y + "-03-01", "Penjualan", {{"1-2000", c.revenue, 0}, {"4-1000", 0, c.revenue}});
    post(y + "-06-30", "Gaji", {{"5-1000", c.salaries, 0}, {"1-2000", 0, c.salaries}});
    // An account without movement gets no closing line, so a case with no cogs posts nothing here
    // and expects no 5-2000 line below.
    if (c.cogs > 0) post(y + "-09-30", "HPP", {{"5-2000", c.cogs, 0}, {"1-4000", 0, c.cogs}});
    // Next year's entries do not count.
    post(std::to_string(year + 1) + "-01-05", "Tahun depan", {{"1-2000", 999, 0}, {"4-1000", 0, 999}});

    std::string id = close(year);
    auto header = sql().query("SELECT date, description, source_type FROM journal_entries WHERE id = ?1", id);
    ASSERT_TRUE(header.step());
    EXPECT_EQ(header.text(0), y + "-12-31");
    EXPECT_EQ(header.text(1), "Jurnal Penutup Tahun " + y);
    EXPECT_EQ(header.text(2), "closing");
    // Revenue comes first, then expenses by code, and the line for 3-2000 last.
    std::vector<YearLine> expected = {{"4-1000", c.revenue, 0, "Tutup pendapatan"},
                                      {"5-1000", 0, c.salaries, "Tutup beban"}};
    if (c.cogs > 0) expected.push_back({"5-2000", 0, c.cogs, "Tutup beban"});
    expected.push_back(c.retained);
    expect_lines(id, expected);
    // The annual close covers the whole calendar year and stores the id of its entry, which a
    // plain finalize_closing leaves null.
    EXPECT_EQ(count("closing_periods WHERE period_type = 'annual' AND start_date = '" + y + "-01-01' AND end_date = '" +
                    y + "-12-31' AND status = 'closed' AND closing_journal_entry_id = '" + id + "'"),
              1);

    const int64_t before = entries();
    EXPECT_EQ(err("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", year}}),
              "Tahun fiskal ini sudah ditutup");
    EXPECT_EQ(entries(), before);
    // Reopening the year leaves the closing entry posted: nothing is left to close.
    ok("unlock_period", range(org_, y + "-01-01", y + "-12-31"));
    // With the year open again, the refusal is no longer about a closed year. The closing entry
    // still counts, so the revenue and expense balances of the year are already zero.
    EXPECT_EQ(err("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", year}}),
              "Tidak ada saldo pendapatan/beban untuk ditutup");
    // A range that was reopened can be closed again under the same dates.
    ok("finalize_closing", closing(org_, y + "-01-01", y + "-12-31", "annual"));
    // The next year's stray entry is closed with it later; clear it now.
    post(std::to_string(year + 1) + "-01-05", "Koreksi", {{"4-1000", 999, 0}, {"1-2000", 0, 999}});
  }
}

// The entry is posted while 2024 is open and can no longer be voided once the annual close has
// run, so the lock also covers entries that existed before it.
TEST_F(AnnualClosing, ClosedYearLocksItsDates) {
  json june = post("2024-06-30", "Jasa", {{"1-2000", 800, 0}, {"4-1000", 0, 800}});
  close(2024);
  EXPECT_EQ(err("delete_journal_entry", {{"journalEntryId", june["id"]}}),
            "Tidak bisa membatalkan jurnal pada periode yang sudah ditutup.");
  EXPECT_TRUE(ok("is_period_closed", {{"organizationId", org_}, {"date", "2024-06-30"}}).get<bool>());
}

// Accounts may stand on either side, and the closing line must take the opposite one with a
// positive amount, since negative amounts are refused. Simply debiting revenue and crediting
// expenses would give -500 and -300 here.
TEST_F(AnnualClosing, ResidueAndUnusualSignsNeverMakeRefusedLines) {
  // 0.1 + 0.2 - 0.3 leaves floating-point residue on 4-2000: no line for it.
  post("2024-02-01", "a", {{"1-2000", 0.1, 0}, {"4-2000", 0, 0.1}});
  post("2024-02-02", "b", {{"1-2000", 0.2, 0}, {"4-2000", 0, 0.2}});
  post("2024-02-03", "c", {{"4-2000", 0.3, 0}, {"1-2000", 0, 0.3}});
  // A revenue account standing on the debit side (returns beyond sales) and an
  // expense account standing on the credit side (refunds beyond costs).
  post("2024-03-01", "retur", {{"4-1000", 500, 0}, {"1-2000", 0, 500}});
  post("2024-03-02", "refund", {{"1-2000", 300, 0}, {"5-1004", 0, 300}});
  post("2024-03-03", "gaji", {{"5-1000", 1000, 0}, {"1-2000", 0, 1000}});
  std::string id = close(2024);
  // The net is -500 - (1000 - 300) = -1200, a loss, so 3-2000 is debited 1200. Both sides then sum
  // to 1500: 300 + 1200 against 500 + 1000. No line for 4-2000 is expected.
  expect_lines(id, {{"4-1000", 0, 500, "Tutup pendapatan"},
                    {"5-1000", 0, 1000, "Tutup beban"},
                    {"5-1004", 300, 0, "Tutup beban"},
                    {"3-2000", -(-500.0 - (1000 - 300)), 0, "Rugi bersih dari Laba Ditahan"}});
  // The tolerance is half a sen, which lets the residue left on 4-2000 pass as zero.
  for (const char* code : {"4-1000", "4-2000", "5-1000", "5-1004"}) EXPECT_NEAR(balance(code), 0, 0.005) << code;
}

// Covers a year without balances, years that are not valid, and a chart without the account that
// receives the result. Each must leave the books as they were.
TEST_F(AnnualClosing, RefusalsWriteNothing) {
  const std::string before = snapshot();
  EXPECT_EQ(err("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2024}}),
            "Tidak ada saldo pendapatan/beban untuk ditutup");
  EXPECT_EQ(err("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 20245}}),
            "Tahun fiskal tidak valid: 20245");
  // A fractional year and a year given as text must fail, not be rounded or converted. Only the
  // failure is checked, not its wording.
  EXPECT_FALSE(call("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2025.5}}).ok);
  EXPECT_FALSE(call("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", "2025"}}).ok);
  EXPECT_EQ(snapshot(), before);

  // Gives the year 800 of revenue to close. Without it the command would stop at the empty-year
  // refusal and not reach the missing account.
  post("2024-05-01", "Jasa", {{"1-2000", 800, 0}, {"4-1000", 0, 800}});
  // Only the code changes; the account row stays. The lookup goes by code, so moving it out of
  // 3-2xxx is enough to make it fail.
  sql().execute("UPDATE accounts SET code = '3-9000' WHERE organization_id = ?1 AND code = '3-2000'", org_);
  // Taken after the post and the code change, so that the comparison covers only what the refused
  // command does.
  const std::string with_revenue = snapshot();
  EXPECT_EQ(err("generate_annual_closing_entry", {{"organizationId", org_}, {"fiscalYear", 2024}}),
            "Akun Laba Ditahan (3-2xxx) tidak ditemukan");
  EXPECT_EQ(snapshot(), with_revenue);
}

}  // namespace
}  // namespace brivel::testing
