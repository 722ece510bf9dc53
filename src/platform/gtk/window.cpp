#include "platform/window.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/bridge_protocol.hpp"
#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/page_flush.hpp"
#include "platform/paths.hpp"

namespace quorvel::platform {
namespace gtk {
namespace {

using Task = std::function<void()>;

struct WindowRecord {
    GtkWindow* window;    // owned by GTK's window list until destroyed
    WebKitWebView* view;  // owned by the window
    std::string own_origin;
};

std::map<std::string, WindowRecord>& windows() {
    static std::map<std::string, WindowRecord> records;
    return records;
}
std::vector<WindowEventHook>& event_hooks() {
    static std::vector<WindowEventHook> hooks;
    return hooks;
}
std::vector<PageLoadHook>& load_hooks() {
    static std::vector<PageLoadHook> hooks;
    return hooks;
}

void notify(const std::string& label, WindowEvent event) {
    for (const auto& hook : event_hooks()) hook(label, event);
}

bool is_web_address(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// A window's page stays on the admitted origin (or the window's own first origin): links
// elsewhere go to the system browser, everything else that would replace the page (a
// dropped file, a script's navigation, a new window) is refused. That holds for about:,
// data: and blob: addresses too: they have no origin of ours, so a page there has no
// bridge, and Reload would keep the window on it for good.
bool stays(const std::string& label, const std::string& url) {
    const std::string origin = origin_of(url);
    if (origin.empty()) return false;
    auto found = windows().find(label);
    const bool own =
        found != windows().end() && !found->second.own_origin.empty() && origin == found->second.own_origin;
    return own || origin == access().admitted_origin;
}

void send_to_browser(const std::string& url) {
    if (!is_web_address(url)) return;
    auto opened = open_url(url);
    if (!opened.ok()) logger("app_lib")->warn("{}", opened.error());
}

// The page reads the clipboard for its own Paste commands; only the app's own origin may.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    if (!WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return FALSE;
    const char* uri = webkit_web_view_get_uri(view);
    const std::string origin = origin_of(uri != nullptr ? uri : "");
    if (!origin.empty() && origin == access().admitted_origin) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri != nullptr ? uri : "";
    const std::string label = label_of(view);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && stays(label, url)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (clicked || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) send_to_browser(url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open and target=_blank end in the decision above; no web view is ever made here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The project languages' dictionaries (Debian's hunspell packages); one that is not
// installed is skipped by the spell checker. Loading them holds the main thread for a few
// hundred milliseconds and takes tens of megabytes, so it waits until an editor needs it:
// the pointer over editable text, or a key typed into a page.
void start_spell_checking() {
    static bool started = false;
    if (started) return;
    started = true;
    const gchar* languages[] = {"en_US", "it_IT", "fr_FR", "es_ES", "de_DE", "pt_PT", nullptr};
    webkit_web_context_set_spell_checking_enabled(shared_web_context(), TRUE);
    webkit_web_context_set_spell_checking_languages(shared_web_context(), languages);
}

void on_mouse_target_changed(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer) {
    if (webkit_hit_test_result_context_is_editable(hit)) start_spell_checking();
}

gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer) {
    start_spell_checking();
    return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const std::string label = label_of(view);
    const char* uri = webkit_web_view_get_uri(view);
    for (const auto& hook : load_hooks()) hook(label, uri != nullptr ? uri : "");
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    notify(static_cast<const char*>(data), WindowEvent::Resized);
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    notify(static_cast<const char*>(data), WindowEvent::Focused);
    return FALSE;
}

bool quitting = false;

// A save usually answers within a second; a service that hangs must not hold a window the
// user asked to close. After this the page's own "beforeunload" still guards what is left.
constexpr std::chrono::milliseconds page_flush_bound{5000};

// The page's hook: it sends every pending autosave and waits for its save queue. A page
// without one (a preview, a page still loading) answers at once.
constexpr const char* page_flush_call =
    "const flush = window.__QUORVEL_FLUSH__; if (typeof flush === 'function') await flush(); return true;";

void on_page_flushed(GObject* view, GAsyncResult* result, gpointer data) {
    auto answered = UserData<Task>::take(data);
    GError* raw = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
    GErrorPtr error(raw);
    if (error)
        logger("app_lib")->warn("the page's flush before a close or reload ended in an error: {}", error->message);
    (*answered)();
}

void ask_page_to_flush(const std::string& label, std::function<void()> answered) {
    WebKitWebView* view = native_web_view(label);
    if (view == nullptr) return answered();
    webkit_web_view_call_async_javascript_function(view, page_flush_call, -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_page_flushed, UserData<Task>::give(std::move(answered)));
}

void after_delay(std::chrono::milliseconds delay, std::function<void()> expired) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            UserData<Task>::of(data)();
            return G_SOURCE_REMOVE;
        },
        UserData<Task>::give(std::move(expired)), UserData<Task>::destroy);
}

// try_close runs the page's "beforeunload" (which may still ask to stay); the view's "close"
// then ends the window. The reload is the page's own, so "beforeunload" guards it too.
void go_on_after_flush(const std::string& label, AfterFlush next) {
    if (next == AfterFlush::Exit) return quit_application();
    WebKitWebView* view = native_web_view(label);
    if (view == nullptr) return;
    if (next == AfterFlush::Close) webkit_web_view_try_close(view);
    else run_script(label, "window.location.reload()");
}

PageFlushes& page_flushes() {
    static PageFlushes flushes({ask_page_to_flush, after_delay, go_on_after_flush}, page_flush_bound);
    return flushes;
}

