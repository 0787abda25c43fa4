// The assistant: the local provider's rules as tables of inputs and expected
// texts, and the five commands through the bridge on a real database (with
// the clock pinned where the current month matters).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "ai/bedrock_provider.hpp"
#include "ai/stub_provider.hpp"
#include "support.hpp"
#include "util/clock.hpp"
#include "util/number_text.hpp"

namespace brivel {
namespace {

using json = nlohmann::json;
using ai::provider::AccountInfo;
using ai::provider::AdvisorContext;
using ai::provider::InsightContext;
using ai::provider::SuggestionContext;
using ai::provider::ValidationContext;
using ai::stub_provider::StubProvider;

// ---- advisor rules -----------------------------------------------------------------

AdvisorContext advisor_context(const std::string& question, double revenue = 10000000, double expenses = 8000000,
                               double cash = 5000000, double receivables = 2000000, double payables = 1000000) {
  // This plain context stands in for the database, so the advisor rules can be tested on their
  // own. The default figures give a profit of 2.000.000, a margin of 20 %, an expense ratio of 80
  // % and a runway of 7.5 months (5.000.000 over a twelfth of 8.000.000). Tests that rely on the
  // defaults depend on those ratios, so changing one default moves several expected texts.
  AdvisorContext ctx;
  ctx.question = question;
  ctx.organization_name = "Toko Maju";
  ctx.revenue = revenue;
  ctx.expenses = expenses;
  ctx.cash = cash;
  ctx.receivables = receivables;
  ctx.payables = payables;
  ctx.transaction_count = 12;
  return ctx;
}

// Topics are found by substring in the lower-cased question, and a question that fits two topics
// goes to the one tested first: "Pendapatan dan laba" is answered as revenue although "laba" has a
// topic too. A question that matches nothing, the empty one included, gets the summary.
TEST(AssistantAdvisorRules, QuestionPicksTheFirstMatchingTopic) {
  struct Case {
    const char* question;
    const char* heading;
  } cases[] = {
      {"Berapa pendapatan saya?", "📊 **Analisis Pendapatan Toko Maju**"},
      {"Omzet bulan ini", "📊 **Analisis Pendapatan Toko Maju**"},
      {"Pendapatan dan laba saya?", "📊 **Analisis Pendapatan Toko Maju**"},  // topic order decides
      {"Biaya apa yang terbesar?", "📊 **Analisis Beban Toko Maju**"},
      {"Bagaimana keuangan saya?", "💰 **Posisi Kas Toko Maju**"},  // keuangan contains "uang"
      {"LIKUIDITAS", "💰 **Posisi Kas Toko Maju**"},
      {"\u212AAS", "💰 **Posisi Kas Toko Maju**"},               // Kelvin sign lower-cases to k
      {"Apakah ada keuntungan?", "📈 **Laba Rugi Toko Maju**"},  // through "untung"
      {"berapa pajak bulan ini", "🧾 **Estimasi Pajak Toko Maju**"},
      {"PPh final?", "🧾 **Estimasi Pajak Toko Maju**"},
      {"Siapa yang belum ditagih?", "📋 **Piutang Toko Maju**"},
      {"Halo", "📊 **Ringkasan Keuangan Toko Maju**"},
      {"", "📊 **Ringkasan Keuangan Toko Maju**"},
  };
  StubProvider stub;
  for (const Case& c : cases) {
    auto answer = stub.ask_advisor(advisor_context(c.question));
    // The length is counted in bytes, which keeps the emoji whole because the same literal
    // supplies both the length and the expected text. An answer shorter than the heading makes the
    // comparison fail instead of throwing.
    EXPECT_EQ(answer.answer.substr(0, std::string(c.heading).size()), c.heading) << c.question;
    EXPECT_EQ(answer.data_references, std::vector<std::string>{"data lokal"});
  }
}

// Whole texts are compared here, so line breaks, number format and evaluation are all pinned.
// Amounts use a dot for thousands and a comma for decimals, and a minus sign goes before "Rp".
TEST(AssistantAdvisorRules, FullAnswersOfEachTopic) {
  StubProvider stub;
  // Revenue 10.000.000, expenses 8.000.000: margin 20 %, expense ratio 80 %.
  EXPECT_EQ(stub.ask_advisor(advisor_context("pendapatan")).answer,
            "📊 **Analisis Pendapatan Toko Maju**\n\nTotal pendapatan: Rp 10.000.000\n\nMargin laba: 20%\n\n"
            "Margin laba moderat. Masih ada ruang untuk optimasi.");
  // 8.000.000 of 10.000.000 is 80 %, which lies above the 70 % limit but not above the 90 % one,
  // hence the middle evaluation.
  EXPECT_EQ(stub.ask_advisor(advisor_context("beban")).answer,
            "📊 **Analisis Beban Toko Maju**\n\nTotal beban: Rp 8.000.000\nRasio beban terhadap pendapatan: 80%\n\n"
            "⚠️ Beban relatif tinggi. Identifikasi pos yang bisa ditekan.");
  // Cash 1.500.000 against a twelfth of 12.000.000: 1.5 months.
  EXPECT_EQ(stub.ask_advisor(advisor_context("kas", 20000000, 12000000, 1500000, 700000, 300000)).answer,
            "💰 **Posisi Kas Toko Maju**\n\nKas tersedia: Rp 1.500.000\nPiutang belum terima: Rp 700.000\n"
            "Utang harus bayar: Rp 300.000\n\nRunway: ~1,5 bulan\n\n"
            "🚨 Kas rendah! Segera tagih piutang dan tunda pengeluaran non-esensial.");
  // A loss keeps its sign in both places: 1.000.000 - 1.250.000 gives -Rp 250.000, and divided by
  // revenue that is -25 %.
  EXPECT_EQ(stub.ask_advisor(advisor_context("laba", 1000000, 1250000)).answer,
            "📈 **Laba Rugi Toko Maju**\n\nPendapatan: Rp 1.000.000\nBeban: Rp 1.250.000\n"
            "**Laba bersih: -Rp 250.000**\n\nMargin: -25%\n\n"
            "🚨 Usaha merugi. Evaluasi segera: apakah karena bulan awal operasi atau ada masalah struktural?");
  // The fractional turnover checks rounding to whole sen: 1.234.567,89 * 0.005 = 6.172,83945,
  // shown as 6.172,84.
  EXPECT_EQ(stub.ask_advisor(advisor_context("pajak", 1234567.89)).answer,
            "🧾 **Estimasi Pajak Toko Maju**\n\nOmzet: Rp 1.234.567,89\nPPh Final 0,5%: Rp 6.172,84\n\n"
            "Pajak ini dibayar setiap bulan paling lambat tanggal 15 bulan berikutnya.\n\n"
            "UMKM dengan omzet < Rp 500 juta/tahun dikenai tarif final 0,5% dari omzet bruto (PP 55/2022).");
  // Receivables of 2.000.000 stay below half of the 5.000.000 cash, so no collection warning
  // appears.
  EXPECT_EQ(stub.ask_advisor(advisor_context("piutang")).answer,
            "📋 **Piutang Toko Maju**\n\nTotal piutang belum dibayar: Rp 2.000.000\n\n"
            "Piutang dalam proporsi wajar terhadap kas.");

  AdvisorContext summary = advisor_context("apa kabar?");
  // A four-digit count is needed to show that transaction counts are grouped like amounts; the
  // default of 12 would pass without any grouping.
  summary.transaction_count = 1234;
  auto answer = stub.ask_advisor(summary);
  EXPECT_EQ(answer.answer,
            "📊 **Ringkasan Keuangan Toko Maju**\n\n• Pendapatan: Rp 10.000.000\n• Beban: Rp 8.000.000\n"
            "• Laba: Rp 2.000.000\n• Kas: Rp 5.000.000\n• Piutang: Rp 2.000.000\n• Utang: Rp 1.000.000\n"
            "• 1.234 transaksi tercatat\n\nTanyakan hal spesifik seperti: \"Bagaimana posisi kas?\", "
            "\"Berapa pajak bulan ini?\", atau \"Apakah laba saya sehat?\"");
  EXPECT_EQ(answer.suggestions, (std::vector<std::string>{"Coba tanya: \"Bagaimana posisi kas saya?\"",
                                                          "Coba tanya: \"Berapa laba bulan ini?\"",
                                                          "Coba tanya: \"Berapa pajak yang harus dibayar?\""}));
}

// Each limit is tried on the exact value and just past it. Revenue margin is healthy above 30 and
// low below 10; the expense ratio is high above 70 and very high above 90; profit is thin below a
// margin of 5. With expenses of 1200 a month costs 100, so cash of 400 is a runway of 4 and
// healthy, while 399 gives 3.99 and a warning.
TEST(AssistantAdvisorRules, EvaluationThresholdsAreStrict) {
  struct Case {
    const char* question;
    double revenue, expenses, cash, receivables;
    const char* evaluation;  // the answer's last line
  } cases[] = {
      {"pendapatan", 100, 60, 0, 0, "✅ Margin laba sehat. Pertahankan strategi ini."},
      {"pendapatan", 100, 70, 0, 0, "Margin laba moderat. Masih ada ruang untuk optimasi."},  // exactly 30
      {"pendapatan", 100, 90, 0, 0, "Margin laba moderat. Masih ada ruang untuk optimasi."},  // exactly 10
      {"pendapatan", 100, 91, 0, 0, "⚠️ Margin laba rendah. Pertimbangkan menaikkan harga atau menekan biaya."},
      {"pendapatan", 0, 0, 0, 0, "⚠️ Margin laba rendah. Pertimbangkan menaikkan harga atau menekan biaya."},
      {"beban", 100, 91, 0, 0, "⚠️ Beban sangat tinggi, hampir menyamai pendapatan. Perlu evaluasi mendesak."},
      {"beban", 100, 90, 0, 0, "⚠️ Beban relatif tinggi. Identifikasi pos yang bisa ditekan."},
      {"beban", 100, 70, 0, 0, "✅ Rasio beban masih wajar."},
      {"beban", 0, 500, 0, 0, "✅ Rasio beban masih wajar."},  // no revenue: ratio 0
      {"kas", 0, 1200, 400, 0, "✅ Posisi kas sehat."},        // runway exactly 4
      {"kas", 0, 1200, 399, 0, "⚠️ Kas cukup untuk beberapa bulan. Monitor ketat."},
      {"kas", 0, 1200, 200, 0, "⚠️ Kas cukup untuk beberapa bulan. Monitor ketat."},  // exactly 2
      {"kas", 0, 0, 0, 0, "✅ Posisi kas sehat."},                                         // runway 99
      {"laba", 0, 0, 0, 0, "⚠️ Laba sangat tipis. Satu pengeluaran tak terduga bisa bikin rugi."},
      {"laba", 100, 95, 0, 0, "✅ Usaha menguntungkan."},  // margin exactly 5
      {"laba", 100, 96, 0, 0, "⚠️ Laba sangat tipis. Satu pengeluaran tak terduga bisa bikin rugi."},
      {"piutang", 0, 0, 1000, 500, "Piutang dalam proporsi wajar terhadap kas."},  // exactly half
      {"piutang", 0, 0, 1000, 501, "⚠️ Piutang besar dibanding kas. Prioritaskan penagihan."},
  };
  StubProvider stub;
  for (const Case& c : cases) {
    std::string answer =
        stub.ask_advisor(advisor_context(c.question, c.revenue, c.expenses, c.cash, c.receivables)).answer;
    // The evaluation is the last paragraph of these answers, so cutting after the final blank line
    // isolates it from the figures, which differ from row to row.
    std::string last = answer.substr(answer.rfind("\n\n") + 2);
    EXPECT_EQ(last, c.evaluation) << c.question << " " << c.revenue << "/" << c.expenses << "/" << c.cash;
  }
  // Without expenses there is nothing to divide cash by, and the runway is reported as 99 months
  // even when cash is 0. The next check is the same case for the margin, which becomes 0 % when
  // there is no revenue.
  EXPECT_NE(stub.ask_advisor(advisor_context("kas", 0, 0, 0, 0)).answer.find("Runway: ~99 bulan"), std::string::npos);
  EXPECT_NE(stub.ask_advisor(advisor_context("omzet", 0, 0)).answer.find("Margin laba: 0%"), std::string::npos);
}

// ---- insight and validation rules -----------------------------------------------

InsightContext insight_context(int64_t count, double revenue, double expenses, double cash) {
  // Net profit is derived from the other two figures, so a row cannot describe a result that
  // contradicts its revenue and expenses. The period is free text that the provider copies into
  // the narrative; the command passes an Indonesian month name in its place.
  InsightContext ctx;
  ctx.organization_name = "Toko Maju";
  ctx.period = "March 2026";
  ctx.revenue = revenue;
  ctx.expenses = expenses;
  ctx.net_profit = revenue - expenses;
  ctx.cash = cash;
  ctx.transaction_count = count;
  return ctx;
}

TEST(AssistantInsightRules, NarrativeAndHighlights) {
  StubProvider stub;
  // Three transactions are few enough to add the reminder to record everything, next to the profit
  // line with 2.000.000 / 10.000.000 = 20 %.
  auto profit = stub.generate_insight(insight_context(3, 10000000, 8000000, 5000000));
  EXPECT_EQ(profit.narrative,
            "Toko Maju mencatat 3 transaksi pada March 2026. Pendapatan Rp 10.000.000, beban Rp 8.000.000, "
            "laba bersih Rp 2.000.000. Kas saat ini Rp 5.000.000.");
  EXPECT_EQ(profit.highlights, (std::vector<std::string>{"✅ Laba bersih Rp 2.000.000 (margin 20%)",
                                                         "📝 Transaksi masih sedikit — pastikan semua sudah dicatat"}));

  // Cash of 100.000 is below 30 % of the expenses (450.000), which gives the cash warning. The
  // loss line takes the place of the profit and thin-margin lines, and seven transactions are
  // enough to leave out the reminder.
  auto loss = stub.generate_insight(insight_context(7, 1000000, 1500000, 100000));
  EXPECT_EQ(loss.narrative,
            "Toko Maju mencatat 7 transaksi pada March 2026. Pendapatan Rp 1.000.000, beban Rp 1.500.000, "
            "rugi bersih Rp 500.000. Kas saat ini Rp 100.000.");
  EXPECT_EQ(loss.highlights, (std::vector<std::string>{"⚠️ Kas rendah — kurang dari 30% beban bulanan",
                                                       "🚨 Usaha mengalami kerugian periode ini"}));

  // Highlights come in a fixed order: cash, then result, then the transaction reminder. The rows
  // sit on the limits. Five transactions give no reminder and four do. Cash of 270 equals 30 % of
  // 900 and is accepted, but is below 30 % of 901 (270.3), and that same row has a margin of 9.9
  // %, just under the 10 % limit.
  struct Case {
    int64_t count;
    double revenue, expenses, cash;
    std::vector<std::string> highlights;
  } cases[] = {
      {5, 0, 0, 0, {"⚠️ Margin laba tipis (<10%)"}},  // 0 is not below 0: no cash line
      {4, 0, 0, 0, {"⚠️ Margin laba tipis (<10%)", "📝 Transaksi masih sedikit — pastikan semua sudah dicatat"}},
      {9, 1000, 900, 270, {"✅ Laba bersih Rp 100 (margin 10%)"}},  // cash exactly 30 % of expenses
      {9, 1000, 901, 270, {"⚠️ Kas rendah — kurang dari 30% beban bulanan", "⚠️ Margin laba tipis (<10%)"}},
      {9, 1000, 875, 1000, {"✅ Laba bersih Rp 125 (margin 12%)"}},  // 12.5 rounds to even
      {9, 1000, 865, 1000, {"✅ Laba bersih Rp 135 (margin 14%)"}},  // 13.5 rounds to even
  };
  for (const Case& c : cases)
    EXPECT_EQ(stub.generate_insight(insight_context(c.count, c.revenue, c.expenses, c.cash)).highlights, c.highlights)
        << c.count << " " << c.revenue << "/" << c.expenses << "/" << c.cash;

  // Counts grouped, the sign before "Rp", the sen kept.
  auto refunds = stub.generate_insight(insight_context(1239, 600000.5, -228000, 1234567.89));
  // Negative expenses, as refunds can produce, add to the profit: 600.000,5 - (-228.000) =
  // 828.000,5. A single decimal is written without a padding zero.
  EXPECT_EQ(refunds.narrative,
            "Toko Maju mencatat 1.239 transaksi pada March 2026. Pendapatan Rp 600.000,5, beban -Rp 228.000, "
            "laba bersih Rp 828.000,5. Kas saat ini Rp 1.234.567,89.");

  // A count of zero decides before the figures are looked at: revenue of 5000 is given, yet the
  // answer is the fixed invitation to start recording.
  auto empty = stub.generate_insight(insight_context(0, 5000, 0, 0));
  EXPECT_EQ(empty.narrative,
            "Belum ada transaksi tercatat. Mulai catat jurnal atau buat faktur untuk mendapatkan insight.");
  EXPECT_EQ(empty.highlights, std::vector<std::string>{"Buat transaksi pertama Anda"});
}

// The order of the findings is kept, so comparing id lists checks which findings were made and
// also how they are sorted.
std::vector<std::string> ids_of(const std::vector<ai::provider::ValidationAnomalyData>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.id);
  return out;
}

// The rows combine three independent checks: imbalance, large transactions and too few entries.
// One or two entries give "low-entries", zero gives "no-entries" in its place, and three give
// neither. The last row shows that a book with no entries can still report a difference in its
// totals.
TEST(AssistantValidationRules, FindingsFromPeriodTotals) {
  struct Case {
    int64_t entries;
    double debit, credit;
    size_t large;
    std::vector<std::string> ids;
  } cases[] = {
      {0, 0, 0, 0, {"no-entries"}},
      {3, 100, 100, 0, {}},
      {3, 0.01, 0, 0, {}},                 // a difference of exactly 0.01 is tolerated
      {3, 100.01, 100, 0, {"imbalance"}},  // 0.010000000000005 is above it
      {3, 100.5, 100, 0, {"imbalance"}},
      {2, 1000, 1000, 1, {"large-txn", "low-entries"}},
      {1, 1000, 900, 2, {"imbalance", "large-txn", "low-entries"}},
      {0, 50, 0, 0, {"imbalance", "no-entries"}},
  };
  StubProvider stub;
  for (const Case& c : cases) {
    // The braces fill the context by position: start, end, descriptions of large transactions,
    // entry count, total debit, total credit. Swapping debit and credit would go unnoticed by the
    // compiler. The repeated description serves only to give the list its length.
    ValidationContext ctx{"2026-03-01", "2026-03-31", std::vector<std::string>(c.large, "Beli mesin"),
                          c.entries,    c.debit,      c.credit};
    EXPECT_EQ(ids_of(stub.validate_entries(ctx)), c.ids) << c.entries << " " << c.debit << "/" << c.credit;
  }

  // The repeated "A" is deliberate: large transactions are counted by list length, so three items
  // are reported as 3 and not as two distinct names.
  ValidationContext ctx{"2026-03-01", "2026-03-31", {"A", "A", "B"}, 2, 1000.5, 1000};
  auto findings = stub.validate_entries(ctx);
  // The size check must be fatal, because the lines below index into the list.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].description, "Neraca tidak seimbang — selisih Rp 0,5");  // the sen kept
  EXPECT_EQ(findings[0].severity, "danger");
  EXPECT_EQ(findings[0].recommendation,
            "Periksa semua jurnal pada periode ini. Setiap entri harus memiliki total debit = kredit.");
  EXPECT_EQ(findings[1].description, "3 transaksi dengan jumlah sangat besar terdeteksi");
  EXPECT_EQ(findings[1].severity, "warning");
  EXPECT_EQ(findings[2].description, "Hanya 2 jurnal dicatat pada periode ini — mungkin ada yang terlewat");
  EXPECT_EQ(findings[2].severity, "info");
  EXPECT_EQ(findings[2].recommendation, "Pastikan beban rutin (gaji, sewa, listrik) sudah dicatat.");
}

// ---- commands through the bridge -----------------------------------------------

class AssistantTest : public testing::BooksTest {
 protected:
  void SetUp() override {
    // The commands take the current month and today's date from this clock, so it is pinned before
    // anything is created. 20 March 2026 is "today" for the overdue checks and makes February the
    // previous month; a test that needs another month pins the clock again in its own body.
    clock::set_fixed(clock::parse_rfc3339("2026-03-20T10:00:00Z"));
    org_ = ok("create_organization", {{"input", {{"name", "Toko Maju"}, {"business_type", "retail"}}}})["id"];
  }
  // The pinned time is shared by the whole process. Without this reset, later tests would go on
  // running on 20 March 2026.
  void TearDown() override { clock::set_fixed(std::nullopt); }

