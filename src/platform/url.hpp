#pragma once
// Web addresses, parsed by the platform's URL parser. Callable from any thread.
#include <string>

#include "base/result.hpp"

namespace quorvel::platform {

struct Url {
    std::string text;    // as given
    std::string scheme;  // "http"
    std::string host;    // "127.0.0.1"
    int port = -1;       // -1 when the address names none
    // "scheme://host[:port]", the page origin of the address.
    std::string origin() const;
};

// Fails with the parser's message for anything that is not an absolute URL with a host.
Result<Url> parse_url(const std::string& text);

}  // namespace quorvel::platform
