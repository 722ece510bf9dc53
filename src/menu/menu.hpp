#pragma once
// The application menu and what its own items do in the main page.
#include <string>

#include "platform/menu.hpp"

namespace quorvel::menu {

// The five menus in order. `changelog_url` is what "Release Notes" opens.
platform::MenuBar build(std::string changelog_url);

// Runs the action of a clicked custom item (main thread). Unknown ids do nothing.
void handle(const std::string& id);

// The script an item runs in "main", or "" for none (exposed for tests).
std::string script_for(const std::string& id);

}  // namespace quorvel::menu
