// The assistant commands: read figures from the books, hand them to the active
// provider and return its answer, adding findings of their own.
//
// They only read. A figure whose query fails counts as 0 (an unreadable name
// as "Usaha") so that the assistant answers even on a damaged or unknown
// organization; only the account list of the suggestions and the large-line
// query of the validation end the command with the database's message.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai/provider.hpp"
#include "bridge/codec.hpp"
#include "db/database.hpp"

namespace brivel::commands::ai {

struct AIAdvisorResponse {
  std::string message;
  std::vector<std::string> data_references;
  bool ai_available = true;
  std::string provider;
};
BRIVEL_RECORD(AIAdvisorResponse, message, data_references, ai_available, provider)

struct AIInsightResponse {
  std::string narrative;
  std::vector<std::string> highlights;
  bool ai_available = true;
};
BRIVEL_RECORD(AIInsightResponse, narrative, highlights, ai_available)

struct AISuggestionResponse {
  std::vector<brivel::ai::provider::AccountSuggestion> suggestions;
  bool ai_available = true;
  std::string provider;
};
BRIVEL_RECORD(AISuggestionResponse, suggestions, ai_available, provider)

struct AIValidationResponse {
  std::vector<brivel::ai::provider::ValidationAnomalyData> anomalies;
  bool ai_available = true;
};
BRIVEL_RECORD(AIValidationResponse, anomalies, ai_available)

struct OCRResponse {
  bool success = false;
  bool ai_available = false;
  std::optional<brivel::ai::provider::OCRResultData> data;
};
BRIVEL_RECORD(OCRResponse, success, ai_available, data)

AIAdvisorResponse ask_ai_advisor(db::Database& db, brivel::ai::AIProviderState& ai, const std::string& organization_id,
                                 const std::string& question);
AIInsightResponse get_ai_insight(db::Database& db, brivel::ai::AIProviderState& ai, const std::string& organization_id);
AISuggestionResponse get_ai_suggestions(db::Database& db, brivel::ai::AIProviderState& ai,
                                        const std::string& organization_id, const std::string& description);
AIValidationResponse get_ai_validation(db::Database& db, brivel::ai::AIProviderState& ai,
                                       const std::string& organization_id, const std::string& period_start,
                                       const std::string& period_end);
// Touches no database: the provider alone decides.
OCRResponse process_document_ocr(brivel::ai::AIProviderState& ai, const std::string& organization_id,
                                 const std::string& file_path);

}  // namespace brivel::commands::ai
