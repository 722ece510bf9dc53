// The bridge end to end inside one process: a real web view under the virtual display,
// a page from the local server, and commands registered the way modules register theirs.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "lib/run.hpp"
#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/main_thread.hpp"
#include "platform/tasks.hpp"
#include "platform/window.hpp"
#include "serve/server.hpp"

namespace {

using namespace quorvel;
using platform::json;

// Drives a page script through commands of every reply kind and checks what JavaScript received.
// The page acts only in the window labelled main; the preview window loads the same page and stays
// idle. Once main has reported its results, the report command closes the preview, and the page
// sends the preview-closed payload back through that same command, which ends the event loop. An
// exception in the script is reported under the results key too, as a crashed entry, so the run
// still moves on to the closing step.
const unsigned char probe_page[] = R"HTML(<!doctype html><script>
const host = window.__QUORVEL_HOST__;
const report = (key, value) => host.invoke("plugin:test|report", { key, value });
if (host.label === "main") {
  host.listen("preview-closed", (payload) => report("closed", payload));
  (async () => {
    const results = {};
    const bytes = await host.invoke("plugin:test|bytes", { size: 300 });
    const view = new Uint8Array(bytes);
    results.bytes = [bytes instanceof ArrayBuffer, bytes.byteLength, view[0], view[255], view[299]];
    const empty = await host.invoke("plugin:test|bytes", { size: 0 });
    results.empty = [empty instanceof ArrayBuffer, empty.byteLength];
    results.json = await host.invoke("plugin:test|json");
    results.rejected = await host.invoke("plugin:test|fails").then(() => "resolved", (e) => [typeof e, e]);
    const started = performance.now();
    results.parallel = await Promise.all([1, 2, 3].map((n) => host.invoke("plugin:test|later", { n })));
    results.overlapped = performance.now() - started < 850;
    await report("results", results);
  })().catch((error) => report("results", { crashed: String(error) }));
}
</script>)HTML";

// The string literal ends in a NUL that is not part of the page, hence the minus one.
const serve::Asset probe_assets[] = {{"index.html", probe_page, sizeof probe_page - 1}};

TEST(WebBridge, AnswersBytesJsonAndErrorsAndDeliversPreviewClosed) {
    if (!platform::init_application({"Quorvel", "0", "com.calvenish.quorvel.bridge-test"}).ok()) {
        GTEST_SKIP() << "no display";
    }
    auto port = serve::start(serve::AssetTable{probe_assets}, std::vector<std::uint16_t>{});
    ASSERT_TRUE(port.ok()) << port.error();
    const std::string origin = "http://127.0.0.1:" + std::to_string(*port);
    platform::set_access(
        {origin,
         {"main", "pdf-preview"},
         {"plugin:test|bytes", "plugin:test|json", "plugin:test|fails", "plugin:test|later", "plugin:test|report"}});

    // Each byte is its index cut to eight bits, so index 255 gives 255 and index 299 gives 299 -
    // 256 = 43. A size of 0 skips the loop and answers with an empty vector, which the page must
    // still see as an ArrayBuffer.
    platform::register_async_command("plugin:test|bytes", [](const platform::Caller&, const json& args) {
        Bytes bytes(platform::Args("plugin:test|bytes", args).get<std::int64_t>("size"));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
        return platform::Reply(platform::Answer{std::move(bytes)});
    });
    platform::register_sync_command("plugin:test|json", [](const platform::Caller& caller, const json&) {
        return platform::Reply(platform::Answer{json{{"label", caller.label}, {"origin", caller.origin}}});
    });
    platform::register_sync_command("plugin:test|fails", [](const platform::Caller&, const json&) {
        return platform::Reply(fail("it failed: x"));
    });
    // Three slow calls at once: they overlap, so together they take about one call's time.
    platform::register_async_command("plugin:test|later", [](const platform::Caller&, const json& args) {
        // Run one after another, three calls would need at least 900 ms, above the page's limit of
        // 850 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return platform::Reply(platform::Answer{args["n"]});
    });

    json results;
    // Starts as a string because the expected payload is null: a null default could not tell a
    // delivered event from one that never came.
    json closed = "never";
    // Atomic because the timeout thread polls it while the report command sets it.
    std::atomic<bool> finished = false;
    platform::register_sync_command("plugin:test|report", [&](const platform::Caller&, const json& args) {
        if (args["key"] == "results") {
            results = args["value"];
            // Closing waits for the results, so the page has registered its listener and finished
            // its other calls by then.
            platform::close_window("pdf-preview");
        } else if (args["key"] == "closed") {
            closed = args["value"];
            finished = true;
            platform::quit_application();
        }
        return platform::Reply(platform::Answer{json(nullptr)});
    });
    platform::add_window_event_hook(lib::handle_window_event);

    // Gives up after 300 waits of 100 ms, about 30 seconds. Quitting then lets the assertion on
    // finished fail with the partial results instead of leaving the test hanging.
    std::thread([&] {
        for (int i = 0; i < 300 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished) platform::run_on_main([] { platform::quit_application(); });
    }).detach();

    // The preview is created first so that it exists before main's script can report and trigger
    // its closing. If it can't be created, its error is returned and main is not opened.
    platform::run_event_loop([&]() -> Status {
        platform::WindowOptions preview{.label = "pdf-preview", .url = origin + "/?preview=1", .title = "preview"};
        if (auto made = platform::create_window(preview); !made.ok()) return made;
        platform::WindowOptions main{.label = "main", .url = origin + "/", .title = "main"};
        return platform::create_window(main);
    });

    ASSERT_TRUE(finished) << "results so far: " << results.dump();
    EXPECT_EQ(results["bytes"], json::parse("[true, 300, 0, 255, 43]")) << results.dump();
    EXPECT_EQ(results["empty"], json::parse("[true, 0]"));
    EXPECT_EQ(results["json"], (json{{"label", "main"}, {"origin", origin}}));
    // The page records the type of the rejection as well, so this pins a plain string rather than
    // an Error object.
    EXPECT_EQ(results["rejected"], json::parse(R"(["string", "it failed: x"])"));
    // Promise.all keeps the order of the calls, whichever finishes first.
    EXPECT_EQ(results["parallel"], json::parse("[1, 2, 3]"));
    EXPECT_EQ(results["overlapped"], true);
    EXPECT_EQ(closed, nullptr);
}

}  // namespace
