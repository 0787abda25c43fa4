/*
 * Picks the assistant implementation from the configured URL, logs the choice and hands the caller
 * sole ownership of the new object.
 */
#include "ai/provider.hpp"

#include "ai/bedrock_provider.hpp"
#include "ai/stub_provider.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace brivel::ai {

std::unique_ptr<provider::AIProvider> choose_provider(const char* velmor_api_url) {
  // The null test comes first because the UTF-8 check needs a real string.
  if (velmor_api_url != nullptr && text::is_valid_utf8(velmor_api_url)) {
    log::info("project_velmor_lib", std::string("AI Provider: Cloud (") + velmor_api_url + ")");
    return std::make_unique<bedrock_provider::CloudProvider>(velmor_api_url);
  }
  log::info("project_velmor_lib", "AI Provider: Local Stub (set VELMOR_API_URL to enable cloud AI)");
  return std::make_unique<stub_provider::StubProvider>();
}

}  // namespace brivel::ai
