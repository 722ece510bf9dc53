#pragma once
// The application's own folders, named by its identifier under the user's XDG folders.
// Callable from any thread after init_application. Folders are created by
// keep_app_files_private only.
#include <filesystem>

namespace quorvel::platform {

std::filesystem::path app_data_dir();    // $XDG_DATA_HOME/{identifier}
std::filesystem::path app_config_dir();  // $XDG_CONFIG_HOME/{identifier}
std::filesystem::path app_cache_dir();   // $XDG_CACHE_HOME/{identifier}
std::filesystem::path app_log_dir();     // $XDG_STATE_HOME/{identifier}/logs
std::filesystem::path download_dir();    // the user's downloads folder

// Makes the application's data, configuration, cache and state folders (0700, also when an
// earlier run left them open) and has every file this process and its web processes create
// from now on readable by the user only: cookies, local storage, the log and a writer's
// parked text live there. Call once at start, before any window or file exists.
void keep_app_files_private();

// The permissions a file the user saves for use elsewhere gets (an export in their
// documents): what their own umask gives, as in any other program.
std::filesystem::perms user_file_permissions();

}  // namespace quorvel::platform
