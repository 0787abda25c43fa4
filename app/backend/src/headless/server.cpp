#include "headless/server.hpp"

#include <httplib.h>

#include <future>
#include <random>

#include "app/manifest.hpp"
#include "app/page_files.hpp"

namespace brivel::headless {

using bridge::json;
using bridge::Reply;

namespace {

Reply ok(const json& value) { return Reply{true, value.dump()}; }

json pop_or(std::deque<json>& queue, json fallback) {
  if (queue.empty()) return fallback;
  json v = queue.front();
  queue.pop_front();
  return v;
}

std::string inject_token(const std::string& html, const std::string& token) {
  const std::string meta = "<meta name=\"brivel-headless-token\" content=\"" + token + "\">";
  auto pos = html.find("<head>");
  if (pos == std::string::npos) return meta + html;
  return html.substr(0, pos + 6) + meta + html.substr(pos + 6);
}

}  // namespace

std::string new_token() {
  std::random_device rd;
  std::string out;
  static const char* kHex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) out += kHex[rd() % 16];
  return out;
}

// ---- TestShell ---------------------------------------------------------------------

std::optional<Reply> TestShell::handle(const std::string& name, const json& args) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto arg = [&](const char* key) -> json {
    if (args.is_object() && args.contains(key)) return args.at(key);
    return nullptr;
  };
  if (name == "shell:dialog.open") return ok(pop_or(open_answers_, nullptr));
  if (name == "shell:dialog.save") return ok(pop_or(save_answers_, nullptr));
  if (name == "shell:dialog.ask") return ok(pop_or(ask_answers_, "Yes"));
  if (name == "shell:dialog.message") {
    messages_.push_back(json{{"message", arg("message")}, {"title", arg("title")}, {"kind", arg("kind")}});
    return ok(nullptr);
  }
  if (name == "shell:opener.open_url") {
    json url = arg("url");
    std::string text = url.is_string() ? url.get<std::string>() : "";
    bool allowed = text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0 ||
                   text.rfind("mailto:", 0) == 0 || text.rfind("tel:", 0) == 0;
    if (!allowed) return Reply{false, json("URL tidak diizinkan: " + text).dump()};
    opened_urls_.push_back(text);
    return ok(nullptr);
  }
  if (name == "shell:updater.check") return ok(nullptr);
  if (name == "shell:updater.download_and_install" || name == "shell:process.restart")
    return Reply{false, json("tidak tersedia pada mode headless").dump()};
  if (name == "shell:app.version") return ok(manifest::kVersion);
  return std::nullopt;
}

void TestShell::add_answers(const json& answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto take = [&](const char* key, std::deque<json>& queue) {
    if (!answers.contains(key) || !answers.at(key).is_array()) return;
    for (const json& v : answers.at(key)) queue.push_back(v);
  };
  take("open", open_answers_);
  take("save", save_answers_);
  take("ask", ask_answers_);
}

json TestShell::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

json TestShell::opened_urls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_urls_;
}

// ---- Server ------------------------------------------------------------------------

Server::Server(bridge::Bridge& bridge, std::string token)
    : bridge_(bridge), token_(std::move(token)), http_(std::make_unique<httplib::Server>()) {
  setup_routes();
}

Server::~Server() = default;

bool Server::host_allowed(const std::string& host) const {
  const std::string port = ":" + std::to_string(port_);
  return host == "127.0.0.1" + port || host == "localhost" + port || host == "127.0.0.1" || host == "localhost";
}

void Server::setup_routes() {
  auto json_reply = [](httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
  };

  http_->set_pre_routing_handler([this, json_reply](const httplib::Request& req, httplib::Response& res) {
    if (!host_allowed(req.get_header_value("Host"))) {
      json_reply(res, 403, json("Host tidak diizinkan").dump());
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool guarded = req.path.rfind("/invoke/", 0) == 0 || req.path.rfind("/test/", 0) == 0;
    if (guarded && req.get_header_value("Authorization") != "Bearer " + token_) {
      json_reply(res, 401, json("Token tidak valid").dump());
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http_->Post(R"(/invoke/(.+))", [this, json_reply](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    json args = json::object();
    if (!req.body.empty()) {
      try {
        args = json::parse(req.body);
      } catch (const json::parse_error&) {
        // A body that is not JSON reaches the bridge as raw bytes: commands
        // without page arguments still run, the others refuse it.
        args = json::binary(std::vector<uint8_t>(req.body.begin(), req.body.end()));
      }
    }
    if (name.rfind("shell:", 0) == 0) {
      auto reply = shell_.handle(name, args);
      if (!reply) return json_reply(res, 404, json("command " + name + " not found").dump());
      return json_reply(res, reply->ok ? 200 : 400, reply->body);
    }
    std::promise<Reply> promise;
    auto future = promise.get_future();
    bool known;
    {
      std::lock_guard<std::mutex> lock(command_mutex_);
      known = bridge_.dispatch(name, args, [&promise](Reply r) { promise.set_value(std::move(r)); });
    }
    if (!known) return json_reply(res, 404, json("command " + name + " not found").dump());
    Reply reply = future.get();
    json_reply(res, reply.ok ? 200 : 400, reply.body);
  });

  http_->Post("/test/dialog-answers", [this, json_reply](const httplib::Request& req, httplib::Response& res) {
    try {
      shell_.add_answers(json::parse(req.body));
    } catch (const json::parse_error&) {
      return json_reply(res, 400, json("bukan JSON").dump());
    }
    json_reply(res, 200, "null");
  });
  http_->Get("/test/messages", [this, json_reply](const httplib::Request&, httplib::Response& res) {
    json_reply(res, 200, shell_.messages().dump());
  });
  http_->Get("/test/opened-urls", [this, json_reply](const httplib::Request&, httplib::Response& res) {
    json_reply(res, 200, shell_.opened_urls().dump());
  });

  http_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    auto file = app::find_page_file(req.path);
    if (!file) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    std::string body = file->bytes;
    if (file->content_type.rfind("text/html", 0) == 0) body = inject_token(body, token_);
    res.set_content(body, file->content_type);
  });
}

int Server::bind(int port) {
  if (port == 0) port_ = http_->bind_to_any_port("127.0.0.1");
  else port_ = http_->bind_to_port("127.0.0.1", port) ? port : -1;
  return port_;
}

void Server::listen() { http_->listen_after_bind(); }

void Server::stop() { http_->stop(); }

}  // namespace brivel::headless
