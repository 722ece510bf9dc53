/*
 * Runs a small HTTP server as a single-threaded poll loop over non-blocking sockets. Each
 * connection is a little state machine: it collects bytes until the blank line that ends the head,
 * has the handler's answer turned into text, sends that, then drains leftover input before
 * closing. A pass of the loop waits for the nearest deadline, moves the ready connections on,
 * removes finished or expired ones and only then accepts new ones. Because the handler runs inside
 * that loop, a slow handler holds up every other connection.
 */
#include "http1/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>

namespace quorvel::http1 {
namespace {

using Clock = std::chrono::steady_clock;

// After the answer is out, what the client still sends is read and dropped for this long: a
// close with unread bytes would reset the connection and could cut the answer short.
constexpr std::chrono::milliseconds linger_time{1'000};
// How long answers already begun may take once the server is asked to stop.
constexpr std::chrono::milliseconds stop_grace{3'000};

// The casts matter: tolower is undefined for negative values, which a plain char above 0x7F can
// have.
bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "GET /x HTTP/1.1" and its header lines; nullopt for anything else.
std::optional<Request> parse_head(std::string_view head) {
    const auto line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto first = line.find(' ');
    // For "GET /x HTTP/1.1" the spaces are at 3 and 6, so the method is the first 3 characters and
    // the target the 2 starting at 4. An empty method, an empty target or a missing second space
    // is refused.
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (first == 0 || second == std::string_view::npos || second == first + 1 ||
        !line.substr(second + 1).starts_with("HTTP/1.")) {
        return std::nullopt;
    }
    Request request{std::string(line.substr(0, first)), std::string(line.substr(first + 1, second - first - 1)), {}};
    std::string_view rest = line_end == std::string_view::npos ? std::string_view{} : head.substr(line_end + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        const auto colon = field.find(':');
        // One line without a colon, or with nothing before it, spoils the whole request, which is
        // then answered with 400.
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(trim(field.substr(colon + 1))));
    }
    return request;
}

std::string answer_text(const Response& response, bool head_only) {
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    // A HEAD answer says how long the body would be, without it.
    return head_only ? text : text + response.body;
}

// An interrupted call counts as "not now" as well: the caller returns to the loop, and the next
// poll reports the socket again if it is still ready.
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// Owns its descriptor and closes it when destroyed, so it must not be copied. The stage only moves
// forward, and a failure or a close by the client jumps to Done. The deadline belongs to the
// current stage and is set anew when sending and lingering begin.
struct Connection {
    enum class Stage { Reading, Sending, Lingering, Done };
    int fd;
    Stage stage = Stage::Reading;
    Clock::time_point deadline;
    std::string input;
    std::string output;
    std::size_t sent = 0;

    Connection(int descriptor, Clock::time_point until) : fd(descriptor), deadline(until) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

class Loop {
public:
    Loop(int listener, const Handler& handler, const ServeOptions& options)
        : listener_(listener), handler_(handler), options_(options) {}

    void run(const std::function<bool()>& keep_going) {
        while (keep_going()) step(true, Clock::now() + options_.poll);
        // Stopping: the port is free at once; answers already begun are finished.
        ::close(listener_);
        const auto until = Clock::now() + stop_grace;
        // Connections still reading have no answer begun, so they are dropped at once; sending and
        // lingering ones get until the grace time ends.
        std::erase_if(connections_, [](const auto& c) { return c->stage == Connection::Stage::Reading; });
        while (!connections_.empty() && Clock::now() < until) step(false, until);
    }

private:
    // One pass: poll, advance, remove, accept. The entries of `watch` follow the order of
    // `connections_`, after the listener's entry when accepting, and are matched by index alone.
    void step(bool accepting, Clock::time_point wake) {
        std::vector<pollfd> watch;
        if (accepting) watch.push_back({listener_, POLLIN, 0});
        for (const auto& connection : connections_) {
            const short events = connection->stage == Connection::Stage::Sending ? POLLOUT : POLLIN;
            watch.push_back({connection->fd, events, 0});
            wake = std::min(wake, connection->deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        // A deadline already past gives a negative wait, which poll would take as "forever"; the
        // clamp makes it 0. The upper bound keeps the value within an int.
        const int ready = ::poll(watch.data(), watch.size(), static_cast<int>(std::clamp<long long>(wait, 0, 60'000)));
        // An interrupted poll goes on: every revents is still 0, so nothing is advanced, but
        // expired connections are still removed.
        if (ready < 0 && !would_block()) return;
        std::size_t index = accepting ? 1 : 0;
        for (const auto& connection : connections_) {
            // Advancing only marks a connection as Done. Removing it here would shift the list
            // against `watch`.
            if (watch[index++].revents != 0) advance(*connection);
        }
        const auto now = Clock::now();
        std::erase_if(connections_,
                      [&](const auto& c) { return c->stage == Connection::Stage::Done || c->deadline <= now; });
        // New connections have no entry in `watch`, so they are added only after the index loop is
        // over.
        if (accepting && (watch[0].revents & POLLIN)) accept_waiting();
    }

    void accept_waiting() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // Usually the queue is empty by now; any other error also just ends this round, and
            // the next poll tries again.
            if (fd < 0) return;
            if (connections_.size() >= options_.max_connections) {
                // Full: the longest-waiting request head gives way, so that a crowd of silent
                // clients cannot keep a real one out.
                auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                           [](const auto& c) { return c->stage == Connection::Stage::Reading; });
                // Nobody is still reading, so every place holds an answer in progress, and the
                // newcomer is turned away instead.
                if (oldest == connections_.end()) {
                    ::close(fd);
                    continue;
                }
                // Erasing destroys the connection and thereby closes its socket. New ones are
                // appended at the back, so the first reading one found is the oldest.
                connections_.erase(oldest);
            }
            connections_.push_back(std::make_unique<Connection>(fd, Clock::now() + options_.request_deadline));
        }
    }

    void advance(Connection& c) {
        if (c.stage == Connection::Stage::Sending) return send_more(c);
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got < 0 && would_block()) return;
            if (got <= 0) {
                c.stage = Connection::Stage::Done;  // the client closed or went away
                return;
            }
            // Leftover input is dropped, but the loop reads on until the socket is empty or the
            // client closes.
            if (c.stage == Connection::Stage::Lingering) continue;
            c.input.append(buffer, static_cast<std::size_t>(got));
            const auto head_end = c.input.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                return respond(c, parse_head(std::string_view(c.input).substr(0, head_end)));
            }
            // Checked only while the head is incomplete: with the default limit, 32,768 bytes
            // without a blank line still wait for more, and one byte further is answered with 431.
            if (c.input.size() > options_.max_head_bytes) return start_sending(c, Response{431, {}, {}});
        }
    }

    void respond(Connection& c, const std::optional<Request>& request) {
        if (!request) return start_sending(c, Response{400, {}, {}});
        const bool head_only = request->method == "HEAD";
        try {
            // The handler finishes before anything is sent, so when it throws, a complete 500
            // answer can still go out.
            start_sending(c, handler_(*request), head_only);
        } catch (const std::exception&) {
            start_sending(c, Response{500, {}, {}}, head_only);
        }
    }

    void start_sending(Connection& c, const Response& response, bool head_only = false) {
        // Swapping with an empty string gives the memory back, where clear() may keep it for the
        // rest of the connection.
        std::string().swap(c.input);
        c.output = answer_text(response, head_only);
        c.stage = Connection::Stage::Sending;
        c.deadline = Clock::now() + options_.send_deadline;
        // Tries to send at once; whatever does not fit waits for the next POLLOUT.
        send_more(c);
    }

    void send_more(Connection& c) {
        while (c.sent < c.output.size()) {
            // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which
            // by default ends the process.
            const ssize_t wrote = ::send(c.fd, c.output.data() + c.sent, c.output.size() - c.sent, MSG_NOSIGNAL);
            if (wrote < 0 && would_block()) return;
            if (wrote <= 0) {
                c.stage = Connection::Stage::Done;
                return;
            }
            c.sent += static_cast<std::size_t>(wrote);
            c.deadline = Clock::now() + options_.send_deadline;  // it is reading: give it time again
        }
        std::string().swap(c.output);
        ::shutdown(c.fd, SHUT_WR);
        c.stage = Connection::Stage::Lingering;
        // Set once and not extended by incoming bytes, so a client that keeps sending cannot hold
        // its place.
        c.deadline = Clock::now() + linger_time;
    }

    int listener_;
    // These are references, so the handler and the options must outlive the loop; `serve` ensures
    // that by running it within its own call.
    const Handler& handler_;
    const ServeOptions& options_;
    std::list<std::unique_ptr<Connection>> connections_;
};

std::string system_text(int error) { return std::strerror(error); }

}  // namespace

std::optional<std::string_view> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The view points into this request's headers and is valid only as long as they are.
        if (same_text(key, name)) return value;
    }
    return std::nullopt;
}

Result<int> listen_on_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(system_text(errno));
    // Lets a restarted host bind its port again while old connections on it are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return fail(system_text(error));
    }
    return fd;
}

// Tells the caller which port the system picked after listening on port 0.
Result<std::uint16_t> local_port(int listener) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) return fail(system_text(errno));
    return ntohs(address.sin_port);
}

void serve(int listener, const Handler& handler, const ServeOptions& options, const std::function<bool()>& keep_going) {
    Loop(listener, handler, options).run(keep_going);
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 421: return "Misdirected Request";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        default: return "Unknown";
    }
}

}  // namespace quorvel::http1
