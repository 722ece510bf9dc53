#pragma once
// The plugin commands that the host itself provides to pages: the app's identity
// ("plugin:app|version", "name", "identifier"), the log ("plugin:log|log"),
// the opener ("plugin:opener|open_url") and page events ("plugin:event|emit", "emit_to").
#include "lib/app_context.hpp"

namespace quorvel::lib {

// Main thread, before any page loads.
void register_shell_plugins(const AppContext& context);

}  // namespace quorvel::lib
