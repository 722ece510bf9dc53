/*
 * Checks calls from page scripts, routes them to a handler and converts their JSON arguments to
 * C++ types. handle_call compares the caller and the command with the stored access rules, offers
 * the call to the application's handler and then looks it up among the plugin commands. Commands
 * registered through the sync and async shorthands run their body inside guarded, so a failed
 * argument conversion, thrown as ArgumentError by Args, becomes an error reply. The access rules,
 * the application handler and the command table are shared without a lock, so they must be set up
 * before calls arrive.
 */
#include "platform/bridge.hpp"

#include <map>
#include <mutex>

#include "platform/tasks.hpp"

namespace quorvel::platform {
namespace {

// Set at start on the main thread and read there afterwards; no lock needed.
Access current_access;
AppCommandHandler app_handler;
// The table is created on first use, so a registration cannot meet an unconstructed map.
std::map<std::string, CommandHandler>& plugin_commands() {
    static std::map<std::string, CommandHandler> commands;
    return commands;
}

std::string kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a fractional number";
        default: return "a number";
    }
}

}  // namespace

void set_access(Access access) { current_access = std::move(access); }
const Access& access() { return current_access; }

void set_app_command_handler(AppCommandHandler handler) { app_handler = std::move(handler); }

// Registering a name again replaces its earlier handler.
void register_command(const std::string& name, CommandHandler handler) { plugin_commands()[name] = std::move(handler); }

void register_sync_command(const std::string& name, CommandBody body) {
    // The handler stays in the table and may run many times, so it keeps its own copies of the
    // name and the body.
    register_command(name, [name, body = std::move(body)](const Caller& caller, json args, Responder respond) {
        respond(guarded(name, [&] { return body(caller, args); }));
    });
}

void register_async_command(const std::string& name, CommandBody body, bool blocking) {
    register_command(name,
                     [name, body = std::move(body), blocking](const Caller& caller, json args, Responder respond) {
                         // The task can outlive this handler call, so it owns everything it uses.
                         // name, body and caller are copied, since the handler needs the first two
                         // for later calls and caller is only a reference; args and respond belong
                         // to this call and are moved.
                         auto task = [name, body, caller, args = std::move(args), respond = std::move(respond)] {
                             respond(guarded(name, [&] { return body(caller, args); }));
                         };
                         blocking ? spawn_blocking(std::move(task)) : spawn(std::move(task));
                     });
}

void handle_call(const Caller& caller, const std::string& command, json args, Responder respond) {
    // The label must be listed and the origin must match exactly, as a whole string; a known
    // window showing another origin is refused.
    if (!current_access.windows.contains(caller.label) || caller.origin != current_access.admitted_origin) {
        respond(fail("command " + command + " not allowed from this window or origin"));
        return;
    }
    // A command passes if it is granted to all admitted windows or to this label. A label with no
    // entry of its own simply has no extra grants.
    const auto own = current_access.granted_to_window.find(caller.label);
    const bool granted_here = own != current_access.granted_to_window.end() && own->second.contains(command);
    if (!current_access.granted.contains(command) && !granted_here) {
        respond(fail("command " + command + " not allowed"));
        return;
    }
    try {
        // The application's handler comes first, so it wins over a plugin command of the same
        // name. It gets args as an rvalue and respond by reference; when it declines, both must
        // still be intact for the plugin handler below.
        if (app_handler && app_handler(caller, command, std::move(args), respond)) return;
        auto found = plugin_commands().find(command);
        if (found == plugin_commands().end()) {
            respond(fail("command " + command + " not found"));
            return;
        }
        found->second(caller, std::move(args), std::move(respond));
    } catch (const std::exception& error) {
        // A handler that throws before answering must still answer; one that answered and
        // then threw is a bug we can only log, which the handler's module does.
        if (respond) respond(fail(command + ": " + error.what()));
    }
}

Reply guarded(const std::string& command, const std::function<Reply()>& body) {
    try {
        return body();
    } catch (const ArgumentError& error) {
        // ArgumentError must be caught before std::exception, its base. Its text already names the
        // command, so no prefix is added here.
        return fail(error.what());
    } catch (const std::exception& error) {
        return fail(command + ": " + error.what());
    }
}

void Args::reject(const std::string& key, const std::string& message) const {
    throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: " + message);
}

// The result points into the caller's JSON, which Args holds by reference, so that JSON must
// outlive both. nullptr means the key is absent; a key present with null gives a pointer to a null
// value.
const json* Args::find(const std::string& key) const {
    if (object_.is_null()) return nullptr;  // no argument object at all: every key is absent
    if (!object_.is_object()) reject(key, "the arguments are " + kind_of(object_) + ", not an object");
    auto found = object_.find(key);
    return found == object_.end() ? nullptr : &*found;
}