// A close asked for by the user first lets the page send its unsaved typing, then asks the
// web view to close.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    const std::string label = static_cast<const char*>(data);
    notify(label, WindowEvent::CloseRequested);
    auto found = windows().find(label);
    if (found == windows().end() || found->second.view == nullptr) return FALSE;
    if (!page_flushes().flushing(label))
        logger("app_lib")->info("closing \"{}\" once its page has sent what it holds", label);
    page_flushes().request(label, AfterFlush::Close);
    return TRUE;
}

void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
    if (quitting) quit_application();
}

void on_destroy(GtkWidget*, gpointer data) {
    const std::string label = static_cast<const char*>(data);
    windows().erase(label);
    page_flushes().forget(label);
    notify(label, WindowEvent::Destroyed);
}

Status with_window(const std::string& label, void (*action)(GtkWindow*)) {
    GtkWindow* window = native_window(label);
    if (window == nullptr) return fail("there is no window \"" + label + "\"");
    action(window);
    return ok();
}

}  // namespace

GtkWindow* native_window(const std::string& label) {
    auto found = windows().find(label);
    return found == windows().end() ? nullptr : found->second.window;
}

WebKitWebView* native_web_view(const std::string& label) {
    auto found = windows().find(label);
    return found == windows().end() ? nullptr : found->second.view;
}

std::string label_of(WebKitWebView* view) {
    for (const auto& [label, record] : windows()) {
        if (record.view == view) return label;
    }
    return {};
}

WebKitWebContext* shared_web_context() {
    // Made once and kept for the life of the process. Cookies live in an SQLite file beside
    // local storage and IndexedDB, all under the identifier's data folder.
    static WebKitWebContext* context = [] {
        const std::string data = app_data_dir().string();
        const std::string cache = app_cache_dir().string();
        GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
        WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager.get());
        const std::string cookie_file = (app_data_dir() / "cookies.sqlite").string();
        webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager.get());
        register_bytes_scheme(made);
        return made;
    }();
    return context;
}

}  // namespace gtk

Status create_window(const WindowOptions& options) {
    using namespace gtk;
    if (windows().contains(options.label)) return fail("a window labelled \"" + options.label + "\" already exists");

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    install_bridge(content.get(), options.label);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(),
                                              "user-content-manager", content.get(), nullptr));
    if (options.min_width || options.min_height) {
        gtk_widget_set_size_request(GTK_WIDGET(view), options.min_width.value_or(-1), options.min_height.value_or(-1));
    }

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The label lives as long as the window and is what every signal below reports.
    auto* label = g_strdup(options.label.c_str());
    g_object_set_data_full(G_OBJECT(window), "quorvel-label", label, g_free);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_default_size(window, options.width, options.height);
    gtk_window_set_decorated(window, options.decorated);
    if (options.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    auto* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    attach_menu_bar(window, box);
    gtk_box_pack_end(box, GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(box));

    windows()[options.label] = WindowRecord{window, view, origin_of(options.url)};
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(on_mouse_target_changed), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), label);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), label);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), label);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), label);

    track_window_state(options.label, window);
    gtk_widget_show_all(GTK_WIDGET(box));
    if (options.visible) gtk_widget_show(GTK_WIDGET(window));
    webkit_web_view_load_uri(view, options.url.c_str());
    return ok();
}

bool window_exists(const std::string& label) { return gtk::windows().contains(label); }

std::vector<std::string> window_labels() {
    std::vector<std::string> labels;
    for (const auto& [label, record] : gtk::windows()) labels.push_back(label);
    return labels;
}

void run_script(const std::string& label, const std::string& script) {
    WebKitWebView* view = gtk::native_web_view(label);
    if (view == nullptr) return;
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

Status show_window(const std::string& label) {
    return gtk::with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}
Status hide_window(const std::string& label) {
    return gtk::with_window(label, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
Status focus_window(const std::string& label) {
    return gtk::with_window(label, [](GtkWindow* w) { gtk_window_present(w); });
}
Status request_close_window(const std::string& label) {
    return gtk::with_window(label, [](GtkWindow* w) { gtk_window_close(w); });
}

Status reload_window(const std::string& label) {
    if (!gtk::windows().contains(label)) return fail("there is no window \"" + label + "\"");
    gtk::page_flushes().request(label, AfterFlush::Reload);
    return ok();
}

void request_quit() {
    // Quit waits for the main page as a window close does; without it there is nothing to ask.
    if (!gtk::windows().contains("main")) return quit_application();
    gtk::quitting = true;
    (void)request_close_window("main");
}

void quit_after_page_flush() {
    // No "beforeunload" question here: nobody may be there to answer it.
    if (!gtk::windows().contains("main")) return quit_application();
    gtk::page_flushes().request("main", AfterFlush::Exit);
}

Status close_window(const std::string& label) {
    return gtk::with_window(label, [](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
}

Status set_window_title(const std::string& label, const std::string& title) {
    GtkWindow* window = gtk::native_window(label);
    if (window == nullptr) return fail("there is no window \"" + label + "\"");
    gtk_window_set_title(window, title.c_str());
    return ok();
}

Status navigate_window(const std::string& label, const std::string& url) {
    WebKitWebView* view = gtk::native_web_view(label);
    if (view == nullptr) return fail("there is no window \"" + label + "\"");
    webkit_web_view_load_uri(view, url.c_str());
    return ok();
}

Result<std::string> window_url(const std::string& label) {
    WebKitWebView* view = gtk::native_web_view(label);
    if (view == nullptr) return fail("there is no window \"" + label + "\"");
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr) return fail("the window \"" + label + "\" shows no page yet");
    return std::string(uri);
}

void add_window_event_hook(WindowEventHook hook) { gtk::event_hooks().push_back(std::move(hook)); }
void add_page_load_hook(PageLoadHook hook) { gtk::load_hooks().push_back(std::move(hook)); }

}  // namespace quorvel::platform