  // Looks up an account id by its chart code within this test's organization. The code must exist,
  // since the result is dereferenced directly. Inactive accounts are found too, which the
  // small-chart test relies on after it has switched most of the chart off.
  std::string account(const std::string& code) {
    return *sql().query_text("SELECT id FROM accounts WHERE organization_id = ?1 AND code = ?2", org_, code);
  }

  // A manual two-line entry through the journal command.
  std::string post(const std::string& date, const std::string& description, const std::string& debit_code,
                   const std::string& credit_code, double amount) {
    // The same amount goes on the debit line and the credit line, so entries made here balance; an
    // unbalanced one has to come from raw_entry. The returned entry id is needed when a bank line
    // is reconciled with it.
    return ok("create_journal_entry",
              {{"input",
                {{"organization_id", org_},
                 {"date", date},
                 {"description", description},
                 {"lines",
                  {{{"account_id", account(debit_code)}, {"debit_amount", amount}, {"credit_amount", 0}},
                   {{"account_id", account(credit_code)}, {"debit_amount", 0}, {"credit_amount", amount}}}}}}})["id"];
  }

  // An entry written straight into the tables, as a damaged or synchronised
  // book may hold it (unbalanced, or not posted).
  void raw_entry(const std::string& id, const std::string& date, double debit, double credit, int posted = 1) {
    // The next free number within the organization is taken, so a raw entry can be added after
    // entries made by commands. COALESCE turns the empty table's NULL into 0, which makes the
    // first number 1.
    const int64_t number = sql()
                               .query_integer(
                                   "SELECT COALESCE(MAX(entry_number), 0) + 1 FROM journal_entries "
                                   "WHERE organization_id = ?1",
                                   org_)
                               .value_or(1);
    // The id is part of the description, so raw entries with different ids cannot form a duplicate
    // group by accident. The last value fills both timestamps.
    sql().execute(
        "INSERT INTO journal_entries (id, organization_id, entry_number, date, description, source_type, "
        "is_posted, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'manual', ?6, ?7, ?7)",
        id, org_, number, date, "Rusak " + id, posted, std::string("2026-03-20T10:00:00+00:00"));
    // Debit and credit are written as separate amounts, which lets a caller store a difference
    // such as 75000 against 70000. The debit goes to the salary account and the credit to cash, so
    // a posted raw entry would change both expenses and cash.
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES "
        "(?1, ?2, ?3, ?4, 0)",
        id + "-d", id, account("5-1000"), debit);
    sql().execute(
        "INSERT INTO journal_lines (id, journal_entry_id, account_id, debit_amount, credit_amount) VALUES "
        "(?1, ?2, ?3, 0, ?4)",
        id + "-c", id, account("1-1000"), credit);
  }

