#include "platform/main_thread.hpp"

#include <thread>

#include <glib.h>

#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"

namespace quorvel::platform {
namespace {

std::thread::id main_thread_id;

using gtk::UserData;
using Task = std::function<void()>;

gboolean run_task(gpointer data) {
    UserData<Task>::of(data)();
    return G_SOURCE_REMOVE;
}

}  // namespace

void gtk::remember_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void run_on_main(std::function<void()> task) {
    // GLib's source owns the task and frees it whether it ran or not.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, UserData<Task>::give(std::move(task)), UserData<Task>::destroy);
}

}  // namespace quorvel::platform
