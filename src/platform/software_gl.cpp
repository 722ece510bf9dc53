/*
 * Decides whether OpenGL would be drawn by the CPU: Mesa's environment settings are asked first,
 * then the device folder is searched for a GPU's node.
 */
#include "platform/software_gl.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace quorvel::platform {
namespace {

std::string lowered(const char* text) {
    // A null pointer cannot initialize a string, so an unset variable becomes empty.
    std::string value = text == nullptr ? "" : text;
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
    return value;
}

// Mesa reads these as its booleans do: anything else leaves the driver to choose.
bool mesa_true(const char* text) {
    const std::string value = lowered(text);
    return value == "1" || value == "true" || value == "yes" || value == "y";
}

bool has_entry_starting(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    // A missing or unreadable folder sets error and so counts as having no entry.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

bool gl_is_software(const std::function<const char*(const char*)>& env, const std::filesystem::path& dev) {
    if (mesa_true(env("LIBGL_ALWAYS_SOFTWARE"))) return true;
    const std::string gallium = lowered(env("GALLIUM_DRIVER"));
    if (gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swr") return true;
    // With only dri/card0 and no nvidia entry, both searches fail and the answer is true.
    return !has_entry_starting(dev / "dri", "renderD") && !has_entry_starting(dev, "nvidia");
}

}  // namespace quorvel::platform
