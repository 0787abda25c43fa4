/*
 * Answers assistant requests with fixed results and opens no connection. The constructor trims the
 * base URL once, and the advisor answer quotes that trimmed form in both its text and its
 * suggestion; the other operations use neither the URL nor their context.
 */
#include "ai/bedrock_provider.hpp"

namespace brivel::ai::bedrock_provider {

// An address ending in "//" loses both slashes. The empty() test has to precede back(), which is
// undefined on an empty string, and it ends the loop for input made of slashes alone.
CloudProvider::CloudProvider(std::string base_url) : base_url_(std::move(base_url)) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

CloudProvider CloudProvider::create(std::string base_url) { return CloudProvider(std::move(base_url)); }

std::vector<provider::AccountSuggestion> CloudProvider::suggest_accounts(const provider::SuggestionContext&) const {
  return {};
}

provider::AdvisorAnswer CloudProvider::ask_advisor(const provider::AdvisorContext&) const {
  provider::AdvisorAnswer answer;
  answer.answer = "[Server belum terhubung]\n\nPastikan server berjalan di: " + base_url_ +
                  "\n\nSet VELMOR_API_URL untuk mengkonfigurasi.";
  answer.suggestions.push_back("Hubungkan ke " + base_url_);
  return answer;
}

std::optional<provider::OCRResultData> CloudProvider::extract_document(const provider::OCRContext&) const {
  return std::nullopt;
}

provider::InsightResponse CloudProvider::generate_insight(const provider::InsightContext&) const {
  return provider::InsightResponse{"[Menunggu koneksi ke server AI]", {}};
}

std::vector<provider::ValidationAnomalyData> CloudProvider::validate_entries(const provider::ValidationContext&) const {
  return {};
}

}  // namespace brivel::ai::bedrock_provider
