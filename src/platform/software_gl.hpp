#pragma once
// Whether the machine's OpenGL is drawn by the processor (Mesa's llvmpipe and its kin), for the
// host to choose how web pages are painted.
#include <filesystem>
#include <functional>

namespace quorvel::platform {

// True when the user asked Mesa for its software rasterizer (LIBGL_ALWAYS_SOFTWARE, or a
// software GALLIUM_DRIVER), or when `dev` holds no device a GPU driver could draw with (no DRM
// render node, no NVIDIA device), so that Mesa falls back to software. `env` reads one
// environment variable, null when unset.
bool gl_is_software(const std::function<const char*(const char*)>& env, const std::filesystem::path& dev);

}  // namespace quorvel::platform
