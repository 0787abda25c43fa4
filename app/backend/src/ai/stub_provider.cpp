// The local rule-based assistant: keyword rules over figures the commands
// read from the books. It works offline and keeps no state; every operation is
// a pure function of its context and never fails. Account suggestions live in
// suggestion_rules.cpp.
//
// Every number in these texts is written by util/number_text: amounts with their sen
// and the sign before "Rp", counts and percentages grouped with a decimal comma.
#include "ai/stub_provider.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "ai/rule_text.hpp"
#include "util/number_text.hpp"

namespace brivel::ai::stub_provider {

using provider::AdvisorAnswer;
using provider::AdvisorContext;
using provider::InsightContext;
using provider::InsightResponse;
using provider::ValidationAnomalyData;
using provider::ValidationContext;

namespace {

std::string rp(double amount) { return text::rupiah_text(amount); }
// Expects a value already scaled to percent: 25 means a quarter. Callers multiply by 100 before
// passing it.
std::string percent(double value) { return text::number_text(value, 1) + "%"; }
// Going through double is exact for counts up to 2^53.
std::string count(int64_t n) { return text::number_text(static_cast<double>(n)); }

// A plain substring test, so an inflected form such as "pendapatannya" still hits "pendapatan".
// The keywords are lower case, so the text must have passed through rules::lower first.
bool any_of(const std::string& text, std::initializer_list<const char*> keywords) {
  for (const char* k : keywords)
    if (rules::contains(text, k)) return true;
  return false;
}

// Summary is the fallback when no keyword hits. Each value needs its own branch in the switch of
// ask_advisor, which has no default.
enum class Topic { Revenue, Expenses, Cash, Profit, Tax, Receivables, Summary };

// The first matching list wins, so the order of the tests decides questions that touch several
// topics. "Berapa pajak dari pendapatan?" holds both "pendapatan" and "pajak" and is answered as
// Revenue, because that list is tried before Tax.
Topic topic_of(const std::string& q) {
  if (any_of(q, {"pendapatan", "revenue", "omzet"})) return Topic::Revenue;
  if (any_of(q, {"beban", "pengeluaran", "biaya", "cost"})) return Topic::Expenses;
  if (any_of(q, {"kas", "cash", "uang", "likuiditas"})) return Topic::Cash;
  if (any_of(q, {"laba", "rugi", "profit", "untung"})) return Topic::Profit;
  if (any_of(q, {"pajak", "pph", "tax"})) return Topic::Tax;
  if (any_of(q, {"piutang", "tagih", "receivable"})) return Topic::Receivables;
  return Topic::Summary;
}

}  // namespace

// Lower-cases the question, maps it to one topic and fills that topic's text template from the
// figures in the context. The question itself is not echoed, and figures are used as given,
// without range checks.
AdvisorAnswer StubProvider::ask_advisor(const AdvisorContext& ctx) const {
  const std::string q = rules::lower(ctx.question);
  // Margin in percent of revenue: revenue 200 and expenses 150 give 25. Without positive revenue
  // it is set to 0, which avoids a division by zero and lands in the lowest margin tier of the
  // branches below.
  const double margin = ctx.revenue > 0 ? (ctx.revenue - ctx.expenses) / ctx.revenue * 100 : 0;
  const double net = ctx.revenue - ctx.expenses;
  const std::string& name = ctx.organization_name;

  AdvisorAnswer out;
  out.data_references = {"data lokal"};

  switch (topic_of(q)) {
    case Topic::Revenue: {
      // Both limits are exclusive, so a margin of exactly 10 or exactly 30 gets the moderate text.
      const char* evaluation = margin > 30 ? "✅ Margin laba sehat. Pertahankan strategi ini."
                               : margin < 10
                                   ? "⚠️ Margin laba rendah. Pertimbangkan menaikkan harga atau menekan biaya."
                                   : "Margin laba moderat. Masih ada ruang untuk optimasi.";
      out.answer = "📊 **Analisis Pendapatan " + name + "**\n\nTotal pendapatan: " + rp(ctx.revenue) +
                   "\n\nMargin laba: " + percent(margin) + "\n\n" + evaluation;
      out.suggestions = {"Evaluasi komponen beban terbesar", "Pertimbangkan diversifikasi sumber pendapatan"};
      break;
    }
    case Topic::Expenses: {
      const double ratio = ctx.revenue > 0 ? ctx.expenses / ctx.revenue * 100 : 0;
      // Tested from the highest limit down, so the second test covers ratios above 70 up to and
      // including 90. Expenses of 80 on revenue of 100 give 80 and the middle text.
      const char* evaluation = ratio > 90
                                   ? "⚠️ Beban sangat tinggi, hampir menyamai pendapatan. Perlu evaluasi mendesak."
                               : ratio > 70 ? "⚠️ Beban relatif tinggi. Identifikasi pos yang bisa ditekan."
                                            : "✅ Rasio beban masih wajar.";
      out.answer = "📊 **Analisis Beban " + name + "**\n\nTotal beban: " + rp(ctx.expenses) +
                   "\nRasio beban terhadap pendapatan: " + percent(ratio) + "\n\n" + evaluation;
      out.suggestions = {"Cek apakah ada beban yang bisa dinegosiasi ulang",
                         "Bandingkan beban bulan ini dengan bulan lalu"};
      break;
    }
    case Topic::Cash: {
      // The figures are all-time totals, so this divides by a twelfth of
      // every expense ever recorded.
      const double runway = ctx.expenses > 0 ? ctx.cash / (ctx.expenses / 12) : 99;
      // Runway is in months. Cash 30 with expenses 120 gives 30 / (120 / 12) = 3 and the middle
      // text. With no expenses the fixed 99 stands in for the division and falls in the healthy
      // tier.
      const char* evaluation = runway < 2 ? "🚨 Kas rendah! Segera tagih piutang dan tunda pengeluaran non-esensial."
                               : runway < 4 ? "⚠️ Kas cukup untuk beberapa bulan. Monitor ketat."
                                            : "✅ Posisi kas sehat.";
      out.answer = "💰 **Posisi Kas " + name + "**\n\nKas tersedia: " + rp(ctx.cash) +
                   "\nPiutang belum terima: " + rp(ctx.receivables) + "\nUtang harus bayar: " + rp(ctx.payables) +
                   "\n\nRunway: ~" + text::number_text(runway, 1) + " bulan\n\n" + evaluation;
      out.suggestions = {"Tagih piutang yang sudah jatuh tempo", "Buat proyeksi arus kas 3 bulan ke depan"};
      break;
    }
    case Topic::Profit: {
      // The loss test must come before the margin test, since a loss also has a margin below 5 and
      // would otherwise be called a thin profit. Breaking even (net 0) counts as thin.
      const char* evaluation =
          net < 0 ? "🚨 Usaha merugi. Evaluasi segera: apakah karena bulan awal operasi atau ada masalah struktural?"
          : margin < 5 ? "⚠️ Laba sangat tipis. Satu pengeluaran tak terduga bisa bikin rugi."
                       : "✅ Usaha menguntungkan.";
      out.answer = "📈 **Laba Rugi " + name + "**\n\nPendapatan: " + rp(ctx.revenue) + "\nBeban: " + rp(ctx.expenses) +
                   "\n**Laba bersih: " + rp(net) + "**\n\nMargin: " + percent(margin) + "\n\n" + evaluation;
      out.suggestions = {"Lihat tren laba 3 bulan terakhir di Laporan"};
      break;
    }
    case Topic::Tax: {
      // Half a percent of the whole revenue figure: 100,000,000 gives 500,000.
      const double tax = ctx.revenue * 0.005;
      out.answer = "🧾 **Estimasi Pajak " + name + "**\n\nOmzet: " + rp(ctx.revenue) +
                   "\nPPh Final 0,5%: " + rp(tax) +
                   "\n\nPajak ini dibayar setiap bulan paling lambat tanggal 15 bulan berikutnya.\n\n"
                   "UMKM dengan omzet < Rp 500 juta/tahun dikenai tarif final 0,5% dari omzet bruto (PP 55/2022).";
      out.suggestions = {"Buka menu Laporan → Estimasi Pajak untuk detail bulanan"};
      break;
    }
    case Topic::Receivables: {
      // The limit is half of the cash: with cash 100, receivables of 51 get the warning and 50 do
      // not.
      const char* evaluation = ctx.receivables > ctx.cash * 0.5
                                   ? "⚠️ Piutang besar dibanding kas. Prioritaskan penagihan."
                                   : "Piutang dalam proporsi wajar terhadap kas.";
      out.answer =
          "📋 **Piutang " + name + "**\n\nTotal piutang belum dibayar: " + rp(ctx.receivables) + "\n\n" + evaluation;
      out.suggestions = {"Cek daftar faktur jatuh tempo di menu Penjualan"};
      break;
    }
    case Topic::Summary: {
      // Reached when no keyword matched, so it lists all the main figures and suggests questions
      // that do contain keywords.
      out.answer = "📊 **Ringkasan Keuangan " + name + "**\n\n• Pendapatan: " + rp(ctx.revenue) +
                   "\n• Beban: " + rp(ctx.expenses) + "\n• Laba: " + rp(net) + "\n• Kas: " + rp(ctx.cash) +
                   "\n• Piutang: " + rp(ctx.receivables) + "\n• Utang: " + rp(ctx.payables) + "\n• " +
                   count(ctx.transaction_count) +
                   " transaksi tercatat\n\nTanyakan hal spesifik seperti: \"Bagaimana posisi kas?\", "
                   "\"Berapa pajak bulan ini?\", atau \"Apakah laba saya sehat?\"";
      out.suggestions = {"Coba tanya: \"Bagaimana posisi kas saya?\"", "Coba tanya: \"Berapa laba bulan ini?\"",
                         "Coba tanya: \"Berapa pajak yang harus dibayar?\""};
      break;
    }
  }
  return out;
}

// Handles empty books and an empty period first and returns early, so the code after those two
// exits can rely on at least one entry in the period. Highlights are then collected in a fixed
// order: cash, result, number of entries.
InsightResponse StubProvider::generate_insight(const InsightContext& ctx) const {
  InsightResponse out;
  // Books without a single entry get the start hint; books with entries but
  // none in the period get the period's (zero) figures like any other month.
  if (ctx.transaction_count == 0 && ctx.all_transaction_count == 0) {
    out.narrative = "Belum ada transaksi tercatat. Mulai catat jurnal atau buat faktur untuk mendapatkan insight.";
    out.highlights = {"Buat transaksi pertama Anda"};
    return out;
  }
  // Here other dates do have entries. Only the narrative is filled; highlights stay empty because
  // there is no activity to judge.
  if (ctx.transaction_count == 0) {
    out.narrative =
        ctx.organization_name + " belum mencatat transaksi pada " + ctx.period + ". Kas saat ini " + rp(ctx.cash) + ".";
    return out;
  }
  // Uses the net profit supplied by the caller rather than deriving it from revenue and expenses.
  // Zero revenue gives margin 0.
  const double margin = ctx.revenue > 0 ? ctx.net_profit / ctx.revenue * 100 : 0;
  // The word carries the sign, which is why the narrative prints the absolute amount: a net of
  // -500 reads as "rugi bersih" followed by 500.
  const char* result_word = ctx.net_profit < 0 ? "rugi" : "laba";

  // With expenses of 1,000 the limit is 300, so cash of 250 is flagged. This check is independent
  // of the profit checks that follow.
  if (ctx.cash < ctx.expenses * 0.3) out.highlights.push_back("⚠️ Kas rendah — kurang dari 30% beban bulanan");
  // Exactly one of these three highlights is added. The loss case goes first because a loss would
  // also pass the test for a margin below 10.
  if (ctx.net_profit < 0) {
    out.highlights.push_back("🚨 Usaha mengalami kerugian periode ini");
  } else if (margin < 10) {
    out.highlights.push_back("⚠️ Margin laba tipis (<10%)");
  } else {
    out.highlights.push_back("✅ Laba bersih " + rp(ctx.net_profit) + " (margin " + text::number_text(margin) + "%)");
  }
  // Means one to four entries, as zero has already returned.
  if (ctx.transaction_count < 5) out.highlights.push_back("📝 Transaksi masih sedikit — pastikan semua sudah dicatat");

  out.narrative = ctx.organization_name + " mencatat " + count(ctx.transaction_count) + " transaksi pada " +
                  ctx.period + ". Pendapatan " + rp(ctx.revenue) + ", beban " + rp(ctx.expenses) + ", " + result_word +
                  " bersih " + rp(std::fabs(ctx.net_profit)) + ". Kas saat ini " + rp(ctx.cash) + ".";
  return out;
}

// Runs independent checks and appends a finding for each that applies, so one period can yield
// several, in the order of the code. An empty result means no check applied. Each check has a
// fixed id, not one made unique per call.
std::vector<ValidationAnomalyData> StubProvider::validate_entries(const ValidationContext& ctx) const {
  std::vector<ValidationAnomalyData> out;
  // The totals are doubles, so tiny rounding differences are expected and anything up to 0.01 is
  // accepted. Debit 100.00 against credit 100.50 differs by 0.50 and is reported. The absolute
  // value makes the check work in both directions.
  const double difference = std::fabs(ctx.total_debit - ctx.total_credit);
  if (difference > 0.01)
    out.push_back({"imbalance", "Neraca tidak seimbang — selisih " + rp(difference), "danger",
                   "Periksa semua jurnal pada periode ini. Setiap entri harus memiliki total debit = kredit."});
  if (ctx.entry_count == 0)
    out.push_back({"no-entries", "Tidak ada jurnal pada periode ini", "warning",
                   "Pastikan semua transaksi sudah dicatat sebelum menutup periode."});
  if (!ctx.large_transactions.empty())
    out.push_back({"large-txn",
                   count(static_cast<int64_t>(ctx.large_transactions.size())) +
                       " transaksi dengan jumlah sangat besar terdeteksi",
                   "warning", "Verifikasi transaksi besar untuk memastikan bukan kesalahan input."});
  // Zero entries are left out here because the "no-entries" finding above already covers them.
  if (ctx.entry_count == 1 || ctx.entry_count == 2)
    out.push_back({"low-entries",
                   "Hanya " + count(ctx.entry_count) + " jurnal dicatat pada periode ini — mungkin ada yang terlewat",
                   "info", "Pastikan beban rutin (gaji, sewa, listrik) sudah dicatat."});
  return out;
}

}  // namespace brivel::ai::stub_provider
