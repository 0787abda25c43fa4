// Which cloud organizations the signed-in user owns: this area's one network request,
// through net/. It never touches the database, and talks HTTPS only (plain HTTP exists
// solely for a loopback test server).
#include <mutex>
#include <stdexcept>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "commands/sync/sync.hpp"
#include "net/http_client.hpp"
#include "net/reason_phrase.hpp"
#include "net/url_rules.hpp"
#include "util/error.hpp"

namespace brivel::commands::sync {

namespace {

std::mutex g_base_url_mutex;
std::optional<std::string> g_test_base_url;

// An answer this large is not an organization list.
constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;

}  // namespace

void set_cloud_base_url_for_tests(std::optional<std::string> base_url) {
  if (base_url && !app::is_loopback_http_origin(*base_url))
    throw std::invalid_argument("test base URL must be http://127.0.0.1:PORT or http://localhost:PORT");
  std::lock_guard<std::mutex> lock(g_base_url_mutex);
  g_test_base_url = std::move(base_url);
}

std::vector<CloudOrg> fetch_cloud_orgs(const std::string& token) {
  std::string base;
  bool loopback_test = false;
  {
    std::lock_guard<std::mutex> lock(g_base_url_mutex);
    if (g_test_base_url) {
      base = *g_test_base_url;
      loopback_test = true;
    } else {
      base = manifest::cloud_base_url();
    }
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/org/me";

  // A token with line breaks or other control characters would smuggle extra
  // request headers.
  for (unsigned char c : token)
    if (c < 0x20 || c == 0x7f) throw Error("Network error: the token contains control characters");

  app::HttpGet request;
  request.url = url;
  request.headers = {"Authorization: Bearer " + token};
  request.max_body_bytes = kMaxBodyBytes;
  // HTTPS with verification; plain HTTP only for the loopback test server.
  if (!loopback_test && url.rfind("https://", 0) != 0)
    throw Error("Network error: the cloud service must be reached over HTTPS");
  app::HttpAnswer answer;
  try {
    answer = app::http_get(request);
  } catch (const std::invalid_argument&) {
    throw Error("Network error: the cloud service must be reached over HTTPS");
  }
  const long status = answer.status;
  const bool failed = !answer.error.empty();
  if (failed && status == 0 && !answer.too_large) throw Error("Network error: " + answer.error);
  if (status < 200 || status > 299) {
    const char* phrase = app::reason_phrase(status);
    throw Error("Server returned " + std::to_string(status) + (phrase != nullptr ? std::string(" ") + phrase : ""));
  }
  if (answer.too_large)
    throw Error("Parse error: the answer is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
  if (failed) throw Error("Parse error: " + answer.error);
  try {
    return codec::decode<std::vector<CloudOrg>>(bridge::read_json(answer.body), "body");
  } catch (const bridge::JsonInputError& e) {
    throw Error(std::string("Parse error: ") + e.what());
  } catch (const codec::DecodeError& e) {
    throw Error(std::string("Parse error: ") + e.what());
  }
}

}  // namespace brivel::commands::sync
