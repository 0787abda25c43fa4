// The assistant provider interface and the records that travel through it.
//
// Exactly one provider is active for the life of the process, chosen at start
// from VELMOR_API_URL and held in `AIProviderState`. Providers keep no mutable
// state: every operation is const and never fails, so they are used without a
// lock from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/codec.hpp"

namespace brivel::ai::provider {

struct AdvisorContext {
  std::string question;
  std::string organization_name;
  double revenue = 0;
  double expenses = 0;
  double cash = 0;
  double receivables = 0;
  double payables = 0;
  int64_t transaction_count = 0;
};

struct InsightContext {
  std::string organization_name;
  std::string period;
  std::vector<std::pair<std::string, double>> top_expenses;
  double revenue = 0;
  double expenses = 0;
  double net_profit = 0;
  double cash = 0;
  int64_t transaction_count = 0;      // entries of the period
  int64_t all_transaction_count = 0;  // entries of every date
};

struct AccountInfo {
  std::string id;
  std::string code;
  std::string name;
  std::string account_type;
};

struct SuggestionContext {
  std::string description;
  std::vector<AccountInfo> accounts;
};

struct ValidationContext {
  std::string period_start;
  std::string period_end;
  std::vector<std::string> large_transactions;
  int64_t entry_count = 0;
  double total_debit = 0;
  double total_credit = 0;
};

struct OCRContext {
  std::string file_path;
  std::string mime_type;
};

struct AdvisorAnswer {
  std::string answer;
  std::vector<std::string> data_references;
  std::vector<std::string> suggestions;
};

struct InsightResponse {
  std::string narrative;
  std::vector<std::string> highlights;
};

struct AccountSuggestion {
  std::string account_id;
  std::string account_code;
  std::string account_name;
  double confidence = 0;
  std::optional<std::string> reasoning;
  std::optional<std::string> position;
};
BRIVEL_RECORD(AccountSuggestion, account_id, account_code, account_name, confidence, reasoning, position)

struct ValidationAnomalyData {
  std::string id;
  std::string description;
  std::string severity;
  std::string recommendation;
};
BRIVEL_RECORD(ValidationAnomalyData, id, description, severity, recommendation)

struct OCRLineItemData {
  std::string description;
  double quantity = 0;
  double unit_price = 0;
};
BRIVEL_RECORD(OCRLineItemData, description, quantity, unit_price)

struct OCRResultData {
  std::optional<std::string> date;
  std::optional<std::string> vendor_name;
  std::optional<double> total_amount;
  std::vector<OCRLineItemData> line_items;
  double confidence = 0;
  std::optional<std::string> raw_text;
};
BRIVEL_RECORD(OCRResultData, date, vendor_name, total_amount, line_items, confidence, raw_text)

class AIProvider {
 public:
  virtual ~AIProvider() = default;
  virtual std::vector<AccountSuggestion> suggest_accounts(const SuggestionContext& ctx) const = 0;
  virtual AdvisorAnswer ask_advisor(const AdvisorContext& ctx) const = 0;
  virtual std::optional<OCRResultData> extract_document(const OCRContext& ctx) const = 0;
  virtual InsightResponse generate_insight(const InsightContext& ctx) const = 0;
  virtual std::vector<ValidationAnomalyData> validate_entries(const ValidationContext& ctx) const = 0;
  virtual std::string provider_name() const = 0;
  virtual bool requires_network() const = 0;
};

}  // namespace brivel::ai::provider

namespace brivel::ai {

struct AIProviderState {
  std::unique_ptr<provider::AIProvider> provider;
};

// Start-up's choice: a set VELMOR_API_URL that is valid text (even empty)
// selects the cloud placeholder, anything else the local rules.
std::unique_ptr<provider::AIProvider> choose_provider(const char* velmor_api_url);

}  // namespace brivel::ai
