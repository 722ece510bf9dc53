/*
 * Checks the static file server from two sides: as plain functions that map an extension or a
 * request target to an answer, and as a live listener reached over loopback sockets. One small
 * in-memory asset table feeds both halves, so the body expected from answer() is the same text
 * expected off the wire. The socket tests start the server on a chosen port, send a hand-written
 * HTTP/1.1 request and read until the peer closes. Log checks share one ring buffer sink, which
 * has to be attached before the server starts or its startup lines are missed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "platform/log.hpp"
#include "serve/server.hpp"

namespace {

using quorvel::serve::Asset;
using quorvel::serve::AssetTable;

const unsigned char shell_bytes[] = "<!doctype html><title>shell</title>";
const unsigned char script_bytes[] = "console.log(1)";
const unsigned char worker_bytes[] = "self.onmessage=()=>{}";
const unsigned char style_bytes[] = "body{}";
const unsigned char blob_bytes[] = "blob";
const unsigned char font_bytes[] = "wOF2";

// Names have no leading slash, unlike request targets. The sizes drop the literal's terminating
// NUL: "console.log(1)" is 15 bytes as an array and 14 as an asset.
const Asset entries[] = {
    {"index.html", shell_bytes, sizeof shell_bytes - 1},
    {"assets/index-abc.js", script_bytes, sizeof script_bytes - 1},
    {"assets/pdf.worker.mjs", worker_bytes, sizeof worker_bytes - 1},
    {"assets/index-abc.css", style_bytes, sizeof style_bytes - 1},
    {"assets/font.woff2", font_bytes, sizeof font_bytes - 1},
    {"assets/LICENSE", blob_bytes, sizeof blob_bytes - 1},
    {"assets/archive.JS", blob_bytes, sizeof blob_bytes - 1},
};
const AssetTable assets{entries};

constexpr std::string_view html = "text/html; charset=utf-8";
constexpr std::string_view js = "text/javascript; charset=utf-8";

// Matching is case sensitive and has a catch-all: "mjs" counts as JavaScript, while "JS", the
// unlisted "map" and an empty extension become application/octet-stream.
TEST(ContentType, FollowsTheExtensionExactly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"js", js},
        {"mjs", js},
        {"css", "text/css; charset=utf-8"},
        {"html", html},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"woff2", "font/woff2"},
        {"JS", "application/octet-stream"},
        {"map", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (auto [extension, type] : cases) EXPECT_EQ(quorvel::serve::content_type(extension), type) << extension;
}

struct Case {
    std::string target;
    std::string_view type;
    std::string_view body;
};

// The query and the leading slashes do not take part in the lookup, but nothing is decoded or
// normalised. "/assets/index-abc.js?v=2" finds the script, whereas "/assets/./index-abc.js" and
// "/assets%2Findex-abc.js" match no entry as written and get the shell, still with status 200.
TEST(Answer, ServesFilesByRawTargetAndTheShellForEverythingElse) {
    const std::string_view shell = "<!doctype html><title>shell</title>";
    const Case cases[] = {
        {"/", html, shell},
        {"/?preview=123", html, shell},
        {"/index.html", html, shell},
        {"/assets", html, shell},
        {"/assets/", html, shell},
        {"/assets/index-abc.js", js, "console.log(1)"},
        {"/assets/index-abc.js?v=2", js, "console.log(1)"},
        {"//assets/index-abc.js", js, "console.log(1)"},
        {"/assets/pdf.worker.mjs", js, "self.onmessage=()=>{}"},
        {"/assets/index-abc.css", "text/css; charset=utf-8", "body{}"},
        {"/assets/font.woff2", "font/woff2", "wOF2"},
        {"/assets/LICENSE", "application/octet-stream", "blob"},
        {"/assets/archive.JS", "application/octet-stream", "blob"},
        {"/assets%2Findex-abc.js", html, shell},
        {"/assets/../index.html", html, shell},
        {"/assets/./index-abc.js", html, shell},
        {"/ASSETS/index-abc.js", html, shell},
        {"/projects/42/documents", html, shell},
    };
    for (const Case& c : cases) {
        const auto found = quorvel::serve::answer(assets, c.target);
        EXPECT_EQ(found.status, 200) << c.target;
        EXPECT_EQ(found.content_type, c.type) << c.target;
        EXPECT_EQ(found.body, c.body) << c.target;
    }
}

// Without an index.html entry there is no shell to fall back on, so an unknown target ends in a
// plain-text 404.
TEST(Answer, IsNotFoundOnlyWithoutAShell) {
    const Asset only_script[] = {{"assets/index-abc.js", script_bytes, sizeof script_bytes - 1}};
    const auto found = quorvel::serve::answer(AssetTable{only_script}, "/missing");
    EXPECT_EQ(found.status, 404);
    EXPECT_EQ(found.content_type, "text/plain; charset=UTF-8");
    EXPECT_EQ(found.body, "not found");
}

// --- through real sockets ---

std::uint16_t free_port() {
    // The kernel picks the port, and the socket is closed again so that the server under test can
    // bind the same number. The port is not reserved after that; it is only known to have been
    // free a moment ago.
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves sin_port at 0, which asks bind for any unused port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // After bind, this replaces the zero port with the one assigned, in network byte order.
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

// Listens on 127.0.0.1:port the way another instance built on the library's defaults
// would (SO_REUSEPORT included), so only a server without SO_REUSEPORT is kept out.
struct PortHolder {
    // Stays or becomes -1 when the port could not be taken, which tells the destructor that there
    // is nothing to close.
    int sock = -1;
    explicit PortHolder(std::uint16_t port) {
        sock = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Both options have to be set before bind. SO_REUSEPORT lets sockets share a port only if
        // each of them sets it, so a server that leaves it out fails to bind here.
        setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(sock, 4) != 0) {
            close(sock);  // someone else holds it already: busy either way
            sock = -1;
        }
    }
    ~PortHolder() {
        if (sock >= 0) close(sock);
    }
};

// Sends one raw request on a fresh connection and returns all that arrives until the peer closes.
// An empty string means that no connection was made or nothing came back.
std::string http_exchange(std::uint16_t port, const std::string& request) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Gives a listener that is not up yet about one second: 51 pauses of 20 ms before giving up.
    for (int attempt = 0; connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0; ++attempt) {
        if (attempt > 50) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    timeval limit{5, 0};  // a request that reaches the wrong listener must fail, not hang
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    send(sock, request.data(), request.size(), 0);
    std::string response;
    char buffer[4096];
    // recv returns 0 when the peer closes and -1 on an error or after five seconds without data.
    // Either ends the loop and keeps what has arrived so far; the limit applies to each recv, not
    // to the whole exchange.
    for (ssize_t n; (n = recv(sock, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, n);
    close(sock);
    return response;
}

// Any text in extra must bring its own CRLF after each header, because the blank line follows
// directly. "Connection: close" matters to http_exchange, which reads until the server hangs up.
std::string request(std::uint16_t port, const std::string& method, const std::string& target,
                    const std::string& extra = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n" + extra + (method == "POST" ? "Content-Length: 0\r\n" : "") + "\r\n";
}

// The static is initialised on the first call, so later calls reuse the sink instead of adding
// another. It keeps the latest 64 messages, including those of earlier tests in the same process.
std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> serve_log() {
    static auto sink = [] {
        auto made = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        made->set_pattern("%l %v");
        quorvel::platform::add_log_sink(made);
        return made;
    }();
    return sink;
}

int count_lines(const std::string& needle) {
    auto lines = serve_log()->last_formatted();
    // Searches for a substring because a formatted line also carries its line ending.
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(needle) != std::string::npos; }));
}

TEST(Server, AnswersEveryMethodAlikeWithOneContentTypeAndNoCompression) {
    const std::uint16_t ports[] = {free_port()};
    auto port = quorvel::serve::start(assets, ports);
    ASSERT_TRUE(port.ok()) << port.error();
    ASSERT_EQ(*port, ports[0]);

    // The client offers gzip and br, yet the script must come back as its plain bytes. Finding the
    // body right after the blank line also rules out chunked framing, which would put a size line
    // there.
    const std::string get =
        http_exchange(*port, request(*port, "GET", "/assets/index-abc.js", "Accept-Encoding: gzip, br\r\n"));
    EXPECT_TRUE(get.starts_with("HTTP/1.1 200")) << get;
    EXPECT_NE(get.find("Content-Type: text/javascript; charset=utf-8\r\n"), std::string::npos) << get;
    EXPECT_EQ(get.find("Content-Encoding"), std::string::npos) << get;
    EXPECT_TRUE(get.ends_with("\r\n\r\nconsole.log(1)")) << get;

    const std::string post = http_exchange(*port, request(*port, "POST", "/assets/index-abc.js"));
    EXPECT_TRUE(post.ends_with("\r\n\r\nconsole.log(1)")) << post;
    const std::string head = http_exchange(*port, request(*port, "HEAD", "/assets/index-abc.js"));
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
    EXPECT_NE(head.find("Content-Type: text/javascript; charset=utf-8\r\n"), std::string::npos) << head;
    // HEAD announces the 14 bytes of the script but sends none, so the reply stops at the blank
    // line. This also pins the order of the last two headers.
    EXPECT_TRUE(head.ends_with("Content-Length: 14\r\nConnection: close\r\n\r\n")) << head;

    // Repeats the encoded slash over the wire: if the HTTP layer decoded %2F before the lookup,
    // the script would come back instead of the shell.
    const std::string encoded = http_exchange(*port, request(*port, "GET", "/assets%2Findex-abc.js"));
    EXPECT_NE(encoded.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << encoded;
    EXPECT_TRUE(encoded.ends_with("<title>shell</title>")) << encoded;
}

TEST(Server, TakesTheNextPreferredPortWhenAnotherListenerHoldsTheFirst) {
    const std::uint16_t ports[] = {free_port(), free_port()};
    // Each free_port call releases its port, so two calls could in principle return the same
    // number, which would make the test meaningless.
    ASSERT_NE(ports[0], ports[1]);
    PortHolder holder(ports[0]);
    ASSERT_GE(holder.sock, 0);
    // Attaches the sink before the start, so that the "serving on" line is captured.
    serve_log();
    auto port = quorvel::serve::start(assets, ports);
    ASSERT_TRUE(port.ok()) << port.error();
    EXPECT_EQ(*port, ports[1]);
    EXPECT_EQ(count_lines("info serving on 127.0.0.1:" + std::to_string(ports[1])), 1);
}

TEST(Server, FallsBackToAnEphemeralPortWithOneWarningWhenAllPreferredAreBusy) {
    std::vector<std::unique_ptr<PortHolder>> holders;
    // A holder that fails to bind is fine here, since its port is busy anyway. The pointers keep
    // vector growth from copying a holder, because the destroyed copy would close the socket.
    for (auto preferred : quorvel::serve::preferred_ports) holders.push_back(std::make_unique<PortHolder>(preferred));
    const std::string warning =
        "warning every preferred port is busy; falling back to an ephemeral one. This launch gets a fresh origin, "
        "so the sign-in will not be remembered.";
    serve_log();
    // The sink is shared between tests, so only the growth of the count says anything about this
    // start.
    const int before = count_lines(warning);
    auto port = quorvel::serve::start(assets);
    ASSERT_TRUE(port.ok()) << port.error();
    // Ports up to 1023 are privileged, and an ephemeral port lies above them.
    EXPECT_GT(*port, 1023);
    for (auto preferred : quorvel::serve::preferred_ports) EXPECT_NE(*port, preferred);
    EXPECT_EQ(count_lines(warning), before + 1);
    EXPECT_TRUE(http_exchange(*port, request(*port, "GET", "/")).ends_with("<title>shell</title>"));
}

TEST(Server, AnswersOnlyItsOwnLoopbackNamesWithItsPort) {
    const std::uint16_t ports[] = {free_port()};
    auto port = quorvel::serve::start(assets, ports);
    ASSERT_TRUE(port.ok()) << port.error();
    const std::string own = std::to_string(*port);
    struct Case {
        std::string host;
        bool answered;
    };
    const Case cases[] = {
        {"127.0.0.1:" + own, true},
        {"localhost:" + own, true},
        {"LocalHost:" + own, true},
        {"evil.example:" + own, false},
        {"127.0.0.1", false},
        {"127.0.0.1:1" + own, false},
        {"127.0.0.1.evil.example:" + own, false},
        {"", false},
    };
    for (const Case& c : cases) {
        // An empty host leaves the header out altogether. These requests do not ask for the
        // connection to be closed, so the read ends when the server closes it or the receive limit
        // expires.
        const std::string reply =
            http_exchange(*port, "GET / HTTP/1.1\r\n" + (c.host.empty() ? "" : "Host: " + c.host + "\r\n") + "\r\n");
        EXPECT_EQ(reply.starts_with("HTTP/1.1 200"), c.answered) << c.host << "\n" << reply;
        if (!c.answered) EXPECT_TRUE(reply.starts_with("HTTP/1.1 421")) << c.host << "\n" << reply;
    }
    EXPECT_TRUE(quorvel::serve::admits_host("127.0.0.1:" + own, *port));
    // The IPv6 loopback address is refused even with the right port.
    EXPECT_FALSE(quorvel::serve::admits_host("[::1]:" + own, *port));
}

TEST(Server, ServesWhileClientsTrickleOrSayNothingAndIgnoresRanges) {
    const std::uint16_t ports[] = {free_port()};
    auto port = quorvel::serve::start(assets, ports);
    ASSERT_TRUE(port.ok()) << port.error();
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
        const int sock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(*port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Odd clients send the start of a request line and even ones stay silent, so none of the
        // 64 ever completes a request.
        if (i % 2) send(sock, "GET / HT", 8, MSG_NOSIGNAL);
        slow.push_back(sock);
    }
    std::atomic<bool> trickling{true};
    // Adds a byte to the odd clients every 20 ms for at most 100 rounds, about two seconds. Only
    // EXPECT checks run until the join, because an ASSERT returning early would destroy a joinable
    // thread and terminate the process.
    std::thread trickle([&] {
        for (int round = 0; trickling && round < 100; ++round) {
            for (int i = 1; i < 64; i += 2) send(slow[i], "T", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto began = std::chrono::steady_clock::now();
    const std::string ranged =
        http_exchange(*port, request(*port, "GET", "/assets/index-abc.js", "Range: bytes=2-4\r\n"));
    // One second is shorter than the trickling can last, so a server that waited for the slow
    // clients to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    // Bytes 2-4 would be "nso" with status 206; the full script with 200 shows that the Range
    // header has no effect.
    EXPECT_TRUE(ranged.starts_with("HTTP/1.1 200")) << ranged;
    EXPECT_TRUE(ranged.ends_with("\r\n\r\nconsole.log(1)")) << ranged;
    trickling = false;
    // Join before closing, so the thread cannot write to a descriptor that is already closed.
    trickle.join();
    for (int sock : slow) close(sock);
}

TEST(Server, SendsThePagePolicyWithThePageShellOnly) {
    const std::uint16_t ports[] = {free_port()};
    // The third argument is expected verbatim as the header value. It goes with each target
    // answered by the shell, including a route that names no asset, but not with the script.
    auto port = quorvel::serve::start(assets, ports, "default-src 'self'; object-src 'none'");
    ASSERT_TRUE(port.ok()) << port.error();
    const std::string policy = "Content-Security-Policy: default-src 'self'; object-src 'none'\r\n";
    for (const char* target : {"/", "/index.html", "/some/route?preview=1"}) {
        const std::string page = http_exchange(*port, request(*port, "GET", target));
        EXPECT_NE(page.find(policy), std::string::npos) << target << "\n" << page;
    }
    const std::string script = http_exchange(*port, request(*port, "GET", "/assets/index-abc.js"));
    EXPECT_TRUE(script.starts_with("HTTP/1.1 200")) << script;
    EXPECT_EQ(script.find("Content-Security-Policy"), std::string::npos) << script;
}

}  // namespace
