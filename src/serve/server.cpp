#include "serve/server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <thread>

#include <httplib.h>

#include "platform/log.hpp"

namespace quorvel::serve {
namespace {

constexpr std::string_view shell = "index.html";

auto log() { return platform::logger("app_lib::serve"); }

// Only SO_REUSEADDR: the library's default adds SO_REUSEPORT, which lets a second process
// bind a port another instance is listening on, so the fall-back would never happen.
void socket_options(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

std::string_view content_type(std::string_view extension) {
    if (extension == "js" || extension == "mjs") return "text/javascript; charset=utf-8";
    if (extension == "css") return "text/css; charset=utf-8";
    if (extension == "html") return "text/html; charset=utf-8";
    if (extension == "json") return "application/json";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "png") return "image/png";
    if (extension == "woff2") return "font/woff2";
    return "application/octet-stream";
}

Response answer(const AssetTable& assets, std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    while (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) path = shell;
    // Compared as written: no percent-decoding, no case folding, ".." never resolved.
    auto file = assets.file(path);
    if (!file) file = assets.file(shell);
    if (!file) return {404, "text/plain; charset=UTF-8", "not found"};
    const auto slash = file->path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file->path : file->path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return {200, content_type(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1)),
            file->bytes()};
}

Result<std::uint16_t> start(const AssetTable& assets, std::span<const std::uint16_t> ports) {
    auto server = std::make_shared<httplib::Server>();
    server->set_socket_options(socket_options);
    server->set_pre_routing_handler([assets](const httplib::Request& request, httplib::Response& response) {
        // Files are served as stored; the library would otherwise compress on request.
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        const Response found = answer(assets, request.target);
        response.status = found.status;
        response.set_content(found.body.data(), found.body.size(), std::string(found.content_type).c_str());
        return httplib::Server::HandlerResponse::Handled;
    });

    int port = -1;
    for (std::uint16_t candidate : ports) {
        if (server->bind_to_port("127.0.0.1", candidate)) {
            port = candidate;
            log()->info("serving on 127.0.0.1:{}", port);
            break;
        }
    }
    if (port < 0) {
        log()->warn(
            "every preferred port is busy; falling back to an ephemeral one. This launch gets a fresh origin, so "
            "the sign-in will not be remembered.");
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) return fail("could not bind 127.0.0.1: every port was refused");
    }
    std::thread([server] { server->listen_after_bind(); }).detach();
    return static_cast<std::uint16_t>(port);
}

}  // namespace quorvel::serve