  std::string customer() {
    return ok("create_contact",
              {{"input", {{"organization_id", org_}, {"name", "Bu Sari"}, {"contact_type", "customer"}}}})["id"];
  }

  // A single line of quantity 1 makes the line total equal to the amount given, so a test can pay
  // it in full or in part with known numbers. The whole record is returned because recording a
  // payment needs its id.
  json invoice(const std::string& contact, const std::string& date, const std::string& due, double amount) {
    return ok("create_invoice", {{"input",
                                  {{"organization_id", org_},
                                   {"contact_id", contact},
                                   {"date", date},
                                   {"due_date", due},
                                   {"lines", {{{"description", "Jasa"}, {"quantity", 1}, {"unit_price", amount}}}}}}});
  }

  json validation(const std::string& start, const std::string& end) {
    return ok("get_ai_validation", {{"organizationId", org_}, {"periodStart", start}, {"periodEnd", end}});
  }

  // The JSON counterpart of ids_of: it reduces the anomalies of a command result to their ids and
  // keeps their order.
  static std::vector<std::string> ids(const json& anomalies) {
    std::vector<std::string> out;
    for (const json& a : anomalies) out.push_back(a["id"]);
    return out;
  }

  json suggest(const std::string& description) {
    return ok("get_ai_suggestions", {{"organizationId", org_}, {"description", description}});
  }

