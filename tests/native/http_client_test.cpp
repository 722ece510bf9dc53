/*
 * Checks URL scopes on their own, then drives the HTTP client over real loopback sockets. A
 * request passes through three calls: open() checks it and answers an id, send() waits for the
 * response head, and read_body() is repeated until a chunk is marked as the end or an error comes
 * back. The fixture offers a local server whose handlers are set before it starts, while a raw
 * socket server plays the peer that stays silent or stops after its head. Handlers that block are
 * released in TearDown, before the server's thread is joined.
 */
#include "platform/http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace quorvel;
using namespace quorvel::platform;
using namespace std::chrono_literals;

namespace {

HttpScope scope_of(std::vector<std::string> patterns) {
    auto scope = HttpScope::parse(patterns);
    EXPECT_TRUE(scope.ok()) << (scope.ok() ? "" : scope.error());
    return *scope;
}

struct ScopeCase {
    const char* url;
    bool admitted;
};

TEST(HttpScope, ComparesSchemeHostPortAndPathPartByPart) {
    // A `*` port admits any port and also a URL without one, while a pattern with no port admits
    // only the scheme's default: 443 passes for https and 8443 does not. `*.signin.example` needs
    // a label before the dot, so the bare signin.example is refused.
    const HttpScope scope = scope_of({"https://app.quorvel.example/*", "http://127.0.0.1:*/*", "http://localhost:*/*",
                                      "https://*.signin.example/*"});
    // Several refused rows carry the admitted host as the start of a longer host, inside the path
    // or before an @. A prefix or substring comparison of the whole URL would let them through;
    // only comparing the parsed parts tells them apart.
    const ScopeCase cases[] = {
        {"https://app.quorvel.example/api/v1/workspace?lean=1", true},
        {"https://APP.quorvel.example/api", true},
        {"https://app.quorvel.example:443/x", true},
        {"https://app.quorvel.example:8443/x", false},  // no port in the pattern: the default only
        {"http://app.quorvel.example/x", false},        // scheme differs
        {"https://app.quorvel.example.evil.example/x", false},
        {"https://evil.example/app.quorvel.example/x", false},
        {"https://app.quorvel.example@evil.example/x", false},  // user-info
        {"https://user:pw@app.quorvel.example/x", false},
        {"http://127.0.0.1:5290/.well-known/oauth-authorization-server", true},
        {"http://127.0.0.1/x", true},
        {"https://127.0.0.1:5290/x", false},
        {"http://127.0.0.2:5290/x", false},
        {"http://localhost:9/x", true},
        {"https://clerk.signin.example/oauth/token", true},
        {"https://signin.example/oauth/token", false},
        {"ftp://127.0.0.1:21/x", false},
        {"not a url", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope.admits(c.url).ok(), c.admitted) << c.url;
    }
}

TEST(HttpScope, RefusesMalformedPatterns) {
    // The first pattern has no scheme and the second has an empty host, so neither gives parts to
    // compare.
    EXPECT_FALSE(HttpScope::parse({"127.0.0.1/*"}).ok());
    EXPECT_FALSE(HttpScope::parse({"ftp:///x"}).ok());
}

// A local server whose answers each test sets up, on a port of its own.
class LocalServer {
public:
    httplib::Server server;
    // Zero until start() has bound the socket, so url() is only meaningful after that.
    int port = 0;

