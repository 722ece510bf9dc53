// The installed-font commands on this machine's fonts (Debian's Noto fonts give hundreds of
// families): local_font_faces for every family, timed in the host and from a real web view
// through the same platform layer the host uses, and local_font_face_data for a 10 MB face
// across the bridge. The 10 MB face is a Noto file padded with zeros, in a fontconfig
// configuration that adds its folder to the system's. Prints one JSON line. Run under a
// display (bench/run.sh does).
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "local_fonts/local_fonts.hpp"
#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/window.hpp"
#include "serve/server.hpp"

namespace {

using namespace quorvel;
using platform::json;
namespace fs = std::filesystem;

// The page asks for this face by the family "Noto Sans SignWriting" and the PostScript name
// "NotoSansSignWriting-Regular", so another source file needs both strings in the script changed
// too.
const fs::path kBigSource = "/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf";
// The script compares the answer's length with the same product, written out there; if the two
// differ, it reports "bad answer" instead of timings.
constexpr std::size_t kBigSize = 10 * 1024 * 1024;

// The first 20 families are asked for once untimed, then every family is timed one call at a time.
// Sorting the times makes an index a percentile: with 300 families, P50 is times[150] and P99 is
// times[297]. The five data calls are sorted as well, so data[2] is their median and data[0] the
// fastest. A thrown error also goes out through the report command, since that command is what
// ends the program.
const unsigned char page[] = R"HTML(<!doctype html><script>
const host = window.__QUORVEL_HOST__;
(async () => {
  const families = await host.invoke("plugin:bench|families", {});
  for (const family of families.slice(0, 20)) await host.invoke("plugin:bench|faces", { family });
  const times = [];
  let faces = 0;
  for (const family of families) {
    const started = performance.now();
    faces += (await host.invoke("plugin:bench|faces", { family })).length;
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const data = [];
  for (let i = 0; i < 5; i++) {
    const started = performance.now();
    const answer = await host.invoke("plugin:bench|data", { family: "Noto Sans SignWriting", postscriptName: "NotoSansSignWriting-Regular" });
    if (!(answer instanceof ArrayBuffer) || answer.byteLength !== 10 * 1024 * 1024) throw "bad answer " + answer.byteLength;
    data.push(performance.now() - started);
  }
  data.sort((a, b) => a - b);
  await host.invoke("plugin:bench|report", { result: {
    families: families.length, faces,
    pageFacesMeanMs: times.reduce((a, b) => a + b, 0) / times.length,
    pageFacesP50Ms: times[Math.floor(times.length / 2)], pageFacesP99Ms: times[Math.floor(times.length * 0.99)],
    pageFacesMaxMs: times[times.length - 1],
    tenMegabyteFaceMedianMs: data[2], tenMegabyteFaceMinMs: data[0] } });
})().catch((error) => host.invoke("plugin:bench|report", { result: { error: String(error) } }));
</script>)HTML";

// The array is initialised from a string literal, so its last byte is a NUL that must not be
// served; hence the minus one.
const serve::Asset assets[] = {{"index.html", page, sizeof page - 1}};

// Lists the first family name of each font pattern. The set drops the repeats that come from
// several patterns sharing a family, and it also puts the names in order.
std::vector<std::string> installed_families() {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::set<std::string> families;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        // The string belongs to the pattern, so it is copied into the set before the font set is
        // destroyed below.
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            families.insert(reinterpret_cast<const char*>(family));
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return {families.begin(), families.end()};
}

// The system's configuration plus a folder holding the padded face.
fs::path configure_big_face() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quorvel-fonts-bench.XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "fonts");
    std::ifstream in(kBigSource, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Growing a vector of char fills the new bytes with zeros, which is the padding; a source
    // longer than kBigSize would be cut instead.
    bytes.resize(kBigSize);
    // The stream is a temporary that closes at the end of this statement, so the font is complete
    // on disk before Fontconfig looks at the folder.
    std::ofstream(root / "fonts" / "Big.ttf", std::ios::binary).write(bytes.data(), bytes.size());
    // Including the system's file keeps the installed fonts in the list; the extra folder only
    // adds to them.
    std::ofstream(root / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<fontconfig><include>/etc/fonts/fonts.conf</include>"
        << "<dir>" << (root / "fonts").string() << "</dir></fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
    return root;
}

}  // namespace

int main() {
    // This comes before anything that uses Fontconfig, because the library reads FONTCONFIG_FILE
    // when it loads its configuration on first use. Set later, the variable would leave the padded
    // face unknown.
    const fs::path scratch = configure_big_face();
    const std::vector<std::string> families = installed_families();

    // In the host alone: every family once, after one warming pass.
    for (const std::string& family : families) (void)local_fonts::local_font_faces(family);
    // One time per family, in milliseconds. The report command reads it by reference after the
    // page has finished.
    std::vector<double> host_ms;
    for (const std::string& family : families) {
        const auto started = std::chrono::steady_clock::now();
        (void)local_fonts::local_font_faces(family);
        host_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    // The report takes the median by index and the maximum from the back, and both need ascending
    // order.
    std::sort(host_ms.begin(), host_ms.end());

    if (!platform::init_application({"Quorvel", "0", "com.calvenish.quorvel.bench"}).ok()) return 1;
    auto port = serve::start(serve::AssetTable{assets}, std::vector<std::uint16_t>{});
    if (!port.ok()) return 1;
    // The port is known only once the server has started, so the access rule and the window's
    // address are built after that.
    const std::string origin = "http://127.0.0.1:" + std::to_string(*port);
    platform::set_access({origin,
                          {"main"},
                          {"plugin:bench|families", "plugin:bench|faces", "plugin:bench|data", "plugin:bench|report"}});
    // This handler and the report handler capture locals of main by reference. That holds because
    // main stays inside run_event_loop while the page makes its calls.
    platform::register_sync_command("plugin:bench|families", [&](const platform::Caller&, const json&) {
        return platform::Reply(platform::Answer{json(families)});
    });
    platform::register_async_command("plugin:bench|faces", [](const platform::Caller&, const json& args) {
        return platform::to_reply(Result<std::vector<local_fonts::LocalFontFace>>(
            local_fonts::local_font_faces(args["family"].get<std::string>())));
    });
    platform::register_async_command("plugin:bench|data", [](const platform::Caller&, const json& args) {
        return platform::to_reply(local_fonts::local_font_face_data(args["family"].get<std::string>(),
                                                                    args["postscriptName"].get<std::string>()));
    });
    // Adds the host's own timings to the page's result, so both sides of the bridge end up in one
    // JSON line, then ends the event loop. After a script error the line holds the error text
    // beside the host's numbers.
    platform::register_sync_command("plugin:bench|report", [&](const platform::Caller&, const json& args) {
        json result = args["result"];
        double sum = 0;
        for (double ms : host_ms) sum += ms;
        result["hostFacesMeanMs"] = sum / host_ms.size();
        result["hostFacesP50Ms"] = host_ms[host_ms.size() / 2];
        result["hostFacesMaxMs"] = host_ms.back();
        std::printf("%s\n", result.dump().c_str());
        // Output to a pipe is buffered, so the line is pushed out before the program is told to
        // quit.
        std::fflush(stdout);
        platform::quit_application();
        return platform::Reply(platform::Answer{json(nullptr)});
    });
    const int code = platform::run_event_loop(
        [&]() -> Status { return platform::create_window({.label = "main", .url = origin + "/", .title = "bench"}); });
    // The padded face is read from this folder while the loop runs, so the folder goes only after
    // the loop has returned.
    fs::remove_all(scratch);
    return code;
}
