/*
 * Builds the application's menu bar and turns a clicked item's id into an action, mostly in the
 * window "main". build stores the changelog address that handle opens later, so it must run before
 * a click on "release-notes" can open anything. handle deals with "release-notes" and "reload"
 * itself and passes other ids to script_for, which answers with JavaScript text for the page. The
 * ids are plain strings repeated across these functions, so renaming one means changing it
 * wherever it is built and matched.
 */
#include "menu/menu.hpp"

#include <array>

#include "platform/opener.hpp"
#include "platform/tasks.hpp"
#include "platform/window.hpp"

namespace quorvel::menu {
namespace {

using platform::custom_item;
using platform::separator;
using platform::standard_item;
using platform::StandardItem;
using platform::submenu;

// Constructed on first use and empty until build fills it; handle opens nothing while it is empty.
std::string& changelog() {
    static std::string url;
    return url;
}

// The suffixes accepted after "export-" in an item id. A new export item in build needs its suffix
// here too, or script_for returns an empty script and the click does nothing.
constexpr std::array export_formats = {"pdf", "epub", "docx", "html", "markdown", "archive", "pdf-quick"};

}  // namespace

platform::MenuBar build(std::string changelog_url) {
    changelog() = std::move(changelog_url);
    return {
        submenu("Quorvel",
                {standard_item(StandardItem::About, "About Quorvel"),
                 custom_item("check-updates", "Check for Updates…"), custom_item("release-notes", "Release Notes"),
                 separator(), standard_item(StandardItem::Hide), standard_item(StandardItem::HideOthers),
                 standard_item(StandardItem::ShowAll), separator(), standard_item(StandardItem::Quit)}),
        submenu(
            "File",
            {custom_item("new-document", "New Document", "CmdOrCtrl+N"),
             submenu("Export", {custom_item("export-pdf-quick", "PDF Preview", "CmdOrCtrl+Shift+P"), separator(),
                                custom_item("export-pdf", "PDF…"), custom_item("export-epub", "EPUB…"),
                                custom_item("export-docx", "Word (DOCX)…"), custom_item("export-markdown", "Markdown…"),
                                custom_item("export-html", "HTML…"), custom_item("export-archive", "Archive (.zip)…")}),
             separator(), standard_item(StandardItem::CloseWindow)}),
        submenu("Edit", {standard_item(StandardItem::Undo), standard_item(StandardItem::Redo), separator(),
                         standard_item(StandardItem::Cut), standard_item(StandardItem::Copy),
                         standard_item(StandardItem::Paste), standard_item(StandardItem::SelectAll), separator(),
                         custom_item("find", "Find…", "CmdOrCtrl+F")}),
        submenu("View", {custom_item("reload", "Reload", "CmdOrCtrl+R")}),
        submenu("Window", {standard_item(StandardItem::Minimize), standard_item(StandardItem::Maximize), separator(),
                           standard_item(StandardItem::Fullscreen)}),
    };
}

std::string script_for(const std::string& id) {
    if (id == "check-updates") return "window.dispatchEvent(new CustomEvent('quorvel:check-updates'))";
    if (id == "new-document") return "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', metaKey: true }))";
    if (id == "find") return "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', metaKey: true }))";
    // The format is pasted into the script between single quotes, so only a listed suffix may get
    // there. The prefix has 7 characters: "export-pdf-quick" leaves "pdf-quick", which matches its
    // own entry and not "pdf", because whole strings are compared.
    if (id.starts_with("export-")) {
        const std::string format = id.substr(7);
        for (const char* known : export_formats) {
            if (format == known) {
                return "window.dispatchEvent(new CustomEvent('quorvel:export', { detail: { format: '" + format +
                       "' } }))";
            }
        }
    }
    // Unknown ids and unlisted formats end here; handle takes the empty text as nothing to run.
    return {};
}

void handle(const std::string& id) {
    if (id == "release-notes") {
        // Detached: a slow browser start never holds the menu; a failure is silent.
        if (!changelog().empty()) platform::spawn([url = changelog()] { (void)platform::open_url(url); });
        return;
    }
    // The page first sends unsaved typing (bounded), then reloads itself.
    if (id == "reload") {
        (void)platform::reload_window("main");
        return;
    }
    const std::string script = script_for(id);
    if (!script.empty()) platform::run_script("main", script);
}

}  // namespace quorvel::menu
