/*
 * Carries out the shell's desktop requests with GTK and GLib calls. Dialogs that report a result
 * return at once: the caller's function waits on the heap, and the response signal runs it from
 * the main loop and then frees it. Dialogs are parented to parent_, which stays null until
 * set_parent is called, so that call belongs before the first dialog. Work for another thread goes
 * through run_in_background, and post_to_main brings its results back to the thread that may touch
 * GTK.
 */
#include "shell/gtk/gtk_platform.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/manifest.hpp"
#include "util/error.hpp"

namespace brivel::shell::gtk {

namespace {

// Carries a std::function through a signal's untyped data pointer. The dialog method allocates it
// and the response handler deletes it, so it serves one response.
template <class F>
struct Callback {
  F fn;
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // Taken literally, because "*.*" would hide names without a dot.
      if (ext == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Patterns are case-sensitive; accept "x.CSV" as well as "x.csv".
      std::string pattern = "*.";
      // Each ASCII letter becomes a pair of cases, so "csv" gives "*.[cC][sS][vV]"; digits and
      // other characters stay as they are.
      for (char c : ext) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // The chooser takes over the new filter's floating reference, so there is nothing to release
    // here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Where a file dialog opens when the page names no folder: the user's
// Documents folder, else home; never the program's working directory.
std::string start_folder() {
  // GLib owns this string and may return null when no such folder is configured; the return copies
  // it.
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents != nullptr && std::filesystem::is_directory(documents)) return documents;
  return g_get_home_dir();
}

// The dialog blocks the window behind it (no click or Return reaches the page).
void make_modal(GtkFileChooserNative* native, GtkWindow* parent) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  if (parent != nullptr) gtk_native_dialog_set_transient_for(GTK_NATIVE_DIALOG(native), parent);
}

// A kind other than "warning" or "error", an unknown one included, shows as information.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

}  // namespace

GtkPlatform::GtkPlatform(std::string executable, std::vector<std::string> argv)
    : executable_(std::move(executable)), argv_(std::move(argv)) {}

// Returns while the dialog is still open. `done` later gets the chosen paths, or an empty list
// when the user cancels, so a caller can treat empty as cancelled.
void GtkPlatform::open_dialog(const OpenDialogOptions& o, std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      o.title ? o.title->c_str() : (o.directory ? "Pilih Folder" : "Buka Berkas"), parent_,
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Buka", "_Batal");
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple);
  if (!o.directory) add_filters(chooser, o.filters);
  make_modal(native, parent_);
  // A default that is not an existing folder is ignored in favour of the start folder.
  if (o.default_path && std::filesystem::is_directory(*o.default_path))
    gtk_file_chooser_set_current_folder(chooser, o.default_path->c_str());
  else gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  auto* cb = new Callback<std::function<void(std::vector<std::string>)>>{std::move(done)};
  // The plus sign turns the captureless lambda into a plain function pointer, which G_CALLBACK can
  // cast; this is why `cb` travels as the data argument.
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* cb = static_cast<Callback<std::function<void(std::vector<std::string>)>>*>(data);
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       // The caller owns both the list and its strings: each name is copied and
                       // freed here, the list itself after the loop.
                       for (GSList* l = files; l != nullptr; l = l->next) {
                         paths.emplace_back(static_cast<char*>(l->data));
                         g_free(l->data);
                       }
                       g_slist_free(files);
                     }
                     cb->fn(std::move(paths));
                     delete cb;
                     // Drops the reference gained at creation. No container owns a native chooser,
                     // so without this it would leak, and it must come last.
                     g_object_unref(dialog);
                   }),
                   cb);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// Works like open_dialog, but `done` gets one path, or nothing when the user cancels.
