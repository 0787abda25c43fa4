// Start-up order: the window is created (its page may already be requested,
// the app scheme needs nothing from setup), then setup registers the shell
// services, opens the books and hands the command bridge to the service.
// Setup runs on the main thread before the loop turns, so no page call is
// served before it has returned.
//
// Invariants: the window only ever shows app-scheme pages (everything else
// opens in the default browser or is refused); bridge calls are accepted only
// from the app's origin; every reply goes back on the main loop.
#include "shell/gtk/window.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/manifest.hpp"
#include "bridge/json_input.hpp"
#include "host/embedded.hpp"
#include "host/startup.hpp"
#include "shell/downloads.hpp"
#include "shell/gtk/gtk_platform.hpp"
#include "shell/permissions.hpp"
#include "shell/scheme.hpp"
#include "shell/service.hpp"
#include "util/error.hpp"

namespace brivel::shell::gtk {

namespace {

// The page's `alert` becomes the native message box, which does not wait.
const char* kAlertScript = R"((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var bridge = handlers && handlers.brivel;
  if (!bridge) return;
  window.alert = function (message) {
    var text = arguments.length === 0 ? "" : String(message);
    try {
      bridge.postMessage({ cmd: "shell:dialog.message", args: { message: text } }).catch(function () {});
    } catch (e) {}
  };
})();)";

struct App {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* start_notice = nullptr;  // a bar above the page, shown while a slow start works
  // Under WebDriver only: a file whose text answers the save dialog of a
  // download (no file or an empty one: cancelled), so a test can follow a
  // download to its file without a person at the dialog.
  std::string test_save_answers;
  std::unique_ptr<GtkPlatform> platform;
  std::unique_ptr<ShellService> service;
  std::unique_ptr<brivel::app::Backend> backend;
};

App* g_app = nullptr;

