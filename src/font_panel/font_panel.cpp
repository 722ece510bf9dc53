/*
 * Opens the chooser on the main thread and sends each pick to the pages as an event, so the
 * returned status says nothing about a pick.
 */
#include "font_panel/font_panel.hpp"

#include "platform/events.hpp"
#include "platform/font_chooser.hpp"
#include "platform/main_thread.hpp"

namespace quorvel::font_panel {

Status open_font_panel(const std::string& family) {
    platform::run_on_main([family] {
        platform::show_font_chooser(family,
                                    [](const std::string& picked) { platform::emit_all("font-panel-picked", picked); });
    });
    return ok();
}

}  // namespace quorvel::font_panel
