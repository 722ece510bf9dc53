/*
 * Gives pages their way to the host's own services: identity, logging, opening an address,
 * revealing files, the page's own window and events. A single registration call binds a handler to
 * each command name, and every later page call goes straight to its handler. A handler that needs
 * arguments reads them from the call's JSON, checks them, and only then calls the platform layer.
 * Success answers with a value, or null when there is nothing to tell, and a refusal answers with
 * one error text. The handlers share no changing state: what they need from the context is copied
 * into them at registration.
 */
#include "lib/shell_plugins.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/bridge.hpp"
#include "platform/events.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/window.hpp"

namespace quorvel::lib {
namespace {

using platform::Args;
using platform::Caller;
using platform::json;
using platform::Reply;

// The page's records: level 1 trace, 2 debug, 3 info, 4 warn, 5 error. Only the message
// itself is written, never anything else of the call.
Reply log_record(const Caller&, const json& object) {
    const Args args("plugin:log|log", object);
    const auto level = args.get<std::int64_t>("level");
    const auto message = args.get<std::string>("message");
    const auto location = args.get<std::optional<std::string>>("location");
    // This check must stay ahead of the table lookup below, which uses level - 1 as its index: 1
    // gives slot 0 (trace) and 5 gives slot 4 (error), while 0 or 6 would read outside the array.
    if (level < 1 || level > 5) return fail("invalid args `level` for command `plugin:log|log`: expected 1 to 5");
    static const spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
                                                       spdlog::level::warn, spdlog::level::err};
    // A location of "main" logs under "webview:main"; a missing or empty one logs under plain
    // "webview". The message is passed as an argument to "{}", so braces inside it are written as
    // they are and not read as format fields.
    platform::logger(location && !location->empty() ? "webview:" + *location : "webview")
        ->log(levels[level - 1], "{}", message);
    return platform::Answer{json(nullptr)};
}

// Accepts the target either as a plain string or as an object with a string `label`, so "main" and
// {"label": "main"} both give "main". Any other shape throws, with the command's name in the text.
std::string event_target(const Args& args) {
    const json target = args.get<json>("target");
    if (target.is_string()) return target.get<std::string>();
    if (target.is_object() && target.contains("label") && target["label"].is_string()) return target["label"];
    throw platform::ArgumentError("invalid args `target` for command `" + args.command() +
                                  "`: expected a window label");
}

}  // namespace

void register_shell_plugins(const AppContext& context) {
    // The application's identity, for the page's update check and About texts.
    const std::pair<const char*, std::string> identity[] = {
        {"plugin:app|name", context.identity.name},
        {"plugin:app|version", context.identity.version},
        {"plugin:app|identifier", context.identity.identifier},
    };
    // Each handler captures its own copy of the value, because the array is local and gone by the
    // time a page calls.
    for (const auto& [command, value] : identity) {
        platform::register_sync_command(
            command, [value](const Caller&, const json&) -> Reply { return platform::Answer{json(value)}; });
    }

    platform::register_sync_command("plugin:log|log", log_record);

    // Read once and copied into the handler, so a later change to the context does not reach it.
    // Without an "opener" entry, or without "url" inside it, the scope is an empty list.
    const json opener_scope =
        context.scopes.contains("opener") ? context.scopes["opener"].value("url", json::array()) : json::array();
    platform::register_async_command("plugin:opener|open_url",
                                     [opener_scope](const Caller&, const json& object) -> Reply {
                                         const Args args("plugin:opener|open_url", object);
                                         const auto url = args.get<std::string>("url");
                                         // A call that names an application is refused outright,
                                         // even for an address within the scope, rather than
                                         // having the name ignored.
                                         if (args.get<std::optional<std::string>>("with"))
                                             return fail("opening with a named application is not available");
                                         if (!matches_scope(opener_scope, url))
                                             return fail("the opener may open only http and https addresses");
                                         return platform::to_reply(platform::open_url(url));
                                     });

    // A saved export shown in the file manager. Only the file manager sees the path, and it
    // shows a file, never runs one; a path that is not absolute or does not exist is refused.
    platform::register_async_command(
        "plugin:opener|reveal_item_in_dir", [](const Caller&, const json& object) -> Reply {
            const Args args("plugin:opener|reveal_item_in_dir", object);
            const json paths = args.get<json>("paths");
            // The whole list is checked before the first path is shown, so one entry that is not a
            // string refuses the call with nothing opened.
            if (!paths.is_array() || paths.empty() ||
                !std::all_of(paths.begin(), paths.end(), [](const json& path) { return path.is_string(); }))
                return fail("invalid args `paths` for command `plugin:opener|reveal_item_in_dir`: expected file paths");
            // Paths are shown in order and the first failure ends the call. With three paths of
            // which the second does not exist, the first is already on screen and the third is not
            // tried.
            for (const json& item : paths) {
                const std::filesystem::path path(item.get<std::string>());
                std::error_code error;
                // The overload taking an error code keeps exists() from throwing; a path that
                // cannot be examined then counts as one that does not exist.
                if (!path.is_absolute() || !std::filesystem::exists(path, error))
                    return fail("there is no file " + path.string() + " to show");
                if (auto shown = platform::reveal_in_file_manager(path); !shown) return fail(shown.error());
            }
            return platform::Answer{json(nullptr)};
        });

    // A page may show and focus only its own window: the preview page shows its window once
    // the first page is drawn, so the window never appears empty.
    platform::register_sync_command("plugin:window|show", [](const Caller& caller, const json&) {
        return platform::to_reply(platform::show_window(caller.label));
    });
    platform::register_sync_command("plugin:window|set_focus", [](const Caller& caller, const json&) {
        return platform::to_reply(platform::focus_window(caller.label));
    });

    platform::register_sync_command("plugin:event|emit", [](const Caller&, const json& object) -> Reply {
        const Args args("plugin:event|emit", object);
        const auto event = args.get<std::string>("event");
        // The payload is optional: an event sent without one is delivered with null.
        platform::emit_all(event, object.value("payload", json(nullptr)));
        return platform::Answer{json(nullptr)};
    });
    platform::register_sync_command("plugin:event|emit_to", [](const Caller&, const json& object) -> Reply {
        const Args args("plugin:event|emit_to", object);
        const auto target = event_target(args);
        const auto event = args.get<std::string>("event");
        platform::emit_to(target, event, object.value("payload", json(nullptr)));
        return platform::Answer{json(nullptr)};
    });
}

}  // namespace quorvel::lib
