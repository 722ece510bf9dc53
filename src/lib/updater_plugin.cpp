/*
 * Lets a page check for an update, install it and restart the program, and prepares the settings
 * and network scope the updater works with. A check stores the release it found and hands the page
 * only a number; an install turns that number back into the stored release, so a check has to come
 * first. The store and the install lock are shared between the handlers through shared pointers,
 * which keep them alive after registration returns. A restart only sets a flag and requests a
 * quit; the flag is read back through restart_requested().
 */
#include "lib/updater_plugin.hpp"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/bridge.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "platform/window.hpp"

namespace quorvel::lib {
namespace {

using platform::Args;
using platform::Caller;
using platform::json;
using platform::Reply;

// Set by the restart command and not cleared again. Atomic, so it can be read from another thread
// without a lock.
std::atomic<bool> restart_asked{false};

// The updates a check offered, by the id the page got; an install names one of them, so the
// page never hands the host an address or a signature of its own.
class OfferedUpdates {
public:
    // Ids start at 1 and grow by one per offer; nothing is removed or reused. Two checks that find
    // the same release give ids 1 and 2, and both stay valid for an install.
    std::int64_t offer(updater::Release release) {
        std::lock_guard lock(mutex_);
        offered_[++last_] = std::move(release);
        return last_;
    }
    // Returns a copy, so the caller can spend a long download on it without holding the lock and
    // without depending on the map. An id that was not offered gives an empty result.
    std::optional<updater::Release> find(std::int64_t rid) {
        std::lock_guard lock(mutex_);
        const auto found = offered_.find(rid);
        if (found == offered_.end()) return std::nullopt;
        return found->second;
    }

private:
    // Guards both the map and the counter, since checks and installs may overlap.
    std::mutex mutex_;
    std::map<std::int64_t, updater::Release> offered_;
    std::int64_t last_ = 0;
};

std::string origin_of(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const auto path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

}  // namespace

updater::UpdaterSettings updater_settings(const AppContext& context) {
    updater::UpdaterSettings settings;
    settings.endpoints = context.updater_endpoints;
    settings.public_key = context.updater_pubkey;
    // A variable set to an empty text counts as not set. A set one replaces the whole configured
    // list with a single endpoint, and the key below is overridden independently of it.
    if (const char* endpoint = std::getenv("QUORVEL_UPDATER_ENDPOINT"); endpoint && *endpoint)
        settings.endpoints = {endpoint};
    if (const char* key = std::getenv("QUORVEL_UPDATER_PUBKEY"); key && *key) settings.public_key = key;
    settings.current_version = context.identity.version;
    settings.executable = platform::current_executable();
    return settings;
}

platform::HttpScope updater_scope(const AppContext& context, const updater::UpdaterSettings& settings) {
    std::vector<std::string> patterns;
    if (context.scopes.contains("http")) {
        for (const auto& pattern : context.scopes["http"].value("url", json::array())) {
            if (pattern.is_string()) patterns.push_back(pattern.get<std::string>());
        }
    }
    // Takes the endpoints from the settings, not the context, so an endpoint given by the
    // environment is reachable too. One without a scheme adds no pattern.
    for (const auto& endpoint : settings.endpoints) {
        if (const auto origin = origin_of(endpoint); !origin.empty()) patterns.push_back(origin + "/*");
    }
    // The patterns are parsed as one list: if that fails, none of them is used, the endpoints'
    // included.
    auto scope = platform::HttpScope::parse(patterns);
    if (!scope.ok()) {
        platform::logger("updater")->error("the updater's scope is unreadable, so it reaches nothing: {}",
                                           scope.error());
        return platform::HttpScope{};
    }
    return *scope;
}

void register_updater_plugin(std::shared_ptr<updater::Updater> updater) {
    auto offered = std::make_shared<OfferedUpdates>();
    auto installing = std::make_shared<std::mutex>();

    platform::register_async_command(
        "plugin:updater|check",
        [updater, offered](const Caller&, const json&) -> Reply {
            // Three outcomes: an error, success with no release (the running version is the
            // latest, answered with null), and success with a release.
            auto found = updater->check();
            if (!found.ok()) {
                platform::logger("updater")->warn("the update check failed: {}", found.error());
                return fail("could not check for updates: " + found.error());
            }
            if (!*found) return platform::Answer{json(nullptr)};
            const updater::Release& release = **found;
            json answer = {{"currentVersion", updater->settings().current_version},
                           {"version", release.version.text},
                           {"date", release.date.empty() ? json(nullptr) : json(release.date)},
                           {"body", release.notes}};
            // The offer takes its own copy of the release, as the reference points into a result
            // that ends with this call.
            answer["rid"] = offered->offer(release);
            return platform::Answer{std::move(answer)};
        },
        true);

    platform::register_async_command(
        "plugin:updater|download_and_install",
        [updater, offered, installing](const Caller&, const json& object) -> Reply {
            const Args args("plugin:updater|download_and_install", object);
            const auto rid = args.get<std::int64_t>("rid");
            auto release = offered->find(rid);
            if (!release) return fail("could not install the update: check for updates first");
            // Trying instead of waiting makes a second install fail at once rather than queue up
            // and run again after the first. The lock is held until this handler returns, so a
            // failed install frees it for another attempt.
            std::unique_lock lock(*installing, std::try_to_lock);
            if (!lock.owns_lock()) return fail("could not install the update: an update is already being installed");
            if (auto installed = updater->download_and_install(*release); !installed.ok()) {
                platform::logger("updater")->warn("the update to {} was not installed: {}", release->version.text,
                                                  installed.error());
                return fail("could not install the update: " + installed.error());
            }
            platform::logger("updater")->info("installed the update to {}", release->version.text);
            return platform::Answer{json(nullptr)};
        },
        true);

    // Answered first; the quit that follows lets the main page send what it holds.
    platform::register_sync_command("plugin:process|restart", [](const Caller&, const json&) -> Reply {
        // Set before the quit is requested, so the flag is already true whenever the loop ends
        // because of it.
        restart_asked = true;
        platform::request_quit();
        return platform::Answer{json(nullptr)};
    });
}

bool restart_requested() { return restart_asked; }

}  // namespace quorvel::lib
