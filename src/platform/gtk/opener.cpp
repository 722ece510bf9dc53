#include "platform/opener.hpp"

#include <gio/gio.h>

#include "platform/gtk/holders.hpp"

namespace quorvel::platform {

Status open_url(const std::string& url) {
    GError* raw = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
    gtk::GErrorPtr error(raw);
    if (!opened) return fail("could not open " + url + ": " + gtk::message_of(error));
    return ok();
}

}  // namespace quorvel::platform
