// Bridge round trips in a real web view, through the same platform layer the host uses:
// 1,000 trivial calls (p50, p99) and one answer of 10 MB of raw bytes. Prints one JSON
// line. The page's clock has a resolution of about a millisecond, so the mean over all
// calls is given beside the percentiles. Run under a display (bench/run.sh does).
#include <cstdio>

#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/window.hpp"
#include "serve/server.hpp"

namespace {

using namespace quorvel;
using platform::json;

const unsigned char page[] = R"HTML(<!doctype html><script>
const host = window.__QUORVEL_HOST__;
(async () => {
  for (let i = 0; i < 50; i++) await host.invoke("plugin:bench|noop", {});
  const times = [];
  const allStarted = performance.now();
  for (let i = 0; i < 1000; i++) {
    const started = performance.now();
    await host.invoke("plugin:bench|noop", { i });
    times.push(performance.now() - started);
  }
  const meanMs = (performance.now() - allStarted) / 1000;
  times.sort((a, b) => a - b);
  const bytes = [];
  for (let i = 0; i < 5; i++) {
    const started = performance.now();
    const answer = await host.invoke("plugin:bench|bytes", {});
    if (!(answer instanceof ArrayBuffer) || answer.byteLength !== 10 * 1024 * 1024) throw "bad answer";
    bytes.push(performance.now() - started);
  }
  bytes.sort((a, b) => a - b);
  await host.invoke("plugin:bench|report", { result: {
    roundTripMeanMs: meanMs, roundTripP50Ms: times[499], roundTripP99Ms: times[989], roundTripMaxMs: times[999],
    tenMegabytesMedianMs: bytes[2], tenMegabytesMinMs: bytes[0] } });
})().catch((error) => host.invoke("plugin:bench|report", { result: { error: String(error) } }));
</script>)HTML";

const serve::Asset assets[] = {{"index.html", page, sizeof page - 1}};

}  // namespace

int main() {
    if (!platform::init_application({"Quorvel", "0", "com.calvenish.quorvel.bench"}).ok()) return 1;
    auto port = serve::start(serve::AssetTable{assets}, std::vector<std::uint16_t>{});
    if (!port.ok()) return 1;
    const std::string origin = "http://127.0.0.1:" + std::to_string(*port);
    platform::set_access({origin, {"main"}, {"plugin:bench|noop", "plugin:bench|bytes", "plugin:bench|report"}});
    platform::register_sync_command("plugin:bench|noop", [](const platform::Caller&, const json&) {
        return platform::Reply(platform::Answer{json(nullptr)});
    });
    platform::register_async_command("plugin:bench|bytes", [](const platform::Caller&, const json&) {
        Bytes bytes(10 * 1024 * 1024);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
        return platform::Reply(platform::Answer{std::move(bytes)});
    });
    platform::register_sync_command("plugin:bench|report", [](const platform::Caller&, const json& args) {
        std::printf("%s\n", args["result"].dump().c_str());
        std::fflush(stdout);
        platform::quit_application();
        return platform::Reply(platform::Answer{json(nullptr)});
    });
    return platform::run_event_loop(
        [&]() -> Status { return platform::create_window({.label = "main", .url = origin + "/", .title = "bench"}); });
}
