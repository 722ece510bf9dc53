/*
 * Builds the AppContext that the rest of start-up reads, from JSON texts compiled into the
 * program. build_app_context runs parse_app_context on a helper thread and waits for it; the
 * parser rewrites permission names into command names, so dispatch-time checks compare plain
 * strings. A missing or malformed file surfaces as an exception in the helper, which ends the
 * process with status 101. matches_scope is separate from that path and tests a URL against a
 * pattern list.
 */
#include "lib/app_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "serve/asset_table.hpp"

namespace quorvel::lib {
namespace {

std::string compiled_file(const std::string& path) {
    auto file = serve::config_assets().file(path);
    if (!file) throw std::runtime_error("the configuration file " + path + " is missing from the build");
    return std::string(file->bytes());
}

std::string underscored(std::string text) {
    for (char& c : text) {
        if (c == '-') c = '_';
    }
    return text;
}

// Recursive match of the whole text, not a part of it. A star first tries to stand for nothing,
// then takes one more character and tries again: with "a*c" and "abbc" it takes both b's before
// "c" fits.
bool wildcard_match(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*')
        return wildcard_match(pattern + 1, text) || (*text != '\0' && wildcard_match(pattern, text + 1));
    return *pattern == *text && wildcard_match(pattern + 1, text + 1);
}

}  // namespace

std::string command_of_permission(const std::string& permission) {
    const auto colon = permission.find(':');
    if (colon == std::string::npos) return underscored(permission.substr(std::string("allow-").size()));
    const std::string plugin = permission.substr(0, colon);
    // Skips the colon and the six characters of "allow-" by count: in "log:allow-log" the colon is
    // at 3, so the command starts at 10.
    const std::string command = permission.substr(colon + 1 + std::string("allow-").size());
    return "plugin:" + plugin + "|" + underscored(command);
}

bool matches_scope(const nlohmann::json& patterns, const std::string& url) {
    // A plugin without a scope entry gives no array and so matches nothing.
    if (!patterns.is_array()) return false;
    for (const auto& pattern : patterns) {
        if (pattern.is_string() && wildcard_match(pattern.get_ref<const std::string&>().c_str(), url.c_str()))
            return true;
    }
    return false;
}

AppContext parse_app_context(const std::string& app_json, const std::string& capability_json) {
    const auto app = nlohmann::json::parse(app_json);
    const auto capability = nlohmann::json::parse(capability_json);
    AppContext context;
    // Keys read with at() are required and throw when absent; those read with value() fall back to
    // a default.
    context.identity = {app.at("productName"), QUORVEL_VERSION, app.at("identifier")};
    context.dev_url = app.value("devUrl", "");
    context.changelog_url = app.value("changelogUrl", "");
    const auto security = app.value("security", nlohmann::json::object());
    context.page_policy = security.value("csp", "");
    context.dev_page_policy = security.value("devCsp", "");
    for (const auto& label : capability.at("windows")) context.windows.insert(label.get<std::string>());
    for (const auto& permission : capability.at("permissions")) {
        const auto text = permission.get<std::string>();
        // Entries without "allow-" grant nothing, and the set absorbs duplicates.
        if (text.find("allow-") != std::string::npos) context.granted.insert(command_of_permission(text));
    }
    const auto by_window = capability.value("windowPermissions", nlohmann::json::object());
    for (const auto& [label, permissions] : by_window.items()) {
        for (const auto& permission : permissions) {
            const auto text = permission.get<std::string>();
            if (text.find("allow-") != std::string::npos)
                context.granted_to_window[label].insert(command_of_permission(text));
        }
    }
    context.scopes = capability.value("scopes", nlohmann::json::object());
    const auto updater = app.value("plugins", nlohmann::json::object()).value("updater", nlohmann::json::object());
    for (const auto& endpoint : updater.value("endpoints", nlohmann::json::array()))
        context.updater_endpoints.push_back(endpoint.get<std::string>());
    context.updater_pubkey = updater.value("pubkey", "");
    return context;
}

AppContext build_app_context() {
    // Lives on this function's stack; the helper may write to it because the join comes before any
    // read or return.
    struct Job {
        AppContext context;
        bool built = false;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
    pthread_t thread;
    auto body = [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "app-context");
        auto* job = static_cast<Job*>(data);
        // An exception leaving a thread's body would terminate the process, so it is reported here
        // and `built` stays false.
        try {
            job->context = parse_app_context(compiled_file("app.json"), compiled_file("capability.json"));
            job->context.identity.icon_svg = compiled_file("icon.svg");
            job->built = true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "building the generated application context failed: %s\n", error.what());
        }
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, &job) != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        std::abort();
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    if (!job.built) std::exit(101);
    return job.context;
}

}  // namespace quorvel::lib