std::string scheme_of(const char* uri) {
  if (uri == nullptr) return {};
  std::string u(uri);
  auto colon = u.find(':');
  if (colon == std::string::npos) return {};
  std::string s = u.substr(0, colon);
  for (char& c : s) c = g_ascii_tolower(c);
  return s;
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string host;
  if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr)) {
    if (const char* h = g_uri_get_host(parsed)) host = h;
    g_uri_unref(parsed);
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = serve_app_request(host, path ? path : "");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Berkas tidak ditemukan");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(file->bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(gbytes)),
                                   file->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  // The origin of the page that is showing now; the window never shows a
  // page of another origin (see on_decide_policy).
  std::string origin = origin_of(webkit_web_view_get_uri(g_app->view) ? webkit_web_view_get_uri(g_app->view) : "");
  json message;
  char* text = jsc_value_to_json(value, 0);
  try {
    message = text ? bridge::read_json(text) : json();
  } catch (const bridge::JsonInputError&) {
    // Too deep or unreadable: answered as a message without {cmd, args}.
    message = json();
  }
  g_free(text);

  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  auto send = [reply, context](Reply r) {
    if (r.ok) {
      JSCValue* result = jsc_value_new_from_json(context, r.body.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    } else {
      webkit_script_message_reply_return_error_message(reply, r.error_text().c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  if (!g_app->service) {
    send(bridge::error_reply("Aplikasi belum siap"));
    return TRUE;
  }
  g_app->service->handle(manifest::kWindowLabel, origin, message, send);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string scheme = scheme_of(uri);
  // A file the page made itself (a `blob:` of its own origin behind a link
  // with `download`, as the product template is) is a download, whose place
  // the user chooses (see on_download_started); the window never shows it.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && scheme == "blob" &&
      std::string(uri).rfind("blob:" + std::string(manifest::kAppOrigin) + "/", 0) == 0) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (scheme == manifest::kAppScheme || g_strcmp0(uri, "about:blank") == 0)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Leaving the app: links the user followed open in the default browser;
  // nothing else is loaded into the window.
  webkit_policy_decision_ignore(decision);
  if (uri != nullptr && webkit_navigation_action_is_user_gesture(action) && url_allowed_for_opener(uri)) {
    try {
      g_app->platform->open_url(uri);
    } catch (const Error& e) {
      g_warning("%s", e.what());
    }
  }
  return TRUE;
}

// ---- downloads ----------------------------------------------------------------------

constexpr const char* kDownloadTold = "brivel-download-told";

void tell_page(WebKitDownload* download, const std::string& status, const std::string& path,
               const std::string& message) {
  // One word per download: a cancel or a refusal is followed by the
  // download's own failure and end, which the page has already heard about.
  if (g_object_get_data(G_OBJECT(download), kDownloadTold) != nullptr) return;
  g_object_set_data(G_OBJECT(download), kDownloadTold, GINT_TO_POINTER(1));
  if (g_app == nullptr || g_app->view == nullptr) return;
  webkit_web_view_evaluate_javascript(g_app->view, download_event_script(status, path, message).c_str(), -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

std::string download_destination(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (destination == nullptr) return {};
  if (gchar* path = g_filename_from_uri(destination, nullptr, nullptr)) {
    std::string out = path;
    g_free(path);
    return out;
  }
  return destination;
}

void answer_download(WebKitDownload* download, const std::optional<std::string>& chosen) {
  const DownloadPlan plan = plan_download(chosen);
  if (plan.kind == DownloadPlan::Kind::save) {
    // The dialog has asked about replacing an existing file already.
    webkit_download_set_allow_overwrite(download, TRUE);
    gchar* uri = g_filename_to_uri(plan.path.c_str(), nullptr, nullptr);
    if (uri != nullptr) {
      webkit_download_set_destination(download, uri);
      g_free(uri);
    } else {
      tell_page(download, "failed", plan.path, download_failed_text(plan.path));
      webkit_download_cancel(download);
    }
  } else {
    tell_page(download, plan.kind == DownloadPlan::Kind::cancel ? "cancelled" : "failed", plan.path, plan.message);
    webkit_download_cancel(download);
  }
  g_object_unref(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  // Answered later, when the dialog closes: the download waits until then.
  g_object_ref(download);
  if (!g_app->test_save_answers.empty()) {
    std::optional<std::string> chosen;
    gchar* text = nullptr;
    if (g_file_get_contents(g_app->test_save_answers.c_str(), &text, nullptr, nullptr)) {
      std::string answer = text;
      g_free(text);
      while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
      if (!answer.empty()) chosen = answer;
    }
    answer_download(download, chosen);
    return TRUE;
  }
  SaveDialogOptions options;
  options.title = "Simpan Berkas";
  options.default_path = download_file_name(suggested != nullptr ? suggested : "");
  g_app->platform->save_dialog(options,
                               [download](std::optional<std::string> chosen) { answer_download(download, chosen); });
  return TRUE;
}

void on_download_finished(WebKitDownload* download, gpointer) {
  const std::string path = download_destination(download);
  tell_page(download, "saved", path, "");
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    tell_page(download, "cancelled", "", "");
    return;
  }
  const std::string path = download_destination(download);
  g_warning("download to %s failed: %s", path.c_str(), error != nullptr ? error->message : "");
  tell_page(download, "failed", path, download_failed_text(path.empty() ? std::string("folder tujuan") : path));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  // A failed download is also finished afterwards; the page hears the first.
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

// ---- start-up failures --------------------------------------------------------------

// Started from a launcher, a start that fails is seen only here.
void show_fatal_dialog(const std::string& message) {
  if (g_app != nullptr && g_app->window != nullptr) gtk_widget_hide(g_app->window);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             "Brivel tidak dapat dimulai");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Brivel tidak dapat dimulai");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return g_app->view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, manifest::kExecutableName);
  webkit_application_info_set_version(info, 0, 2, 9);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

WebKitWebContext* make_context(bool automation) {
  // Local storage must survive restarts: keep the web view's data in a
  // private folder under the data directory.
  WebKitWebsiteDataManager* data = nullptr;
  try {
    std::filesystem::path dir = brivel::app::app_data_dir();
    std::string base = (dir / "webview").string(), cache = (dir / "webview-cache").string();
    g_mkdir_with_parents(dir.c_str(), 0700);
    g_mkdir_with_parents(base.c_str(), 0700);
    g_mkdir_with_parents(cache.c_str(), 0700);
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } catch (const Error&) {
    // Setup reports the missing data directory as fatal right after.
  }
  WebKitWebContext* context =
      data ? WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr))
           : webkit_web_context_new();
  if (data) g_object_unref(data);

  webkit_web_context_register_uri_scheme(context, manifest::kAppScheme, on_app_request, nullptr, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, manifest::kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, manifest::kAppScheme);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  return context;
}

void create_window(App& app, bool automation) {
  WebKitWebContext* context = make_context(automation);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* alert = webkit_user_script_new(kAlertScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, alert);
  webkit_user_script_unref(alert);
  g_signal_connect(content, "script-message-with-reply-received::brivel", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "brivel", nullptr);

  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(app.window);
  gtk_window_set_title(window, manifest::kWindowTitle);
  gtk_window_set_default_size(window, manifest::kWindowWidth, manifest::kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = manifest::kWindowMinWidth;
  hints.min_height = manifest::kWindowMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(embedded::kWindowIcon, GDK_COLORSPACE_RGB, TRUE, 8, embedded::kWindowIconSize,
                               embedded::kWindowIconSize, embedded::kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  app.start_notice = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(app.start_notice), TRUE);
  gtk_widget_set_margin_top(app.start_notice, 24);
  gtk_widget_set_margin_bottom(app.start_notice, 24);
  gtk_widget_set_no_show_all(app.start_notice, TRUE);
  gtk_box_pack_start(GTK_BOX(column), app.start_notice, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(app.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A close request of the page (or of WebDriver) closes the one window.
  g_signal_connect_swapped(app.view, "close", G_CALLBACK(gtk_widget_destroy), app.window);
  gtk_widget_show_all(app.window);
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
}

// A slow start's sentence, shown above the (still empty) page before the
// start goes on: the main loop runs briefly so the window draws it. The page
// is not loaded yet, so nothing it asks for can arrive meanwhile.
void show_start_notice(const std::string& text) {
  if (g_app == nullptr || g_app->start_notice == nullptr) return;
  gtk_label_set_text(GTK_LABEL(g_app->start_notice), text.c_str());
  gtk_widget_show(g_app->start_notice);
  const gint64 until = g_get_monotonic_time() + 300 * 1000;
  while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

std::string running_executable(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0;
}

// The shell services in their order (dialogs, URL opener, HTTP scope,
// updater, process), then the books and the command table.
void setup(App& app, const std::string& executable) {
  Permissions permissions = Permissions::application();  // dialog, opener and HTTP grants
  std::unique_ptr<Updater> updater;
  try {
    UpdaterConfig config;
    config.endpoint = manifest::update_endpoint();
    config.public_key = manifest::update_public_key();
    config.current_version = manifest::kVersion;
    config.install_path = executable;
    updater = std::make_unique<Updater>(config);
  } catch (const Error& e) {
    brivel::app::fatal(std::string("failed to set up the updater: ") + e.what());
  }
  app.service = std::make_unique<ShellService>(*app.platform, std::move(permissions), std::move(updater));
  brivel::app::set_start_notice_presenter(show_start_notice);
  app.backend = brivel::app::start_or_exit();
  brivel::app::set_start_notice_presenter(nullptr);
  app.service->set_bridge(&app.backend->bridge);
  gtk_widget_hide(app.start_notice);
  webkit_web_view_load_uri(app.view, (std::string(manifest::kAppOrigin) + "/").c_str());
}

}  // namespace

int run(int argc, char** argv) {
  bool automation = false;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    args.emplace_back(argv[i]);
    // WebKit's WebDriver starts the program with this flag.
    if (i > 0 && std::string(argv[i]) == "--automation") automation = true;
  }
  if (!gtk_init_check(&argc, &argv)) {
    brivel::app::fatal(
        "Brivel tidak dapat dijalankan: tidak ada layar (DISPLAY/WAYLAND_DISPLAY). "
        "Jalankan brivel-headless untuk membuka aplikasi lewat http://127.0.0.1.");
  }
  // Under WebDriver nobody would close the dialog: the terminal is enough.
  if (!automation) brivel::app::set_fatal_presenter(show_fatal_dialog);
  const std::string executable = running_executable(argv[0]);
  // One window per data folder: a second start on the same folder hands over
  // to the first (which comes to the front) and ends; a start on another
  // folder (another XDG_DATA_HOME) runs on that folder. WebDriver sessions
  // start their own instance, so automation runs without the uniqueness.
  GtkApplication* unique = nullptr;
  if (!automation) {
    std::string id = manifest::kIdentifier;
    try {
      id = brivel::app::window_application_id(brivel::app::app_data_dir());
    } catch (const Error&) {
      // Setup reports the missing data directory as fatal right after.
    }
#if GLIB_CHECK_VERSION(2, 74, 0)
    unique = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
#else
    unique = gtk_application_new(id.c_str(), G_APPLICATION_FLAGS_NONE);
#endif
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(unique), nullptr, &error)) {
      // No session bus: go on alone; the data folder's lock still keeps a
      // second process off the same books.
      g_clear_error(&error);
    } else if (g_application_get_is_remote(G_APPLICATION(unique))) {
      g_application_activate(G_APPLICATION(unique));
      g_object_unref(unique);
      return 0;
    }
  }
  App app;
  g_app = &app;
  if (automation) {
    if (const char* answers = std::getenv("BRIVEL_WINDOW_TEST_SAVE_ANSWERS")) app.test_save_answers = answers;
  }
  app.platform = std::make_unique<GtkPlatform>(executable, args);
  create_window(app, automation);
  app.platform->set_parent(GTK_WINDOW(app.window));
  if (unique != nullptr) {
    g_signal_connect(unique, "activate", G_CALLBACK(+[](GApplication*, gpointer) {
                       if (g_app != nullptr && g_app->window != nullptr) gtk_window_present(GTK_WINDOW(g_app->window));
                     }),
                     nullptr);
  }
  setup(app, executable);
  gtk_main();
  g_app = nullptr;
  if (unique != nullptr) g_object_unref(unique);
  return 0;
}

}  // namespace brivel::shell::gtk
