/*
 * Keeps one menu description for the process and builds a separate GTK menu bar from it for each
 * window. set_application_menu stores the description and the click handler, and attach_menu_bar
 * reads them, so a description set later does not alter bars already built. build_item and
 * build_menu call each other to walk nested menus, and give each item that can be activated a copy
 * of its description and its window. On activation, on_activate either runs a standard action on
 * that window or passes the item's id to the handler stored at that moment. The shared state has
 * no lock, so it belongs to the GTK thread.
 */
#include "platform/menu.hpp"

#include "platform/application.hpp"
#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/window.hpp"

namespace quorvel::platform {
namespace gtk {
namespace {

struct AppMenu {
    MenuBar bar;
    std::function<void(const std::string&)> on_click;
};

AppMenu& app_menu() {
    static AppMenu menu;
    return menu;
}

// Matches by native pointer, label by label. A window that is not in the list gives null, and edit
// then does nothing.
WebKitWebView* focused_view(GtkWindow* window) {
    for (const auto& label : window_labels()) {
        if (native_window(label) == window) return native_web_view(label);
    }
    return nullptr;
}

void edit(GtkWindow* window, const char* command) {
    if (WebKitWebView* view = focused_view(window)) webkit_web_view_execute_editing_command(view, command);
}

// The logo is the windows' default icon; on this system the panel shows no version unless told.
void show_about(GtkWindow* window) {
    gtk_show_about_dialog(window, "program-name", identity().name.c_str(), "version", identity().version.c_str(),
                          nullptr);
}

void run_standard(StandardItem item, GtkWindow* window) {
    // A widget has no GdkWindow until it is realized; the state then counts as 0, so Maximize and
    // Fullscreen switch their mode on.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    const GdkWindowState state = native != nullptr ? gdk_window_get_state(native) : GdkWindowState(0);
    switch (item) {
        case StandardItem::About: return show_about(window);
        case StandardItem::Quit: return request_quit();
        // Works like the window's close button: it raises delete-event, so a handler can still
        // refuse, which destroying the window directly would not allow.
        case StandardItem::CloseWindow: return gtk_window_close(window);
        case StandardItem::Undo: return edit(window, WEBKIT_EDITING_COMMAND_UNDO);
        case StandardItem::Redo: return edit(window, WEBKIT_EDITING_COMMAND_REDO);
        case StandardItem::Cut: return edit(window, WEBKIT_EDITING_COMMAND_CUT);
        case StandardItem::Copy: return edit(window, WEBKIT_EDITING_COMMAND_COPY);
        case StandardItem::Paste: return edit(window, WEBKIT_EDITING_COMMAND_PASTE);
        case StandardItem::SelectAll: return edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        case StandardItem::Minimize: return gtk_window_iconify(window);
        case StandardItem::Maximize:
            // One item serves both directions: the current state bit decides whether a click
            // maximizes or restores. Fullscreen works the same way with its own bit.
            return (state & GDK_WINDOW_STATE_MAXIMIZED) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
        case StandardItem::Fullscreen:
            return (state & GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(window)
                                                         : gtk_window_fullscreen(window);
        case StandardItem::Hide:
        case StandardItem::HideOthers:
        case StandardItem::ShowAll: return;  // not built on Linux (see below)
    }
}

// The text used when an item brings no label of its own. The default branch covers the items
// shown_on_linux filters out of the submenus.
const char* standard_label(StandardItem item) {
    switch (item) {
        case StandardItem::About: return "About";
        case StandardItem::Quit: return "Quit";
        case StandardItem::CloseWindow: return "Close Window";
        case StandardItem::Undo: return "Undo";
        case StandardItem::Redo: return "Redo";
        case StandardItem::Cut: return "Cut";
        case StandardItem::Copy: return "Copy";
        case StandardItem::Paste: return "Paste";
        case StandardItem::SelectAll: return "Select All";
        case StandardItem::Minimize: return "Minimize";
        case StandardItem::Maximize: return "Maximize";
        case StandardItem::Fullscreen: return "Full Screen";
        default: return "";
    }
}

// Only Quit and Close Window take their key: the page's editors handle the editing keys
// (their own undo history among them), so those stay with the page and are shown only.
const char* standard_accelerator(StandardItem item) {
    switch (item) {
        case StandardItem::Quit: return "<Control>q";
        case StandardItem::CloseWindow: return "<Control>w";
        default: return nullptr;
    }
}
// The display-only counterpart of standard_accelerator. No item has an entry in both, so
// build_item adds at most one key to a standard item.
const char* shown_accelerator(StandardItem item) {
    switch (item) {
        case StandardItem::Undo: return "<Control>z";
        case StandardItem::Redo: return "<Control><Shift>z";
        case StandardItem::Cut: return "<Control>x";
        case StandardItem::Copy: return "<Control>c";
        case StandardItem::Paste: return "<Control>v";
        case StandardItem::SelectAll: return "<Control>a";
        default: return nullptr;
    }
}

// "CmdOrCtrl+Shift+P" -> "<Control><Shift>p"; Linux has no Command key, Ctrl stands in.
std::string gtk_accelerator(const std::string& text) {
    // Traced for "CmdOrCtrl+Shift+P": the first plus is at 9, giving "<Control>" and start 10; the
    // next is at 15, giving "<Shift>" and start 16; no plus follows, so the loop ends with "P"
    // left in part as the key.
    std::string result, part;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (plus == std::string::npos) break;
        if (part == "CmdOrCtrl" || part == "Cmd" || part == "Ctrl") result += "<Control>";
        else if (part == "Shift") result += "<Shift>";
        else if (part == "Alt") result += "<Alt>";
        start = plus + 1;
    }
    // Lower case gives "Ctrl+F" and "Ctrl+f" the same result, "<Control>f", which page_owned
    // relies on because it compares exact text.
    std::string key;
    for (char c : part) key += static_cast<char>(g_ascii_tolower(c));
    return result + key;
}

// Keys the page's editors answer themselves. A menu accelerator would take them before the web
// view, and Find would then skip the page's own key handling (WebKit's undo would run under the
// editor's own history the same way); such items show the key only.
bool page_owned(const std::string& accelerator) {
    // Modifiers keep the order in which gtk_accelerator met them, so "Ctrl+Shift+Z" arrives here
    // as "<Control><Shift>z" and matches the last entry.
    return accelerator == "<Control>f" || accelerator == "<Control>z" || accelerator == "<Control>y" ||
           accelerator == "<Control><Shift>z";
}

void add_accelerator(GtkWidget* item, GtkAccelGroup* group, const std::string& accelerator, bool bound) {
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
    // GTK reports text it cannot parse as key 0. The item then stays in the menu and works by
    // click, without a key.
    if (key == 0) return;
    if (bound) {
        // Registers the key in the window's group, so pressing it emits the item's "activate" just
        // as a click does.
        gtk_widget_add_accelerator(item, "activate", group, key, modifiers, GTK_ACCEL_VISIBLE);
    } else {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        // Changes only the text drawn beside the label. Nothing is registered in the group, so the
        // key press still goes to the page.
        if (GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
    }
}

// The item is a copy, so a built menu keeps working after set_application_menu has replaced the
// description. The window is a plain pointer without a reference, which fits a menu bar that sits
// inside that same window.
struct ItemAction {
    GtkWindow* window;
    MenuItem item;
};

void on_activate(GtkMenuItem*, gpointer data) {
    const ItemAction& action = UserData<ItemAction>::of(data);
    if (action.item.kind == MenuItem::Kind::Standard) return run_standard(action.item.standard, action.window);
    // The handler is looked up at click time, so menus built earlier use the newest one. It may be
    // empty, and the click then has no effect.
    if (app_menu().on_click) app_menu().on_click(action.item.id);
}

bool shown_on_linux(const MenuItem& item) {
    return !(item.kind == MenuItem::Kind::Standard &&
             (item.standard == StandardItem::Hide || item.standard == StandardItem::HideOthers ||
              item.standard == StandardItem::ShowAll));
}

// Declared ahead because build_item needs it for submenus, while build_menu itself calls
// build_item for each entry.
GtkWidget* build_menu(const std::vector<MenuItem>& items, GtkWindow* window, GtkAccelGroup* group);

// Separators and submenus return early, since they have no action of their own. Only Standard and
// Custom items reach the part that sets a key and connects "activate".
GtkWidget* build_item(const MenuItem& item, GtkWindow* window, GtkAccelGroup* group) {
    switch (item.kind) {
        case MenuItem::Kind::Separator: return gtk_separator_menu_item_new();
        case MenuItem::Kind::Submenu: {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), build_menu(item.items, window, group));
            return entry;
        }
        case MenuItem::Kind::Standard:
        case MenuItem::Kind::Custom: break;
    }
    const bool standard = item.kind == MenuItem::Kind::Standard;
    const std::string label = !item.label.empty() ? item.label : standard_label(item.standard);
    GtkWidget* entry = gtk_menu_item_new_with_label(label.c_str());
    if (!standard && !item.accelerator.empty()) {
        const std::string accelerator = gtk_accelerator(item.accelerator);
        // "Ctrl+S" becomes "<Control>s" and is bound to the menu; "Ctrl+F" becomes "<Control>f",
        // which page_owned claims, so it is only shown.
        add_accelerator(entry, group, accelerator, !page_owned(accelerator));
    }
    if (standard && standard_accelerator(item.standard))
        add_accelerator(entry, group, standard_accelerator(item.standard), true);
    if (standard && shown_accelerator(item.standard))
        add_accelerator(entry, group, shown_accelerator(item.standard), false);
    // The signal's closure owns the ItemAction and frees it through destroy_closure when the
    // connection goes away, so it lives as long as the item can be activated.
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate),
                          UserData<ItemAction>::give(ItemAction{window, item}), UserData<ItemAction>::destroy_closure,
                          GConnectFlags(0));
    return entry;
}

