// Printing with WebKitGTK: an offscreen window holding a web view of its own ephemeral
// context, with scripts off and a content filter that lets only local resources load, and a
// WebKit print operation aimed at GTK's "print to file" printer.
#include "platform/print.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/holders.hpp"

namespace quorvel::platform {
namespace {

using gtk::GBytesPtr;
using gtk::GCharPtr;
using gtk::GErrorPtr;
using gtk::GObjectPtr;
using gtk::UserData;

// WebKit lays a printed page out at 1.25 CSS pixels per point of paper (room it keeps for
// shrinking wide content), so CSS lengths would come out at 0.8 pt per pixel instead of the
// 0.75 of a CSS pixel. Zooming the root by the ratio prints every length at its true size.
constexpr const char* true_size_css = "html { zoom: 0.9375 !important; }";

// WebKit honours a forced break before the first thing on the first page (Chromium ignores
// it) and prints a blank page ahead of it. Whatever the author's CSS asks, nothing in the body
// that has only empty elements before it, in its own parent and in every ancestor's, may break
// the page before itself; an empty leading element may not break after itself either. At the
// user level with !important this outranks even the author's own !important.
constexpr const char* no_leading_break_css =
    "body :not(body :not(:empty) ~ *, body :not(:empty) ~ * *) {"
    " break-before: auto !important; page-break-before: auto !important; }"
    "body :empty:not(body :not(:empty) ~ *, body :not(:empty) ~ * *) {"
    " break-after: auto !important; page-break-after: auto !important; }";

// Blocks everything but local documents and inline data: the print page is the user's own
// text, and nothing of it may reach the network.
constexpr const char* local_only_rules = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^file:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}}
])";

struct PrintView {
    GtkWidget* window = nullptr;  // owned by GTK's toplevel list until destroyed
    WebKitWebView* view = nullptr;
    std::string uri;
    std::function<void()> on_loaded;
};

std::map<std::string, std::unique_ptr<PrintView>>& views() {
    static std::map<std::string, std::unique_ptr<PrintView>> all;
    return all;
}

bool is_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

WebKitWebContext* print_context() {
    // One ephemeral context for every print: its own web process, no storage on disk, no
    // cookies shared with the application's windows.
    static WebKitWebContext* context = webkit_web_context_new_ephemeral();
    return context;
}

// The content filter is compiled once per process; views that ask for it before it is ready
// wait in `waiting`.
struct FilterState {
    GObjectPtr<WebKitUserContentFilterStore> store;
    WebKitUserContentFilter* filter = nullptr;  // boxed, kept for the life of the process
    bool failed = false;
    bool compiling = false;
    std::vector<std::string> waiting;  // labels of views to load once it is ready
};

FilterState& filter_state() {
    static FilterState state;
    return state;
}

void load_with_filter(PrintView& print) {
    auto& state = filter_state();
    if (state.failed || state.filter == nullptr) return;  // never load without the filter
    auto* content = webkit_web_view_get_user_content_manager(print.view);
    webkit_user_content_manager_add_filter(content, state.filter);
    webkit_web_view_load_uri(print.view, print.uri.c_str());
}

void on_filter_compiled(GObject* source, GAsyncResult* result, gpointer) {
    auto& state = filter_state();
    GError* raw = nullptr;
    state.filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw);
    GErrorPtr error(raw);
    state.compiling = false;
    if (state.filter == nullptr) {
        state.failed = true;
        g_warning("[print] the local-only content filter did not compile: %s", gtk::message_of(error).c_str());
    }
    for (const auto& label : std::exchange(state.waiting, {})) {
        auto found = views().find(label);
        if (found != views().end()) load_with_filter(*found->second);
    }
}

void load_when_filtered(const std::string& label, PrintView& print) {
    auto& state = filter_state();
    if (state.filter != nullptr || state.failed) {
        load_with_filter(print);
        return;
    }
    state.waiting.push_back(label);
    if (state.compiling) return;
    state.compiling = true;
    if (!state.store) {
        GCharPtr folder(g_build_filename(g_get_user_cache_dir(), "quorvel-print-filters", nullptr));
        state.store.reset(webkit_user_content_filter_store_new(folder.get()));
    }
    GBytesPtr rules(g_bytes_new_static(local_only_rules, std::char_traits<char>::length(local_only_rules)));
    webkit_user_content_filter_store_save(state.store.get(), "local-only", rules.get(), nullptr, on_filter_compiled,
                                          nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* print = static_cast<PrintView*>(data);
    if (print->on_loaded) print->on_loaded();
}

// GTK names its printers in the user's language, so the file printer is found by what it
// is: a virtual printer of the file backend that takes PDF.
gboolean keep_file_printer(GtkPrinter* printer, gpointer data) {
    auto* name = static_cast<std::optional<std::string>*>(data);
    GtkPrintBackend* backend = gtk_printer_get_backend(printer);
    bool file_backend = backend != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") == 0;
    if (file_backend && gtk_printer_is_virtual(printer) && gtk_printer_accepts_pdf(printer)) {
        *name = gtk_printer_get_name(printer);
        return TRUE;  // stop enumerating
    }
    return FALSE;
}

std::optional<std::string> file_printer_name() {
    static std::optional<std::string> name;
    if (!name) gtk_enumerate_printers(keep_file_printer, &name, nullptr, TRUE);
    return name;
}

GObjectPtr<GtkPageSetup> page_setup_for(const PageGeometry& geometry) {
    GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
    GtkPaperSize* paper = nullptr;
    if (std::abs(geometry.width_mm - 210.0) < 0.05 && std::abs(geometry.height_mm - 297.0) < 0.05) {
        paper = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    } else {
        paper = gtk_paper_size_new_custom("quorvel-page", "Page", geometry.width_mm, geometry.height_mm, GTK_UNIT_MM);
    }
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup.get(), paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_top_margin(setup.get(), geometry.margin_top_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), geometry.margin_right_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), geometry.margin_bottom_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), geometry.margin_left_mm, GTK_UNIT_MM);
    return setup;
}

