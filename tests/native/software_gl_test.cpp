/*
 * Checks the software rendering verdict against made-up device folders and environments, so the
 * result depends on neither the GPU nor the variables of the machine running it. Each table row
 * builds a temporary folder and passes a lookup function in place of the real environment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/software_gl.hpp"

namespace {

namespace fs = std::filesystem;

// A stand-in for /dev holding the named entries.
struct DevFolder {
    fs::path root;
    explicit DevFolder(std::initializer_list<const char*> entries) {
        // The process id and a random number keep folders of parallel runs and successive cases
        // apart.
        root = fs::temp_directory_path() / ("quorvel-dev-" + std::to_string(::getpid()) + "-" + std::to_string(rand()));
        fs::create_directories(root);
        for (const char* entry : entries) {
            // An entry such as "dri/card0" needs its "dri" folder first. The entries are ordinary
            // one-byte files, not device nodes.
            fs::create_directories((root / entry).parent_path());
            std::ofstream(root / entry).put('\0');
        }
    }
    ~DevFolder() { fs::remove_all(root); }
};

TEST(SoftwareGl, FollowsTheDevicesAndWhatTheUserAskedOfMesa) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> devices;
        std::map<std::string, std::string> env;
        bool software;
    };
    // A card node alone does not count as a GPU; a render node or NVIDIA's devices do. Turning
    // software off with "0" cannot help where no device exists.
    const Case cases[] = {
        {"no GPU device at all", {"null", "dri/card0"}, {}, true},
        {"a render node", {"dri/card0", "dri/renderD128"}, {}, false},
        {"NVIDIA's driver", {"nvidia0", "nvidiactl"}, {}, false},
        {"software asked for, with a GPU", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, true},
        {"software asked for in words", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "True"}}, true},
        {"software turned off, without a GPU", {}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true},
        {"software turned off, with a GPU", {"dri/renderD128"}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false},
        {"llvmpipe named", {"dri/renderD128"}, {{"GALLIUM_DRIVER", "llvmpipe"}}, true},
        {"a hardware gallium driver named", {"dri/renderD128"}, {{"GALLIUM_DRIVER", "radeonsi"}}, false},
    };
    for (const auto& c : cases) {
        DevFolder dev(c.devices);
        auto env = [&](const char* name) -> const char* {
            auto found = c.env.find(name);
            // Returns null for an unset variable, as getenv does.
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(quorvel::platform::gl_is_software(env, dev.root), c.software) << c.name;
    }
}

TEST(SoftwareGl, AMissingDeviceFolderMeansNoGpu) {
    auto env = [](const char*) -> const char* { return nullptr; };
    EXPECT_TRUE(quorvel::platform::gl_is_software(env, fs::temp_directory_path() / "quorvel-no-such-dev"));
}

}  // namespace
