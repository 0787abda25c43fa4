/*
 * Performs one blocking HTTP GET on a libcurl easy handle and returns the status, body and error
 * text together. http_get first refuses a URL that transport_allowed rejects, then gives curl a
 * Sink on its own stack. While curl_easy_perform runs, on_data fills the answer's body through
 * that Sink, so neither may outlive the call.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <stdexcept>

#include "net/url_rules.hpp"

namespace brivel::app {

namespace {

struct Sink {
  HttpAnswer* answer;
  size_t limit;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Tested before the append, so the body never grows past the limit: with a limit of 10 and 8
  // bytes held, a chunk of 3 is dropped whole and the 8 stay.
  if (sink->answer->body.size() + n > sink->limit) {
    sink->answer->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->answer->body.append(data, n);
  return n;
}

}  // namespace

HttpAnswer http_get(const HttpGet& request) {
  if (!transport_allowed(request.url)) throw std::invalid_argument("plain HTTP off the loopback: " + request.url);
  // Concurrent first requests wait here until the single global initialisation is done.
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    answer.error = "could not start the HTTP client";
    return answer;
  }
  Sink sink{&answer, request.max_body_bytes};
  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  const bool plain = is_loopback_http_url(request.url);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_seconds);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // This machine is never reached through a proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent);
  const CURLcode rc = curl_easy_perform(curl);
  // Read even after a failure, so a body cut off at the limit still reports its status; it must
  // come before the cleanup frees the handle.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  // curl keeps only a pointer to the list, so it has to live until the transfer is over.
  curl_slist_free_all(headers);
  // A stop requested by on_data arrives here as a write error, so error is set along with
  // too_large.
  if (rc != CURLE_OK) answer.error = curl_easy_strerror(rc);
  return answer;
}

}  // namespace brivel::app
