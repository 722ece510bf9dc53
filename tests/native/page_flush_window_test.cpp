// A close or a reload in a real web view waits for the page's flush hook, but never longer
// than the bound: a page that never answers, throws or has no hook still lets the window go.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/main_thread.hpp"
#include "platform/window.hpp"
#include "serve/server.hpp"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::json;

// The hook parameter picks the page's behaviour, and "none" matches no branch, so no hook is set.
// The slow hook waits 300 ms and resolves only after its "flushed" report has been answered, which
// puts that entry ahead of the window's end. "ready" is sent on each load, so a reload reports it
// again.
const unsigned char page[] = R"HTML(<!doctype html><script>
const report = (key) => window.__QUORVEL_HOST__.invoke("plugin:test|flush-report", { key });
const hook = new URLSearchParams(location.search).get("hook");
if (hook === "slow") {
  window.__QUORVEL_FLUSH__ = () => new Promise((done) => setTimeout(() => report("flushed").then(done), 300));
}
if (hook === "never") window.__QUORVEL_FLUSH__ = () => new Promise(() => {});
if (hook === "throws") window.__QUORVEL_FLUSH__ = () => { throw new Error("broken editor"); };
window.addEventListener("load", () => void report("ready"));
</script>)HTML";

// The size leaves out the zero byte that ends the string literal.
const serve::Asset assets[] = {{"index.html", page, sizeof page - 1}};

// Outlives the test: the bridge and the window hooks stay registered for the whole process.
struct Attempt {
    std::string first_action;
    std::vector<std::string> seen;
    // Set again at every "ready", so after a reload the time taken covers the closing flush alone.
    Clock::time_point asked;
    Clock::duration took{};
};
// Atomic because the guard thread polls it while the window hook sets it.
std::atomic<bool> finished = false;
Attempt& run() {
    static Attempt current;
    return current;
}

TEST(PageFlushWindow, ClosesAndReloadsWaitForTheHookWithinTheBound) {
    if (!platform::init_application({"Quorvel", "0", "com.calvenish.quorvel.flush-test"}).ok()) {
        GTEST_SKIP() << "no display";
    }
    auto port = serve::start(serve::AssetTable{assets}, std::vector<std::uint16_t>{});
    ASSERT_TRUE(port.ok()) << port.error();
    const std::string origin = "http://127.0.0.1:" + std::to_string(*port);
    // The origin holds the port the server was given, so access can be set only once the server
    // has started. The command name must be the same here, in the page and in the registration.
    platform::set_access({origin, {"writer"}, {"plugin:test|flush-report"}});

    platform::register_sync_command("plugin:test|flush-report", [](const platform::Caller&, const json& args) {
        const std::string key = args["key"];
        Attempt& r = run();
        r.seen.push_back(key);
        if (key == "ready") {
            // The key has just been added, so a size of 1 means the first load. The "ready" after
            // the reload fails this check and goes on to ask for the close, which ends the
            // attempt.
            const bool reload_first = r.first_action == "reload" && r.seen.size() == 1;
            r.asked = Clock::now();
            // Asked twice, as an impatient user does: still one flush and one close.
            if (reload_first) (void)platform::reload_window("writer");
            else
                for (int i = 0; i < 2; ++i) (void)platform::request_close_window("writer");
        }
        return platform::Reply(platform::Answer{json(nullptr)});
    });
    platform::add_window_event_hook([](const std::string& label, platform::WindowEvent event) {
        // The hook hears of other windows and events too; only the end of the window under test
        // may finish the attempt.
        if (label != "writer" || event != platform::WindowEvent::Destroyed) return;
        Attempt& r = run();
        r.seen.push_back("destroyed");
        r.took = Clock::now() - r.asked;
        finished = true;
        platform::quit_application();
    });

    struct Case {
        const char* hook;
        const char* first_action;
        std::vector<std::string> seen;
        Clock::duration at_least, below;
    };
    // The lower limits show that the window really waited: 300 ms for the slow hook, and 4900 ms
    // for the page that never answers, a little under the bound to allow for timing. The upper
    // limits show that a missing or throwing hook does not use up the whole bound.
    const Case cases[] = {
        {"none", "close", {"ready", "destroyed"}, 0ms, 3s},
        {"slow", "close", {"ready", "flushed", "destroyed"}, 300ms, 3s},
        {"throws", "close", {"ready", "destroyed"}, 0ms, 3s},
        {"never", "close", {"ready", "destroyed"}, 4900ms, 9s},
        {"slow", "reload", {"ready", "flushed", "ready", "flushed", "destroyed"}, 300ms, 3s},
    };
    for (const auto& c : cases) {
        // The shared record and the flag are reset before the guard and the window exist, since
        // both start using them at once.
        run() = Attempt{c.first_action, {}, {}, {}};
        finished = false;
        // Keeps a stuck window from hanging the test run: after 200 waits of 100 ms, about 20 s,
        // it ends the event loop from the main thread. The check of finished below then fails and
        // prints what was seen.
        std::thread guard([] {
            for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(100ms);
            if (!finished) platform::run_on_main([] { platform::quit_application(); });
        });
        platform::WindowOptions window;
        window.label = window.title = "writer";
        window.url = origin + "/?hook=" + c.hook;
        platform::run_event_loop([&]() -> Status { return platform::create_window(window); });
        // Joined before the next case clears the flag; otherwise this guard could go on waiting
        // and quit the next case's loop.
        guard.join();
        const std::string name = std::string(c.hook) + " " + c.first_action;
        ASSERT_TRUE(finished) << name << ", seen: " << json(run().seen).dump();
        EXPECT_EQ(run().seen, c.seen) << name;
        EXPECT_GE(run().took, c.at_least) << name;
        EXPECT_LT(run().took, c.below) << name;
    }
}

}  // namespace
