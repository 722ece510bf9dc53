// The compiled-in capability, as the host reads it at start.
#include "lib/app_context.hpp"

#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "lib/updater_plugin.hpp"
#include "platform/bridge.hpp"

namespace {

TEST(AppContext, GrantsTheAiKeyCommandsToTheMainWindowOnly) {
    const auto context = quorvel::lib::build_app_context();
    for (const char* command : {"read_ai_keys", "store_ai_keys", "clear_ai_keys"}) {
        EXPECT_FALSE(context.granted.contains(command)) << command;
        ASSERT_TRUE(context.granted_to_window.contains("main"));
        EXPECT_TRUE(context.granted_to_window.at("main").contains(command)) << command;
    }
    EXPECT_FALSE(context.granted_to_window.contains("pdf-preview"));
    EXPECT_FALSE(context.granted_to_window.contains("pdf-printer"));
    EXPECT_TRUE(context.granted.contains("read_refresh_token"));
}

TEST(AppContext, ReadsACapabilityWithoutWindowGrants) {
    const auto context =
        quorvel::lib::parse_app_context(R"({"productName": "Q", "version": "1", "identifier": "q"})",
                                        R"({"windows": ["main"], "permissions": ["allow-read-refresh-token"]})");
    EXPECT_TRUE(context.granted.contains("read_refresh_token"));
    EXPECT_TRUE(context.granted_to_window.empty());
}

}  // namespace

namespace capability {

using namespace quorvel::platform;

// The compiled-in grants, checked through the bridge as a page's call is: a page of another
// loopback port, or a window the capability does not name, reaches none of them.
TEST(Capability, RefusesEveryGrantedCommandToAnotherPortOrWindow) {
    const auto context = quorvel::lib::build_app_context();
    set_access({"http://127.0.0.1:5274", context.windows, context.granted, context.granted_to_window});
    std::set<std::string> commands = context.granted;
    for (const auto& [label, granted] : context.granted_to_window) commands.insert(granted.begin(), granted.end());
    ASSERT_TRUE(commands.contains("plugin:updater|check"));
    ASSERT_TRUE(commands.contains("plugin:http|fetch"));
    const Caller strangers[] = {
        {"main", "http://127.0.0.1:5275"},     {"main", "http://localhost:5274"},
        {"main", "https://127.0.0.1:5274"},    {"pdf-preview", "http://127.0.0.1:52740"},
        {"devtools", "http://127.0.0.1:5274"},
    };
    for (const Caller& caller : strangers) {
        for (const std::string& command : commands) {
            std::optional<Reply> answer;
            handle_call(caller, command, json::object(), [&](Reply reply) { answer = std::move(reply); });
            ASSERT_TRUE(answer.has_value()) << command;
            ASSERT_FALSE(answer->ok()) << caller.origin << " " << command;
            EXPECT_EQ(answer->error(), "command " + command + " not allowed from this window or origin");
        }
    }
}

// What the pages never call is not granted: a window's setters, process exit, the dialogs and
// window-state plugins, the opener's open_path, and the shell's unused queries.
TEST(Capability, GrantsNothingThePagesDoNotCall) {
    const auto context = quorvel::lib::build_app_context();
    for (const char* command :
         {"plugin:window|close", "plugin:window|set_title", "plugin:window|set_size", "plugin:window|hide",
          "plugin:process|exit", "plugin:opener|open_path", "plugin:dialog|open",
          "plugin:window-state|save_window_state", "plugin:menu|new", "plugin:tray|new", "plugin:path|resolve",
          "plugin:event|listen", "plugin:updater|install"})
        EXPECT_FALSE(context.granted.contains(command)) << command;
    EXPECT_TRUE(context.granted.contains("plugin:process|restart"));
    EXPECT_TRUE(context.granted.contains("plugin:updater|download_and_install"));
}

}  // namespace capability

namespace updater_settings {

// The configured manifest must be reachable by the updater although no page may fetch it; an
// address elsewhere stays out.
TEST(UpdaterSettings, ReachTheConfiguredManifestAndNothingOutsideTheScope) {
    const auto context = quorvel::lib::build_app_context();
    const auto settings = quorvel::lib::updater_settings(context);
    ASSERT_EQ(settings.endpoints.size(), 1u);
    EXPECT_TRUE(settings.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(settings.endpoints[0].ends_with("/calvenish/quorvel-releases/releases/latest/download/latest.json"));
    EXPECT_EQ(settings.current_version, context.identity.version);
    const auto scope = quorvel::lib::updater_scope(context, settings);
    EXPECT_TRUE(scope.admits(settings.endpoints[0]).ok());
    EXPECT_TRUE(scope.admits("http://127.0.0.1:5290/releases/latest.json").ok());
    EXPECT_FALSE(scope.admits("https://elsewhere.example/quorvel").ok());
    EXPECT_FALSE(scope.admits("http://" + settings.endpoints[0].substr(8)).ok());
    EXPECT_TRUE(quorvel::updater::parse_public_key(settings.public_key).ok());
}

}  // namespace updater_settings
