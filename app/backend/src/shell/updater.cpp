/*
 * Finds a newer version through an HTTP endpoint and puts it in place of the installed executable.
 * check() fills an UpdateInfo from the JSON answer; download_and_install() fetches its url and
 * passes the bytes with its signature to install(), which verifies them before it touches the
 * disk. The methods are const and share only the configuration and the parsed key, so no state
 * carries over from one call to the next. Failures detected here are thrown as Error with the text
 * to show.
 */
#include "shell/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <regex>
#include <vector>

#include "bridge/json_input.hpp"
#include "net/http_client.hpp"
#include "net/url_rules.hpp"
#include "util/error.hpp"

namespace brivel::shell {

namespace {

using json = nlohmann::json;

constexpr size_t kMaxPackageBytes = 512LL * 1024 * 1024;
constexpr size_t kMaxAnswerBytes = 1024 * 1024;

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // Resuming after the inserted text keeps a replacement that contains `from` from being expanded
  // again. `from` must not be empty, since an empty string matches at every position.
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
  return s;
}

// GET `url`; returns the status and body. Throws on transport failure.
// HTTPS everywhere; plain HTTP only to this machine (local endpoints in tests
// and development).
std::pair<long, std::string> http_get(const std::string& url, long timeout, size_t limit) {
  if (!app::transport_allowed(url)) throw Error("Alamat pembaruan harus memakai HTTPS: " + url);
  app::HttpGet request;
  request.url = url;
  request.timeout_seconds = timeout;
  request.max_body_bytes = limit;
  request.follow_redirects = true;
  request.user_agent = "brivel-updater";
  app::HttpAnswer answer = app::http_get(request);
  if (answer.too_large) throw Error("Paket pembaruan terlalu besar");
  if (!answer.error.empty()) throw Error("Gagal menghubungi server pembaruan: " + answer.error);
  // The status is left to the caller, because check() reads 204 as an answer of its own.
  return {answer.status, std::move(answer.body)};
}

// A missing key and a null both give nullopt; a value of another type throws.
std::optional<std::string> opt_text(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Error(std::string("Jawaban server pembaruan tidak valid: `") + key + "` bukan teks");
  return it->get<std::string>();
}

std::string req_text(const json& j, const char* key) {
  auto v = opt_text(j, key);
  if (!v || v->empty()) throw Error(std::string("Jawaban server pembaruan tidak valid: `") + key + "` tidak ada");
  return *v;
}

// `pre` is held without its hyphen and is empty for a release: "1.2.3-beta.1+5" gives 1, 2, 3 and
// "beta.1", and the build part is dropped.
struct Version {
  long major = 0, minor = 0, patch = 0;
  std::string pre;
};

Version parse_version(const std::string& text) {
  // At most nine digits a number keeps std::stol in range even where long has 32 bits.
  static const std::regex re(
      R"(^v?(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) throw Error("Versi tidak valid: " + text);
  return Version{std::stol(m[1]), std::stol(m[2]), std::stol(m[3]), m[4].matched ? m[4].str() : ""};
}

}  // namespace

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
  // Without a key, key_ stays empty and check(), download_and_install() and install() all throw.
  if (!config_.public_key.empty()) key_ = minisign::parse_public_key(config_.public_key);
}

std::string Updater::target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

int Updater::compare_versions(const std::string& a, const std::string& b) {
  Version x = parse_version(a), y = parse_version(b);
  if (x.major != y.major) return x.major < y.major ? -1 : 1;
  if (x.minor != y.minor) return x.minor < y.minor ? -1 : 1;
  if (x.patch != y.patch) return x.patch < y.patch ? -1 : 1;
  // A pre-release comes before its release.
  if (x.pre == y.pre) return 0;
  // With equal numbers, the side without a pre-release part is the release and ranks higher: 1.2.0
  // against 1.2.0-rc gives 1.
  if (x.pre.empty()) return 1;
  if (y.pre.empty()) return -1;
  return x.pre < y.pre ? -1 : 1;
}

