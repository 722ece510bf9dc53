#include "platform/application.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtk/gtk.h>

#include "platform/main_thread.hpp"

namespace quorvel::platform {
namespace {

AppIdentity app_identity;
std::thread::id main_thread_id;
int exit_code = 0;

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

Status init_application(const AppIdentity& identity) {
    app_identity = identity;
    main_thread_id = std::this_thread::get_id();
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

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void run_on_main(std::function<void()> task) {
    // The heap copy is owned by GLib's source and freed by free_task, whether it ran or not.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

}  // namespace quorvel::platform
