/*
 * Serves an embedded asset table over HTTP on 127.0.0.1. `start` obtains a listening socket, hands
 * it to a detached thread and returns the port. On that thread a request must pass `admits_host`
 * before `answer` picks its asset, and the handler then turns the result into an http1 response.
 * `AssetTable` and `Response` hold only views, so the table's entries must stay valid for as long
 * as the thread serves.
 */
#include "serve/server.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <thread>

#include "http1/server.hpp"
#include "platform/log.hpp"

namespace quorvel::serve {
namespace {

constexpr std::string_view shell = "index.html";

auto log() { return platform::logger("app_lib::serve"); }

}  // namespace

// Matches exactly and in lower case, so "JS" gets the fallback type. The handler in `start`
// recognises pages by the "text/html" prefix returned here.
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
    // Without a "?" `find` gives npos and the whole target is kept; "/assets/x.js?v=1" ends up as
    // "assets/x.js".
    std::string_view path = target.substr(0, target.find('?'));
    while (path.starts_with('/')) path.remove_prefix(1);
    if (path.empty()) path = shell;
    // Compared as written: no percent-decoding, no case folding, ".." never resolved.
    auto file = assets.file(path);
    // The shell goes out with status 200, and the type below comes from the file found: "/notes/7"
    // without an entry is answered as text/html.
    if (!file) file = assets.file(shell);
    if (!file) return {404, "text/plain; charset=UTF-8", "not found"};
    // The folder part is cut off first so that a dot in it is not taken for an extension:
    // "v1.2/LICENSE" has none.
    const auto slash = file->path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file->path : file->path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return {200, content_type(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1)),
            file->bytes()};
}

// For port 5274, "LocalHost:5274" passes, while "localhost" without the port and an empty host
// fail at the suffix.
bool admits_host(std::string_view host, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix)) return false;
    std::string name(host.substr(0, host.size() - suffix.size()));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "127.0.0.1" || name == "localhost";
}

Result<std::uint16_t> start(const AssetTable& assets, std::span<const std::uint16_t> ports, std::string page_policy) {
    std::optional<int> listener;
    for (std::uint16_t candidate : ports) {
        if (auto bound = http1::listen_on_loopback(candidate)) {
            listener = *bound;
            log()->info("serving on 127.0.0.1:{}", candidate);
            break;
        }
    }
    if (!listener) {
        log()->warn(
            "every preferred port is busy; falling back to an ephemeral one. This launch gets a fresh origin, so "
            "the sign-in will not be remembered.");
        auto bound = http1::listen_on_loopback(0);
        if (!bound) return fail("could not bind 127.0.0.1: " + bound.error());
        listener = *bound;
    }
    // Asked of the socket itself, because after binding port 0 only the system knows the number.
    auto port = http1::local_port(*listener);
    if (!port) {
        ::close(*listener);
        return fail(port.error());
    }
    // The captures are copies because `start` returns while the thread runs on; the handler's
    // references point at these copies.
    std::thread([fd = *listener, assets, port = *port, page_policy = std::move(page_policy)] {
        const http1::ServeOptions options;
        http1::serve(
            fd,
            [&](const http1::Request& request) {
                // A page of another site that had its name point at 127.0.0.1 (DNS rebinding)
                // sends its own name here; only our own addresses are answered.
                if (!admits_host(request.header("Host").value_or(""), port)) {
                    return http1::Response{421, {{"Content-Type", "text/plain; charset=UTF-8"}}, "wrong host"};
                }
                const Response found = answer(assets, request.target);
                http1::Response response{
                    found.status, {{"Content-Type", std::string(found.content_type)}}, std::string(found.body)};
                // The pages show text from outside (AI answers, imported files, announcements): the
                // policy keeps script injected there from loading or sending anything elsewhere.
                if (!page_policy.empty() && found.content_type.starts_with("text/html")) {
                    response.headers.emplace_back("Content-Security-Policy", page_policy);
                }
                return response;
            },
            options, [] { return true; });
    }).detach();
    return *port;
}

}  // namespace quorvel::serve
