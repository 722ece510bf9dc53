#pragma once
// Hands addresses and files to the desktop: the user's default applications and the file
// manager. Never goes through a shell. Callable from any thread.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace quorvel::platform {

// A web address, to the system browser.
Status open_url(const std::string& url);

// A file, to the user's default application for its type.
Status open_file(const std::filesystem::path& path);

// A file, to the user's default application for plain text, whatever the file's own type.
Status open_file_as_text(const std::filesystem::path& path);

// Shows the file or folder selected in the file manager (the desktop's FileManager1 service);
// without one, opens the folder that holds it (a folder itself when given one).
Status reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace quorvel::platform
