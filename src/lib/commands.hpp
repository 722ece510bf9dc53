#pragma once
// The dispatcher of the application's native commands. It takes each argument
// out of the call's JSON object by key (strictly: a bad one rejects the call and the body
// never runs), runs the body on the main thread (sync) or off it (async), and answers.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.hpp"

namespace quorvel::lib {

enum class Runs {
    Sync,      // on the main thread, inside the dispatcher
    Async,     // on the shared pool
    Blocking,  // on a thread of its own: the body may wait for minutes (sign-in, dialogs, printing)
};

struct Command {
    std::string_view name;
    Runs runs;
    // Converts the arguments and runs the body; ArgumentError escapes to the dispatcher.
    std::function<platform::Reply(const platform::Caller&, const platform::Args&)> run;
};

const std::vector<Command>& command_table();

// The application's command handler (see platform::set_app_command_handler). Main thread.
// The arguments are moved into the call it takes, never copied.
bool dispatch(const platform::Caller& caller, const std::string& name, platform::json&& args,
              platform::Responder& respond);

}  // namespace quorvel::lib
