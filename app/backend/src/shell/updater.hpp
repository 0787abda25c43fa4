// The application updater: asks the update endpoint whether a newer version
// exists, downloads the package, verifies its minisign signature against the
// build's public key and installs it by atomically replacing the executable.
//
// Invariants: nothing is written unless the signature verifies; the
// executable is either the old one or the complete new one, never a partial
// file (write beside it, fsync, rename over it); only HTTPS is used, except
// plain HTTP to the loopback host (local test endpoints). The endpoint's
// answer format is described in UPDATES.md.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/minisign.hpp"

namespace brivel::shell {

struct UpdateInfo {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  std::string url;
  std::string signature;
};

struct UpdaterConfig {
  std::string endpoint;    // template with {{target}} and {{current_version}}
  std::string public_key;  // empty: updates are refused
  std::string current_version;
  std::filesystem::path install_path;  // the executable to replace
  long check_timeout_seconds = 30;
  long download_timeout_seconds = 600;
};

class Updater {
 public:
  // Throws brivel::Error when a public key is given but unusable.
  explicit Updater(UpdaterConfig config);

  // The endpoint's answer: nothing when there is no newer version.
  std::optional<UpdateInfo> check() const;
  // Downloads, verifies and installs; throws brivel::Error on any failure.
  void download_and_install(const UpdateInfo& update) const;
  // Verifies `package` and replaces the executable with it.
  void install(const std::string& package, const std::string& signature) const;

  const UpdaterConfig& config() const { return config_; }
  std::string check_url() const;

  // The running platform's name in the endpoint ("linux-x86_64", ...).
  static std::string target();
  // <0, 0, >0 as a is lower, equal or higher; throws on a malformed version.
  static int compare_versions(const std::string& a, const std::string& b);

 private:
  UpdaterConfig config_;
  std::optional<minisign::PublicKey> key_;
};

}  // namespace brivel::shell