std::string Updater::check_url() const {
  return replace_all(replace_all(config_.endpoint, "{{target}}", target()), "{{current_version}}",
                     config_.current_version);
}

std::optional<UpdateInfo> Updater::check() const {
  if (!key_) throw Error("Kunci publik pembaruan belum diatur");
  auto [status, body] = http_get(check_url(), config_.check_timeout_seconds, kMaxAnswerBytes);
  // 204 lies inside the accepted range below, so it must be caught first or its empty body would
  // be read as JSON.
  if (status == 204) return std::nullopt;
  if (status < 200 || status > 299) throw Error("Server pembaruan menjawab " + std::to_string(status));
  json answer;
  try {
    answer = bridge::read_json(body);
  } catch (const bridge::JsonInputError& e) {
    throw Error(std::string("Jawaban server pembaruan bukan JSON: ") + e.what());
  }
  if (!answer.is_object()) throw Error("Jawaban server pembaruan tidak valid: bukan objek");
  UpdateInfo info;
  info.version = req_text(answer, "version");
  info.date = opt_text(answer, "date");
  info.body = opt_text(answer, "body");
  info.url = req_text(answer, "url");
  info.signature = req_text(answer, "signature");
  // The required fields are read before this comparison, so an incomplete answer throws even when
  // its version is not newer. An equal or lower version counts as no update.
  if (compare_versions(info.version, config_.current_version) <= 0) return std::nullopt;
  return info;
}

void Updater::download_and_install(const UpdateInfo& update) const {
  if (!key_) throw Error("Kunci publik pembaruan belum diatur");
  // The package stays whole in memory, so the bytes verified are the very bytes install() writes.
  auto [status, package] = http_get(update.url, config_.download_timeout_seconds, kMaxPackageBytes);
  if (status < 200 || status > 299) throw Error("Server pembaruan menjawab " + std::to_string(status));
  install(package, update.signature);
}

void Updater::install(const std::string& package, const std::string& signature) const {
  if (!key_) throw Error("Kunci publik pembaruan belum diatur");
  // No result is read here, so a bad signature has to surface as an exception. This must stay
  // ahead of every file operation below.
  minisign::verify(*key_, signature, package);

  const std::filesystem::path target = config_.install_path;
  // A bare file name has an empty parent path, which stands for the current directory.
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  auto fail = [&](const std::string& why) { throw Error("Pembaruan tidak dapat dipasang: " + why); };
  // Creating the temporary file and renaming it both need a writable directory. The target may be
  // absent, but an existing one must be writable too, although rename itself would not ask for
  // that.
  if (::access(dir.c_str(), W_OK) != 0 || (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0))
    fail("program di " + target.string() + " tidak dapat ditulis oleh pengguna ini");

  mode_t mode = 0755;
  struct stat st {};
  // An existing executable passes its permission bits on to the new one; 0755 serves a first
  // install.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  // The temporary file sits in the target's directory because rename replaces atomically only
  // within one file system.
  std::string tmp = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated buffer,
  // which then holds the real name.
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) fail(std::strerror(errno));
  // Ends by throwing, so nothing after a call to it runs. The message is built before the call, so
  // close and unlink cannot disturb errno first.
  auto cleanup = [&](const std::string& why) {
    ::close(fd);
    ::unlink(name.data());
    fail(why);
  };
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done`; an interrupted call is
  // simply repeated.
  while (done < package.size()) {
    ssize_t n = ::write(fd, package.data() + done, package.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      cleanup(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable and writable by its owner only, hence the explicit mode. The
  // data is synced before the rename so that a crash cannot leave the final name on unwritten
  // content.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) cleanup(std::strerror(errno));
  ::close(fd);
  if (::rename(name.data(), target.c_str()) != 0) {
    // unlink may change errno, so the rename's error is kept first.
    int err = errno;
    ::unlink(name.data());
    fail(std::strerror(err));
  }
  // Syncing the directory makes the rename itself durable. A failure here is ignored, since the
  // new executable is already in place.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace brivel::shell
