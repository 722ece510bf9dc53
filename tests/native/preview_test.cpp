// The preview store and the two window commands against a recording stand-in of the windows.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "preview/preview.hpp"

namespace {

using quorvel::Bytes;
using quorvel::Status;
using namespace quorvel::preview;

// Windows by label with their address and title; every request is written to `log`.
struct FakeWindows {
    // A label with an entry here counts as an open window, so tests open or remove windows by
    // editing this map.
    std::map<std::string, std::string> addresses{{"main", "http://127.0.0.1:5274/"}};
    std::map<std::string, std::string> titles;
    std::vector<std::string> log;
    quorvel::platform::WindowOptions created;

    // The callbacks write to this object through its address, so it has to outlive the shell.
    PreviewShell shell() {
        PreviewShell shell;
        shell.exists = [this](const std::string& label) { return addresses.contains(label); };
        shell.address = [this](const std::string& label) -> quorvel::Result<std::string> {
            // Throws for an unknown label, so the code under test must ask exists first.
            return addresses.at(label);
        };
        shell.hide = [this](const std::string& label) { return note("hide " + label); };
        shell.show = [this](const std::string& label) { return note("show " + label); };
        shell.focus = [this](const std::string& label) { return note("focus " + label); };
        shell.navigate = [this](const std::string& label, const std::string& url) {
            addresses[label] = url;
            return note("navigate " + label + " " + url);
        };
        shell.retitle = [this](const std::string& label, const std::string& title) {
            titles[label] = title;
            return note("title " + label + " " + title);
        };
        shell.create = [this](const quorvel::platform::WindowOptions& options) {
            created = options;
            // From here on exists answers true for the new window, which is what sends a second
            // open down the reload path.
            addresses[options.label] = options.url;
            titles[options.label] = options.title;
            return note("create " + options.label);
        };
        shell.emit = [this](const std::string& label, const std::string& event, const nlohmann::json& payload) {
            (void)note("emit " + label + " " + event + " " + payload.get<std::string>());
        };
        return shell;
    }

    Status note(std::string line) {
        log.push_back(std::move(line));
        return quorvel::ok();
    }
};

const Bytes pdf{'%', 'P', 'D', 'F'};

// The id of the held PDF, or an empty string when there is none. It takes the store's lock itself,
// so a caller must not already hold it.
std::string held_id(PreviewStore& store) {
    std::lock_guard guard(store.lock);
    return store.pdfs.empty() ? "" : store.pdfs.begin()->first;
}

TEST(PreviewStore, HoldsOnlyTheNewestPdf) {
    PreviewStore store;
    auto first = hold(store, Bytes{1});
    auto second = hold(store, Bytes{2, 2});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_GT(first->size(), 18u);
    // Holding the second PDF removed the first, so an old id gets the same error as one that never
    // existed.
    EXPECT_EQ(read_preview_pdf(store, *first).error(), "that preview is no longer available");
    EXPECT_EQ(*read_preview_pdf(store, *second), (Bytes{2, 2}));
    EXPECT_EQ(read_preview_pdf(store, "").error(), "that preview is no longer available");
}

TEST(PreviewAddress, SetsPreviewBesideTheMainWindowsOwnParameters) {
    // The new preview parameter goes last, after the main window's own ones. An old preview=7 is
    // removed rather than kept beside it, the path stays, and a fragment such as #editor is
    // dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:5274/", "http://127.0.0.1:5274/?preview=42"},
        {"http://127.0.0.1:5274/?lang=it", "http://127.0.0.1:5274/?lang=it&preview=42"},
        {"http://127.0.0.1:5274/?preview=7&lang=it", "http://127.0.0.1:5274/?lang=it&preview=42"},
        {"http://127.0.0.1:5274/projects?lang=de#editor", "http://127.0.0.1:5274/projects?lang=de&preview=42"},
    };
    for (const auto& [main, expected] : cases) {
        auto address = preview_address(main, "42");
        ASSERT_TRUE(address.ok()) << main;
        EXPECT_EQ(*address, expected) << main;
    }
    EXPECT_EQ(preview_address("not an address", "42").error(), "could not build the preview url");
}

TEST(OpenPreviewWindow, BuildsAHiddenCentredWindowOnThePreviewAddress) {
    PreviewStore store;
    FakeWindows windows;
    ASSERT_TRUE(open_preview_window(store, windows.shell(), "My Book.pdf", pdf).ok());
    const auto& made = windows.created;
    EXPECT_EQ(made.label, "pdf-preview");
    // The id in the address must be the store's key, because the page can fetch the bytes by that
    // id alone.
    EXPECT_EQ(made.url, "http://127.0.0.1:5274/?preview=" + held_id(store));
    EXPECT_EQ(made.title, "My Book.pdf");
    // The window is made hidden, and the open command itself does not show it.
    EXPECT_FALSE(made.visible);
    EXPECT_TRUE(made.center);
    EXPECT_EQ(std::pair(made.width, made.height), std::pair(940, 1080));
    EXPECT_EQ(std::pair(*made.min_width, *made.min_height), std::pair(520, 480));
}

