#include "lib/run.hpp"
#include "menu/menu.hpp"
#include "platform/events.hpp"

namespace quorvel::lib {

void handle_window_event(const std::string& label, platform::WindowEvent event) {
    // Only the preview window's end matters: the main page's live preview stops on it.
    if (label != "pdf-preview" || event != platform::WindowEvent::Destroyed) return;
    platform::emit_to("main", "preview-closed", nullptr);
}

void handle_menu_event(const std::string& id) { menu::handle(id); }

}  // namespace quorvel::lib
