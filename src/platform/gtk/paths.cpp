#include "platform/paths.hpp"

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

}  // namespace quorvel::platform