void GtkPlatform::save_dialog(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* native = gtk_file_chooser_native_new(o.title ? o.title->c_str() : "Simpan Berkas", parent_,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Simpan", "_Batal");
  auto* chooser = GTK_FILE_CHOOSER(native);
  // answer_download relies on this question: it lets the download overwrite an existing file
  // without asking again.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  make_modal(native, parent_);
  add_filters(chooser, o.filters);
  bool folder_set = false;
  // An absolute path in an existing folder sets both folder and name. A bare "report.csv", such as
  // download_file_name gives, sets only the name, and the dialog opens in the start folder.
  if (o.default_path && !o.default_path->empty()) {
    std::filesystem::path p(*o.default_path);
    if (p.is_absolute() && p.has_parent_path() && std::filesystem::is_directory(p.parent_path())) {
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      folder_set = true;
    }
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  }
  if (!folder_set) gtk_file_chooser_set_current_folder(chooser, start_folder().c_str());
  auto* cb = new Callback<std::function<void(std::optional<std::string>)>>{std::move(done)};
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     auto* cb = static_cast<Callback<std::function<void(std::optional<std::string>)>>*>(data);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // Null when the choice has no local file name; `done` then gets nothing,
                       // just as for a cancel.
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = name;
                         g_free(name);
                       }
                     }
                     cb->fn(std::move(path));
                     delete cb;
                     g_object_unref(dialog);
                   }),
                   cb);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkPlatform::show_message(const MessageOptions& o) {
  // The text goes in through "%s", so a percent sign in the message is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(o.kind),
                                             GTK_BUTTONS_OK, "%s", o.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), o.title ? o.title->c_str() : manifest::kProductName);
  // Not waited for: the page goes on at once, the box closes itself.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// Calls `done` with true for Yes only; No and closing the box both give false.
void GtkPlatform::ask(const MessageOptions& o, std::function<void(bool)> done) {
  GtkWidget* dialog = gtk_message_dialog_new(parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(o.kind), GTK_BUTTONS_YES_NO, "%s", o.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), o.title ? o.title->c_str() : manifest::kProductName);
  auto* cb = new Callback<std::function<void(bool)>>{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* cb = static_cast<Callback<std::function<void(bool)>>*>(data);
                     // The box goes away before the callback runs, so a follow-up dialog does not
                     // open on top of it. `cb` is a separate allocation and survives this.
                     gtk_widget_destroy(GTK_WIDGET(d));
                     cb->fn(response == GTK_RESPONSE_YES);
                     delete cb;
                   }),
                   cb);
  gtk_widget_show(dialog);
}

// Failure is reported by throwing Error, so callers inside a GTK signal must catch it, as
// on_decide_policy does. The URL is expected to have passed url_allowed_for_opener there.
void GtkPlatform::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // The message is copied into `text` before the GError that owns it is freed.
    std::string text = "Gagal membuka " + url + ": " + (error ? error->message : "tidak diketahui");
    if (error) g_error_free(error);
    throw Error(text);
  }
}

// On success execv replaces the process and does not return, so no destructor runs and unsaved
// state is lost. The new program gets the original arguments.
void GtkPlatform::restart() {
  std::vector<char*> args;
  // These pointers refer into argv_, which stays unchanged until execv has read them; the null
  // entry after them marks the end of the list.
  for (std::string& a : argv_) args.push_back(a.data());
  args.push_back(nullptr);
  ::execv(executable_.c_str(), args.data());
  throw Error(std::string("Gagal memulai ulang aplikasi: ") + std::strerror(errno));
}

// Nobody joins the thread, so `work` must own or outlive what it uses. An exception escaping it
// ends the program, and GTK calls belong in post_to_main.
void GtkPlatform::run_in_background(std::function<void()> work) { std::thread(std::move(work)).detach(); }

// May be called from any thread, since GLib locks the main context while adding a source. The
// function moves to the heap because it runs after this call has returned.
void GtkPlatform::post_to_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Makes the source run once. Removing it triggers the destroy function below, which frees
        // the copy even if the source is dropped before it ran.
        return G_SOURCE_REMOVE;
      },
      heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace brivel::shell::gtk
