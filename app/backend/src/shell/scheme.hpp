// The app scheme's request handling, without WebKit: which embedded file a
// request URI's path names. The window's scheme handler is a thin wrapper.
#pragma once

#include <optional>
#include <string>

#include "host/page_files.hpp"

namespace brivel::shell {

// Percent-decodes a request path and drops any query or fragment. Nothing
// when the path is malformed or decodes to a NUL byte: such a request is
// refused.
std::optional<std::string> decode_request_path(const std::string& raw);

// The file served for a request of the app scheme: nothing means refuse. An
// HTML document carries the page's Content-Security-Policy.
std::optional<app::PageFile> serve_app_request(const std::string& host, const std::string& raw_path);

}  // namespace brivel::shell
