// Account suggestions of the local assistant: keyword rules propose chart
// codes, the codes resolve to the organization's own active accounts (a
// sub-account whose code begins with a proposed code counts too), each gets
// the side it most likely belongs on, accounts named like the description are
// added, and the five best are kept: debit side first, then credit, then
// unsided, by confidence within a side, insertion order breaking ties.
#include <algorithm>
#include <string>
#include <vector>

#include "ai/rule_text.hpp"
#include "ai/stub_provider.hpp"

namespace brivel::ai::stub_provider {

using provider::AccountSuggestion;
using provider::SuggestionContext;

namespace {

// A proposed chart code, not yet an account. suggest_accounts later resolves it against the
// organization's accounts, where the label becomes the reasoning shown with the suggestion.
struct Candidate {
  std::string code;
  double confidence;
  std::string label;
};

// One keyword hit is enough to propose the code, and further hits do not raise the confidence.
// Keywords must be lower case, because they are compared with lower-cased text.
struct Rule {
  const char* code;
  double confidence;
  const char* label;
  std::vector<const char*> keywords;
};

// The everyday expense accounts of the default chart.
const std::vector<Rule>& expense_rules() {
  static const std::vector<Rule> rules = {
      {"5-1000",
       0.92,
       "Beban gaji/upah karyawan",
       {"gaji", "salary", "upah", "honor", "thr", "bonus karyawan", "lembur"}},
      {"5-1001", 0.92, "Beban sewa tempat usaha", {"sewa", "rent", "kontrak toko", "kontrak kantor", "kontrak ruko"}},
      {"5-1002", 0.92, "Beban listrik/air", {"listrik", "pln", "token listrik", "air pdam", "pdam"}},
      {"5-1003", 0.92, "Beban perlengkapan", {"atk", "alat tulis", "kertas", "tinta", "perlengkapan"}},
      {"5-1004",
       0.92,
       "Beban transportasi/pengiriman",
       {"transport", "bensin", "solar", "parkir", "tol", "grab", "gojek", "ongkir", "kurir", "jne", "sicepat", "j&t"}},
      {"5-1005",
       0.92,
       "Beban telepon & internet",
       {"telepon", "internet", "wifi", "telkom", "indihome", "pulsa", "paket data"}},
      {"5-2000", 0.92, "Harga pokok penjualan", {"hpp", "harga pokok", "cogs", "bahan baku", "bahan mentah"}},
  };
  return rules;
}

// Revenue, cash and bank, receivables, stock, debts and the owner's equity.
const std::vector<Rule>& group_rules() {
  // Two rules share 3-1000 with different labels: putting capital in and drawing it out touch the
  // same account, and side_for tells the two apart by the drawing flag.
  static const std::vector<Rule> rules = {
      {"4-1000", 0.9, "Pendapatan usaha", {"penjualan", "jual", "sale", "jualan", "pendapatan usaha", "omzet"}},
      {"4-2000", 0.9, "Pendapatan lainnya", {"pendapatan lain", "bunga bank", "cashback", "diskon diterima"}},
      {"1-1000", 0.85, "Kas", {"kas", "tunai", "cash", "petty cash", "kas kecil"}},
      {"1-2000", 0.85, "Bank", {"bank", "transfer", "bca", "mandiri", "bri", "bni", "cimb", "rekening"}},
      {"1-3000", 0.85, "Piutang usaha", {"piutang", "tagih", "receivable", "belum bayar pelanggan"}},
      {"1-4000", 0.85, "Persediaan", {"persediaan", "stok", "inventory", "barang dagangan"}},
      {"2-1000",
       0.88,
       "Utang usaha",
       {"utang usaha", "hutang usaha", "utang dagang", "bayar supplier", "tagihan supplier"}},
      {"2-2000", 0.88, "Utang bank/pinjaman", {"utang bank", "cicilan", "kredit", "pinjaman", "angsuran"}},
      {"3-1000", 0.88, "Modal pemilik", {"modal", "setoran modal", "investasi pemilik", "tambah modal"}},
      {"3-1000", 0.88, "Prive/penarikan pemilik", {"prive", "ambil pribadi", "penarikan pemilik"}},
  };
  return rules;
}

// Matches inside words as well, so "penjualan" is found by the keyword "jual".
bool has_any(const std::string& text, const std::vector<const char*>& keywords) {
  for (const char* k : keywords)
    if (rules::contains(text, k)) return true;
  return false;
}

// rfind limited to position 0 can match only at the start, so the rest of the text is not
// searched.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What the description says about the movement of money. Several flags can be set at once; the
// order of the tests in side_for settles such conflicts.
struct Direction {
  bool paying = false;
  bool receiving = false;
  bool capital = false;
  bool drawing = false;
  bool purchase = false;
};

// Chooses the bookkeeping side from the code's group and the direction flags. Cash and bank depend
// on the flags most, and paying is tested first there: a text with both "bayar" and "terima" puts
// them on "kredit". With no flag set they get no side, while the other groups have a default.
std::optional<std::string> side_for(const std::string& code, const Direction& d) {
  if (starts_with(code, "1-1") || starts_with(code, "1-2")) {
    if (d.paying) return "kredit";
    if (d.receiving || d.capital) return "debit";
    if (d.drawing || d.purchase) return "kredit";
    return std::nullopt;
  }
  if (starts_with(code, "1-3") || starts_with(code, "1-4")) return "debit";
  // Paying a debt reduces it, hence debit; any other mention is taken as a new or growing debt.
  if (starts_with(code, "2-")) return d.paying ? "debit" : "kredit";
  if (starts_with(code, "3-")) return d.drawing ? "debit" : "kredit";
  if (starts_with(code, "4-")) return "kredit";
  if (starts_with(code, "5-")) return "debit";
  return std::nullopt;
}

// An empty optional equals neither text, so unsided suggestions rank last.
int side_rank(const std::optional<std::string>& position) {
  if (position == "debit") return 0;
  if (position == "kredit") return 1;
  return 2;
}

}  // namespace

// Works in stages: rules propose codes, codes become accounts, similar account names fill in, then
// the list is ranked and cut. "bayar listrik" proposes 5-1002 at 0.92 plus cash and bank at 0.7;
// the expense goes to "debit", the other two to "kredit".
std::vector<AccountSuggestion> StubProvider::suggest_accounts(const SuggestionContext& ctx) const {
  const std::string desc = rules::lower(ctx.description);

  std::vector<Candidate> candidates;
  for (const Rule& rule : expense_rules())
    if (has_any(desc, rule.keywords)) candidates.push_back({rule.code, rule.confidence, rule.label});
  for (const Rule& rule : group_rules())
    if (has_any(desc, rule.keywords)) candidates.push_back({rule.code, rule.confidence, rule.label});

  // The other side of an expense paid, or of revenue received.
  auto any_candidate = [&](const char* prefix) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const Candidate& c) { return starts_with(c.code, prefix); });
  };
  // Needs the expense rules to have run already, since it looks for their candidates. The 0.7 lies
  // below the 0.85 of the cash and bank rules, so an account named outright outranks an inferred
  // one on the same side.
  if (rules::contains(desc, "bayar") && any_candidate("5-")) {
    candidates.push_back({"1-1000", 0.7, "Pembayaran dari kas"});
    candidates.push_back({"1-2000", 0.7, "Pembayaran dari bank"});
  }
  if ((rules::contains(desc, "terima") || rules::contains(desc, "masuk")) && any_candidate("4-")) {
    candidates.push_back({"1-1000", 0.7, "Penerimaan ke kas"});
    candidates.push_back({"1-2000", 0.7, "Penerimaan ke bank"});
  }

  if (ctx.accounts.empty()) return {};

  Direction dir;
  dir.paying = has_any(desc, {"bayar", "pembayaran"});
  // Sale words count as receiving, so "penjualan tunai" puts cash on "debit" even without
  // "terima".
  dir.receiving = has_any(desc, {"terima", "masuk", "penjualan", "jual"});
  dir.capital = has_any(desc, {"setoran modal", "tambah modal", "modal awal"});
  dir.drawing = has_any(desc, {"prive", "ambil pribadi", "penarikan"});
  dir.purchase = has_any(desc, {"beli", "pembelian", "bahan"});

  std::vector<AccountSuggestion> out;
  // Candidates form the outer loop, so suggestions follow rule order, which later decides ties. A
  // candidate without a matching account adds nothing.
  for (const Candidate& c : candidates) {
    for (const auto& account : ctx.accounts) {
      if (!starts_with(account.code, c.code)) continue;
      out.push_back({account.id, account.code, account.name, c.confidence, c.label, side_for(c.code, dir)});
    }
  }

  const std::vector<std::string> desc_words = rules::words(desc);
  // Also keeps the division by the number of words below from dividing by zero.
  if (!desc_words.empty()) {
    for (const auto& account : ctx.accounts) {
      const std::vector<std::string> name_words = rules::words(rules::lower(account.name));
      if (name_words.empty()) continue;
      size_t matched = 0;
      for (const std::string& w : desc_words) {
        // Words under three bytes cannot match but still count in the divisor. For "servis ac
        // kantor" against "Peralatan Kantor", one of three words matches: similarity 0.33 passes
        // the 0.3 limit and gives a confidence of about 0.23.
        if (w.size() < 3) continue;
        const bool hit = std::any_of(name_words.begin(), name_words.end(), [&](const std::string& n) {
          // Tested both ways, so either word may be the longer form of the other.
          return rules::contains(w, n) || rules::contains(n, w);
        });
        if (hit) ++matched;
      }
      const double similarity = static_cast<double>(matched) / static_cast<double>(desc_words.size());
      if (similarity <= 0.3) continue;
      // An account already proposed by a rule keeps that entry, with its side and higher-level
      // reason.
      const bool already =
          std::any_of(out.begin(), out.end(), [&](const AccountSuggestion& s) { return s.account_id == account.id; });
      if (already) continue;
      // Similarity is at most 1, so a name match cannot exceed 0.7. It says nothing about
      // direction, so no side is set.
      out.push_back({account.id, account.code, account.name, similarity * 0.7, "Kemiripan nama akun", std::nullopt});
    }
  }

  // Side outranks confidence: for "terima penjualan", cash and bank at 0.7 on "debit" come before
  // revenue at 0.9 on "kredit". The sort must be stable so that equal entries, such as cash and
  // bank, keep their order.
  std::stable_sort(out.begin(), out.end(), [](const AccountSuggestion& a, const AccountSuggestion& b) {
    const int ra = side_rank(a.position), rb = side_rank(b.position);
    if (ra != rb) return ra < rb;
    return a.confidence > b.confidence;
  });
  // Cutting after the sort drops the lowest ranked, unsided name matches first.
  if (out.size() > 5) out.resize(5);
  return out;
}

}  // namespace brivel::ai::stub_provider
