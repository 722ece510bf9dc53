// Closing a window as the user does asks its page first (the web view's try-close); the view's
// answer must still end the window, or a close would leave it on screen for good.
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
using platform::json;

// Checks that a requested close runs through to the window's destruction. The page reports ready
// once loaded, the report command answers by requesting the close, and the window hook records the
// Destroyed event and quits the loop. Both callbacks append to one list, whose final order is the
// test's result.
const unsigned char page[] = R"HTML(<!doctype html><script>
const report = (key) => window.__QUORVEL_HOST__.invoke("plugin:test|report", { key });
window.addEventListener("load", () => void report("ready"));
</script>)HTML";

const serve::Asset assets[] = {{"index.html", page, sizeof page - 1}};

TEST(WindowClose, AUserCloseAsksThePageAndThenEndsTheWindow) {
    if (!platform::init_application({"Quorvel", "0", "com.calvenish.quorvel.close-test"}).ok()) {
        GTEST_SKIP() << "no display";
    }
    auto port = serve::start(serve::AssetTable{assets}, std::vector<std::uint16_t>{});
    ASSERT_TRUE(port.ok()) << port.error();
    const std::string origin = "http://127.0.0.1:" + std::to_string(*port);
    platform::set_access({origin, {"main"}, {"plugin:test|report"}});

    std::vector<std::string> seen;
    std::atomic<bool> finished = false;
    platform::register_sync_command("plugin:test|report", [&](const platform::Caller&, const json& args) {
        const std::string key = args["key"];
        seen.push_back(key);
        // Waiting for ready means the close meets a loaded page. The returned status is dropped,
        // since a close that never happens shows up as a timeout.
        if (key == "ready") (void)platform::request_close_window("main");
        return platform::Reply(platform::Answer{json(nullptr)});
    });
    platform::add_window_event_hook([&](const std::string& label, platform::WindowEvent event) {
        // Other events of the window pass through here too; only the destruction of main counts as
        // the end.
        if (label != "main" || event != platform::WindowEvent::Destroyed) return;
        seen.push_back("destroyed");
        finished = true;
        platform::quit_application();
    });
    std::thread([&] {
        // Up to 300 waits of 100 ms, about 30 seconds, before the loop is told to quit and the
        // test fails with the steps seen so far.
        for (int i = 0; i < 300 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished) platform::run_on_main([] { platform::quit_application(); });
    }).detach();

    platform::run_event_loop(
        [&]() -> Status { return platform::create_window({.label = "main", .url = origin + "/", .title = "main"}); });

    ASSERT_TRUE(finished) << "seen: " << json(seen).dump();
    // Compares the whole list, so a repeated ready report would fail the test as surely as a wrong
    // order.
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "destroyed"}));
}

}  // namespace
