#pragma once
// What the GTK pieces of the platform layer share among themselves. Other platform
// implementations (printing, dialogs, fonts) use these to reach a window's native objects;
// nothing outside src/platform/gtk includes this file.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::platform::gtk {

// The native objects of the window with this label, or null. Main thread.
GtkWindow* native_window(const std::string& label);
WebKitWebView* native_web_view(const std::string& label);
// The label of the window holding this web view, or "" when it is not one of ours.
std::string label_of(WebKitWebView* view);

// The one web context of the process: every window shares its cookies and storage.
WebKitWebContext* shared_web_context();

// Serves raw-byte answers to the pages of the context's windows.
void register_bytes_scheme(WebKitWebContext* context);

// Puts the command bridge into a web view's content manager before its first load.
void install_bridge(WebKitUserContentManager* content, const std::string& label);

// Adds the application's menu bar (when one is set) on top of a new window's content box.
void attach_menu_bar(GtkWindow* window, GtkBox* content);

// Restores the remembered geometry of a new window and keeps track of its changes.
void track_window_state(const std::string& label, GtkWindow* window);
// Quitting leaves the windows alive, so their last moves (still waiting out the save's delay)
// and the labels dropped at start-up are written when the event loop ends.
void save_window_state_now();

// Makes the calling thread the main thread (init_application).
void remember_main_thread();

}  // namespace quorvel::platform::gtk
