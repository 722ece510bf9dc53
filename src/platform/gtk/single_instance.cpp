#include "platform/single_instance.hpp"

#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quorvel::platform {
namespace {

constexpr char kActivate[] = "activate\n";
constexpr int kAnswerWaitMs = 5000;

std::function<void()>& second_start_handler() {
    static std::function<void()> handler;
    return handler;
}

// A name in the abstract socket namespace: no file to go stale after a crash, and the kernel
// frees it the moment the holder ends (or execs, since the socket is close-on-exec), so the
// name is the lock and the listener at once. The user id and the data folder are in the name;
// the peer's credentials are checked on both sides, so another user can neither take over nor
// be handed to.
sockaddr_un address_for(const std::string& key, socklen_t& length) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: stable from build to build
    for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char name[96];
    const int size =
        std::snprintf(name, sizeof name, "quorvel-instance-%u-%016llx", unsigned(::getuid()), (unsigned long long)hash);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(size));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

gboolean on_connection(gint listener, GIOCondition, gpointer) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return G_SOURCE_CONTINUE;
    char buffer[sizeof kActivate] = {};
    pollfd wait{fd, POLLIN, 0};
    // A caller that says nothing within the wait is dropped; the loop never blocks for long.
    const bool asked = same_user(fd) && ::poll(&wait, 1, 1000) == 1 &&
                       ::read(fd, buffer, sizeof kActivate - 1) == sizeof kActivate - 1 &&
                       std::strcmp(buffer, kActivate) == 0;
    if (asked) {
        if (second_start_handler()) second_start_handler()();
        (void)!::write(fd, "ok", 2);
    }
    ::close(fd);
    return G_SOURCE_CONTINUE;
}

// Asks the running instance to come forward; true once it said it did.
bool hand_over(const sockaddr_un& address, socklen_t length) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool handed = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && same_user(fd) &&
        ::write(fd, kActivate, sizeof kActivate - 1) == sizeof kActivate - 1) {
        char answer[2] = {};
        pollfd wait{fd, POLLIN, 0};
        handed = ::poll(&wait, 1, kAnswerWaitMs) == 1 && ::read(fd, answer, 2) == 2 && answer[0] == 'o';
    }
    ::close(fd);
    return handed;
}

}  // namespace

Result<Instance> claim_single_instance(const std::string& key, std::function<void()> on_second_start) {
    socklen_t length = 0;
    const sockaddr_un address = address_for(key, length);
    // A first instance that is just ending frees the name between our two tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return fail(std::string("could not make the instance socket: ") + std::strerror(errno));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0) {
            second_start_handler() = std::move(on_second_start);
            g_unix_fd_add(fd, G_IO_IN, on_connection, nullptr);
            return Instance::First;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) return fail(std::string("could not claim the instance: ") + std::strerror(error));
        if (hand_over(address, length)) return Instance::Handed;
        ::usleep(200 * 1000);
    }
    return fail("another instance holds this user's data but does not answer");
}

}  // namespace quorvel::platform