  // Leaves only the given codes active.
  void keep_active(const std::vector<std::string>& codes) {
    // Everything is switched off first and the listed codes are switched on again, so the outcome
    // does not depend on the state before. A code missing from the chart is passed over silently,
    // because its update touches no row.
    sql().execute("UPDATE accounts SET is_active = 0 WHERE organization_id = ?1", org_);
    for (const std::string& code : codes)
      sql().execute("UPDATE accounts SET is_active = 1 WHERE organization_id = ?1 AND code = ?2", org_, code);
  }

  // Id of the organization that SetUp creates for each test; the helpers above bind it in their
  // queries and command arguments.
  std::string org_;
};

// Entries of 2025 and 2026 are mixed to show that the advisor is not limited to the current month.
// Cash is the sum of 1-1000 and 1-2000: 20.000.000 + 10.000.000 - 4.000.000 = 26.000.000. Goods
// bought on credit debit an asset account, so they raise the payables by 1.500.000 and leave
// expenses alone.
TEST_F(AssistantTest, AdvisorReadsAllTimePostedFigures) {
  post("2025-06-01", "Setoran modal", "1-2000", "3-1000", 20000000);
  post("2025-07-01", "Penjualan tunai", "1-1000", "4-1000", 10000000);
  post("2026-03-05", "Penjualan kredit", "1-3000", "4-1000", 3000000);
  post("2026-03-06", "Bayar gaji", "5-1000", "1-1000", 4000000);
  post("2026-03-07", "Beli barang kredit", "1-4000", "2-1000", 1500000);
  raw_entry("unposted", "2026-03-08", 999999, 999999, 0);  // counted as an entry, not in the figures

  json r = ok("ask_ai_advisor", {{"organizationId", org_}, {"question", "Halo, apa kabar?"}});
  const double revenue = 10000000 + 3000000, expenses = 4000000;
  const double cash = 20000000 + 10000000 - 4000000;
  EXPECT_EQ(r["message"], "📊 **Ringkasan Keuangan Toko Maju**\n\n• Pendapatan: " + text::rupiah_text(revenue) +
                              "\n• Beban: " + text::rupiah_text(expenses) +
                              "\n• Laba: " + text::rupiah_text(revenue - expenses) +
                              "\n• Kas: " + text::rupiah_text(cash) + "\n• Piutang: " + text::rupiah_text(3000000) +
                              "\n• Utang: " + text::rupiah_text(1500000) +
                              "\n• 6 transaksi tercatat\n\nTanyakan hal spesifik seperti: \"Bagaimana posisi kas?\", "
                              "\"Berapa pajak bulan ini?\", atau \"Apakah laba saya sehat?\"");
  EXPECT_EQ(r["data_references"], json::array({"data lokal"}));
  EXPECT_EQ(r["ai_available"], true);
  EXPECT_EQ(r["provider"], "Lokal (Offline)");
  // Keys in record order; the answer's follow-up suggestions stay inside.
  EXPECT_EQ(bridge_.call("ask_ai_advisor", {{"organizationId", org_}, {"question", "x"}})->body.substr(0, 12),
            "{\"message\":\"");
  // The four keys are message, data_references, ai_available and provider, all checked above; a
  // fifth would mean that the provider's follow-up suggestions had leaked into the result.
  EXPECT_EQ(r.size(), 4u);

  // An unknown organization still gets an answer, under the name "Usaha".
  json unknown = ok("ask_ai_advisor", {{"organizationId", "tidak-ada"}, {"question", "pajak"}});
  const std::string heading = "🧾 **Estimasi Pajak Usaha**";
  EXPECT_EQ(unknown["message"].get<std::string>().substr(0, heading.size()), heading);
  // An unknown organization is answered, but a missing question is an error: required arguments
  // are checked even where the data behind them may be absent.
  EXPECT_NE(err("ask_ai_advisor", {{"organizationId", org_}}), "");
}

