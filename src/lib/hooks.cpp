#include "lib/run.hpp"
#include "menu/menu.hpp"
#include "platform/application.hpp"
#include "platform/events.hpp"

namespace quorvel::lib {

void handle_window_event(const std::string& label, platform::WindowEvent event) {
    if (event != platform::WindowEvent::Destroyed) return;
    // There is no Dock to keep a windowless program reachable, and one that stayed would hold
    // the local port, so the next start would get another origin and none of the page's
    // storage. The main window closes only after its page has sent what it holds.
    if (label == "main") return platform::quit_application();
    // The main page's live preview stops when its window goes.
    if (label == "pdf-preview") platform::emit_to("main", "preview-closed", nullptr);
}

void handle_menu_event(const std::string& id) { menu::handle(id); }

}  // namespace quorvel::lib
