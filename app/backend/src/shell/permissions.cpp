/*
 * Answers two questions: may this page call that shell command, and may the HTTP service request
 * that URL. application() builds both lists, which no method changes after construction. check()
 * compares the origin it is given as it stands, then looks for the command and window;
 * http_allowed() reduces both the URL and each entry to an origin with origin_of before it looks
 * at paths.
 */
#include "shell/permissions.hpp"

#include <algorithm>
#include <cctype>

#include "app/manifest.hpp"

namespace brivel::shell {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::string origin_of(const std::string& url) {
  auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  size_t start = colon + 3;
  // The authority ends at the first of these characters, so an '@' later in a path or query does
  // not cause a refusal.
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // User information never belongs to an origin; a URL carrying it is not
  // one of ours.
  if (authority.empty() || authority.find('@') != std::string::npos) return {};
  return lower(scheme) + "://" + lower(authority);
}

bool is_local_origin(const std::string& origin) { return origin == manifest::kAppOrigin; }

Permissions::Permissions(std::vector<Grant> grants, std::vector<std::string> http_allow)
    : grants_(std::move(grants)), http_allow_(std::move(http_allow)) {}

Permissions Permissions::application() {
  // Exactly what the page calls of the shell: the dialogs, the URL opener,
  // the update flow, the restart after an update and the version query.
  static const char* kCommands[] = {
      "shell:dialog.open",
      "shell:dialog.save",
      "shell:dialog.message",
      "shell:dialog.ask",
      "shell:opener.open_url",
      "shell:updater.check",
      "shell:updater.download_and_install",
      "shell:process.restart",
      "shell:app.version",
  };
  std::vector<Grant> grants;
  for (const char* c : kCommands) grants.push_back(Grant{c, manifest::kWindowLabel});
  std::string base = manifest::cloud_base_url();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return Permissions(std::move(grants), {base + "/**"});
}

std::optional<std::string> Permissions::check(const std::string& command, const std::string& window,
                                              const std::string& origin) const {
  if (!is_local_origin(origin))
    return "Perintah " + command + " ditolak: halaman dari asal " + (origin.empty() ? "(tidak dikenal)" : origin) +
           " tidak diizinkan";
  // Remembers that the command is granted to some other window, so the refusal can name the window
  // rather than the command.
  bool known = false;
  for (const Grant& g : grants_) {
    if (g.command != command) continue;
    known = true;
    if (g.window == window) return std::nullopt;
  }
  if (known) return "Perintah " + command + " ditolak: jendela '" + window + "' tidak diizinkan";
  return "Perintah " + command + " tidak diizinkan";
}

bool Permissions::http_allowed(const std::string& url) const {
  // Compare on the parsed origin first, so "https://api.example.id.evil.net"
  // or "https://api.example.id@evil.net" never match by prefix.
  const std::string url_origin = origin_of(url);
  if (url_origin.empty()) return false;
  for (const std::string& entry : http_allow_) {
    std::string base = entry;
    if (base.size() >= 3 && base.compare(base.size() - 3, 3, "/**") == 0) base.resize(base.size() - 3);
    const std::string base_origin = origin_of(base);
    if (base_origin.empty() || base_origin != url_origin) continue;
    std::string base_path = base.substr(base.find("://") + 3);
    auto slash = base_path.find('/');
    base_path = slash == std::string::npos ? "" : base_path.substr(slash);
    std::string rest = url.substr(url.find("://") + 3);
    auto rs = rest.find_first_of("/?#");
    std::string url_path = rs == std::string::npos ? "" : rest.substr(rs);
    // "/**" matches every path below the base, and the base itself.
    if (base_path.empty()) return true;
    if (url_path.compare(0, base_path.size(), base_path) != 0) continue;
    // The prefix must end at a path boundary: a base of "/api" admits "/api", "/api/x" and
    // "/api?x", but not "/apix".
    if (url_path.size() == base_path.size() || url_path[base_path.size()] == '/' || url_path[base_path.size()] == '?' ||
        url_path[base_path.size()] == '#')
      return true;
  }
  return false;
}

}  // namespace brivel::shell