    void start() {
        // Binding happens on the calling thread, so the port is known before the listening thread
        // exists. The wait below makes sure the server is really running before a test connects to
        // it or stops it. Handlers are registered before this point, so the listening thread does
        // not see them change.
        port = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~LocalServer() {
        // stop() makes listen_after_bind() return, which is what lets the join finish. A test that
        // never called start() has no thread, and joining an empty one would throw, hence the
        // joinable() check.
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

private:
    std::thread thread_;
};

class HttpClientTest : public ::testing::Test {
protected:
    // The process id and the test's name keep parallel runs and neighbouring tests from sharing a
    // cookie jar. The fixture only names the folder and does not create it.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorvel-http-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Handlers that wait for the test to end watch this; it outlives the server's threads.
    std::atomic<bool> release_handlers{false};
    // Members are destroyed in reverse order, so this has to stay below release_handlers: the
    // server's threads are then joined while the flag still exists.
    LocalServer local;

    void TearDown() override {
        // TearDown runs before the members are destroyed. Without the flag set here, a handler
        // looping on it would never return and the join in ~LocalServer would wait forever.
        release_handlers = true;
        std::filesystem::remove_all(folder);
    }

    std::unique_ptr<HttpClient> client() {
        // The port is a wildcard because the server picks its own at start().
        return std::make_unique<HttpClient>(
            HttpClientOptions{scope_of({"http://127.0.0.1:*/*"}), folder / "cookies.txt", 2000ms});
    }

    // Collects the chunks until the one marked as the end. The bytes are appended before the mark
    // is looked at, since the last chunk may carry some. A failure comes back as "ERROR ..." in
    // place of the body, so a comparison with the expected text fails and shows the reason.
    static std::string body_of(HttpClient& http, std::uint64_t id) {
        std::string out;
        for (;;) {
            auto chunk = http.read_body(id);
            if (!chunk) return "ERROR " + chunk.error();
            out.append(chunk->bytes.begin(), chunk->bytes.end());
            if (chunk->end) return out;
        }
    }
};

TEST_F(HttpClientTest, PassesStatusHeadersAndBinaryBodiesThrough) {
    // Filled on the server's thread. The response goes out only after the handler has returned, so
    // they are complete once send() has answered with a head.
    std::string received_file, received_type, received_auth;
    local.server.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        received_file = req.get_file_value("cover").content;
        received_type = req.get_header_value("Content-Type");
        received_auth = req.get_header_value("Authorization");
        res.status = 201;
        res.set_header("ETag", "\"v7\"");
        res.set_header("Content-Disposition", "attachment; filename=\"book.epub\"");
        // The explicit length is needed: the data starts with a zero byte, and a string built from
        // the literal alone would be empty.
        res.set_content(std::string("\x00\xff\r\n\x80", 5), "application/octet-stream");
    });
    local.start();
    auto http = client();
    // Seven bytes with a zero at both ends and, in the middle, CR LF and a dash, which begins like
    // the line before a multipart boundary but is not one. Text handling anywhere on the way would
    // cut or alter them.
    const std::string binary("\x00\xff\r\n-\x80\x00", 7);
    // Written out by hand so that the client has to pass it on byte for byte. The boundary XyZ
    // must match the one in the Content-Type header below, or the server finds no "cover" part.
    const std::string multipart =
        "--XyZ\r\nContent-Disposition: form-data; name=\"cover\"; filename=\"c.png\"\r\n"
        "Content-Type: image/png\r\n\r\n" +
        binary + "\r\n--XyZ--\r\n";
    auto id = http->open({"POST",
                          local.url("/upload"),
                          {{"Content-Type", "multipart/form-data; boundary=XyZ"}, {"Authorization", "Bearer t"}},
                          Bytes(multipart.begin(), multipart.end())});
    ASSERT_TRUE(id.ok()) << id.error();
    auto head = http->send(*id);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->status, 201);
    EXPECT_EQ(head->status_text, "Created");
    EXPECT_EQ(head->url, local.url("/upload"));
    // Compares names exactly, so the client must also keep the server's spelling: "etag" would
    // count as missing.
    auto header = [&](const std::string& name) {
        for (const auto& [n, v] : head->headers)
            if (n == name) return v;
        return std::string("<missing>");
    };
    EXPECT_EQ(header("ETag"), "\"v7\"");
    EXPECT_EQ(header("Content-Disposition"), "attachment; filename=\"book.epub\"");
    EXPECT_EQ(body_of(*http, *id), std::string("\x00\xff\r\n\x80", 5));
    EXPECT_EQ(received_file, binary);
    EXPECT_EQ(received_type, "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(received_auth, "Bearer t");
    // The finished request is gone.
    EXPECT_FALSE(http->read_body(*id).ok());
}

TEST_F(HttpClientTest, PassesA304ThroughUnchanged) {
    local.server.Get("/doc", [](const httplib::Request& req, httplib::Response& res) {
        // The 304 comes only if the condition header reached the server, so the status checks both
        // directions at once.
        res.status = req.get_header_value("If-None-Match") == "\"v1\"" ? 304 : 200;
        res.set_header("ETag", "\"v1\"");
    });
    local.start();
    auto http = client();
    auto id = http->open({"GET", local.url("/doc"), {{"If-None-Match", "\"v1\""}}, std::nullopt});
    auto head = http->send(*id);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->status, 304);
    // A 304 has no body, yet reading it must still end normally with nothing instead of an error.
    EXPECT_EQ(body_of(*http, *id), "");
}

