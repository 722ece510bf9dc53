#pragma once
// The application's own folders, named by its identifier under the user's XDG folders.
// Callable from any thread after init_application. Folders are not created here.
#include <filesystem>

namespace quorvel::platform {

std::filesystem::path app_data_dir();    // $XDG_DATA_HOME/{identifier}
std::filesystem::path app_config_dir();  // $XDG_CONFIG_HOME/{identifier}
std::filesystem::path app_cache_dir();   // $XDG_CACHE_HOME/{identifier}
std::filesystem::path app_log_dir();     // $XDG_STATE_HOME/{identifier}/logs
std::filesystem::path download_dir();    // the user's downloads folder

}  // namespace quorvel::platform
