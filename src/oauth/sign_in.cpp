#include "oauth/sign_in.hpp"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "http1/server.hpp"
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

std::string port_list(const std::vector<std::uint16_t>& ports) {
    std::string out = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) out += (i ? ", " : "") + std::to_string(ports[i]);
    return out + "]";
}

// The request target's query: everything after the first "?", as sent.
std::optional<std::string> query_of(const std::string& target) {
    const auto mark = target.find('?');
    if (mark == std::string::npos) return std::nullopt;
    return target.substr(mark + 1);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query component as a form decodes it: "+" is a blank, "%2F" a byte.
std::string form_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Compared in time independent of where they differ: the state is the one secret of the redirect.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The sign-in service's redirect for this sign-in: a code or an error, and our state. Anything
// else (a forged answer from another local program or a web page that found the port, a side
// request of the browser) leaves the listener waiting for the real one.
bool is_our_redirect(const std::string& query, const std::string& state) {
    if (query.find("code=") == std::string::npos && query.find("error=") == std::string::npos) return false;
    std::string_view rest(query);
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos || form_decoded(pair.substr(0, equals)) != "state") continue;
        return same_secret(form_decoded(pair.substr(equals + 1)), state);
    }
    return false;
}

void listen_for_redirect(int listener, Sender sender, std::shared_ptr<std::atomic<bool>> stop, ListenerOptions options,
                         std::uint16_t port) {
    const auto deadline = std::chrono::steady_clock::now() + options.lifetime;
    bool answered = false;
    http1::ServeOptions serving;
    serving.poll = options.poll;
    serving.request_deadline = options.request_deadline;
    http1::serve(
        listener,
        [&](const http1::Request& request) {
            const auto query = query_of(request.target);
            // A wrong state gets what a side request gets: nothing that tells the sender more.
            if (answered || !query || !is_our_redirect(*query, options.state)) return http1::Response{404, {}, {}};
            answered = true;
            sender.send(*query);
            if (options.on_redirect) options.on_redirect();
            return http1::Response{200, {{"Content-Type", "text/html; charset=utf-8"}}, std::string(kSignedInPage)};
        },
        serving, [&] { return !answered && !*stop && std::chrono::steady_clock::now() < deadline; });
    if (!answered) log_info("sign-in listener on 127.0.0.1:" + std::to_string(port) + " closed without a redirect");
}

}  // namespace

Result<std::uint16_t> begin_sign_in(PendingSignIn& pending, std::string state, ListenerOptions options) {
    if (state.empty()) return fail("a sign-in needs its state to recognise the redirect");
    options.state = std::move(state);
    // A poisoned flag slot only means the old listener cannot be stopped early; it still ends
    // at its deadline, so go on.
    pending.cancel.with([](auto& flag) {
        if (flag) *std::exchange(flag, nullptr) = true;
    });

    std::optional<int> listener;
    std::string last_error = "no port to try";
    for (const std::uint16_t port : options.ports) {
        auto bound = http1::listen_on_loopback(port);
        if (bound) {
            listener = *bound;
            break;
        }
        last_error = bound.error();
    }
    if (!listener) {
        return fail("no callback port is free. Quorvel needs one of " + port_list(options.ports) +
                    " to receive the sign-in, and every one of them is in use: " + last_error);
    }
    auto port = http1::local_port(*listener);
    if (!port) {
        ::close(*listener);
        return fail(port.error());
    }

    auto channel = std::make_shared<RedirectChannel>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread(listen_for_redirect, *listener, Sender{channel}, stop, std::move(options), *port).detach();
    } catch (const std::system_error& error) {
        ::close(*listener);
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
