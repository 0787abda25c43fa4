/*
 * Makes the decisions about a download as plain functions, leaving the web view and dialog calls
 * to the window code. The page's suggestion becomes a bare file name for the dialog, the dialog's
 * answer becomes a DownloadPlan, and the outcome becomes a script that the page runs.
 */
#include "shell/downloads.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "db/database.hpp"

namespace brivel::shell {

std::string download_file_name(const std::string& suggested) {
  std::string name = suggested;
  // Cut before the checks below, so "x/.." is caught as ".." and "x/" as empty.
  if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.find('\0') != std::string::npos || name == "." || name == ".." || name.empty()) return "unduhan";
  return name;
}

DownloadPlan plan_download(const std::optional<std::string>& chosen) {
  if (!chosen || chosen->empty()) return {DownloadPlan::Kind::cancel, "", ""};
  const std::string& path = *chosen;
  // A path with a NUL would be cut short by C functions and name another place than the one
  // checked. Only absolute paths go on to the books check.
  if (path.find('\0') != std::string::npos || !std::filesystem::path(path).is_absolute())
    return {DownloadPlan::Kind::refuse, path, "Tempat penyimpanan tidak valid: " + path};
  if (db::is_books_path(path)) return {DownloadPlan::Kind::refuse, path, db::books_path_refusal(path)};
  return {DownloadPlan::Kind::save, path, ""};
}

std::string download_event_script(const std::string& status, const std::string& path, const std::string& message) {
  // File names may hold bytes that are not UTF-8; the replace handler below substitutes them,
  // where a strict dump would throw.
  const nlohmann::json detail = {{"status", status}, {"path", path}, {"message", message}};
  // ASCII-only JSON is a valid script expression whatever the texts hold.
  return "window.dispatchEvent(new CustomEvent('brivel-download', {detail: " +
         detail.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "}));";
}

std::string download_failed_text(const std::string& path) {
  return "File tidak dapat disimpan ke " + path + "; periksa folder tujuan dan ruang disk, lalu coba lagi";
}

}  // namespace brivel::shell
