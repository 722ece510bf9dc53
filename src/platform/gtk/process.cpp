#include "platform/process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

std::filesystem::path resolve_self() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

// The arguments as the system keeps them for this process, NUL-separated.
std::vector<std::string> start_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\0', start);
        arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

}  // namespace

const std::filesystem::path& current_executable() {
    static const std::filesystem::path path = resolve_self();
    return path;
}

Status restart_process(const std::filesystem::path& executable) {
    std::vector<std::string> arguments = start_arguments();
    if (arguments.empty()) arguments.push_back(executable.string());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Sockets and locks the toolkit or a library opened without close-on-exec would otherwise
    // stay with the new program: the old local port, the instance lock.
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
        // Kernels before 5.11: mark each open descriptor by hand.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const int fd = std::atoi(entry.path().filename().c_str());
            if (fd > 2) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    ::execv(executable.c_str(), argv.data());
    return fail("could not start " + executable.string() + ": " + std::strerror(errno));
}

}  // namespace quorvel::platform
