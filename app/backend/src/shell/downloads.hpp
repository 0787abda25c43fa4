// Files the page downloads in the window (the product template, any link
// with a `download` attribute): the web view has no download folder of its
// own, so the user chooses where each one goes with the save dialog, and the
// page hears how it ended through a `brivel-download` event on `window`
// (detail {status: "saved" | "cancelled" | "failed", path, message}).
//
// Invariant: nothing is written before the user chose a place; a cancelled
// dialog writes nothing; a place among the books' own files is refused like
// an export there.
#pragma once

#include <optional>
#include <string>

namespace brivel::shell {

// The name the save dialog proposes: the page's suggestion without any
// folder part, or "unduhan" when nothing usable is left.
std::string download_file_name(const std::string& suggested);

struct DownloadPlan {
  enum class Kind { save, cancel, refuse };
  Kind kind = Kind::cancel;
  std::string path;     // where to write (save), or the refused place
  std::string message;  // why it was refused, for the page
};

// What the answer of the save dialog (nothing: cancelled) makes of a download.
DownloadPlan plan_download(const std::optional<std::string>& chosen);

// The script that tells the page how a download ended.
std::string download_event_script(const std::string& status, const std::string& path, const std::string& message);

// The page's text for a download that could not be written to `path`.
std::string download_failed_text(const std::string& path);

}  // namespace brivel::shell
