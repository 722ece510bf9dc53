#include "platform/application.hpp"

#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>

#include "platform/gtk/internal.hpp"
#include "platform/main_thread.hpp"

namespace quorvel::platform {
namespace {

AppIdentity app_identity;
int exit_code = 0;

}  // namespace

Status init_application(const AppIdentity& identity) {
    app_identity = identity;
    gtk::remember_main_thread();
    g_set_prgname(identity.identifier.c_str());
    g_set_application_name(identity.name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("could not open the display");
    return ok();
}

const AppIdentity& identity() { return app_identity; }

int run_event_loop(std::function<Status()> on_ready) {
    run_on_main([on_ready = std::move(on_ready)] {
        Status ready = on_ready();
        if (!ready.ok()) {
            std::fprintf(stderr, "error while running the application's set-up: %s\n", ready.error().c_str());
            std::exit(1);
        }
    });
    gtk_main();
    return exit_code;
}

void quit_application(int code) {
    exit_code = code;
    gtk_main_quit();
}

}  // namespace quorvel::platform
