/*
 * Has GLib's main loop deliver SIGTERM, SIGINT and SIGHUP to one kept handler, which thus runs as
 * ordinary code, outside async-signal context.
 */
#include "platform/signals.hpp"

#include <csignal>
#include <utility>

#include <glib-unix.h>

namespace quorvel::platform {
namespace {

std::function<void(int)>& handler() {
    static std::function<void(int)> kept;
    return kept;
}

gboolean on_signal(gpointer data) {
    if (handler()) handler()(GPOINTER_TO_INT(data));
    // Keeps the source installed, so a repeated signal reaches the handler too.
    return G_SOURCE_CONTINUE;
}

}  // namespace

void on_termination_signals(std::function<void(int signal_number)> on_signal_arrived) {
    handler() = std::move(on_signal_arrived);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, on_signal, GINT_TO_POINTER(number));
}

}  // namespace quorvel::platform