TEST_F(AssistantTest, InsightComparesTheMonthWithTheWholePreviousMonth) {
  // 15 January: the previous month is December of the year before.
  clock::set_fixed(clock::parse_rfc3339("2026-01-15T08:00:00Z"));
  // The amounts before and after January make a wrong month boundary visible. Had November been
  // counted as the previous month's revenue, the 50 % rise expected below would turn into a fall.
  post("2025-11-30", "Penjualan November", "1-1000", "4-1000", 9000000);  // outside both months
  post("2025-12-01", "Penjualan Desember", "1-1000", "4-1000", 1000000);
  post("2025-12-31", "Gaji Desember", "5-1000", "1-1000", 500000);
  post("2026-01-02", "Penjualan Januari", "1-1000", "4-1000", 1000000);
  post("2026-01-10", "Sewa Januari", "5-1001", "1-1000", 300000);
  post("2026-01-31", "Penjualan akhir bulan", "1-1000", "4-1000", 500000);  // the month's last day counts
  post("2026-02-20", "Penjualan di muka", "1-1000", "4-1000", 250000);      // next month: not this month's
  post("2026-01-11", "Gaji Januari", "5-1000", "1-1000", 400000);

  // The month is the one the dashboard's cards and the income statement of
  // January show, named in Indonesian.
  json r = ok("get_ai_insight", {{"organizationId", org_}});
  // The result covers January alone, while cash covers all dates, the February entry included.
  // That gives a profit of 800.000 next to cash of 10.550.000.
  const double revenue = 1000000 + 500000, expenses = 300000 + 400000;
  const double cash = 9000000 + 1000000 - 500000 + 1000000 - 300000 + 500000 + 250000 - 400000;
  json january = ok("generate_income_statement",
                    {{"organizationId", org_}, {"startDate", "2026-01-01"}, {"endDate", "2026-01-31"}});
  // The same January figures are required of the income statement, so the insight cannot drift
  // away from the report that users compare it with.
  EXPECT_EQ(january["total_revenue"], revenue);
  EXPECT_EQ(january["total_expense"], expenses);
  EXPECT_EQ(r["narrative"], "Toko Maju mencatat 4 transaksi pada Januari 2026. Pendapatan " +
                                text::rupiah_text(revenue) + ", beban " + text::rupiah_text(expenses) +
                                ", laba bersih " + text::rupiah_text(revenue - expenses) + ". Kas saat ini " +
                                text::rupiah_text(cash) + ".");
  // December is taken in full although January is only half over, which is why the salary of 31
  // December belongs to the base: 1.500.000 against 1.000.000 is +50 %, and 700.000 against
  // 500.000 is +40 %.
  const double revenue_change = (revenue - 1000000) / 1000000 * 100;  // 50
  const double expense_change = (expenses - 500000) / 500000 * 100;   // 40
  // The provider's lines come first and the command's own lines follow: the trends, then the
  // largest expense. The margin is 800.000 / 1.500.000 = 53 %, four entries are few enough for the
  // reminder, and salaries of 400.000 outrank rent of 300.000.
  EXPECT_EQ(r["highlights"],
            json::array({"✅ Laba bersih " + text::rupiah_text(revenue - expenses) + " (margin 53%)",
                         "📝 Transaksi masih sedikit — pastikan semua sudah dicatat",
                         "📈 Pendapatan naik " + std::to_string(static_cast<int>(revenue_change)) + "% dari bulan lalu",
                         "⚠️ Beban naik " + std::to_string(static_cast<int>(expense_change)) +
                             "% dari bulan lalu — periksa penyebabnya",
                         "💡 Beban terbesar bulan ini: Beban Gaji"}));
  EXPECT_EQ(r["ai_available"], true);
}

TEST_F(AssistantTest, InsightTrendThresholdsAndReceivables) {
  // March 2026 against February: revenue up exactly 10 % gives no trend line.
  post("2026-02-10", "Penjualan Februari", "1-1000", "4-1000", 1000000);
  post("2026-03-10", "Penjualan Maret", "1-1000", "4-1000", 1100000);
  json r = ok("get_ai_insight", {{"organizationId", org_}});
  // Searching for the bare word covers the rising and the falling trend line with one check.
  for (const json& h : r["highlights"]) EXPECT_EQ(h.get<std::string>().find("Pendapatan"), std::string::npos) << h;

  // A fall of more than 10 %: 1.100.000 → 800.000 against 1.000.000.
  post("2026-03-11", "Retur penjualan", "4-1000", "1-1000", 300000);
  r = ok("get_ai_insight", {{"organizationId", org_}});
  // A return debits the revenue account, so March drops to 800.000, which is 20 % below February.
  // The text already says "turun", so the percentage is expected without a sign.
  const double fall = std::fabs((800000.0 - 1000000) / 1000000 * 100);
  EXPECT_NE(std::find(r["highlights"].begin(), r["highlights"].end(),
                      json("📉 Pendapatan turun " + std::to_string(static_cast<int>(fall)) + "% dari bulan lalu")),
            r["highlights"].end())
      << r["highlights"];

  // Receivables above 70 % of cash: cash is 1.800.000 now.
  const double cash = 1000000 + 1100000 - 300000;
  // 70 % of 1.800.000 is 1.260.000, exactly the limit. The sale is on credit, so it raises
  // receivables and leaves cash unchanged; a cash sale would move the limit itself.
  post("2026-03-12", "Penjualan kredit", "1-3000", "4-1000", cash * 0.7);
  // The command runs again on each call, so the check sees entries posted since the last one.
  // Other highlights may change with the new revenue, and only this one line is looked for.
  auto has_receivable_line = [&] {
    json h = ok("get_ai_insight", {{"organizationId", org_}})["highlights"];
    return std::find(h.begin(), h.end(), json("⚠️ Piutang besar dibanding kas — prioritaskan penagihan")) !=
           h.end();
  };
  EXPECT_FALSE(has_receivable_line());  // equal is not above
  // One rupiah more, 1.260.001 against a limit of 1.260.000, is enough to bring the warning.
  post("2026-03-13", "Penjualan kredit", "1-3000", "4-1000", 1);
  EXPECT_TRUE(has_receivable_line());
}

TEST_F(AssistantTest, InsightCountsOverdueInvoicesAndEntriesOfAnyState) {
  const std::string c = customer();
  // Three invoices separate the conditions: this one is unpaid and past due, the second is due
  // today, and the third is past due but fully paid. Only the first may count, so the highlight
  // must say 1.
  invoice(c, "2026-01-05", "2026-02-05", 500000);  // overdue on 20 March
  invoice(c, "2026-03-01", "2026-03-20", 250000);  // due today: not overdue
  const json paid = invoice(c, "2026-01-06", "2026-02-06", 100000);
  ok("record_invoice_payment",
     {{"input", {{"invoice_id", paid["id"]}, {"amount", 100000}, {"date", "2026-02-01"}, {"organization_id", org_}}}});
  raw_entry("draft", "2026-03-15", 10, 10, 0);  // not posted, still counted

  // The two March transactions are the entry behind the invoice of 1 March and the unposted draft.
  // The January invoices and the February payment fall outside the month.
  json r = ok("get_ai_insight", {{"organizationId", org_}});
  EXPECT_NE(r["narrative"].get<std::string>().find("mencatat 2 transaksi pada Maret 2026"), std::string::npos)
      << r["narrative"];
  json h = r["highlights"];
  EXPECT_NE(std::find(h.begin(), h.end(), json("📋 1 faktur sudah jatuh tempo — segera tagih")), h.end()) << h;

  // A month whose only expense activity is a credit still names that account.
  post("2026-03-16", "Koreksi sewa", "1-1000", "5-1001", 5000);
  // The credit leaves rent at -5.000, and the draft on the salary account is not posted, so rent
  // is the one expense account with posted activity in March. It is named although its total is
  // negative.
  h = ok("get_ai_insight", {{"organizationId", org_}})["highlights"];
  EXPECT_EQ(h.back(), "💡 Beban terbesar bulan ini: Beban Sewa");
}

TEST_F(AssistantTest, InsightOfAMonthWithoutEntriesAgreesWithTheCards) {
  // Books kept in earlier months, an overdue invoice, nothing this month.
  const std::string c = customer();
  invoice(c, "2026-01-05", "2026-02-05", 500000);
  post("2026-01-20", "Penjualan Januari", "1-1000", "4-1000", 800000);
  json r = ok("get_ai_insight", {{"organizationId", org_}});
  // An empty month in a book with history gets its own sentence, different from the one for a book
  // without entries. Cash is the 800.000 of January's cash sale; the unpaid invoice adds nothing
  // to it.
  EXPECT_EQ(r["narrative"],
            "Toko Maju belum mencatat transaksi pada Maret 2026. Kas saat ini " + text::rupiah_text(800000) + ".");
  json h = r["highlights"];
  EXPECT_NE(std::find(h.begin(), h.end(), json("📋 1 faktur sudah jatuh tempo — segera tagih")), h.end()) << h;
  // The advice to create a first transaction would be wrong for a book that already has entries,
  // so no highlight may contain it.
  for (const json& line : h) EXPECT_EQ(line.get<std::string>().find("Buat transaksi pertama"), std::string::npos);
  json m = ok("get_dashboard_metrics", {{"organizationId", org_}});
  EXPECT_EQ(m["period_results"][0]["revenue"], 0);
  EXPECT_EQ(m["monthly_profit"], 0);
}

