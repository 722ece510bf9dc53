#pragma once
// The command bridge from page scripts to the host. A call names a command
// ("read_refresh_token", "plugin:log|log") and carries one JSON object of arguments; it is
// answered once with a JSON value, raw bytes (an ArrayBuffer in the page) or one error
// text (the page's promise rejects with that string).
//
// Before any handler runs, a call must come from an admitted window and origin and name a
// granted command. Then the application's own command handler gets it, then the plugin
// commands registered here; a call nobody handles is refused as unknown.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace quorvel::platform {

using nlohmann::json;

// Who is calling: taken from the web view itself, never from the page's message.
struct Caller {
    std::string label;   // window label
    std::string origin;  // "http://127.0.0.1:5274"
};

using Answer = std::variant<json, Bytes>;
using Reply = Result<Answer>;

// Answers one call. Callable once, from any thread; the answer reaches the page on the
// main thread.
using Responder = std::function<void(Reply)>;

// Who may call what. Set once at start (main thread), before any page loads.
struct Access {
    std::string admitted_origin;    // the origin that "main" loads in this run
    std::set<std::string> windows;  // labels whose pages may call
    std::set<std::string> granted;  // command names, plugin commands included
    // Commands granted to the pages of one window only, by label (the AI keys to "main").
    std::map<std::string, std::set<std::string>> granted_to_window = {};
};
void set_access(Access access);
const Access& access();

// The application's own commands. Reports whether it took the call; a call it takes is
// answered through the responder (now or later).
// It moves `args` away only when it takes the call.
using AppCommandHandler = std::function<bool(const Caller&, const std::string& command, json&& args, Responder&)>;
void set_app_command_handler(AppCommandHandler handler);

// A plugin command ("plugin:{plugin}|{command}"). Handlers run on the main thread and
// answer through the responder, at once or later from any thread.
using CommandHandler = std::function<void(const Caller&, json args, Responder)>;
void register_command(const std::string& name, CommandHandler handler);

// Shorthands for the two usual shapes. A sync body runs on the main thread; an async body
// runs on the pool (or a thread of its own when `blocking`), and may take time.
using CommandBody = std::function<Reply(const Caller&, const json& args)>;
void register_sync_command(const std::string& name, CommandBody body);
void register_async_command(const std::string& name, CommandBody body, bool blocking = false);

// Entry point of the transport (main thread): checks access, then hands the call on.
// Never throws; every failure is answered as an error text.
// The arguments are moved along, never copied: a copy of a large value costs its size again.
void handle_call(const Caller& caller, const std::string& command, json args, Responder respond);

// A call's argument object, converted strictly: a missing key, null for a value that may
// not be null, or a value of another type throws ArgumentError, whose text names the
// command and the key. Bodies never see a half-converted call.
struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Args {
public:
    Args(std::string command, const json& object) : command_(std::move(command)), object_(object) {}

    // T: std::string, bool, double, std::int64_t, Bytes (an array of numbers 0 to 255),
    // json (any value present), or std::optional of one of these (null or absent -> nullopt).
    template <class T>
    T get(const std::string& key) const;

    const std::string& command() const { return command_; }

private:
    [[noreturn]] void reject(const std::string& key, const std::string& message) const;
    const json* find(const std::string& key) const;

    std::string command_;
    const json& object_;
};

#define QUORVEL_OPTIONAL_ARG(T) \
    template <>                 \
    std::optional<T> Args::get<std::optional<T>>(const std::string& key) const;
QUORVEL_OPTIONAL_ARG(std::string)
QUORVEL_OPTIONAL_ARG(bool)
QUORVEL_OPTIONAL_ARG(double)
QUORVEL_OPTIONAL_ARG(std::int64_t)
QUORVEL_OPTIONAL_ARG(Bytes)
#undef QUORVEL_OPTIONAL_ARG

// Runs `body` with conversion errors and stray exceptions turned into error texts.
Reply guarded(const std::string& command, const std::function<Reply()>& body);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// The usual answers: bytes go raw, Unit is null, anything else through nlohmann::json.
template <class T>
Reply to_reply(Result<T> result) {
    if (!result.ok()) return fail(result.error());
    if constexpr (std::is_same_v<T, Bytes>) {
        return Answer{std::move(result.value())};
    } else if constexpr (std::is_same_v<T, Unit>) {
        return Answer{json(nullptr)};
    } else if constexpr (is_optional<T>::value) {
        return Answer{result.value() ? json(std::move(*result.value())) : json(nullptr)};
    } else {
        return Answer{json(std::move(result.value()))};
    }
}

}  // namespace quorvel::platform
