#include "oauth/sign_in.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/log.hpp"

namespace quorvel::oauth {

// ---------------------------------------------------------------------------------------------
// The one-message channel between the listener thread and the waiting command.

class RedirectChannel {
public:
    void send(Result<std::string> message) {
        std::lock_guard hold(mutex_);
        if (!message_) message_ = std::move(message);
        changed_.notify_all();
    }
    void close() {
        std::lock_guard hold(mutex_);
        sender_gone_ = true;
        changed_.notify_all();
    }
    Result<std::string> wait(std::chrono::milliseconds limit) {
        std::unique_lock hold(mutex_);
        changed_.wait_for(hold, limit, [&] { return message_.has_value() || sender_gone_; });
        if (message_) return *message_;
        return fail(std::string(kNotCompleted));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Result<std::string>> message_;
    bool sender_gone_ = false;
};

Result<std::string> RedirectReceiver::wait(std::chrono::milliseconds limit) { return channel_->wait(limit); }

namespace {

void log_info(const std::string& text) { platform::logger("app_lib::oauth")->info("{}", text); }

// Closes the channel when the listener thread ends, however it ends.
class Sender {
public:
    explicit Sender(std::shared_ptr<RedirectChannel> channel) : channel_(std::move(channel)) {}
    Sender(Sender&& other) noexcept : channel_(std::move(other.channel_)) {}
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
        if (channel_) channel_->close();
    }
    void send(Result<std::string> message) { channel_->send(std::move(message)); }

private:
    std::shared_ptr<RedirectChannel> channel_;
};

struct Socket {
    int fd = -1;
    explicit Socket(int descriptor) : fd(descriptor) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

std::string system_text(int error) { return std::strerror(error); }

// Binds and listens on 127.0.0.1:port. Only SO_REUSEADDR is set: a port still held by another
// listener (ours from a moment ago included) must refuse, so the next one of the list is used.
Result<Socket> listen_on(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.fd < 0) return fail(system_text(errno));
    const int on = 1;
    ::setsockopt(socket.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket.fd, 16) != 0) {
        return fail(system_text(errno));
    }
    return socket;
}

Result<std::uint16_t> local_port(const Socket& socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return fail(system_text(errno));
    return ntohs(address.sin_port);
}

std::string port_list(const std::vector<std::uint16_t>& ports) {
    std::string out = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) out += (i ? ", " : "") + std::to_string(ports[i]);
    return out + "]";
}

// Reads one request's head; gives up after a second so that a silent client cannot hold the
// only listener thread.
std::optional<std::string> read_request_line(int fd) {
    std::string head;
    char buffer[2048];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (head.find("\r\n") == std::string::npos && head.size() < 16 * 1024) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    const auto end = head.find("\r\n");
    if (end == std::string::npos) return std::nullopt;
    return head.substr(0, end);
}

void answer(int fd, std::string_view status, std::string_view headers, std::string_view body) {
    std::string reply = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
                        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                        std::string(body);
    std::size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t wrote = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) return;  // the browser went away; nothing to do about it
        sent += static_cast<std::size_t>(wrote);
    }
}

// The request target's query: everything after the first "?", as sent.
std::optional<std::string> query_of(const std::string& request_line) {
    const auto target_start = request_line.find(' ');
    if (target_start == std::string::npos) return std::nullopt;
    const auto target_end = request_line.find(' ', target_start + 1);
    const std::string target = request_line.substr(target_start + 1, target_end - target_start - 1);
    const auto mark = target.find('?');
    if (mark == std::string::npos) return std::nullopt;
    return target.substr(mark + 1);
}

void listen_for_redirect(Socket listener, Sender sender, std::shared_ptr<std::atomic<bool>> stop,
                         ListenerOptions options, std::uint16_t port) {
    const auto deadline = std::chrono::steady_clock::now() + options.lifetime;
    while (!*stop && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{listener.fd, POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(options.poll.count())) <= 0) continue;
        Socket client(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.fd < 0) continue;
        const auto line = read_request_line(client.fd);
        if (!line) continue;
        const auto query = query_of(*line);
        if (query && (query->find("code=") != std::string::npos || query->find("error=") != std::string::npos)) {
            answer(client.fd, "200 OK", "Content-Type: text/html; charset=utf-8\r\n", kSignedInPage);
            sender.send(*query);
            if (options.on_redirect) options.on_redirect();
            return;
        }
        answer(client.fd, "404 Not Found", "", "");
    }
    log_info("sign-in listener on 127.0.0.1:" + std::to_string(port) + " closed without a redirect");
}

}  // namespace

Result<std::uint16_t> begin_sign_in(PendingSignIn& pending, ListenerOptions options) {
    // A poisoned flag slot only means the old listener cannot be stopped early; it still ends
    // at its deadline, so go on.
    pending.cancel.with([](auto& flag) {
        if (flag) *std::exchange(flag, nullptr) = true;
    });

    std::optional<Socket> listener;
    std::string last_error = "no port to try";
    for (const std::uint16_t port : options.ports) {
        auto bound = listen_on(port);
        if (bound) {
            listener.emplace(std::move(*bound));
            break;
        }
        last_error = bound.error();
    }
    if (!listener) {
        return fail("no callback port is free. Quorvel needs one of " + port_list(options.ports) +
                    " to receive the sign-in, and every one of them is in use: " + last_error);
    }
    auto port = local_port(*listener);
    if (!port) return fail(port.error());

    auto channel = std::make_shared<RedirectChannel>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread(listen_for_redirect, std::move(*listener), Sender{channel}, stop, std::move(options), *port)
            .detach();
    } catch (const std::system_error& error) {
        return fail(std::string("the sign-in listener could not be started: ") + error.what());
    }

    if (!pending.receiver.with([&](auto& slot) { slot.emplace(channel); })) {
        *stop = true;
        return fail("sign-in state poisoned");
    }
    if (!pending.cancel.with([&](auto& flag) { flag = stop; })) return fail("sign-in state poisoned");
    log_info("sign-in listener on 127.0.0.1:" + std::to_string(*port));
    return *port;
}

Result<std::string> await_sign_in(PendingSignIn& pending, std::chrono::milliseconds limit) {
    std::optional<RedirectReceiver> receiver;
    if (!pending.receiver.with([&](auto& slot) { receiver = std::exchange(slot, std::nullopt); })) {
        return fail("sign-in state poisoned");
    }
    if (!receiver) return fail("no sign-in is waiting");
    return receiver->wait(limit);
}

}  // namespace quorvel::oauth