TEST_F(HttpClientTest, StreamsTheBodyAsItIsWritten) {
    std::promise<void> first_read;
    auto first_read_done = first_read.get_future().share();
    local.server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
        // The provider is called again and again for one response; `step` lives in the lambda and
        // tells the first call from the second. The wait in the second call is bounded, so a
        // client that held back the first piece fails the test instead of hanging it.
        res.set_chunked_content_provider("text/event-stream", [&, step = 0](size_t, httplib::DataSink& sink) mutable {
            if (step == 0) {
                sink.write("data: one\n\n", 11);
            } else {
                // The second piece is only written once the client has read the first.
                first_read_done.wait_for(5s);
                sink.write("data: two\n\n", 11);
                // Ends the chunked body, which the client reports as the chunk with `end` set.
                sink.done();
            }
            ++step;
            return true;
        });
    });
    local.start();
    auto http = client();
    auto id = http->open({"GET", local.url("/events"), {}, std::nullopt});
    ASSERT_TRUE(http->send(*id).ok());
    auto first = http->read_body(*id);
    ASSERT_TRUE(first.ok()) << first.error();
    // Had the client gathered the whole body first, this chunk would hold both events and be
    // marked as the end.
    EXPECT_EQ(std::string(first->bytes.begin(), first->bytes.end()), "data: one\n\n");
    EXPECT_FALSE(first->end);
    // Lets the server write the second piece, so it has to come after the checks on the first.
    first_read.set_value();
    EXPECT_EQ(body_of(*http, *id), "data: two\n\n");
}

TEST_F(HttpClientTest, CancellingEndsWaitersWithRequestCancelled) {
    // An event stream, which the server sends on without compressing or buffering it.
    local.server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
            // One byte is enough for the first read_body() to return; the next call then has
            // nothing to read and blocks until the cancel.
            sink.write("x", 1);
            while (!release_handlers) std::this_thread::sleep_for(10ms);
            return false;
        });
    });
    // Holds back even the head, so the client is caught inside send() and not in read_body().
    local.server.Get("/slow-head", [this](const httplib::Request&, httplib::Response& res) {
        while (!release_handlers) std::this_thread::sleep_for(10ms);
    });
    local.start();
    auto http = client();

    auto streaming = http->open({"GET", local.url("/hang"), {}, std::nullopt});
    ASSERT_TRUE(http->send(*streaming).ok());
    ASSERT_TRUE(http->read_body(*streaming).ok());
    // Both blocking calls run on threads of their own, because cancel() has to be called while
    // they wait.
    auto pending_read = std::async(std::launch::async, [&] { return http->read_body(*streaming); });
    auto waiting = http->open({"GET", local.url("/slow-head"), {}, std::nullopt});
    auto pending_send = std::async(std::launch::async, [&] { return http->send(*waiting); });
    // Gives both tasks time to enter their calls, so that the cancel meets real waiters.
    std::this_thread::sleep_for(100ms);
    http->cancel(*streaming);
    http->cancel(*waiting);
    ASSERT_EQ(pending_read.wait_for(2s), std::future_status::ready);
    ASSERT_EQ(pending_send.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(pending_read.get().error(), "Request cancelled");
    EXPECT_EQ(pending_send.get().error(), "Request cancelled");
    http->cancel(12345);  // unknown ids are fine
}

TEST_F(HttpClientTest, ATransportFailureIsANetworkError) {
    local.start();
    // Taken while the server runs: a port that was just in use and is closed again gets its
    // connections refused.
    const std::string closed = local.url("/");
    local.server.stop();  // nothing listens on that port any more
    auto http = client();
    auto id = http->open({"GET", closed, {}, std::nullopt});
    // open() does not report the missing listener; the failure shows in send().
    ASSERT_TRUE(id.ok());
    auto head = http->send(*id);
    ASSERT_FALSE(head.ok());
    EXPECT_TRUE(head.error().starts_with("network error: ")) << head.error();
}

