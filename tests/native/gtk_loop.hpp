#pragma once
// The test's own GTK loop, playing the application's main thread for code that posts work to
// it: run_on_loop is the tests' stand-in for platform::run_on_main.
#include <functional>
#include <memory>
#include <thread>

#include <glib.h>

namespace quorvel::testing {

inline void run_on_loop(std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
            (*task)();
            return G_SOURCE_REMOVE;
        },
        held);
}

// Runs `body` on a worker while the loop turns on the calling thread; returns when it is done.
inline void while_looping(const std::function<void()>& body) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread worker([&] {
        body();
        run_on_loop([loop] { g_main_loop_quit(loop); });
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
}

}  // namespace quorvel::testing
