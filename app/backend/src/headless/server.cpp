#include "headless/server.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <random>
#include <utility>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "host/page_files.hpp"
#include "host/shell_args.hpp"
#include "net/url_rules.hpp"
#include "util/error.hpp"
#include "util/os_error.hpp"

namespace brivel::headless {

using bridge::json;
using bridge::Reply;

namespace {

// The cookie's name carries the port: a browser keeps cookies per host name,
// not per port, so two hosts on this machine (two data folders) opened in one
// browser would otherwise overwrite each other's session.
std::string session_cookie(int port) { return "brivel_session_" + std::to_string(port); }
constexpr size_t kMaxFolderEntries = 5000;
// Requests run here only once their header is in, so strangers never hold
// these; enough for several pages and a long command at once.
constexpr int kWorkerThreads = 64;
constexpr size_t kMaxBodyBytes = 160u * 1024 * 1024;
// A call's body from this size on is a restore's batch (see KeptBody).
constexpr size_t kLargeBody = 1 << 20;
constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";

Reply ok(const json& value) { return bridge::value_reply(value); }
Reply failure(const std::string& text) { return bridge::error_reply(text); }

json pop_or(std::deque<json>& queue, json fallback) {
  if (queue.empty()) return fallback;
  json v = queue.front();
  queue.pop_front();
  return v;
}

std::string inject_meta(const std::string& html, const std::string& meta) {
  auto pos = html.find("<head>");
  if (pos == std::string::npos) return meta + html;
  return html.substr(0, pos + 6) + meta + html.substr(pos + 6);
}

// Compares secrets in time independent of where they differ.
bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::optional<std::string> cookie_value(const std::string& header, const std::string& name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(start, end - start);
    const size_t first = part.find_first_not_of(' ');
    part = first == std::string::npos ? "" : part.substr(first);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    start = end + 1;
  }
  return std::nullopt;
}

std::string html_page(const std::string& title, const std::string& text) {
  return "<!doctype html><html lang=\"id\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1><p>" + text + "</p></body></html>";
}

// A refusal answered before the request's body is read, on a connection that
// is then closed. Kept open, the unread body would be taken for the next
// request, and the HTTP library holds a request line in memory until it ends:
// a client without the key could make the host hold whatever it sends.
void refuse(httplib::Response& res, int status, std::string body, const char* content_type) {
  res.status = status;
  res.set_header("Connection", "close");
  auto text = std::make_shared<const std::string>(std::move(body));
  res.set_content_provider(text->size(), content_type, [text](size_t offset, size_t length, httplib::DataSink& sink) {
    sink.write(text->data() + offset, length);
    // The answer is out in full; failing here is how the library is
    // told to close the connection instead of reading on.
    return false;
  });
}

// Bytes that outlive the response, sent exactly as they are: the library
// compresses only what is set as the body, never what a provider writes.
void send_as_is(httplib::Response& res, std::string_view bytes, std::shared_ptr<const void> keep_alive,
                const std::string& content_type) {
  if (bytes.empty()) return res.set_content("", content_type);
  res.set_content_provider(bytes.size(), content_type,
                           [bytes, keep_alive](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(bytes.data() + offset, length);
                           });
}

// Whether an Accept-Encoding header admits Brotli ("br", or "*", without q=0).
bool accepts_brotli(const std::string& header) {
  bool star = false;
  for (std::string_view rest = header; !rest.empty();) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
    auto trim = [](std::string_view v) {
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      return v;
    };
    coding = trim(coding);
    params = trim(params);
    bool refused = false;
    if (params.size() >= 2 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
      const std::string_view q = trim(params.substr(2));
      refused = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
    }
    const bool br =
        coding.size() == 2 && (coding[0] == 'b' || coding[0] == 'B') && (coding[1] == 'r' || coding[1] == 'R');
    if (br) return !refused;
    if (coding == "*") star = !refused;
  }
  return star;
}

}  // namespace

std::string new_token() {
  std::random_device rd;
  std::string out;
  static const char* kHex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) out += kHex[rd() % 16];
  return out;
}

// ---- the page's own file dialog ---------------------------------------------------

