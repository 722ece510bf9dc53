/*
 * Checks the menu as plain data, without opening a window. One test looks up item ids through
 * script_for and compares the returned JavaScript text. The other calls build once and reads
 * titles, ids and accelerators by position, so moving a menu or an item breaks it even if nothing
 * else changed.
 */
#include <gtest/gtest.h>

#include "menu/menu.hpp"

namespace {

TEST(Menu, ItemsRunTheirScriptInTheMainPageAndUnknownIdsNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"export-pdf", "window.dispatchEvent(new CustomEvent('quorvel:export', { detail: { format: 'pdf' } }))"},
        {"export-pdf-quick",
         "window.dispatchEvent(new CustomEvent('quorvel:export', { detail: { format: 'pdf-quick' } }))"},
        {"export-archive",
         "window.dispatchEvent(new CustomEvent('quorvel:export', { detail: { format: 'archive' } }))"},
        {"check-updates", "window.dispatchEvent(new CustomEvent('quorvel:check-updates'))"},
        {"new-document", "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', metaKey: true }))"},
        {"find", "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', metaKey: true }))"},
        {"reload", ""},  // the window reloads itself once its page has sent unsaved typing
        {"export-rtf", ""},
        {"export-", ""},
        {"Reload", ""},
        {"release-notes", ""},
    };
    // Ids match exactly and an empty script means nothing to run: "Reload" differs from "reload"
    // only in case, and "export-" has the prefix but no format.
    for (auto [id, script] : cases) EXPECT_EQ(quorvel::menu::script_for(id), script) << id;
}

TEST(Menu, HasTheFiveMenusWithTheirAccelerators) {
    const auto bar = quorvel::menu::build("https://example.invalid/changelog");
    // Stops the test on a wrong count, because the lines below index bar up to 3 and titles up to
    // bar.size() - 1.
    ASSERT_EQ(bar.size(), 5u);
    const char* const titles[] = {"Quorvel", "File", "Edit", "View", "Window"};
    for (std::size_t i = 0; i < bar.size(); ++i) EXPECT_EQ(bar[i].label, titles[i]);
    const auto& exports = bar[1].items[1];
    ASSERT_EQ(exports.label, "Export");
    EXPECT_EQ(exports.items[0].id, "export-pdf-quick");
    EXPECT_EQ(exports.items[0].accelerator, "CmdOrCtrl+Shift+P");
    EXPECT_EQ(bar[3].items[0].accelerator, "CmdOrCtrl+R");
}

}  // namespace