TEST_F(AssistantTest, InsightWithoutEntries) {
  json r = ok("get_ai_insight", {{"organizationId", org_}});
  EXPECT_EQ(r["narrative"],
            "Belum ada transaksi tercatat. Mulai catat jurnal atau buat faktur untuk mendapatkan insight.");
  EXPECT_EQ(r["highlights"], json::array({"Buat transaksi pertama Anda"}));
  // An organization that does not exist is treated like an empty book: the command answers and
  // does not report an error.
  EXPECT_EQ(ok("get_ai_insight", {{"organizationId", "tidak-ada"}})["ai_available"], true);
}

TEST_F(AssistantTest, SuggestionsOnASmallChart) {
  // With four active accounts, each suggestion can be traced to one rule, and rules whose account
  // is missing can be seen at work.
  keep_active({"1-1000", "1-2000", "4-1000", "5-1000"});
  struct Expected {
    const char* code;
    double confidence;
    const char* reasoning;
    // Held as JSON because the side may be "debit", "kredit" or null, the last when the
    // description does not tell which side applies, as with "Kasbon".
    json position;
  };
  // Results are sorted by side first (debit, kredit, then none) and by falling confidence within a
  // side. One account may appear twice when two rules reach it: "bayar listrik tunai" names 1-1000
  // once as cash at 0.85 and once as the paying account at 0.7.
  struct Case {
    const char* description;
    std::vector<Expected> expected;
  } cases[] = {
      {"Bayar gaji karyawan",
       {{"5-1000", 0.92, "Beban gaji/upah karyawan", "debit"},
        {"1-1000", 0.7, "Pembayaran dari kas", "kredit"},
        {"1-2000", 0.7, "Pembayaran dari bank", "kredit"}}},
      // The side outranks the confidence.
      {"Penjualan tunai", {{"1-1000", 0.85, "Kas", "debit"}, {"4-1000", 0.9, "Pendapatan usaha", "kredit"}}},
      // The electricity rule finds no account yet still brings the paying counter-accounts.
      {"bayar listrik tunai",
       {{"1-1000", 0.85, "Kas", "kredit"},
        {"1-1000", 0.7, "Pembayaran dari kas", "kredit"},
        {"1-2000", 0.7, "Pembayaran dari bank", "kredit"}}},
      {"Terima penjualan",
       {{"1-1000", 0.7, "Penerimaan ke kas", "debit"},
        {"1-2000", 0.7, "Penerimaan ke bank", "debit"},
        {"4-1000", 0.9, "Pendapatan usaha", "kredit"}}},
      {"Kasbon", {{"1-1000", 0.85, "Kas", nullptr}}},
      {"Rapat", {}},
  };
  for (const Case& c : cases) {
    json r = suggest(c.description);
    EXPECT_EQ(r["ai_available"], true);
    EXPECT_EQ(r["provider"], "Lokal (Offline)");
    // The size check is fatal because the loop below indexes by the expected length; the dump
    // shows the actual suggestions when the numbers differ.
    ASSERT_EQ(r["suggestions"].size(), c.expected.size()) << c.description << "\n" << r.dump(1);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const json& s = r["suggestions"][i];
      const Expected& e = c.expected[i];
      EXPECT_EQ(s["account_code"], e.code) << c.description << " #" << i;
      EXPECT_EQ(s["account_id"], account(e.code));
      EXPECT_DOUBLE_EQ(s["confidence"].get<double>(), e.confidence) << c.description << " #" << i;
      EXPECT_EQ(s["reasoning"], e.reasoning) << c.description << " #" << i;
      EXPECT_EQ(s["position"], e.position) << c.description << " #" << i;
    }
  }
}

// With the full chart active, the rows check which accounts win. "Bayar sewa ruko" says nothing
// about the means of payment and gets both cash and bank as counter-accounts. The other rows name
// cash or a transfer or a bank, and show just that account on the other side.
TEST_F(AssistantTest, SuggestionsOnTheDefaultChart) {
  struct Case {
    const char* description;
    std::vector<std::string> codes;  // in result order
  } cases[] = {
      {"Bayar sewa ruko bulan Maret", {"5-1001", "1-1000", "1-2000"}},
      {"Setoran modal awal via transfer BCA", {"1-2000", "3-1000"}},
      {"Prive ambil pribadi dari kas", {"3-1000", "1-1000"}},
      {"Pembelian bahan baku tunai", {"5-2000", "1-1000"}},
      {"Cicilan kredit bank", {"2-2000", "1-2000"}},
      {"Beli stok barang dagangan transfer", {"1-4000", "1-2000"}},
  };
  for (const Case& c : cases) {
    json r = suggest(c.description);
    std::vector<std::string> codes;
    for (const json& s : r["suggestions"]) codes.push_back(s["account_code"]);
    EXPECT_EQ(codes, c.codes) << c.description << "\n" << r.dump(1);
  }
}

TEST_F(AssistantTest, SuggestionsResolveSubAccountsSkipInactiveAndAddNameMatches) {
  const json gudang =
      ok("create_account",
         {{"input",
           {{"organization_id", org_}, {"code", "1-8000"}, {"name", "Gudang Bahan"}, {"account_type", "asset"}}}});
  const json petty =
      ok("create_account",
         {{"input",
           {{"organization_id", org_}, {"code", "1-1000-01"}, {"name", "Kas Kecil Toko"}, {"account_type", "asset"}}}});

  // "sewa gudang": the rent rule plus Gudang Bahan by name (1 of 2 words).
  json r = suggest("sewa gudang");
  // Beban Sewa also shares a word with the description, but the rent rule has already suggested it
  // and it must not appear a second time. That leaves two suggestions, with the name match last
  // because it has no side.
  ASSERT_EQ(r["suggestions"].size(), 2u) << r.dump(1);
  EXPECT_EQ(r["suggestions"][0]["account_code"], "5-1001");
  const json& similar = r["suggestions"][1];
  EXPECT_EQ(similar["account_id"], gudang["id"]);
  // The confidence of a name match is the share of matching words times 0.7. Here one of two words
  // matches: 0.5 * 0.7 = 0.35.
  EXPECT_DOUBLE_EQ(similar["confidence"].get<double>(), 1.0 / 2 * 0.7);
  EXPECT_EQ(similar["reasoning"], "Kemiripan nama akun");
  EXPECT_TRUE(similar["position"].is_null());
  // Both optional keys are written, in record order.
  EXPECT_NE(bridge_.call("get_ai_suggestions", {{"organizationId", org_}, {"description", "sewa gudang"}})
                ->body.find("\"confidence\":0.35,\"reasoning\":\"Kemiripan nama akun\",\"position\":null}"),
            std::string::npos);

  // A sub-account of 1-1000 is suggested next to it (and Harga Pokok
  // Penjualan by name: one of two words).
  r = suggest("Penjualan tunai");
  std::vector<std::string> codes;
  for (const json& s : r["suggestions"]) codes.push_back(s["account_code"]);
  // The sub-account follows its parent on the debit side, then comes revenue on the credit side.
  // The name match has no side and therefore ends the list.
  EXPECT_EQ(codes, (std::vector<std::string>{"1-1000", "1-1000-01", "4-1000", "5-2000"}));

  // Deactivated accounts are never suggested, not even by name.
  sql().execute("UPDATE accounts SET is_active = 0 WHERE id = ?1 OR id = ?2", gudang["id"].get<std::string>(),
                petty["id"].get<std::string>());
  r = suggest("sewa gudang");
  ASSERT_EQ(r["suggestions"].size(), 1u);
  EXPECT_EQ(r["suggestions"][0]["account_code"], "5-1001");

  // Words of one or two letters never match but count in the word total:
  // "di gudang" matches 1 of 2 words (0.5), "ke di gudang" 1 of 3 (0.33).
  sql().execute("UPDATE accounts SET is_active = 1 WHERE id = ?1", gudang["id"].get<std::string>());
  EXPECT_EQ(suggest("di gudang")["suggestions"].size(), 1u);
  // The limit applies to the share of words before it is scaled by 0.7: 1/3 is above 0.3 and
  // passes, although the resulting confidence of 0.23 is lower than that.
  EXPECT_DOUBLE_EQ(suggest("ke di gudang")["suggestions"][0]["confidence"].get<double>(), 1.0 / 3 * 0.7);
  EXPECT_EQ(suggest("ke di ya gudang")["suggestions"].size(), 0u);  // 1 of 4 is not above 0.3
}