json list_folder(const std::string& requested) {
  std::filesystem::path dir;
  if (requested.empty()) {
    const char* home = std::getenv("HOME");
    dir = home != nullptr && *home != '\0' ? home : "/";
  } else {
    dir = requested;
  }
  if (!dir.is_absolute()) throw Error("Gagal membuka folder: path harus absolut (dimulai dengan /)");
  dir = dir.lexically_normal();
  if (dir.string().size() > 1 && dir.string().back() == '/') dir = dir.parent_path();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) throw Error("Gagal membuka folder: " + os_error::text(errno));
  std::vector<std::pair<bool, std::string>> entries;
  bool truncated = false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (entries.size() == kMaxFolderEntries) {
      truncated = true;
      break;
    }
    struct stat st {};
    const bool is_dir = ::stat((dir / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    entries.emplace_back(is_dir, name);
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first;
    return a.second < b.second;
  });
  json list = json::array();
  for (const auto& [is_dir, name] : entries) list.push_back(json{{"name", name}, {"dir", is_dir}});
  json out{{"path", dir.string()}, {"entries", std::move(list)}, {"truncated", truncated}};
  out["parent"] = dir == dir.root_path() ? json(nullptr) : json(dir.parent_path().string());
  return out;
}

// ---- StandInShell ------------------------------------------------------------------

std::optional<Reply> StandInShell::handle(const std::string& name, const json& args) {
  try {
    app::ShellArgs a(name, args);
    const bool dialog = name == "shell:dialog.open" || name == "shell:dialog.save" || name == "shell:dialog.ask" ||
                        name == "shell:dialog.message";
    if (dialog && !test_mode_) return failure("Dialog bawaan tidak tersedia pada host headless");
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == "shell:dialog.open") {
      a.open_options();
      return ok(pop_or(open_answers_, nullptr));
    }
    if (name == "shell:dialog.save") {
      a.save_options();
      return ok(pop_or(save_answers_, nullptr));
    }
    if (name == "shell:dialog.ask") {
      a.message_options();
      return ok(pop_or(ask_answers_, "Yes"));
    }
    if (name == "shell:dialog.message") {
      auto m = a.message_options();
      messages_.push_back(json{{"message", m.message},
                               {"title", m.title ? json(*m.title) : json(nullptr)},
                               {"kind", args.is_object() && args.contains("kind") ? args.at("kind") : json(nullptr)}});
      return ok(nullptr);
    }
    if (name == "shell:opener.open_url") {
      opened_urls_.push_back(a.url_to_open());
      return ok(nullptr);
    }
    if (name == "shell:fs.list") return ok(list_folder(a.path("path").value_or("")));
    if (name == "shell:updater.check") return ok(nullptr);
    if (name == "shell:updater.download_and_install" || name == "shell:process.restart")
      return failure("tidak tersedia pada mode headless");
    if (name == "shell:app.version") return ok(manifest::kVersion);
    return std::nullopt;
  } catch (const Error& e) {
    return failure(e.what());
  }
}

void StandInShell::add_answers(const json& answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto take = [&](const char* key, std::deque<json>& queue) {
    if (!answers.is_object() || !answers.contains(key) || !answers.at(key).is_array()) return;
    for (const json& v : answers.at(key)) queue.push_back(v);
  };
  take("open", open_answers_);
  take("save", save_answers_);
  take("ask", ask_answers_);
}

json StandInShell::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

json StandInShell::opened_urls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_urls_;
}

// ---- Server ------------------------------------------------------------------------

// The HTTP library's request handling, run by the gate on a connection it
// has gathered a header for: the library's own accept loop is not used.
class HttpCore : public httplib::Server {
 public:
  bool serve(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, nullptr);
  }
  // The library writes a provider's content only while its listening socket
  // is set, and stops when it is cleared: ours stands in for it.
  void serving(int listen_fd) { svr_sock_ = listen_fd; }
  void stopping() { svr_sock_ = INVALID_SOCKET; }
};

Server::Server(bridge::Bridge& bridge, ServerOptions options)
    : bridge_(bridge), options_(std::move(options)), shell_(options_.test_mode), http_(std::make_unique<HttpCore>()) {
  http_->set_payload_max_length(kMaxBodyBytes);
  // Only what the Keep-Alive header announces: the gate keeps to the same.
  const GateLimits limits;
  http_->set_keep_alive_max_count(limits.max_requests);
  http_->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.keep_alive_time).count());
  setup_routes();
}

Server::~Server() {
  gate_.reset();  // its workers finish before the routes they call go
  http_->stopping();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string Server::launch_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/launch?secret=" + options_.launch_secret;
}

