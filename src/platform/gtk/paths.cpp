/*
 * Derives the application's folders from the user's base directories and identity().identifier,
 * and keeps them closed to other users. keep_app_files_private has to run before
 * user_file_permissions can reflect the user's own umask; until then 022 is assumed.
 */
#include "platform/paths.hpp"

#include <sys/stat.h>

#include <glib.h>

#include "platform/application.hpp"

namespace quorvel::platform {

std::filesystem::path app_data_dir() { return std::filesystem::path(g_get_user_data_dir()) / identity().identifier; }
std::filesystem::path app_config_dir() {
    return std::filesystem::path(g_get_user_config_dir()) / identity().identifier;
}
std::filesystem::path app_cache_dir() { return std::filesystem::path(g_get_user_cache_dir()) / identity().identifier; }
std::filesystem::path app_log_dir() {
    return std::filesystem::path(g_get_user_state_dir()) / identity().identifier / "logs";
}
std::filesystem::path download_dir() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::path(g_get_home_dir()) / "Downloads";
}

namespace {
// The umask the user started us with; what their saved files should get.
mode_t user_umask = 022;
}  // namespace

void keep_app_files_private() {
    // umask returns the previous mask, so this belongs in one early call: a second would read back
    // 077.
    user_umask = ::umask(077);
    const std::filesystem::path folders[] = {app_data_dir(), app_config_dir(), app_cache_dir(),
                                             app_log_dir().parent_path(), app_log_dir()};
    for (const auto& folder : folders) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        // Creation leaves an existing folder's mode alone, so it is set explicitly, also for the
        // parent of the logs.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    }
}

// With a umask of 022 this gives 0644.
std::filesystem::perms user_file_permissions() { return static_cast<std::filesystem::perms>(0666 & ~user_umask); }

}  // namespace quorvel::platform