GtkWidget* build_menu(const std::vector<MenuItem>& items, GtkWindow* window, GtkAccelGroup* group) {
    GtkWidget* menu = gtk_menu_new();
    bool last_was_separator = true;  // no separator at the top or twice in a row
    for (const MenuItem& item : items) {
        // Hidden items are skipped before the separator test and leave last_was_separator alone.
        // Thus About, separator, Hide, separator, Quit comes out as About, one separator, Quit.
        if (!shown_on_linux(item)) continue;
        const bool is_separator = item.kind == MenuItem::Kind::Separator;
        if (is_separator && last_was_separator) continue;
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(item, window, group));
        last_was_separator = is_separator;
    }
    return menu;
}

}  // namespace

// With no menu set, the content box is left untouched. The group is made per window, so a key acts
// on the window that has the focus.
void attach_menu_bar(GtkWindow* window, GtkBox* content) {
    if (app_menu().bar.empty()) return;
    // The window holds its own reference to the group.
    GObjectPtr<GtkAccelGroup> group(gtk_accel_group_new());
    gtk_window_add_accel_group(window, group.get());
    GtkWidget* bar = gtk_menu_bar_new();
    for (const MenuItem& top : app_menu().bar) {
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_item(top, window, group.get()));
    }
    // A box places start-packed children in the order they arrive, so the bar ends up on top only
    // if this runs before the window's other content is packed.
    gtk_box_pack_start(content, bar, FALSE, FALSE, 0);
}

}  // namespace gtk

