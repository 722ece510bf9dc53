#pragma once
// The host's HTTP client for pages: every request a page sends to its services leaves through
// here, limited to the configured URL scope, with one persistent cookie jar.
//
// A request is opened (its address checked against the scope), then sent; the caller waits for
// the response head and then pulls the body piece by piece as it arrives, so streamed answers
// (server-sent events) reach the page while they are being written. A slow reader holds the
// transfer back once a few MiB are waiting.
//
// Failure texts:
//   - "network error: {detail}" when the server could not be reached or the connection broke
//     (refused, DNS failure, TLS failure, reset mid-body), when the connection took longer than
//     the connect deadline, or when the server went silent past the idle deadline. The page turns exactly these
//     into the TypeError a browser's fetch gives for a network failure.
//   - "Request cancelled" for a waiter of a cancelled request.
//   - other texts (scope refusal, a bad header) are plain refusals; nothing was sent.
//
// Redirects are answered as they are, never followed here: the caller decides, and each next
// address is checked against the scope when it is opened. Bodies and header values are never
// logged.
//
// Threads: every function may be called from any thread. send() and read_body() block until
// their answer is there and belong on a worker thread, never the main thread. The transfers
// themselves all run on one thread of the client's own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace quorvel::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<Bytes> body;
};

struct HttpResponseHead {
    int status = 0;
    std::string status_text;
    std::string url;
    HttpHeaders headers;  // in the order and spelling the server sent them
};

struct BodyChunk {
    Bytes bytes;  // may be empty when only the end is reported
    bool end = false;
};

inline constexpr std::string_view kNetworkErrorPrefix = "network error: ";
inline constexpr std::string_view kRequestCancelled = "Request cancelled";

// Allowed addresses: patterns "{scheme}://{host}[:{port}]{path}" where "*" stands for any run of
// characters within the part it is in ("http://127.0.0.1:*/*"). A pattern without a port
// admits the scheme's default port only. An address is compared part by part (scheme, host,
// port, path) after the URL parser has normalised it; addresses with user-info are refused.
class HttpScope {
public:
    static Result<HttpScope> parse(const std::vector<std::string>& patterns);

    // Success, or the refusal text to answer the page with.
    Status admits(std::string_view url) const;

    struct Pattern {
        std::string scheme, host, port, path;
    };

private:
    std::vector<Pattern> patterns_;
};

struct HttpClientOptions {
    HttpScope scope;
    std::filesystem::path cookie_jar;  // created (with its folder) when the first cookie arrives
    std::chrono::milliseconds connect_timeout{30'000};
    std::size_t max_buffered_bytes = 4u << 20;
    // A server that sends nothing for this long (no head, no body bytes) ends the request with a
    // network error. Long enough for the pauses of a streamed AI answer, which sends as it thinks.
    std::chrono::milliseconds idle_timeout{180'000};
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options);
    ~HttpClient();  // cancels every open request and waits for their transfers to stop
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Checks the address and the request; nothing is sent yet. Answers the request's id.
    Result<std::uint64_t> open(HttpRequest request);
    // Starts the transfer and waits for the response head (status, headers).
    Result<HttpResponseHead> send(std::uint64_t id);
    // Waits for the next bytes of the body. After a chunk with end set, the id is gone.
    Result<BodyChunk> read_body(std::uint64_t id);
    // Stops the transfer and forgets the id; waiters answer "Request cancelled". Unknown ids
    // (already finished) are fine.
    void cancel(std::uint64_t id);

    struct Engine;

private:
    std::shared_ptr<Engine> engine_;
};

}  // namespace quorvel::platform
