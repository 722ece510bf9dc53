#pragma once
// Remembers each window's size, position, maximized, full-screen, visible and decorated
// state by label in one file, and puts a window back where it was when it is created
// again. A window is never shown because of what was remembered. Main thread.
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::platform {

void enable_window_state(std::filesystem::path file, std::vector<std::string> skipped_labels);

}  // namespace quorvel::platform
