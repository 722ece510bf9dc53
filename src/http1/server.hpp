#pragma once
// A small HTTP/1.1 server for the host's loopback listeners: the local web server and the
// sign-in listener. One thread serves every connection side by side with poll(), so a client
// that connects and says nothing, or trickles its request a byte at a time, holds only its own
// connection and only until its deadline; everyone else is served meanwhile.
//
// Each connection carries one request; the answer closes it ("Connection: close"). A request's
// body is read past and ignored. Ranges are not supported: every answer is the whole body.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace quorvel::http1 {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // as sent in the request line: path and query
    Headers headers;     // in the order sent

    // The first header of that name (compared without case), or nullopt.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
    int status = 200;
    Headers headers;  // besides Content-Length and Connection, which are added here
    std::string body;
};

struct ServeOptions {
    // From the connection's arrival to the end of its request head.
    std::chrono::milliseconds request_deadline{5'000};
    // Sending the answer may pause this long at most (a client that stopped reading).
    std::chrono::milliseconds send_deadline{30'000};
    // How often `keep_going` is asked while nothing happens.
    std::chrono::milliseconds poll{250};
    std::size_t max_connections = 128;
    std::size_t max_head_bytes = 32 * 1024;
};

using Handler = std::function<Response(const Request&)>;

// Binds and listens on 127.0.0.1:port (0: any free port). Only SO_REUSEADDR: a port another
// listener holds must refuse, so that callers fall back to the next one of their list.
Result<int> listen_on_loopback(std::uint16_t port);
Result<std::uint16_t> local_port(int listener);

// Serves `listener` on the calling thread until `keep_going` answers false, then closes the
// listener, finishes sending the answers already begun (a few seconds at most) and returns.
// The handler runs on this thread.
void serve(int listener, const Handler& handler, const ServeOptions& options, const std::function<bool()>& keep_going);

// The standard reason phrase ("Not Found") of the statuses these servers answer.
std::string_view reason_phrase(int status);

}  // namespace quorvel::http1