bool Server::authorized(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  if (auth.rfind("Bearer ", 0) == 0 && same_secret(auth.substr(7), options_.token)) return true;
  auto session = cookie_value(req.get_header_value("Cookie"), session_cookie(port_));
  if (!session) return false;
  // A page of another port on this machine is the same site, so its requests
  // carry the cookie too: a call made with the cookie must come from our origin.
  if (req.method != "GET") {
    const std::string origin = req.get_header_value("Origin");
    const std::string port = ":" + std::to_string(port_);
    if (origin != "http://127.0.0.1" + port && origin != "http://localhost" + port) return false;
  }
  std::lock_guard<std::mutex> lock(session_mutex_);
  for (const std::string& s : sessions_)
    if (same_secret(*session, s)) return true;
  return false;
}

void Server::setup_routes() {
  auto json_reply = [](httplib::Response& res, int status, std::string body) {
    res.status = status;
    // Sent as is, as the window's bridge does: on loopback, compressing a large list reply
    // (Brotli at full quality) costs more than the command itself. The charset parameter
    // keeps the HTTP library from choosing a compression of its own. The reply's text is
    // moved in, not copied: an export may be as large as the books.
    res.body = std::move(body);
    res.headers.erase("Content-Type");
    res.set_header("Content-Type", kJsonType);
  };

  http_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Content-Security-Policy", app::content_security_policy());
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    if (!app::is_loopback_host_header(req.get_header_value("Host"), port_)) {
      refuse(res, 403, failure("Host tidak diizinkan").body, kJsonType);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path == "/launch") {
      const std::string secret = req.get_param_value("secret");
      bool accepted = false;
      {
        std::lock_guard<std::mutex> lock(session_mutex_);
        if (!launch_used_ && same_secret(secret, options_.launch_secret)) {
          launch_used_ = true;  // one browser only: the printed URL is spent
          accepted = true;
        }
      }
      // The bearer token is as strong as a session: tests open the page with it.
      if (!accepted) accepted = same_secret(secret, options_.token);
      if (!accepted) {
        refuse(res, 401,
               html_page("Alamat tidak berlaku",
                         "Alamat peluncuran ini sudah dipakai atau tidak valid. Jalankan ulang "
                         "brivel-headless dan buka alamat yang dicetaknya."),
               kHtmlType);
        return httplib::Server::HandlerResponse::Handled;
      }
      const std::string session = new_token() + new_token();
      {
        std::lock_guard<std::mutex> lock(session_mutex_);
        sessions_.insert(session);
      }
      res.status = 303;
      res.set_header("Set-Cookie", session_cookie(port_) + "=" + session + "; HttpOnly; SameSite=Strict; Path=/");
      res.set_header("Location", "/");
      res.set_header("Cache-Control", "no-store");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!authorized(req)) {
      const bool api = req.path.rfind("/invoke/", 0) == 0 || req.path.rfind("/test/", 0) == 0;
      if (api) {
        refuse(res, 401, failure("Token tidak valid").body, kJsonType);
      } else {
        refuse(res, 401,
               html_page("Brivel",
                         "Buka alamat yang dicetak oleh brivel-headless saat mulai "
                         "(baris &quot;open http://127.0.0.1:PORT/launch?secret=&hellip;&quot;)."),
               kHtmlType);
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    allow_request_body();
    // The library appends the body to the request as it arrives, a few kilobytes at a
    // time, so a restore's batch (tens of megabytes) grew by doubling, copied and its
    // pages faulted in again at each step: about a twelfth of the host's CPU for a
    // restore. Its declared length is reserved first, within the limit the library
    // refuses longer bodies by, and a large body is read into the last large call's
    // text (see KeptBody). (The handler is shown the request as const; it is the
    // library's own, read into next.)
    if (const uint64_t declared = req.get_header_value<uint64_t>("Content-Length");
        declared > 0 && declared <= kMaxBodyBytes) {
      std::string& body = const_cast<httplib::Request&>(req).body;
      if (declared >= kLargeBody && req.path.rfind("/invoke/", 0) == 0) {
        std::lock_guard<std::mutex> lock(kept_body_mutex_);
        body.swap(kept_body_.text);
        body.clear();
      }
      body.reserve(declared);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_->Post(R"(/invoke/(.+))", [this, json_reply](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    const bool large = req.body.size() >= kLargeBody;
    json args = json::object();
    {
      json kept;
      {
        std::lock_guard<std::mutex> lock(kept_body_mutex_);
        kept = std::exchange(kept_body_.value, json());
        if (!large) std::string().swap(kept_body_.text);
      }
      if (large) args = std::move(kept);
    }
    if (!req.body.empty()) {
      try {
        bridge::read_json_into(req.body, args);
      } catch (const bridge::JsonInputError&) {
        // A body that is not JSON (or nests too deep) reaches the bridge as
        // raw bytes: commands without page arguments still run, the others
        // refuse it with their ordinary argument error.
        args = json::binary(std::vector<uint8_t>(req.body.begin(), req.body.end()));
      }
    }
    if (name.rfind("shell:", 0) == 0) {
      auto reply = shell_.handle(name, args);
      if (!reply) return json_reply(res, 404, bridge::unknown_command_reply(name).body);
      return json_reply(res, reply->ok ? 200 : 400, std::move(reply->body));
    }
    std::promise<Reply> promise;
    auto future = promise.get_future();
    bool known;
    {
      std::lock_guard<std::mutex> lock(command_mutex_);
      known = bridge_.dispatch(name, args, [&promise](Reply r) { promise.set_value(std::move(r)); });
    }
    if (!known) return json_reply(res, 404, bridge::unknown_command_reply(name).body);
    Reply reply = future.get();
    json_reply(res, reply.ok ? 200 : 400, std::move(reply.body));
    if (large) {
      std::string& text = const_cast<httplib::Request&>(req).body;
      std::lock_guard<std::mutex> lock(kept_body_mutex_);
      if (kept_body_.value.is_null() && !args.is_binary()) kept_body_.value = std::move(args);
      if (kept_body_.text.capacity() < text.capacity()) kept_body_.text.swap(text);
    }
  });

  if (options_.test_mode) {
    http_->Post("/test/dialog-answers", [this, json_reply](const httplib::Request& req, httplib::Response& res) {
      try {
        shell_.add_answers(bridge::read_json(req.body));
      } catch (const bridge::JsonInputError& e) {
        return json_reply(res, 400, failure(std::string("bukan JSON: ") + e.what()).body);
      }
      json_reply(res, 200, "null");
    });
    http_->Get("/test/messages", [this, json_reply](const httplib::Request&, httplib::Response& res) {
      json_reply(res, 200, ok(shell_.messages()).body);
    });
    http_->Get("/test/opened-urls", [this, json_reply](const httplib::Request&, httplib::Response& res) {
      json_reply(res, 200, ok(shell_.opened_urls()).body);
    });
  }

  http_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    // The bridge's paths are never the page (outside test mode there is no /test/).
    const bool bridge_path = req.path.rfind("/test/", 0) == 0 || req.path.rfind("/invoke/", 0) == 0;
    auto file = bridge_path ? std::nullopt : app::find_stored_page_file(req.path);
    if (!file) {
      res.status = 404;
      res.set_content("Tidak ditemukan.", "text/plain; charset=utf-8");
      return;
    }
    if (file->content_type.rfind("text/html", 0) == 0) {
      auto plain = app::plain_bytes(*file);
      if (!plain) {
        res.status = 404;
        res.set_content("Tidak ditemukan.", "text/plain; charset=utf-8");
        return;
      }
      std::string meta = "<meta name=\"brivel-headless-token\" content=\"" + options_.token + "\">";
      // Outside test mode a person is at the browser: the page shows its own dialogs.
      if (!options_.test_mode) meta += "<meta name=\"brivel-headless-dialogs\" content=\"page\">";
      res.set_header("Cache-Control", "no-store");
      res.set_content(inject_meta(*plain, meta), file->content_type);
      return;
    }
    // Every other file goes out as the program stores it: Brotli to a client
    // that takes it (every browser), else the kept decompressed copy. Nothing
    // is compressed per request.
    res.set_header("Vary", "Accept-Encoding");
    if (accepts_brotli(req.get_header_value("Accept-Encoding"))) {
      res.set_header("Content-Encoding", "br");
      return send_as_is(res, file->brotli, nullptr, file->content_type);
    }
    auto plain = app::plain_bytes(*file);
    if (!plain) {
      res.status = 404;
      res.set_content("Tidak ditemukan.", "text/plain; charset=utf-8");
      return;
    }
    send_as_is(res, *plain, plain, file->content_type);
  });
}

int Server::bind(int port) {
  listen_fd_ = listen_on_loopback(port);
  if (listen_fd_ < 0) return port_ = -1;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  http_->serving(listen_fd_);
  GateLimits limits;
  limits.header_time = limits.body_time = std::chrono::seconds(options_.stall_seconds);
  limits.write_time = options_.refusal_write_time;
  limits.workers = kWorkerThreads;
  gate_ = std::make_unique<Gate>(listen_fd_, limits, [this](httplib::Stream& stream, bool last, bool& closed) {
    return http_->serve(stream, last, closed);
  });
  return port_;
}

void Server::listen() {
  if (gate_) gate_->run();
}

void Server::stop() {
  http_->stopping();
  if (gate_) gate_->stop();
}

}  // namespace brivel::headless
