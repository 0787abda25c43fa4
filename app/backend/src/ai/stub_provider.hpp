// The local rule-based assistant: works offline, keeps no state; its rules
// are pure functions of the context they are given.
#pragma once

#include "ai/provider.hpp"

namespace brivel::ai::stub_provider {

class StubProvider : public provider::AIProvider {
 public:
  std::vector<provider::AccountSuggestion> suggest_accounts(const provider::SuggestionContext& ctx) const override;
  provider::AdvisorAnswer ask_advisor(const provider::AdvisorContext& ctx) const override;
  std::optional<provider::OCRResultData> extract_document(const provider::OCRContext&) const override {
    return std::nullopt;
  }
  provider::InsightResponse generate_insight(const provider::InsightContext& ctx) const override;
  std::vector<provider::ValidationAnomalyData> validate_entries(const provider::ValidationContext& ctx) const override;
  std::string provider_name() const override { return "Lokal (Offline)"; }
  bool requires_network() const override { return false; }
};

}  // namespace brivel::ai::stub_provider
