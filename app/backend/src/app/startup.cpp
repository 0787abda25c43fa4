#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/manifest.hpp"

namespace brivel::app {

void fatal(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(kFatalExitStatus);
}

std::filesystem::path app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0' && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / manifest::kIdentifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') throw Error("neither XDG_DATA_HOME nor HOME is set");
  return std::filesystem::path(home) / ".local" / "share" / manifest::kIdentifier;
}

std::unique_ptr<Backend> start_or_exit() {
  auto backend = std::make_unique<Backend>();
  std::filesystem::path dir;
  try {
    dir = app_data_dir();
  } catch (const Error& e) {
    fatal(std::string("failed to get app data dir: ") + e.what());
  }
  try {
    backend->db = db::Database::open(dir);
  } catch (const Error& e) {
    fatal(std::string("failed to initialize database: \"") + e.what() + "\"");
  }
  backend->ai.provider = ai::choose_provider(std::getenv("VELMOR_API_URL"));
  backend->bridge.state() = bridge::State{backend->db.get(), &backend->ai};
  bridge::register_all_commands(backend->bridge);
  return backend;
}

}  // namespace brivel::app
