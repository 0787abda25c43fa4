// The URL and loopback rules both hosts and both HTTP clients follow, in one
// place so the window, the headless host, the updater and the cloud request
// cannot drift apart.
#pragma once

#include <string>

namespace brivel::app {

// The URL opener's rule: http, https, mailto and tel only, with no control
// character or space anywhere.
bool url_allowed_for_opener(const std::string& url);

// "http://127.0.0.1:PORT" or "http://localhost:PORT" exactly: the only
// origins a test may put in place of the cloud service.
bool is_loopback_http_origin(const std::string& url);

// Plain HTTP is taken only to this machine (127.0.0.1, localhost or [::1],
// optional port and path); everything else must be HTTPS.
bool is_loopback_http_url(const std::string& url);
bool transport_allowed(const std::string& url);

// A Host header naming this machine's loopback address, with or without
// `port`: what a page served on the loopback sends (anything else may be a
// DNS-rebinding page).
bool is_loopback_host_header(const std::string& host, int port);

}  // namespace brivel::app

namespace brivel::app {

// The Content-Security-Policy of the page on both hosts: scripts, styles,
// fonts and frames only from the page's own origin, never framed itself;
// requests to the cloud service (HTTPS, or a loopback test service).
const char* content_security_policy();

}  // namespace brivel::app