TEST_F(HttpClientTest, RefusesBeforeSendingAnything) {
    local.start();
    auto http = client();
    // Each request breaks one rule and is otherwise well formed. The line break in X-Bad would
    // start a second header, and the space in "G ET" would split the request line.
    struct Case {
        HttpRequest request;
        const char* why;
    } cases[] = {
        {{"GET", "http://example.org/x", {}, std::nullopt}, "outside the scope"},
        {{"GET", local.url("/x"), {{"X-Bad", "a\r\nInjected: 1"}}, std::nullopt}, "header injection"},
        {{"GET", local.url("/x"), {}, Bytes{1}}, "a GET with a body"},
        {{"G ET", local.url("/x"), {}, std::nullopt}, "a bad method"},
    };
    for (auto& c : cases) EXPECT_FALSE(http->open(c.request).ok()) << c.why;
}

TEST_F(HttpClientTest, KeepsCookiesAcrossClientsInOneJar) {
    local.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
        // Max-Age gives the cookie a lifetime of an hour, so it is not a session cookie that may
        // end with the client that received it.
        res.set_header("Set-Cookie", "session=abc; Path=/; Max-Age=3600");
    });
    local.server.Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes the Cookie header as the body, which shows the test exactly what the second
        // client sent.
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    local.start();
    {
        // The inner block destroys the first client before the jar is checked and read again.
        auto http = client();
        auto id = http->open({"GET", local.url("/login"), {}, std::nullopt});
        ASSERT_TRUE(http->send(*id).ok());
        body_of(*http, *id);
    }
    // Exactly read and write for the owner, as session cookies are credentials. The mask leaves
    // the nine permission bits and drops the set-id and sticky bits.
    EXPECT_EQ(std::filesystem::status(folder / "cookies.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto http = client();  // a new launch reads the jar
    auto id = http->open({"GET", local.url("/whoami"), {}, std::nullopt});
    ASSERT_TRUE(http->send(*id).ok());
    EXPECT_EQ(body_of(*http, *id), "session=abc");
}

// A loopback listener that never accepts: connections complete in the kernel and then hear
// nothing. With `head`, a thread accepts each one and writes `head`, then holds it open.
class RawServer {
public:
    explicit RawServer(std::string head = "") : head_(std::move(head)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind() picks a free one; getsockname() then writes it back in
        // network order, hence the ntohs() below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 128);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        if (head_.empty()) return;
        thread_ = std::thread([this] {
            for (;;) {
                // The head is written without reading the request first. MSG_NOSIGNAL turns a peer
                // that has already gone into a failed send() instead of a SIGPIPE that would end
                // the test process.
                const int client = ::accept(fd_, nullptr, nullptr);
                // The way out of the loop: accept() fails once the destructor has shut the
                // listener down.
                if (client < 0) return;
                ::send(client, head_.data(), head_.size(), MSG_NOSIGNAL);
                std::lock_guard guard(mutex_);
                held_.push_back(client);
            }
        });
    }
    // The order matters. On Linux shutdown() wakes a thread blocked in accept(), which close()
    // alone may not do. The join comes next, and only then is held_ read without the lock, since
    // nothing adds to it any more.
    ~RawServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
        for (int client : held_) ::close(client);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    std::string head_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    // Accepted connections stay open here, so a client sees neither further data nor an end of the
    // stream.
    std::vector<int> held_;
};

// Linux keeps one entry in /proc/self/task for each thread of the process.
int thread_count() {
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

TEST_F(HttpClientTest, ASilentServerEndsTheRequestAsANetworkErrorAfterTheIdleDeadline) {
    // Made without a head, so the connection succeeds in the kernel and the wait that follows is
    // for the response, not for the connect.
    RawServer silent;
    local.server.Get("/stalls", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
            sink.write("data: one\n\n", 11);
            while (!release_handlers) std::this_thread::sleep_for(10ms);
            return false;
        });
    });
    local.start();
    // The 2000 ms bound the connect, and the last value, 300 ms, bounds the silence.
    HttpClient http(
        HttpClientOptions{scope_of({"http://127.0.0.1:*/*"}), folder / "cookies.txt", 2000ms, 4u << 20, 300ms});

    const auto began = std::chrono::steady_clock::now();
    auto quiet = http.open({"GET", silent.url("/never"), {}, std::nullopt});
    auto head = http.send(*quiet);
    ASSERT_FALSE(head.ok());
    EXPECT_EQ(head.error(), "network error: the server sent nothing for 300 ms");
    // Staying below 2 s shows that the 300 ms deadline ended the request and not the 2000 ms one.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);

    // The second half moves the silence to after the head and one event, where the deadline has to
    // work in read_body() as well.
    auto stalling = http.open({"GET", local.url("/stalls"), {}, std::nullopt});
    ASSERT_TRUE(http.send(*stalling).ok());
    std::string body;
    std::string error;
    for (;;) {
        auto chunk = http.read_body(*stalling);
        if (!chunk) {
            error = chunk.error();
            break;
        }
        body.append(chunk->bytes.begin(), chunk->bytes.end());
        // An end mark here would pass off a stalled body as a complete one.
        ASSERT_FALSE(chunk->end);
    }
    EXPECT_EQ(body, "data: one\n\n");
    EXPECT_EQ(error, "network error: the server sent nothing for 300 ms");
}