TEST(OpenPreviewWindow, ReloadsAnOpenWindowInsteadOfMakingASecond) {
    PreviewStore store;
    FakeWindows windows;
    ASSERT_TRUE(open_preview_window(store, windows.shell(), "One.pdf", pdf).ok());
    // Clears the first open's "create" so that the list below holds the second call's requests
    // alone.
    windows.log.clear();
    ASSERT_TRUE(open_preview_window(store, windows.shell(), "Two.pdf", Bytes{9}).ok());
    const std::string address = "http://127.0.0.1:5274/?preview=" + held_id(store);
    // The order matters: the window is hidden before it navigates, so the old document is not on
    // view while the new one loads. No "create" appears, and no "show" either.
    EXPECT_EQ(windows.log, (std::vector<std::string>{"hide pdf-preview", "navigate pdf-preview " + address,
                                                     "title pdf-preview Two.pdf"}));
    EXPECT_EQ(*read_preview_pdf(store, held_id(store)), Bytes{9});
}

TEST(OpenPreviewWindow, Failures) {
    PreviewStore store;
    FakeWindows windows;
    // Empty bytes are refused before anything is stored, as the empty id on the next line shows.
    EXPECT_EQ(open_preview_window(store, windows.shell(), "a.pdf", {}).error(), "The preview has nothing to show.");
    EXPECT_EQ(held_id(store), "");
    // Removes the main window too, whose address the preview address is built from.
    windows.addresses.clear();
    EXPECT_EQ(open_preview_window(store, windows.shell(), "a.pdf", pdf).error(), "no main window");
    // The bytes were held before the window was looked for.
    EXPECT_EQ(*read_preview_pdf(store, held_id(store)), pdf);
}

TEST(UpdatePreviewWindow, WithoutAWindowAnswersFalseAndHoldsNothing) {
    PreviewStore store;
    FakeWindows windows;
    ASSERT_TRUE(hold(store, pdf).ok());
    const std::string before = held_id(store);
    // Empty bytes answer false here rather than giving an error, so the missing window is noticed
    // before the bytes are looked at. Neither input may replace the PDF already held.
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2}}) {
        auto answer = update_preview_window(store, windows.shell(), bytes, true, "x.pdf");
        ASSERT_TRUE(answer.ok());
        EXPECT_FALSE(*answer);
    }
    EXPECT_EQ(held_id(store), before);
    EXPECT_TRUE(windows.log.empty());
}

TEST(UpdatePreviewWindow, TellsTheOpenWindowAndOnlyRetitlesOrRaisesWhenAsked) {
    struct Case {
        bool focus;
        // No value leaves the window's title as it is.
        std::optional<std::string> name;
        std::vector<std::string> after_emit;
    };
    // The entries add up: a name brings a retitle, and focus then brings show before focus.
    const Case cases[] = {
        {false, std::nullopt, {}},
        {false, "New.pdf", {"title pdf-preview New.pdf"}},
        {true, "New.pdf", {"title pdf-preview New.pdf", "show pdf-preview", "focus pdf-preview"}},
    };
    for (const auto& c : cases) {
        PreviewStore store;
        FakeWindows windows;
        // Opens the window by hand, so the log starts empty and the id in its address is not one
        // the store gave out.
        windows.addresses["pdf-preview"] = "http://127.0.0.1:5274/?preview=1";
        auto answer = update_preview_window(store, windows.shell(), Bytes{5}, c.focus, c.name);
        ASSERT_TRUE(answer.ok() && *answer);
        // The event carries the new id, by which the page can fetch the new bytes without being
        // loaded again.
        std::vector<std::string> expected{"emit pdf-preview preview-updated " + held_id(store)};
        expected.insert(expected.end(), c.after_emit.begin(), c.after_emit.end());
        EXPECT_EQ(windows.log, expected);
        EXPECT_EQ(windows.addresses["pdf-preview"], "http://127.0.0.1:5274/?preview=1") << "never navigated";
        // With the window open, empty bytes are an error, unlike the plain false given when there
        // is no window.
        EXPECT_EQ(update_preview_window(store, windows.shell(), {}, false, std::nullopt).error(),
                  "The preview has nothing to show.");
    }
}

}  // namespace
