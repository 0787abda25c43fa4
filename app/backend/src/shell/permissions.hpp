// The page's grant: which of the shell's own commands ("shell:...") the page
// may call, from which window and from which origin; and the URL scope of
// the shell's HTTP service.
//
// Invariant: fixed at build time; a call is allowed only when its command,
// window label and origin all match one entry. The program's own commands are
// not governed here (the command bridge alone decides on them), but they too
// are accepted only from the app's own origin (see `is_local_origin`).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brivel::shell {

struct Grant {
  std::string command;
  std::string window;  // window label
};

class Permissions {
 public:
  // The application's grant for the window `main` and the cloud base URL.
  static Permissions application();

  Permissions(std::vector<Grant> grants, std::vector<std::string> http_allow);

  // Nothing when allowed, else the refusal text the page receives.
  std::optional<std::string> check(const std::string& command, const std::string& window,
                                   const std::string& origin) const;

  // Whether the HTTP service may request `url` (allow entries are a URL
  // prefix followed by "/**").
  bool http_allowed(const std::string& url) const;

  const std::vector<Grant>& grants() const { return grants_; }

 private:
  std::vector<Grant> grants_;
  std::vector<std::string> http_allow_;
};

// The pages the app serves itself: the app scheme's origin.
bool is_local_origin(const std::string& origin);

// "scheme://host[:port]" of a URL, lower-cased scheme and host; empty when the
// URL has no authority.
std::string origin_of(const std::string& url);

}  // namespace brivel::shell