// Lives from the start of one print operation to its "finished" signal.
struct RunningPrint {
    GObjectPtr<WebKitPrintOperation> operation;
    std::function<void(bool)> done;
    std::filesystem::path pdf;
    bool failed = false;
};

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    UserData<RunningPrint>::of(data).failed = true;
    g_warning("[print] the print operation failed: %s", error != nullptr ? error->message : "no reason given");
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
    auto running = UserData<RunningPrint>::take(data);
    auto done = std::move(running->done);
    bool ok = !running->failed;
    // The operation is released after this handler returns, not inside its own signal.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, running.release(),
        UserData<RunningPrint>::destroy);
    if (done) done(ok);
}

}  // namespace

Status open_print_view(const std::string& label, const std::filesystem::path& page, std::function<void()> on_loaded) {
    if (!is_main_thread()) return fail("the print window was asked for off the main thread");
    if (views().count(label) != 0) return fail("a window labelled " + label + " already exists");
    if (filter_state().failed) return fail("the print window cannot keep its page off the network");
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(page.c_str(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!uri) return fail("could not build the page url");

    auto print = std::make_unique<PrintView>();
    print->uri = uri.get();
    print->on_loaded = std::move(on_loaded);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), FALSE);
    webkit_settings_set_enable_javascript_markup(settings.get(), FALSE);
    webkit_settings_set_auto_load_images(settings.get(), TRUE);
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    WebKitUserStyleSheet* true_size = webkit_user_style_sheet_new(true_size_css, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content.get(), true_size);
    webkit_user_style_sheet_unref(true_size);
    WebKitUserStyleSheet* no_leading_break = webkit_user_style_sheet_new(
        no_leading_break_css, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content.get(), no_leading_break);
    webkit_user_style_sheet_unref(no_leading_break);

    print->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", print_context(), "settings",
                                               settings.get(), "user-content-manager", content.get(), nullptr));
    // An offscreen toplevel is never mapped on a screen, so the window cannot flash up or take
    // focus; 794 x 1123 is an A4 page at 96 pixels per inch.
    print->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(print->window), 794, 1123);
    gtk_container_add(GTK_CONTAINER(print->window), GTK_WIDGET(print->view));
    g_signal_connect(print->view, "load-changed", G_CALLBACK(on_load_changed), print.get());
    gtk_widget_show_all(print->window);

    auto* held = print.get();
    views()[label] = std::move(print);
    load_when_filtered(label, *held);
    return ok();
}

Status start_print(const std::string& label, const std::filesystem::path& pdf, const PageGeometry& geometry,
                   std::function<void(bool)> done) {
    if (!is_main_thread()) return fail("printing was asked for off the main thread");
    auto found = views().find(label);
    if (found == views().end() || found->second->view == nullptr) return fail("this window has no webview");
    auto printer = file_printer_name();
    if (!printer) return fail("no printer that writes PDF files is available");

    GError* raw = nullptr;
    GCharPtr pdf_uri(g_filename_to_uri(pdf.c_str(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!pdf_uri) return fail("could not build the PDF file's url: " + gtk::message_of(error));

    GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), printer->c_str());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, pdf_uri.get());
    auto setup = page_setup_for(geometry);

    RunningPrint running;
    running.operation.reset(webkit_print_operation_new(found->second->view));
    if (!running.operation) return fail("this webview would not make a print operation");
    running.done = std::move(done);
    running.pdf = pdf;
    auto* operation = running.operation.get();
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation, setup.get());
    // GLib holds the print until on_print_finished takes it back.
    gpointer held = UserData<RunningPrint>::give(std::move(running));
    g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), held);
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), held);
    webkit_print_operation_print(operation);
    return ok();
}

void close_print_view(const std::string& label) {
    auto found = views().find(label);
    if (found == views().end()) return;
    auto print = std::move(found->second);
    views().erase(found);
    g_signal_handlers_disconnect_by_data(print->view, print.get());
    gtk_widget_destroy(print->window);
}

}  // namespace quorvel::platform
