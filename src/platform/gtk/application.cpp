#include "platform/application.hpp"

#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>

#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/software_gl.hpp"

namespace quorvel::platform {
namespace {

AppIdentity app_identity;
int exit_code = 0;

// Without a default icon the windows show none and the About panel a broken image.
void set_default_icon(const std::string& svg) {
    if (svg.empty()) return;
    gtk::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("svg", nullptr));
    if (!loader) return;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (icon != nullptr) gtk_window_set_default_icon(icon);
}

// WebKit paints pages through OpenGL where it can. On a software OpenGL each new kind of drawing
// compiles a shader first, and the window waited for it, so there the pages are painted on the
// processor, by one painting thread: with WebKit's default of half the cores, beside the software
// rasterizer's own threads, each key typed into a long manuscript waited longer for its frame. A
// choice the user made in the environment stays; the web processes, started later, inherit these.
void paint_pages_on_cpu_without_gpu() {
    constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
    if (std::getenv(kCpuPainting) != nullptr) return;
    if (!gl_is_software([](const char* name) { return static_cast<const char*>(std::getenv(name)); }, "/dev")) return;
    setenv(kCpuPainting, "1", 0);
    setenv("WEBKIT_SKIA_CPU_PAINTING_THREADS", "1", 0);
    logger("app_lib")->info("this machine draws OpenGL in software: web pages are painted on the processor");
}

}  // namespace

Status init_application(const AppIdentity& identity) {
    app_identity = identity;
    gtk::remember_main_thread();
    g_set_prgname(identity.identifier.c_str());
    g_set_application_name(identity.name.c_str());
    paint_pages_on_cpu_without_gpu();
    if (!gtk_init_check(nullptr, nullptr)) return fail("could not open the display");
    set_default_icon(identity.icon_svg);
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
    gtk::save_window_state_now();
    return exit_code;
}

void quit_application(int code) {
    exit_code = code;
    gtk_main_quit();
}

}  // namespace quorvel::platform
