#pragma once
// Requests from outside the program to end it: the desktop session logging out (SIGHUP or
// SIGTERM), `kill` (SIGTERM) and Ctrl+C in a terminal (SIGINT).
#include <functional>

namespace quorvel::platform {

// From now on, each SIGTERM, SIGINT or SIGHUP calls `on_signal` with its number on the main
// thread, from the event loop rather than inside the signal handler, and no longer ends the
// process by itself. Main thread, once, after init_application.
void on_termination_signals(std::function<void(int signal_number)> on_signal);

}  // namespace quorvel::platform
