#pragma once
// The application's menu bar, described as data and installed once. Main thread.
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace quorvel::platform {

// The system's own items; the platform gives them their usual label and behaviour.
enum class StandardItem {
    About,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
    Fullscreen,
};

struct MenuItem {
    enum class Kind { Custom, Standard, Separator, Submenu } kind = Kind::Custom;
    std::string id;           // custom items: reported to the menu handler
    std::string label;        // custom items and submenus; About: its label
    std::string accelerator;  // "CmdOrCtrl+Shift+P"; empty for none
    StandardItem standard = StandardItem::Quit;
    std::vector<MenuItem> items;  // submenus
};

using MenuBar = std::vector<MenuItem>;  // the top-level submenus, in order

MenuItem custom_item(std::string id, std::string label, std::string accelerator = {});
MenuItem standard_item(StandardItem item, std::string label = {});
MenuItem separator();
MenuItem submenu(std::string label, std::vector<MenuItem> items);

// Makes `bar` the application's menu: on Linux each window opened afterwards carries it
// above its page. `on_click` gets the id of a clicked custom item on the main thread.
void set_application_menu(MenuBar bar, std::function<void(const std::string& id)> on_click);

}  // namespace quorvel::platform
