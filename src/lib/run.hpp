#pragma once
// Start-up of the host: plugins, states, the dispatcher and the hooks, the application
// context, then the event loop, whose ready callback is setup_app.
#include <string>

#include "base/result.hpp"
#include "platform/window.hpp"

namespace quorvel::lib {

// Builds and runs the application; returns when the event loop ends.
int run();

// Runs once on the main thread when the event loop is ready.
Status setup_app();

// Main thread, for every event of every window.
void handle_window_event(const std::string& label, platform::WindowEvent event);

// Main thread, with the id of a clicked menu item.
void handle_menu_event(const std::string& id);

}  // namespace quorvel::lib