namespace {

// Only declared, so asking for a type without a specialisation below fails to compile. Each one
// pairs a type test with the conversion that is made only after the test passes.
template <class T>
struct Converter;

template <>
struct Converter<std::string> {
    static constexpr const char* name = "a string";
    static bool fits(const json& v) { return v.is_string(); }
    static std::string take(const json& v) { return v.get<std::string>(); }
};
template <>
struct Converter<bool> {
    static constexpr const char* name = "a boolean";
    static bool fits(const json& v) { return v.is_boolean(); }
    static bool take(const json& v) { return v.get<bool>(); }
};
template <>
struct Converter<double> {
    static constexpr const char* name = "a number";
    // Accepts whole numbers as well as fractional ones, so 3 is read as 3.0.
    static bool fits(const json& v) { return v.is_number(); }
    static double take(const json& v) { return v.get<double>(); }
};
template <>
struct Converter<std::int64_t> {
    static constexpr const char* name = "an integer";
    // Goes by the stored JSON type and not the value: 3 fits, while 3.0 is held as a float and is
    // rejected.
    static bool fits(const json& v) { return v.is_number_integer(); }
    static std::int64_t take(const json& v) { return v.get<std::int64_t>(); }
};
template <>
struct Converter<json> {
    static constexpr const char* name = "a value";
    static bool fits(const json&) { return true; }
    static json take(const json& v) { return v; }
};

}  // namespace

// Bytes has its own branch because it accepts two forms, raw binary or an array of numbers; other
// types go through their Converter.
template <class T>
T Args::get(const std::string& key) const {
    const json* value = find(key);
    if constexpr (std::is_same_v<T, Bytes>) {
        if (value == nullptr) reject(key, "missing required key " + key);
        // The bridge script sends a page's ArrayBuffer or typed array as raw bytes.
        if (value->is_binary()) return Bytes(value->get_binary().begin(), value->get_binary().end());
        if (!value->is_array()) reject(key, "expected an array of bytes, found " + kind_of(*value));
        Bytes bytes;
        bytes.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i) {
            const json& item = (*value)[i];
            // JSON integers may be stored as signed or unsigned, so both are accepted if not
            // negative. -1 fails here, before it could be read as a huge unsigned number; 256 fits
            // but is stopped by the limit of 255, and 3.5 is no integer at all.
            const bool fits = item.is_number_unsigned() || (item.is_number_integer() && item.get<std::int64_t>() >= 0);
            if (!fits || item.get<std::uint64_t>() > 255) {
                reject(key, "expected a byte from 0 to 255 at index " + std::to_string(i) + ", found " + item.dump());
            }
            bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
        }
        return bytes;
    } else {
        using C = Converter<T>;
        if (value == nullptr) reject(key, "missing required key " + key);
        // A json argument may be null, since null is a value in its own right, but its key must
        // still be present.
        if (value->is_null() && !std::is_same_v<T, json>)
            reject(key, std::string("expected ") + C::name + ", found null");
        if (!C::fits(*value)) reject(key, std::string("expected ") + C::name + ", found " + kind_of(*value));
        return C::take(*value);
    }
}

// The body of get is visible only in this file, so these instantiations provide the types other
// files can link against. A new argument type needs a line here besides its Converter.
template std::string Args::get<std::string>(const std::string&) const;
template bool Args::get<bool>(const std::string&) const;
template double Args::get<double>(const std::string&) const;
template std::int64_t Args::get<std::int64_t>(const std::string&) const;
template Bytes Args::get<Bytes>(const std::string&) const;
template json Args::get<json>(const std::string&) const;

// Only an absent key or null gives nullopt. A present value of the wrong type still throws through
// get<T>, so a caller's mistake is not taken for an omitted argument.
#define QUORVEL_OPTIONAL_ARG(T)                                                  \
    template <>                                                                  \
    std::optional<T> Args::get<std::optional<T>>(const std::string& key) const { \
        const json* value = find(key);                                           \
        if (value == nullptr || value->is_null()) return std::nullopt;           \
        return get<T>(key);                                                      \
    }
QUORVEL_OPTIONAL_ARG(std::string)
QUORVEL_OPTIONAL_ARG(bool)
QUORVEL_OPTIONAL_ARG(double)
QUORVEL_OPTIONAL_ARG(std::int64_t)
QUORVEL_OPTIONAL_ARG(Bytes)
#undef QUORVEL_OPTIONAL_ARG

}  // namespace quorvel::platform
