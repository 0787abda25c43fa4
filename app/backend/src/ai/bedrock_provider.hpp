// The remote assistant placeholder: holds the server's base URL and answers
// every request with fixed "not connected" results; it makes no request.
#pragma once

#include "ai/provider.hpp"

namespace brivel::ai::bedrock_provider {

class CloudProvider : public provider::AIProvider {
 public:
  // Every trailing "/" is dropped.
  static CloudProvider create(std::string base_url);
  explicit CloudProvider(std::string base_url);

  const std::string& base_url() const { return base_url_; }

  std::vector<provider::AccountSuggestion> suggest_accounts(const provider::SuggestionContext&) const override;
  provider::AdvisorAnswer ask_advisor(const provider::AdvisorContext&) const override;
  std::optional<provider::OCRResultData> extract_document(const provider::OCRContext&) const override;
  provider::InsightResponse generate_insight(const provider::InsightContext&) const override;
  std::vector<provider::ValidationAnomalyData> validate_entries(const provider::ValidationContext&) const override;
  std::string provider_name() const override { return "Cloud (Brivel Server)"; }
  bool requires_network() const override { return true; }

 private:
  std::string base_url_;
};

}  // namespace brivel::ai::bedrock_provider