TEST_F(AssistantTest, SuggestionsKeepTheFiveBest) {
  // Salary, rent, electricity, transport, revenue, cash and bank all match.
  json r = suggest("bayar gaji sewa listrik bensin penjualan tunai transfer");
  // More than five accounts match. Four expenses fill the debit side, and revenue at 0.9 comes
  // before cash at 0.85 on the credit side, so cash and bank are cut off.
  ASSERT_EQ(r["suggestions"].size(), 5u);
  std::vector<std::string> got;
  // Reading the side as a string throws on null, so this also requires each kept suggestion to
  // have one.
  for (const json& s : r["suggestions"])
    got.push_back(s["account_code"].get<std::string>() + " " + s["position"].get<std::string>());
  EXPECT_EQ(
      got, (std::vector<std::string>{"5-1000 debit", "5-1001 debit", "5-1002 debit", "5-1004 debit", "4-1000 kredit"}));

  // No active accounts: an empty list, still answered.
  sql().execute("UPDATE accounts SET is_active = 0 WHERE organization_id = ?1", org_);
  // "bayar gaji" matches the salary rule by its words, but without an active account there is
  // nothing to offer; this is an empty result and not a failure.
  r = suggest("bayar gaji");
  EXPECT_EQ(r["suggestions"], json::array());
  EXPECT_EQ(r["ai_available"], true);
}

TEST_F(AssistantTest, ValidationOfACleanAndAnEmptyPeriod) {
  // Three entries are the smallest number that avoids the "low-entries" finding, and the different
  // descriptions and dates keep them from counting as duplicates.
  for (int day = 1; day <= 3; ++day)
    post("2026-03-0" + std::to_string(day), "Penjualan " + std::to_string(day), "1-1000", "4-1000", 100000);
  json r = validation("2026-03-01", "2026-03-31");
  EXPECT_EQ(r["anomalies"], json::array());
  EXPECT_EQ(r["ai_available"], true);

  r = validation("2026-04-01", "2026-04-30");
  ASSERT_EQ(r["anomalies"].size(), 1u);
  EXPECT_EQ(r["anomalies"][0],
            json({{"id", "no-entries"},
                  {"description", "Tidak ada jurnal pada periode ini"},
                  {"severity", "warning"},
                  {"recommendation", "Pastikan semua transaksi sudah dicatat sebelum menutup periode."}}));
}

TEST_F(AssistantTest, ValidationFindsImbalanceAndDuplicates) {
  post("2026-03-02", "Penjualan", "1-1000", "4-1000", 100000);
  post("2026-03-05", "Bayar listrik", "5-1002", "1-1000", 50000);
  post("2026-03-05", "Bayar listrik", "5-1002", "1-1000", 50000);
  post("2026-03-06", "Bayar listrik", "5-1002", "1-1000", 50000);  // other date: not a duplicate
  raw_entry("broken", "2026-03-10", 75000, 70000, 0);              // unposted entries count too

  json r = validation("2026-03-01", "2026-03-31");
  // The provider's findings come before those the command adds itself, so the imbalance precedes
  // the duplicates. The unposted entry alone causes the difference: 75.000 - 70.000 = 5.000.
  EXPECT_EQ(ids(r["anomalies"]), (std::vector<std::string>{"imbalance", "duplicates"})) << r.dump(1);
  EXPECT_EQ(r["anomalies"][0]["description"], "Neraca tidak seimbang — selisih " + text::rupiah_text(75000 - 70000));
  EXPECT_EQ(r["anomalies"][1],
            json({{"id", "duplicates"},
                  {"description", "1 jurnal duplikat terdeteksi (tanggal dan keterangan sama)"},
                  {"severity", "warning"},
                  {"recommendation", "Periksa apakah ada jurnal yang tidak sengaja diinput dua kali."}}));
}

// Duplicates are counted per group of one date and one text, however the
// group's entries interleave with others written the same day.
TEST_F(AssistantTest, ValidationCountsDuplicateGroupsWrittenInAnyOrder) {
  // No two neighbours in this order are equal, so comparing each entry with the one before it
  // would find nothing. Listrik occurs three times and Air twice, which makes two groups; counting
  // surplus entries would give three.
  for (const char* text : {"Listrik", "Air", "Listrik", "Sewa", "Air", "Listrik"})
    post("2026-03-05", text, "5-1002", "1-1000", 50000);
  post("2026-03-06", "Sewa", "5-1001", "1-1000", 50000);  // the same text on another date
  const json r = validation("2026-03-01", "2026-03-31");
  ASSERT_EQ(ids(r["anomalies"]), std::vector<std::string>{"duplicates"}) << r.dump(1);
  EXPECT_EQ(r["anomalies"][0]["description"], "2 jurnal duplikat terdeteksi (tanggal dan keterangan sama)");
}

TEST_F(AssistantTest, ValidationLargeDebitLinesAgainstTenTimesTheAverage) {
  // 20 debit lines of 100 and one of 5000: average 333.33, threshold 3333.33.
  for (int i = 0; i < 20; ++i)
    post("2026-05-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1), "Jual " + std::to_string(i), "1-1000",
         "4-1000", 100);
  // The sum is 20 * 100 + 5000 = 7000 over 21 debit lines. The purchase is above ten times that
  // average and the small sales are not.
  post("2026-05-25", "Beli mesin", "1-7000", "1-2000", 5000);
  json r = validation("2026-05-01", "2026-05-31");
  ASSERT_EQ(ids(r["anomalies"]), std::vector<std::string>{"large-txn"}) << r.dump(1);
  EXPECT_EQ(r["anomalies"][0]["description"], "1 transaksi dengan jumlah sangat besar terdeteksi");

  // 10 lines of 100 and one of 5000: threshold (10*100 + 5000) / 11 * 10 = 5454.55, nothing is large.
  for (int i = 0; i < 10; ++i)
    post("2026-06-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1), "Jual " + std::to_string(i), "1-1000",
         "4-1000", 100);
  // The large line is part of its own average. With ten small lines beside it, rather than twenty,
  // it lifts the limit above its own 5000 and is no longer reported.
  post("2026-06-25", "Beli mesin", "1-7000", "1-2000", 5000);
  EXPECT_EQ(validation("2026-06-01", "2026-06-30")["anomalies"], json::array());
}

