/*
 * Drives a loopback listener that waits for a browser's sign-in redirect. begin_sign_in starts it
 * for a PendingSignIn and returns the port, raw_get plays the browser, and await_sign_in on the
 * same object yields the raw query or an error text. A request counts as the redirect when its
 * query has a code or an error together with the expected state; others get an empty 404 and the
 * listener keeps waiting. Further tests cover busy ports, stalled clients, a second begin, expiry
 * and a poisoned state.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "oauth/sign_in.hpp"

using namespace quorvel;
using namespace quorvel::oauth;
using namespace std::chrono_literals;

namespace {

// A port held by this test (busy for the listener), or one that was free a moment ago.
struct HeldPort {
    // -1 means already closed, so release() can be called by hand and again by the destructor.
    int fd = -1;
    // Stays 0 when the bind or listen fails, for instance because someone else holds the wanted
    // port.
    std::uint16_t port = 0;
    explicit HeldPort(std::uint16_t wanted = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // As the listener does, so that a port left in TIME_WAIT counts as free for both.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // A wanted port of 0 lets the kernel choose one, which is read back below.
        address.sin_port = htons(wanted);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0) {
            socklen_t size = sizeof address;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
            port = ntohs(address.sin_port);
        }
    }
    ~HeldPort() { release(); }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::uint16_t free_port() {
    HeldPort probe;
    // The value is copied out before the probe's destructor closes the socket, so the port is
    // released by the time the caller has it.
    return probe.port;
}

struct Reply {
    std::string status_line, head, body;
};

// Sends the request line exactly as given, as a browser would, and reads the whole answer.
Reply raw_get(std::uint16_t port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reply reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        reply.status_line = "connect failed";
        return reply;
    }
    // No "Connection: close" is sent and no receive timeout is set, so raw_get returns only once
    // the listener closes the connection.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, got);
    ::close(fd);
    const auto line_end = all.find("\r\n");
    const auto head_end = all.find("\r\n\r\n");
    // Without a CRLF the position is npos and substr takes everything, so an empty answer gives an
    // empty status line.
    reply.status_line = all.substr(0, line_end);
    if (head_end != std::string::npos) {
        reply.head = all.substr(0, head_end);
        // Skips the four bytes of the blank line. If it never arrived, head and body stay empty.
        reply.body = all.substr(head_end + 4);
    }
    return reply;
}

// Uses only characters that may stand unescaped in a query, so tests can paste it into a target as
// it is.
const std::string state = "Zx_-9~state16bytes";

ListenerOptions on_ports(std::vector<std::uint16_t> ports) {
    ListenerOptions options;
    options.ports = std::move(ports);
    return options;
}

TEST(SignInListener, AnswersSideRequestsWith404AndHandsTheRedirectQueryOverExactly) {
    PendingSignIn pending;
    // Atomic because the callback may run on another thread than the one reading the count.
    std::atomic<int> raised{0};
    auto options = on_ports({free_port()});
    options.on_redirect = [&] { ++raised; };
    auto port = begin_sign_in(pending, state, options);
    ASSERT_TRUE(port.ok()) << port.error();

    // None of these has both parts of a redirect: the last one carries the right state but neither
    // a code nor an error.
    struct Case {
        const char* target;
    } side_requests[] = {{"/favicon.ico"}, {"/callback"}, {"/callback?"}, {"/callback?state=Zx_-9~state16bytes"}};
    for (const auto& c : side_requests) {
        const Reply reply = raw_get(*port, c.target);
        EXPECT_EQ(reply.status_line, "HTTP/1.1 404 Not Found") << c.target;
        EXPECT_EQ(reply.body, "") << c.target;
    }
    EXPECT_EQ(raised, 0);

    // The state arrives as "Zx_-9%7Estate16bytes" and matches only once %7E is decoded to "~". The
    // query handed over is nevertheless the undecoded text, with %2F and + left for the caller to
    // interpret.
    const std::string query = "code=a%2Fb+c&state=Zx_-9%7Estate16bytes&iss=http%3A%2F%2F127.0.0.1%3A5290";
    const Reply redirect = raw_get(*port, "/callback?" + query);
    EXPECT_EQ(redirect.status_line, "HTTP/1.1 200 OK");
    EXPECT_NE(redirect.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(redirect.body.find("<title>Signed in to Quorvel</title>"), std::string::npos);
    EXPECT_NE(redirect.body.find("You're signed in."), std::string::npos);
    EXPECT_NE(redirect.body.find("Quorvel is ready — you can close this tab."), std::string::npos);

    // The redirect came before anyone waited: the wait answers at once.
    auto received = await_sign_in(pending, 2s);
    ASSERT_TRUE(received.ok()) << received.error();
    EXPECT_EQ(*received, query);
    EXPECT_EQ(raised, 1);
    // The listener has ended and freed its port.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(raw_get(*port, "/callback?code=x").status_line, "connect failed");
}

TEST(SignInListener, AcceptsAnErrorRedirectOrAnyPathWhoseQueryHasCodeOrErrorAndTheState) {
    // The path does not matter, and "barcode=7" is enough because it contains "code=". The state
    // is stricter: the forged "xstate" further down is refused.
    const char* targets[] = {"/callback?error=access_denied&state=Zx_-9~state16bytes",
                             "/elsewhere?barcode=7&state=Zx_-9~state16bytes"};
    for (const char* target : targets) {
        // A fresh object for each target, since the first accepted redirect ends its listener.
        PendingSignIn pending;
        auto port = begin_sign_in(pending, state, on_ports({free_port()}));
        ASSERT_TRUE(port.ok()) << port.error();
        // Here the wait starts before the redirect, the reverse of the previous test; the short
        // sleep gives it time to block.
        auto waiting = std::async(std::launch::async, [&] { return await_sign_in(pending, 5s); });
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(raw_get(*port, target).status_line, "HTTP/1.1 200 OK") << target;
        auto received = waiting.get();
        ASSERT_TRUE(received.ok()) << received.error();
        // Expects everything after the question mark, for example
        // "barcode=7&state=Zx_-9~state16bytes".
        EXPECT_EQ(*received, std::string(target).substr(std::string(target).find('?') + 1));
    }
}

// Connects and sends `bytes` (maybe nothing), then holds the connection open.
int silent_client(std::uint16_t port, const std::string& bytes = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // The caller owns the descriptor and has to close it.
    return fd;
}

TEST(SignInListener, ForgedRedirectsLeaveItWaitingForTheRealOne) {
    PendingSignIn pending;
    std::atomic<int> raised{0};
    auto options = on_ports({free_port()});
    options.on_redirect = [&] { ++raised; };
    auto port = begin_sign_in(pending, state, options);
    ASSERT_TRUE(port.ok()) << port.error();
    // Covers a wrong state, a missing one, a longer parameter name that ends in "state", and
    // values one character too short or too long, so a comparison by prefix would fail in either
    // direction.
    const char* forged[] = {
        "/callback?code=stolen&state=wrong",
        "/callback?error=access_denied",
        "/callback?code=stolen",
        "/callback?code=stolen&xstate=Zx_-9~state16bytes",
        "/callback?code=stolen&state=Zx_-9~state16byte",
        "/callback?code=stolen&state=Zx_-9~state16bytesX",
    };
    for (const char* target : forged) {
        const Reply reply = raw_get(*port, target);
        EXPECT_EQ(reply.status_line, "HTTP/1.1 404 Not Found") << target;
        EXPECT_EQ(reply.body, "") << target;
    }
    // Refused requests must not fire the callback; only the real redirect below raises the count
    // to one.
    EXPECT_EQ(raised, 0);
    const std::string real = "/callback?code=real&state=" + state;
    EXPECT_EQ(raw_get(*port, real).status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(await_sign_in(pending, 2s).value(), "code=real&state=" + state);
    EXPECT_EQ(raised, 1);
}

TEST(SignInListener, SilentAndTricklingClientsDoNotHoldTheRedirectBack) {
    PendingSignIn pending;
    auto port = begin_sign_in(pending, state, on_ports({free_port()}));
    ASSERT_TRUE(port.ok()) << port.error();
    std::vector<int> idle;
    // Twenty clients stay silent and twenty send a request line that never ends. All are kept open
    // until the real redirect has been answered.
    for (int i = 0; i < 40; ++i) idle.push_back(silent_client(*port, i % 2 ? "GET /callback?code=x" : ""));
    std::this_thread::sleep_for(50ms);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(raw_get(*port, "/callback?code=real&state=" + state).status_line, "HTTP/1.1 200 OK");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    EXPECT_EQ(await_sign_in(pending, 2s).value(), "code=real&state=" + state);
    for (int fd : idle) ::close(fd);
}

TEST(SignInListener, RefusesToStartWithoutAState) {
    PendingSignIn pending;
    // The refusal leaves nothing pending, so the wait after it reports that no sign-in is waiting
    // instead of timing out.
    EXPECT_EQ(begin_sign_in(pending, "", on_ports({free_port()})).error(),
              "a sign-in needs its state to recognise the redirect");
    EXPECT_EQ(await_sign_in(pending, 10ms).error(), "no sign-in is waiting");
}

TEST(SignInListener, TakesTheNextPortWhenOneIsBusyAndNamesAllWhenNoneIsFree) {
    // Keeps its port listening until the end of the test, so the first choice below cannot be
    // bound.
    HeldPort busy;
    const std::uint16_t next = free_port();
    PendingSignIn pending;
    auto port = begin_sign_in(pending, state, on_ports({busy.port, next}));
    ASSERT_TRUE(port.ok()) << port.error();
    EXPECT_EQ(*port, next);

    // With every callback port of the real list taken (by this test or by anyone else).
    std::vector<std::unique_ptr<HeldPort>> held;
    for (auto wanted : kCallbackPorts) held.push_back(std::make_unique<HeldPort>(wanted));
    PendingSignIn none;
    // Without options the real callback ports are tried, and all of them are busy now.
    auto refused = begin_sign_in(none, state);
    ASSERT_FALSE(refused.ok());
    // Only the start of the message is compared; the text after the colon is left open.
    EXPECT_TRUE(refused.error().starts_with(
        "no callback port is free. Quorvel needs one of [5280, 5281, 5282, 5283] to receive the sign-in, "
        "and every one of them is in use: "))
        << refused.error();
    EXPECT_EQ(await_sign_in(none, 10ms).error(), "no sign-in is waiting");
}

TEST(SignInListener, ASecondBeginEndsTheFirstWait) {
    PendingSignIn pending;
    const std::uint16_t first_port = free_port(), second_port = free_port();
    auto first = begin_sign_in(pending, state, on_ports({first_port}));
    ASSERT_TRUE(first.ok());
    // Would block for up to ten seconds if the second begin did not end it; the check below allows
    // one second.
    auto first_wait = std::async(std::launch::async, [&] { return await_sign_in(pending, 10s); });
    std::this_thread::sleep_for(20ms);
    const auto began = std::chrono::steady_clock::now();
    // Reuses the same pending object, which is what replaces the first sign-in, and offers the
    // first port again ahead of a spare one.
    auto second = begin_sign_in(pending, state, on_ports({first_port, second_port}));
    ASSERT_TRUE(second.ok());
    // The first listener still held its port a moment ago, so the second took the next one.
    EXPECT_EQ(*second, second_port);
    auto ended = first_wait.get();
    EXPECT_EQ(ended.error(), "the sign-in was not completed");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);

    // The second sign-in is the live one.
    auto second_wait = std::async(std::launch::async, [&] { return await_sign_in(pending, 5s); });
    std::this_thread::sleep_for(20ms);
    raw_get(*second, "/callback?code=2&state=" + state);
    EXPECT_EQ(second_wait.get().value(), "code=2&state=" + state);
}

TEST(SignInListener, AWaitEndsWhenTheListenerRunsOutOfTime) {
    PendingSignIn pending;
    auto options = on_ports({free_port()});
    // Far shorter than the ten-second wait, so it is the listener's expiry that ends the wait.
    options.lifetime = 300ms;
    ASSERT_TRUE(begin_sign_in(pending, state, options).ok());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(await_sign_in(pending, 10s).error(), "the sign-in was not completed");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
    // The receiver was taken by the first wait.
    EXPECT_EQ(await_sign_in(pending, 10ms).error(), "no sign-in is waiting");
}

TEST(SignInListener, APoisonedStateIsReportedAsText) {
    PendingSignIn pending;
    // Throwing while the receiver is being accessed marks it as poisoned, and the exception still
    // reaches the caller. Later calls then return an error text instead of throwing.
    EXPECT_THROW(pending.receiver.with([](auto&) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(await_sign_in(pending, 10ms).error(), "sign-in state poisoned");
    EXPECT_EQ(begin_sign_in(pending, state, on_ports({free_port()})).error(), "sign-in state poisoned");
    // The listener it had started stops at its next poll; let it finish before the process does.
    std::this_thread::sleep_for(400ms);
}

}  // namespace
