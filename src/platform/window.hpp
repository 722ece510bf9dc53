#pragma once
// Web-view windows, found by label ("main", "pdf-preview", "pdf-printer"). Every function
// here runs on the main thread only; from a worker use run_on_main / call_on_main.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace quorvel::platform {

struct WindowOptions {
    std::string label;
    std::string url;  // first page; its origin is the window's own, besides the admitted one
    std::string title;
    int width = 800;  // inner size, logical pixels
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool visible = true;
    bool decorated = true;
    bool center = false;
    // When off, files dropped on the window reach the page as DOM drag-and-drop events and
    // never navigate the web view.
    bool native_file_drop = false;
};

enum class WindowEvent { Moved, Resized, Focused, CloseRequested, Destroyed };

// Opens a window; fails when the label is taken.
Status create_window(const WindowOptions& options);
bool window_exists(const std::string& label);
std::vector<std::string> window_labels();

// Evaluates a script in the window's page; the result and any error are dropped.
// Does nothing when there is no such window.
void run_script(const std::string& label, const std::string& script);

Status show_window(const std::string& label);
Status hide_window(const std::string& label);
Status focus_window(const std::string& label);
/** Ends the window at once, without asking its page. */
Status close_window(const std::string& label);
/**
 * Closes the window as the user would: its page first gets a bounded wait to send unsaved typing,
 * then its "beforeunload" runs and may keep it open.
 */
Status request_close_window(const std::string& label);
/** Reloads the window's page after the same bounded wait; its "beforeunload" runs as well. */
Status reload_window(const std::string& label);
/** Quits once the main window's page has let it close (at once without a main window). */
void request_quit();
/** Quits once the main window's page has sent what it holds or the same bounded wait ran out. Main thread. */
void quit_after_page_flush();
Status set_window_title(const std::string& label, const std::string& title);
Status navigate_window(const std::string& label, const std::string& url);
/** The address of the page the window shows now. */
Result<std::string> window_url(const std::string& label);

// Called on the main thread for every event of every window.
using WindowEventHook = std::function<void(const std::string& label, WindowEvent event)>;
void add_window_event_hook(WindowEventHook hook);

// Called when a window's page has finished loading (main thread).
using PageLoadHook = std::function<void(const std::string& label, const std::string& url)>;
void add_page_load_hook(PageLoadHook hook);

}  // namespace quorvel::platform
