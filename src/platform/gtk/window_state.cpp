/*
 * Remembers each tracked window's size, place and flags by label in one JSON object, and puts them
 * back when a window with that label is tracked again. Enabling loads the file and must come
 * first, since tracking and saving do nothing until then. Tracking restores the stored state and
 * then connects signals; configure and state events update the object and arm one delayed write,
 * while destroy writes at once. All of it shares one static object that no lock guards.
 */
#include "platform/window_state.hpp"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/gtk/internal.hpp"
#include "platform/log.hpp"

namespace quorvel::platform {
namespace gtk {
namespace {

using nlohmann::json;

struct Memory {
    bool enabled = false;
    std::filesystem::path file;
    std::vector<std::string> skipped;
    json states = json::object();
    // Zero means that no timer is waiting; GLib never hands out 0 as a source id.
    guint pending_save = 0;
};

Memory& memory() {
    static Memory state;
    return state;
}

void write_now() {
    auto& m = memory();
    std::error_code ignored;
    std::filesystem::create_directories(m.file.parent_path(), ignored);
    const auto partial = m.file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << m.states.dump(2);
        if (!out) {
            logger("app_lib")->warn("could not write {}", m.file.string());
            return;
        }
    }
    // The text goes to a side file that replaces the real one only here, after the stream's scope
    // has closed it; a write seen to fail returns earlier and leaves the previous file in place.
    std::filesystem::rename(partial, m.file, ignored);
}

gboolean save_soon(gpointer) {
    // Cleared first, because returning G_SOURCE_REMOVE ends this source: a stale id would block
    // later scheduling and be removed a second time.
    memory().pending_save = 0;
    write_now();
    return G_SOURCE_REMOVE;
}

void schedule_save() {
    auto& m = memory();
    // A waiting timer is not restarted: changes at 0, 100 and 300 ms share the write at 400, which
    // dumps the newest values.
    if (m.pending_save == 0) m.pending_save = g_timeout_add(400, save_soon, nullptr);
}

const char* label_data(GtkWindow* window) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(window), "quorvel-label"));
}

void record(GtkWindow* window) {
    json& state = memory().states[label_data(window)];
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    // An unrealized window has no GdkWindow yet and counts as neither maximized nor fullscreen.
    const GdkWindowState flags = native != nullptr ? gdk_window_get_state(native) : GdkWindowState(0);
    const bool maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    const bool fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    // Size and place are those of the normal window, so a maximized one comes back
    // maximized and un-maximizes to where it was.
    if (!maximized && !fullscreen) {
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(window, &x, &y);
        gtk_window_get_size(window, &width, &height);
        state["x"] = x;
        state["y"] = y;
        state["width"] = width;
        state["height"] = height;
    }
    state["maximized"] = maximized;
    state["fullscreen"] = fullscreen;
    state["visible"] = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)));
    state["decorated"] = static_cast<bool>(gtk_window_get_decorated(window));
    schedule_save();
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
    record(GTK_WINDOW(widget));
    return FALSE;
}

gboolean on_state(GtkWidget* widget, GdkEventWindowState*, gpointer) {
    record(GTK_WINDOW(widget));
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer) { save_window_state_now(); }

}  // namespace

void save_window_state_now() {
    auto& m = memory();
    if (!m.enabled) return;
    if (m.pending_save != 0) {
        g_source_remove(m.pending_save);
        m.pending_save = 0;
    }
    write_now();
}

void track_window_state(const std::string& label, GtkWindow* window) {
    auto& m = memory();
    if (!m.enabled || std::find(m.skipped.begin(), m.skipped.end(), label) != m.skipped.end()) return;
    if (m.states.contains(label) && m.states[label].is_object()) {
        const json& state = m.states[label];
        // Operator[] on a const json needs an existing key, so contains is asked first.
        const auto number = [&](const char* key) { return state.contains(key) && state[key].is_number_integer(); };
        const auto flag = [&](const char* key) {
            return state.contains(key) && state[key].is_boolean() && state[key].get<bool>();
        };
        if (number("width") && number("height") && state["width"].get<int>() > 0 && state["height"].get<int>() > 0) {
            gtk_window_set_default_size(window, state["width"].get<int>(), state["height"].get<int>());
        }
        if (number("x") && number("y")) gtk_window_move(window, state["x"].get<int>(), state["y"].get<int>());
        if (flag("maximized")) gtk_window_maximize(window);
        if (flag("fullscreen")) gtk_window_fullscreen(window);
        // Not read through flag: a missing value would come back false and strip the decorations,
        // whereas here it leaves the window as it is.
        if (state.contains("decorated") && state["decorated"].is_boolean()) {
            gtk_window_set_decorated(window, state["decorated"].get<bool>());
        }
        // "visible" is remembered, never applied: showing a window is its creator's choice.
    }
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
}

}  // namespace gtk

void enable_window_state(std::filesystem::path file, std::vector<std::string> skipped_labels) {
    auto& m = gtk::memory();
    m.enabled = true;
    m.file = std::move(file);
    m.skipped = std::move(skipped_labels);
    std::ifstream in(m.file);
    if (in) {
        // With exceptions off, broken text parses to a discarded value, which is no object, so the
        // states stay as they were.
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        if (parsed.is_object()) m.states = std::move(parsed);
    }
    // A label that is skipped now leaves no stale entry behind.
    for (const auto& label : m.skipped) m.states.erase(label);
}

}  // namespace quorvel::platform
