// The local rules themselves arrive with the assistant; until then the local
// provider answers with empty results.
#include "ai/stub_provider.hpp"

namespace brivel::ai::stub_provider {

std::vector<provider::AccountSuggestion> StubProvider::suggest_accounts(const provider::SuggestionContext&) const {
  return {};
}

provider::AdvisorAnswer StubProvider::ask_advisor(const provider::AdvisorContext&) const { return {}; }

provider::InsightResponse StubProvider::generate_insight(const provider::InsightContext&) const { return {}; }

std::vector<provider::ValidationAnomalyData> StubProvider::validate_entries(const provider::ValidationContext&) const {
  return {};
}

}  // namespace brivel::ai::stub_provider
