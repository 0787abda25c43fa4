// The local rule-based assistant: works offline, keeps no state; its rules
// are pure functions of the context they are given.
#pragma once

#include "ai/provider.hpp"

namespace brivel::ai::stub_provider {

// Whole-rupiah amount text of every assistant answer: the magnitude cut toward
// zero, "." between thousands, "-" in front of a negative amount
// (1234567.89 → "1.234.567", -0.5 → "-0"). No "Rp", no decimals.
std::string format_idr(double amount);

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
