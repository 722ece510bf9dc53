/*
 * Hands addresses, files and folders to the desktop's default applications through GIO and turns
 * each failure into a Status with a readable text. open_url and open_file end in launch_uri, while
 * open_file_as_text picks the plain-text application whatever the file's own type is. Success
 * means that the launch or the bus call went through, not that the other program showed anything.
 */
#include "platform/opener.hpp"

#include <gio/gio.h>

#include "platform/gtk/holders.hpp"

namespace quorvel::platform {
namespace {

Status launch_uri(const std::string& uri, const std::string& what) {
    GError* raw = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
    gtk::GErrorPtr error(raw);
    if (!opened) return fail("could not open " + what + ": " + gtk::message_of(error));
    return ok();
}

std::string file_uri(const std::filesystem::path& path) {
    gtk::GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    gtk::GCharPtr uri(g_file_get_uri(file.get()));
    return uri.get();
}

// The bus call waits at most this long: a file manager that hangs must not hold the window.
constexpr int kShowItemsTimeoutMs = 5000;

Status show_items(const std::string& uri) {
    GError* raw = nullptr;
    gtk::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    gtk::GErrorPtr error(raw);
    if (!bus) return fail("no session bus: " + gtk::message_of(error));
    // The closing null marks the end of the array for the "^as" part of the format below.
    const char* uris[] = {uri.c_str(), nullptr};
    raw = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &raw);
    error.reset(raw);
    if (reply == nullptr) return fail(gtk::message_of(error));
    g_variant_unref(reply);
    return ok();
}

}  // namespace

Status open_url(const std::string& url) { return launch_uri(url, url); }

Status open_file(const std::filesystem::path& path) { return launch_uri(file_uri(path), path.string()); }

Status open_file_as_text(const std::filesystem::path& path) {
    // An editor would start on an empty new file instead; a missing file is the failure.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) return fail("could not open " + path.string() + ": no such file");
    gtk::GObjectPtr<GAppInfo> editor(g_app_info_get_default_for_type("text/plain", FALSE));
    if (!editor) return fail("could not open " + path.string() + ": no application opens plain text");
    gtk::GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // A one-element list on the stack: the launch only reads it, so there is nothing to free.
    GList files = {file.get(), nullptr, nullptr};
    GError* raw = nullptr;
    const bool opened = g_app_info_launch(editor.get(), &files, nullptr, &raw);
    gtk::GErrorPtr error(raw);
    if (!opened) return fail("could not open " + path.string() + ": " + gtk::message_of(error));
    return ok();
}

Status reveal_in_file_manager(const std::filesystem::path& path) {
    // Any failure here, such as a missing bus or a timeout, leads to the fallback: "/home/a/x.pdf"
    // then opens "/home/a", without selecting the file.
    if (show_items(file_uri(path))) return ok();
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::is_directory(path, ignored) ? path : path.parent_path();
    return launch_uri(file_uri(folder), folder.string());
}

}  // namespace quorvel::platform
