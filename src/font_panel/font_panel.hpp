#pragma once
// The Fonts panel of the writing preferences: the desktop's font chooser, whose every pick
// reaches the pages as the event "font-panel-picked" with the family's name.
#include <string>

#include "base/result.hpp"

namespace quorvel::font_panel {

// Callable from any thread: the chooser opens on the main thread just after this returns.
Status open_font_panel(const std::string& family);

}  // namespace quorvel::font_panel
