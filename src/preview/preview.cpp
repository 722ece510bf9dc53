/*
 * Keeps the newest PDF under a fresh numeric id and gets the preview window to show it. Opening a
 * preview holds the bytes, puts the id into a copy of the main window's address, and creates or
 * navigates the window with it. Updating one holds the bytes and sends the id to the open window
 * as an event. In both cases only the id travels, and `read_preview_pdf` turns it back into bytes.
 * The store's mutex guards the map and is also held while the last id is read and advanced.
 */
#include "preview/preview.hpp"

#include <chrono>
#include <cstdint>
#include <sstream>

#include "platform/events.hpp"
#include "platform/main_thread.hpp"
#include "platform/url.hpp"

namespace quorvel::preview {
namespace {

// The clock's nanoseconds as decimal text; a clock before the epoch gives none.
std::optional<unsigned __int128> nanoseconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A negative count would wrap to a huge number in the unsigned cast below and push later ids
    // up with it.
    if (count < 0) return std::nullopt;
    return static_cast<unsigned __int128>(count);
}

// `std::to_string` has no overload for this 128-bit type, so the digits are taken from the low end
// and put in front: 120 builds "0", "20", "120". Zero needs its own case because the loop would
// leave the text empty.
std::string decimal(unsigned __int128 value) {
    if (value == 0) return "0";
    std::string text;
    for (; value > 0; value /= 10) text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    return text;
}

// Matches the bare name and the name with a value, but not a longer name such as "previewer=1".
bool is_preview_parameter(const std::string& pair) { return pair == "preview" || pair.starts_with("preview="); }

}  // namespace

Result<std::string> hold(PreviewStore& store, Bytes bytes) {
    auto now = nanoseconds_now();
    if (!now) return fail("the system clock is set before 1970");
    std::lock_guard guard(store.lock);
    // Two holds within one tick of a coarse clock still get two ids, so the older one reads
    // as gone rather than as the newer PDF.
    static unsigned __int128 last = 0;
    // With `last` at 1000, a clock reading of 1000 or 990 gives 1001, and a reading of 1500 gives
    // 1500. Ids therefore keep rising even when the clock is set back.
    const unsigned __int128 id = *now > last ? *now : last + 1;
    last = id;
    // Clearing first keeps the map at one entry, so an earlier id is no longer found.
    store.pdfs.clear();
    auto [entry, inserted] = store.pdfs.emplace(decimal(id), std::move(bytes));
    return entry->first;
}

Result<Bytes> read_preview_pdf(PreviewStore& store, const std::string& id) {
    std::lock_guard guard(store.lock);
    auto found = store.pdfs.find(id);
    if (found == store.pdfs.end()) return fail(kNoLongerAvailable);
    // The copy is made while the guard is held, so a later `hold` that clears the map cannot touch
    // the caller's bytes.
    return found->second;
}

Result<std::string> preview_address(const std::string& main_address, const std::string& id) {
    const auto hash = main_address.find('#');
    // The fragment goes first because a '?' after '#' belongs to the fragment, not to the query.
    // Without a '#', `hash` is npos and the whole address is kept.
    std::string address = main_address.substr(0, hash);
    const auto question = address.find('?');
    std::string query = question == std::string::npos ? "" : address.substr(question + 1);
    address = address.substr(0, question);

    std::string kept;
    std::istringstream pairs(query);
    for (std::string pair; std::getline(pairs, pair, '&');) {
        if (pair.empty() || is_preview_parameter(pair)) continue;
        // Each kept pair carries its own '&', so "preview=" can follow directly, also when nothing
        // was kept.
        kept += pair + "&";
    }
    std::string url = address + "?" + kept + "preview=" + id;
    // The parser serves only as a check here; the text is returned as it was built.
    if (!platform::parse_url(url).ok()) return fail("could not build the preview url");
    return url;
}

platform::WindowOptions preview_window_options(const std::string& url, const std::string& name) {
    platform::WindowOptions options;
    options.label = kPreviewLabel;
    options.url = url;
    options.title = name;
    options.width = 940;
    options.height = 1080;
    options.min_width = 520;
    options.min_height = 480;
    options.visible = false;
    options.center = true;
    return options;
}

Status open_preview_window(PreviewStore& store, const PreviewShell& shell, const std::string& name, Bytes bytes) {
    // Tested before `hold`, so an empty PDF does not displace the one being shown.
    if (bytes.empty()) return fail(kNothingToShow);
    auto id = hold(store, std::move(bytes));
    if (!id) return fail(id.error());
    if (!shell.exists("main")) return fail("no main window");
    auto main_address = shell.address("main");
    if (!main_address) return fail(main_address.error());
    auto url = preview_address(*main_address, *id);
    if (!url) return fail(url.error());

    if (!shell.exists(kPreviewLabel)) return shell.create(preview_window_options(*url, name));
    // Hidden while it loads, so the old pages never show under the new title; the page shows
    // the window again once it has drawn.
    (void)shell.hide(kPreviewLabel);
    if (auto navigated = shell.navigate(kPreviewLabel, *url); !navigated) return navigated;
    return shell.retitle(kPreviewLabel, name);
}

// The window is looked up before anything is stored, so without one the held PDF and its id stay
// as they were. Title, show and focus are best effort: once the event is sent, the answer is true
// whatever they return.
Result<bool> update_preview_window(PreviewStore& store, const PreviewShell& shell, Bytes bytes, bool focus,
                                   const std::optional<std::string>& name) {
    if (!shell.exists(kPreviewLabel)) return false;
    if (bytes.empty()) return fail(kNothingToShow);
    auto id = hold(store, std::move(bytes));
    if (!id) return fail(id.error());
    shell.emit(kPreviewLabel, "preview-updated", *id);
    if (name) (void)shell.retitle(kPreviewLabel, *name);
    if (focus) {
        (void)shell.show(kPreviewLabel);
        (void)shell.focus(kPreviewLabel);
    }
    return true;
}

// The inner lambdas capture labels, addresses and options by value, so the work handed to the main
// thread owns its data. `emit` is the exception to the pattern: it calls `emit_to` directly
// instead of going through `call_on_main`.
PreviewShell platform_shell() {
    using platform::call_on_main;
    PreviewShell shell;
    shell.exists = [](const std::string& label) {
        return call_on_main([label] { return platform::window_exists(label); });
    };
    shell.address = [](const std::string& label) {
        return call_on_main([label] { return platform::window_url(label); });
    };
    shell.hide = [](const std::string& label) {
        return call_on_main([label] { return platform::hide_window(label); });
    };
    shell.show = [](const std::string& label) {
        return call_on_main([label] { return platform::show_window(label); });
    };
    shell.focus = [](const std::string& label) {
        return call_on_main([label] { return platform::focus_window(label); });
    };
    shell.navigate = [](const std::string& label, const std::string& url) {
        return call_on_main([label, url] { return platform::navigate_window(label, url); });
    };
    shell.retitle = [](const std::string& label, const std::string& title) {
        return call_on_main([label, title] { return platform::set_window_title(label, title); });
    };
    shell.create = [](const platform::WindowOptions& options) {
        return call_on_main([options] { return platform::create_window(options); });
    };
    shell.emit = [](const std::string& label, const std::string& event, const nlohmann::json& payload) {
        platform::emit_to(label, event, payload);
    };
    return shell;
}

}  // namespace quorvel::preview
