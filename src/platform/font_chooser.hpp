#pragma once
// The desktop's font chooser, for picking one installed family. Main thread only.
#include <functional>
#include <string>

namespace quorvel::platform {

// Shows the chooser preset to `family` at 16 points (the desktop's interface font when the
// family is blank or not installed). Only real families are offered, never fontconfig's
// generic aliases ("Sans", "Monospace"). `picked` runs on the main thread with the family of
// each font the user chooses; presetting calls nothing. A chooser already open is preset
// again and brought forward, and the newer `picked` replaces the older.
void show_font_chooser(const std::string& family, std::function<void(const std::string&)> picked);

}  // namespace quorvel::platform