// The kind decides which fields build_item reads. For a custom item these are the label and the
// accelerator, written like "CmdOrCtrl+Shift+P"; the id comes back through on_click.
MenuItem custom_item(std::string id, std::string label, std::string accelerator) {
    MenuItem item;
    item.kind = MenuItem::Kind::Custom;
    item.id = std::move(id);
    item.label = std::move(label);
    item.accelerator = std::move(accelerator);
    return item;
}

// An empty label selects the built-in text from standard_label. The key always follows from the
// standard action, as build_item ignores the accelerator field here.
MenuItem standard_item(StandardItem standard, std::string label) {
    MenuItem item;
    item.kind = MenuItem::Kind::Standard;
    item.standard = standard;
    item.label = std::move(label);
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

MenuItem submenu(std::string label, std::vector<MenuItem> items) {
    MenuItem item;
    item.kind = MenuItem::Kind::Submenu;
    item.label = std::move(label);
    item.items = std::move(items);
    return item;
}

// Replaces the description and the handler together. Call it before the windows that should show
// the menu are created.
void set_application_menu(MenuBar bar, std::function<void(const std::string& id)> on_click) {
    gtk::app_menu() = gtk::AppMenu{std::move(bar), std::move(on_click)};
}

}  // namespace quorvel::platform