TEST_F(AssistantTest, ValidationBankLinesAndOverdueInvoices) {
  const std::string bank =
      ok("create_bank_account",
         {{"input", {{"organization_id", org_}, {"account_id", account("1-2000")}, {"name", "BCA"}}}})["id"];
  const std::string file = (dir_.path() / "rekening.csv").string();
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before the import reads it. The rows use day/month/year dates and dots for
  // thousands.
  std::ofstream(file) << "Tanggal;Keterangan;Debet;Kredit\n"
                         "02/03/2026;Setoran;0;500.000\n"
                         "03/03/2026;Biaya admin;10.000;0\n"
                         "15/04/2026;Transfer masuk;0;200.000\n";
  json imported = ok("import_bank_statement", {{"bankAccountId", bank}, {"filePath", file}});
  // All three rows must be imported, so that the 2 expected below comes from the March period
  // leaving out the April line and not from a failed import.
  ASSERT_EQ(imported["imported_count"], 3);

  const std::string c = customer();
  invoice(c, "2023-01-01", "2023-01-31", 400000);  // due years ago, still unpaid
  // Paying 100.000 of 300.000 leaves the invoice open, so it still counts as overdue after its due
  // date in the middle of March.
  const json partial = invoice(c, "2023-02-01", "2026-03-15", 300000);
  ok("record_invoice_payment",
     {{"input",
       {{"invoice_id", partial["id"]}, {"amount", 100000}, {"date", "2023-02-10"}, {"organization_id", org_}}}});
  invoice(c, "2023-02-02", "2026-03-31", 300000);  // due on the period's last day: not before it
  // The invoices are dated 2023 and put no entries into March. These three keep the period free of
  // "no-entries" and "low-entries", so only the bank and invoice findings remain.
  for (int day = 10; day <= 12; ++day)
    post("2026-03-" + std::to_string(day), "Penjualan " + std::to_string(day), "1-1000", "4-1000", 100000);

  json r = validation("2026-03-01", "2026-03-31");
  EXPECT_EQ(ids(r["anomalies"]), (std::vector<std::string>{"unreconciled", "overdue-invoices"})) << r.dump(1);
  EXPECT_EQ(r["anomalies"][0],
            json({{"id", "unreconciled"},
                  {"description", "2 transaksi bank belum direkonsiliasi"},
                  {"severity", "info"},
                  {"recommendation", "Buka halaman Bank untuk mencocokkan transaksi sebelum tutup buku."}}));
  EXPECT_EQ(r["anomalies"][1], json({{"id", "overdue-invoices"},
                                     {"description", "2 faktur sudah jatuh tempo tapi belum dilunasi"},
                                     {"severity", "warning"},
                                     {"recommendation", "Tindak lanjuti penagihan piutang sebelum menutup periode."}}));

  // Reconciling one line leaves one.
  const std::string line = imported["transactions"][0]["id"];
  // This entry mirrors the imported deposit: 500.000 debited to the bank account on the same date.
  // Linking the two must lower the count from 2 to 1.
  const std::string entry = post("2026-03-02", "Setoran", "1-2000", "3-1000", 500000);
  ok("reconcile_transaction", {{"bankTransactionId", line}, {"journalEntryId", entry}});
  r = validation("2026-03-01", "2026-03-31");
  EXPECT_EQ(r["anomalies"][0]["description"], "1 transaksi bank belum direkonsiliasi");

  // A reversed period finds no entries and no bank lines; invoices are
  // checked against its end alone.
  r = validation("2026-03-31", "2026-03-01");
  // With 1 March as the end, the invoice due in January 2023 is still overdue, but the partly paid
  // one due on 15 March is not, so the count falls from 2 to 1.
  EXPECT_EQ(ids(r["anomalies"]), (std::vector<std::string>{"no-entries", "overdue-invoices"})) << r.dump(1);
  EXPECT_EQ(r["anomalies"][1]["description"], "1 faktur sudah jatuh tempo tapi belum dilunasi");
}

TEST_F(AssistantTest, DocumentReadingWithoutADocumentReader) {
  json r = ok("process_document_ocr", {{"organizationId", "apa saja"}, {"filePath", "/tidak/ada.jpg"}});
  // The file does not exist and the organization id is made up, yet the call succeeds: the command
  // reports that reading is unavailable in its result and not through an error.
  EXPECT_EQ(r, json({{"success", false}, {"ai_available", false}, {"data", nullptr}}));
  // Comparing parsed JSON ignores the order of keys, so the raw body is compared as well to pin
  // the order in which they are written.
  EXPECT_EQ(bridge_.call("process_document_ocr", {{"organizationId", "x"}, {"filePath", "y"}})->body,
            "{\"success\":false,\"ai_available\":false,\"data\":null}");
  // The organization id is required although unused.
  EXPECT_NE(err("process_document_ocr", {{"filePath", "/tidak/ada.jpg"}}), "");
}

TEST_F(AssistantTest, CloudPlaceholderAnswersWhileFiguresAreStillRead) {
  post("2026-03-02", "Penjualan", "1-1000", "4-1000", 100000);
  post("2026-03-03", "Bayar gaji", "5-1000", "1-1000", 40000);
  // Replacing the provider after SetUp changes who answers while the commands and the database
  // stay the same. The base address is given with two trailing slashes, and the message expected
  // below shows it without them.
  ai_.provider = std::make_unique<ai::bedrock_provider::CloudProvider>("http://ai.example.test//");

  json r = ok("ask_ai_advisor", {{"organizationId", org_}, {"question", "kas"}});
  EXPECT_EQ(r["message"],
            "[Server belum terhubung]\n\nPastikan server berjalan di: http://ai.example.test\n\n"
            "Set VELMOR_API_URL untuk mengkonfigurasi.");
  EXPECT_EQ(r["data_references"], json::array());
  EXPECT_EQ(r["provider"], "Cloud (Brivel Server)");

  // Only the command's own highlights follow the fixed narrative.
  r = ok("get_ai_insight", {{"organizationId", org_}});
  EXPECT_EQ(r["narrative"], "[Menunggu koneksi ke server AI]");
  // The fixed narrative comes from the provider, while this line comes from the command's own
  // reading of the books, which runs whichever provider is set.
  EXPECT_EQ(r["highlights"], json::array({"💡 Beban terbesar bulan ini: Beban Gaji"}));

  r = suggest("bayar gaji");
  EXPECT_EQ(r["suggestions"], json::array());
  EXPECT_EQ(r["provider"], "Cloud (Brivel Server)");

  // The placeholder finds nothing; the command's own checks still run.
  post("2026-03-03", "Bayar gaji", "5-1000", "1-1000", 40000);
  // The repeated salary entry gives the command something of its own to find. The provider adds no
  // findings, so the duplicates stand alone in the list.
  EXPECT_EQ(ids(validation("2026-03-01", "2026-03-31")["anomalies"]), std::vector<std::string>{"duplicates"});
}

TEST_F(AssistantTest, SuggestionAccountQueryFailureIsReported) {
  // A damaged book whose accounts table cannot be read ends the command with
  // the database's message; the figure commands answer regardless.
  sql().exec("PRAGMA foreign_keys=OFF; ALTER TABLE accounts RENAME TO accounts_old;");
  // Suggestions cannot be made without the chart, so the failed query ends this command and its
  // message reaches the caller.
  const std::string text = err("get_ai_suggestions", {{"organizationId", org_}, {"description", "gaji"}});
  EXPECT_NE(text.find("no such table: accounts"), std::string::npos) << text;
  // The advisor treats figures it cannot read as zero and still answers, in contrast to the
  // suggestion command above.
  json r = ok("ask_ai_advisor", {{"organizationId", org_}, {"question", "kas"}});
  EXPECT_NE(r["message"].get<std::string>().find("Kas tersedia: Rp 0"), std::string::npos);
  // No entry was posted in this test, so a single finding is expected, and the unreadable accounts
  // table adds no error.
  EXPECT_EQ(validation("2026-03-01", "2026-03-31")["anomalies"].size(), 1u);
}

}  // namespace
}  // namespace brivel
