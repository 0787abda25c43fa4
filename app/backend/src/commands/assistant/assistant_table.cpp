// The assistant: advice, insights, account suggestions, a period's checks and
// document reading, answered by the provider in ai/ over figures read from
// the books. It only reads.

#include "commands/assistant/ai.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

namespace {
// The name the page knows the assistant's finding by, and the two words of a suggested side.
void describe_types(bridge::shape::Book& book) {
  book.override_for<brivel::ai::provider::ValidationAnomalyData>().name = "ValidationAnomaly";
  book.override_for<brivel::ai::provider::AccountSuggestion>().field_types["position"] = "'debit' | 'kredit'";
}
}  // namespace

void register_assistant_commands(bridge::Bridge& b) {
  b.add_type_notes(&describe_types);
  b.add("ask_ai_advisor", &ai::ask_ai_advisor, {"organizationId", "question"});
  b.add("get_ai_insight", &ai::get_ai_insight, {"organizationId"});
  b.add("get_ai_suggestions", &ai::get_ai_suggestions, {"organizationId", "description"});
  b.add("get_ai_validation", &ai::get_ai_validation, {"organizationId", "periodStart", "periodEnd"});
  b.add("process_document_ocr", &ai::process_document_ocr, {"organizationId", "filePath"});
}

}  // namespace brivel::commands
