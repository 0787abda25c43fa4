// The assistant: advice, insights, account suggestions, a period's checks and
// document reading, answered by the provider in ai/ over figures read from
// the books. It only reads.

#include "commands/assistant/ai.hpp"
#include "commands/tables.hpp"

namespace brivel::commands {

void register_assistant_commands(bridge::Bridge& b) {
  b.add("ask_ai_advisor", &ai::ask_ai_advisor, {"organizationId", "question"});
  b.add("get_ai_insight", &ai::get_ai_insight, {"organizationId"});
  b.add("get_ai_suggestions", &ai::get_ai_suggestions, {"organizationId", "description"});
  b.add("get_ai_validation", &ai::get_ai_validation, {"organizationId", "periodStart", "periodEnd"});
  b.add("process_document_ocr", &ai::process_document_ocr, {"organizationId", "filePath"});
}

}  // namespace brivel::commands
