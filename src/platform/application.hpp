#pragma once
// The application object and its event loop.
#include <functional>
#include <string>

#include "base/result.hpp"

namespace quorvel::platform {

struct AppIdentity {
    std::string name;        // "Quorvel": window titles, the About panel, the log file
    std::string version;     // the product's version, "1.2.3"
    std::string identifier;  // "com.calvenish.quorvel.desktop": names the app's folders
    std::string icon_svg;    // the product mark as SVG: the windows' icon and the About panel's logo
};

// Sets up the toolkit and remembers the identity; the calling thread becomes the main
// thread. Call once, before anything else of the platform layer.
Status init_application(const AppIdentity& identity);

// The identity given to init_application. Callable from any thread after it.
const AppIdentity& identity();

// Runs the event loop on the main thread. `on_ready` runs once on the main thread when the
// loop is running; an error it returns is fatal and ends the process with its text.
// Returns the exit code given to quit_application when the loop ends.
int run_event_loop(std::function<Status()> on_ready);

// Ends the event loop; run_event_loop then returns `exit_code`. Main thread.
void quit_application(int exit_code = 0);

}  // namespace quorvel::platform
