// The user view (see user_view.hpp): each command the page reads with, called through
// the bridge, its answer (or its error text) flattened to lines.
//
// Left out, as each device legitimately keeps it for itself:
// - the audit log (list_audit_log): it tells what was done on this device, when, including
//   what sync renumbered or brought into a closed month here;
// - the times a row was made and last changed on this device (`created_at`, `updated_at`
//   of rows the page lists): a row pulled from another device is made here when it arrives;
// - the PDF export: the same figures as the reports and their CSV files, in a binary file;
// - the notices sync left on this device (the notifications the user closes): what arrived
//   into a month closed here, a number given anew here.
// Everything else must agree. Rows are compared as a set: the order of rows that tie on
// every key a list sorts by is the order they reached this device.
#include "user_view.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace brivel::testing {

namespace {

using json = nlohmann::json;

const std::set<std::string>& local_keys() {
  static const std::set<std::string> keys = {"created_at", "updated_at"};
  return keys;
}

// Figures rounded to a ten-thousandth, so sums a device added up in its own order read
// the same; arrays sorted, so rows are compared whatever order they arrived in.
json normal(const json& v) {
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it)
      if (local_keys().count(it.key()) == 0) out[it.key()] = normal(it.value());
    return out;
  }
  if (v.is_array()) {
    std::vector<std::string> texts;
    for (const json& e : v) texts.push_back(normal(e).dump());
    std::sort(texts.begin(), texts.end());
    json out = json::array();
    for (const std::string& t : texts) out.push_back(json::parse(t));
    return out;
  }
  if (v.is_number_float()) {
    const double r = std::round(v.get<double>() * 10000.0) / 10000.0;
    return r == 0 ? json(0.0) : json(r);
  }
  return v;
}

class View {
 public:
  View(bridge::Bridge& bridge, std::filesystem::path scratch) : bridge_(bridge), scratch_(std::move(scratch)) {}

  // One command's answer as lines under `label`; the answer itself (null on an error).
  json read(const std::string& label, const std::string& name, const json& args) {
    std::optional<bridge::Reply> reply = bridge_.call(name, args);
    if (!reply) throw std::logic_error("unknown command " + name);
    if (!reply->ok) {
      lines_.push_back(label + " ! " + reply->error_text());
      return json();
    }
    json value = reply->value();
    add(label, value);
    return value;
  }

  // As read, leaving out the rows of a list that this device keeps for itself.
  void read_shared(const std::string& label, const std::string& name, const json& args, bool (*own)(const json& row)) {
    std::optional<bridge::Reply> reply = bridge_.call(name, args);
    if (!reply) throw std::logic_error("unknown command " + name);
    if (!reply->ok) {
      lines_.push_back(label + " ! " + reply->error_text());
      return;
    }
    json shared = json::array();
    for (const json& row : reply->value())
      if (!own(row)) shared.push_back(row);
    add(label, shared);
  }

  // A report the page writes to a file: the file's text, line by line.
  void read_file(const std::string& label, const std::string& name, json input) {
    const std::filesystem::path file = scratch_ / (name + ".csv");
    std::filesystem::remove(file);
    input["file_path"] = file.string();
    std::optional<bridge::Reply> reply = bridge_.call(name, {{"input", input}});
    if (!reply || !reply->ok) {
      lines_.push_back(label + " ! " + (reply ? reply->error_text() : std::string("unknown command")));
      return;
    }
    std::ifstream in(file);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) lines_.push_back(label + " " + line);
  }

  std::vector<std::string> take() {
    std::sort(lines_.begin(), lines_.end());
    return std::move(lines_);
  }

 private:
  void add(const std::string& label, const json& value) {
    if (value.is_array()) {
      for (const json& e : value) lines_.push_back(label + " " + normal(e).dump());
    } else if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (local_keys().count(it.key()) != 0) continue;
        if (it.value().is_array() || it.value().is_object()) add(label + "." + it.key(), it.value());
        else lines_.push_back(label + "." + it.key() + " = " + normal(it.value()).dump());
      }
    } else {
      lines_.push_back(label + " = " + normal(value).dump());
    }
  }

  bridge::Bridge& bridge_;
  std::filesystem::path scratch_;
  std::vector<std::string> lines_;
};

