#pragma once
// The local web server: the embedded web build on 127.0.0.1, for the host's own windows.
// It answers only requests addressed to its own loopback name and port, and serves its
// clients side by side, each with a deadline for its request (see http1/server.hpp).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "serve/asset_table.hpp"

namespace quorvel::serve {

// Tried in this order; the first free one keeps the page's origin (and its storage) the
// same from launch to launch.
inline constexpr std::uint16_t preferred_ports[] = {5274, 5275, 5276, 5277};

// The media type for a file extension (the text after the last dot).
std::string_view content_type(std::string_view extension);

struct Response {
    int status;
    std::string_view content_type;
    std::string_view body;  // points into the asset table (or a fixed text)
};

// What a request for this raw target ("/assets/x.js?v=1") gets, whatever its method:
// the file, the page shell for anything that is not a file, or 404 without a shell.
Response answer(const AssetTable& assets, std::string_view target);

// Whether a request's Host header names this server: 127.0.0.1 or localhost with its port.
bool admits_host(std::string_view host, std::uint16_t port);

// Binds the first free preferred port (else an ephemeral one), starts serving on a
// detached thread and returns the port. Main thread at set-up; blocks only for the binds.
// `page_policy`, when given, goes with every page (HTML) answer as its content-security policy.
Result<std::uint16_t> start(const AssetTable& assets, std::span<const std::uint16_t> ports = preferred_ports,
                            std::string page_policy = {});

}  // namespace quorvel::serve
