/*
 * Delivers host events by running a script in the target page: both emitters copy their arguments
 * and post to the main thread, where deliver looks up the window and skips it unless it shows the
 * admitted origin.
 */
#include "platform/events.hpp"

#include "platform/bridge.hpp"
#include "platform/bridge_protocol.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/main_thread.hpp"
#include "platform/window.hpp"

namespace quorvel::platform {
namespace {

// Only a page of the admitted origin has the bridge script that listens.
void deliver(const std::string& label, const std::string& event, const json& payload) {
    WebKitWebView* view = gtk::native_web_view(label);
    if (view == nullptr) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || origin_of(uri) != access().admitted_origin) return;
    const std::string script = delivery_script(event, payload);
    // No callback is given, so a script that fails in the page goes unreported.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace

void emit_to(const std::string& label, const std::string& event, const json& payload) {
    run_on_main([label, event, payload] { deliver(label, event, payload); });
}

void emit_all(const std::string& event, const json& payload) {
    run_on_main([event, payload] {
        // The labels are read when the task runs, so a window opened between the call and the
        // delivery is included.
        for (const auto& label : window_labels()) deliver(label, event, payload);
    });
}

}  // namespace quorvel::platform