// The ids of a list's rows (an asset's row holds the asset under `asset`).
std::vector<std::string> ids_of(const json& rows) {
  std::vector<std::string> out;
  if (rows.is_array())
    for (const json& r : rows) {
      const json& row = r.is_object() && r.contains("asset") ? r["asset"] : r;
      if (row.is_object() && row.contains("id") && row["id"].is_string()) out.push_back(row["id"]);
    }
  return out;
}

// The wide period every report is read for, and the months and years the sequences write in.
constexpr const char* kFrom = "2000-01-01";
constexpr const char* kTo = "2099-12-31";
struct Period {
  const char* start;
  const char* end;
};
constexpr Period kPeriods[] = {{kFrom, kTo},
                               {"2025-01-01", "2025-12-31"},
                               {"2025-12-01", "2025-12-31"},
                               {"2026-01-01", "2026-12-31"},
                               {"2026-03-01", "2026-03-31"}};

}  // namespace

std::vector<std::string> user_view(bridge::Bridge& bridge, const std::string& org,
                                   const std::filesystem::path& scratch) {
  View v(bridge, scratch);
  const json o = {{"organizationId", org}};
  const auto with = [&](json args) {
    args["organizationId"] = org;
    return args;
  };

  v.read("organization", "get_organization", json::object());
  const json accounts = v.read("accounts", "list_accounts", o);
  v.read("contacts", "list_contacts", o);
  for (const char* type : {"customer", "supplier"})
    v.read(std::string("contacts of type ") + type, "list_contacts", with({{"contactType", type}}));

  // The journal, page by page as the page walks it.
  std::vector<std::string> entries;
  for (int page = 1;; ++page) {
    const json rows = v.read("journal", "list_journal_entries", with({{"page", page}, {"pageSize", 100}}));
    for (const std::string& id : ids_of(rows)) entries.push_back(id);
    if (!rows.is_array() || rows.size() < 100) break;
  }
  for (const std::string& id : entries)
    v.read("void preview of " + id, "preview_void_journal_entry", {{"journalEntryId", id}});
  v.read("next entry number", "get_next_entry_number", o);

  const json invoices = v.read("invoices", "list_invoices", o);
  const json bills = v.read("bills", "list_bills", o);
  for (const char* name : {"list_invoice_page", "list_bill_page"})
    for (int page = 1;; ++page) {
      const json p =
          v.read(std::string(name) + " " + std::to_string(page), name, with({{"page", page}, {"pageSize", 200}}));
      if (!p.is_object() || page * 200 >= p.value("match_count", 0)) break;
    }
  for (const std::string& id : ids_of(invoices)) v.read("invoice " + id, "get_invoice_detail", {{"invoiceId", id}});
  for (const std::string& id : ids_of(bills)) v.read("bill " + id, "get_bill_detail", {{"billId", id}});
  v.read("expenses", "list_expenses", o);

  const json products = v.read("products", "list_products", o);
  v.read("product summary", "get_product_summary", o);
  for (const std::string& id : ids_of(products)) {
    v.read("mutations of " + id, "get_product_mutations", {{"productId", id}});
    v.read("last purchase price of " + id, "get_last_purchase_price", {{"productId", id}});
  }

  const json banks = v.read("bank accounts", "list_bank_accounts", o);
  for (const std::string& bank : ids_of(banks)) {
    v.read("reconciliation of " + bank, "get_reconciliation_summary", {{"bankAccountId", bank}});
    std::vector<std::string> lines;
    for (int page = 1;; ++page) {
      const json rows = v.read("statement of " + bank, "list_bank_transactions",
                               {{"bankAccountId", bank}, {"page", page}, {"pageSize", 100}});
      for (const std::string& id : ids_of(rows)) lines.push_back(id);
      if (!rows.is_array() || rows.size() < 100) break;
    }
    for (const std::string& id : lines)
      v.read("candidates of " + id, "list_match_candidates", {{"bankTransactionId", id}});
  }

  const json assets = v.read("fixed assets", "list_fixed_assets", o);
  for (const std::string& id : ids_of(assets)) {
    v.read("register of " + id, "list_asset_depreciation", {{"assetId", id}});
    v.read("delete preview of " + id, "preview_delete_fixed_asset", {{"assetId", id}});
  }
  v.read("scheduled", "list_scheduled_transactions", o);

  for (const Period& p : kPeriods) {
    const std::string span = std::string(p.start) + ".." + p.end;
    const json period = {{"organizationId", org}, {"periodStart", p.start}, {"periodEnd", p.end}};
    const json dates = {{"organizationId", org}, {"startDate", p.start}, {"endDate", p.end}};
    v.read("trial balance " + span, "generate_trial_balance", dates);
    v.read("income statement " + span, "generate_income_statement", dates);
    v.read("cash flow " + span, "generate_cash_flow", dates);
    v.read("balance sheet at " + std::string(p.end), "generate_balance_sheet",
           {{"organizationId", org}, {"asOfDate", p.end}});
    v.read("adjustments " + span, "list_adjustment_entries", period);
    v.read("closing checklist " + span, "get_closing_checklist", period);
    v.read("amortization " + span, "list_bills_needing_amortization", period);
    v.read("validation " + span, "get_ai_validation", period);
  }
  for (const std::string& id : ids_of(accounts))
    v.read("ledger of " + id, "generate_general_ledger",
           {{"organizationId", org}, {"accountId", id}, {"startDate", kFrom}, {"endDate", kTo}});
  for (int year : {2025, 2026})
    v.read("tax " + std::to_string(year), "generate_tax_estimation", with({{"year", year}}));
  for (const char* date : {"2025-06-15", "2025-12-15", "2026-01-15", "2026-03-15"})
    v.read(std::string("closed on ") + date, "is_period_closed", with({{"date", date}}));

  const json file_period = {{"organization_id", org}, {"start_date", kFrom}, {"end_date", kTo}};
  v.read_file("trial balance csv", "export_trial_balance_csv", file_period);
  v.read_file("income statement csv", "export_income_statement_csv", file_period);
  v.read_file("cash flow csv", "export_cash_flow_csv", file_period);
  v.read_file("balance sheet csv", "export_balance_sheet_csv", {{"organization_id", org}, {"as_of_date", kTo}});

  v.read("dashboard", "get_dashboard_metrics", o);
  v.read("dashboard extra", "get_dashboard_extra", o);
  v.read_shared("notifications", "get_notifications", o,
                [](const json& n) { return n.value("notification_type", "").rfind("sync_", 0) == 0; });
  v.read("insight", "get_ai_insight", o);
  return v.take();
}

std::string view_difference(const std::vector<std::string>& a, const std::string& a_label,
                            const std::vector<std::string>& b, const std::string& b_label, size_t most) {
  std::vector<std::string> only_a, only_b;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
  std::ostringstream out;
  for (size_t i = 0; i < std::min(only_a.size(), most); ++i) out << "  " << a_label << ": " << only_a[i] << "\n";
  if (only_a.size() > most) out << "  " << a_label << ": (" << only_a.size() - most << " more)\n";
  for (size_t i = 0; i < std::min(only_b.size(), most); ++i) out << "  " << b_label << ": " << only_b[i] << "\n";
  if (only_b.size() > most) out << "  " << b_label << ": (" << only_b.size() - most << " more)\n";
  return out.str();
}

}  // namespace brivel::testing