TEST_F(HttpClientTest, AConnectionThatIsNeverTakenEndsAsANetworkErrorAfterTheConnectDeadline) {
    // A listener whose queue is full drops further connection attempts unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    // With a backlog of 0 the queue has room for very few connections, and four attempts fill it.
    // The sockets are non-blocking because an attempt that gets no answer would otherwise hold up
    // the test itself.
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The 60 s idle deadline lies far beyond the 3 s checked below, so only the 500 ms connect
    // deadline can end the request in time.
    HttpClient http(
        HttpClientOptions{scope_of({"http://127.0.0.1:*/*"}), folder / "cookies.txt", 500ms, 4u << 20, 60s});
    const auto began = std::chrono::steady_clock::now();
    auto id = http.open({"GET", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", {}, std::nullopt});
    auto head = http.send(*id);
    ASSERT_FALSE(head.ok());
    EXPECT_TRUE(head.error().starts_with("network error: ")) << head.error();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST_F(HttpClientTest, AReaderThatPausesIsNotASilentServer) {
    const std::string big(9u << 20, 'b');
    local.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    local.start();
    // The body is 9 MiB and the buffer size given here 1 MiB (1u << 20), so the transfer cannot
    // run to its end while nobody reads.
    HttpClient http(
        HttpClientOptions{scope_of({"http://127.0.0.1:*/*"}), folder / "cookies.txt", 2000ms, 1u << 20, 300ms});
    auto id = http.open({"GET", local.url("/big"), {}, std::nullopt});
    ASSERT_TRUE(http.send(*id).ok());
    std::this_thread::sleep_for(800ms);  // the transfer waits, paused, well past the idle deadline
    // Reading must wake the paused transfer and lose nothing: all 9437184 bytes have to arrive in
    // order.
    const std::string received = body_of(http, *id);
    EXPECT_EQ(received.size(), big.size());
    EXPECT_EQ(received, big);
}

TEST_F(HttpClientTest, RunsManyOpenTransfersOnOneThread) {
    // Promises a million bytes that never come, so each transfer stays open after send() has
    // answered.
    RawServer heads("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
    auto http = client();
    // Counted once the client and the raw server exist, so threads they have already started are
    // included. The allowance of one below covers a worker that starts with the first request; a
    // thread for each transfer would add 50.
    const int before = thread_count();
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 50; ++i) {
        auto id = http->open({"GET", heads.url("/" + std::to_string(i)), {}, std::nullopt});
        ASSERT_TRUE(http->send(*id).ok()) << i;
        ids.push_back(*id);
    }
    EXPECT_LE(thread_count(), before + 1);
    for (auto id : ids) http->cancel(id);
}

}  // namespace
