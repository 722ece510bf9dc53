#pragma once
// The application's compiled-in configuration: identity (config/app.json, with the version
// the build took from package.json) and the one capability (config/capability.json) that
// says what the windows' pages may call.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/application.hpp"

namespace quorvel::lib {

struct AppContext {
    platform::AppIdentity identity;
    std::string dev_url;            // the development server's address (build setting)
    std::string changelog_url;      // the product's change log, opened by the menu
    std::string page_policy;        // content-security policy of the local server's pages
    std::string dev_page_policy;    // the same for the development server's pages
    std::set<std::string> windows;  // labels whose pages may call
    std::set<std::string> granted;  // command names: "read_refresh_token", "plugin:log|log"
    std::map<std::string, std::set<std::string>> granted_to_window;  // label -> command names
    nlohmann::json scopes;                                           // URL allow lists by plugin ("http", "opener")
    std::vector<std::string> updater_endpoints;                      // release manifests, tried in order
    std::string updater_pubkey;                                      // minisign key that signs releases
};

// Parses the two files; an unreadable one is a build fault and throws.
AppContext parse_app_context(const std::string& app_json, const std::string& capability_json);

// The context from the compiled-in files, built on a thread of its own with an 8 MiB
// stack. Stops the process when that thread cannot be made.
AppContext build_app_context();

// "allow-read-refresh-token" -> "read_refresh_token"; "log:allow-log" -> "plugin:log|log".
std::string command_of_permission(const std::string& permission);

// Whether `url` matches one of the patterns ("*" stands for any run of characters).
bool matches_scope(const nlohmann::json& patterns, const std::string& url);

}  // namespace quorvel::lib
