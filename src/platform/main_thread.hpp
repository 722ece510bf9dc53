#pragma once
// The one thread that owns every window, web view and menu. Work that touches them from
// elsewhere is posted here; nothing else in the program needs to know how.
#include <functional>
#include <future>
#include <type_traits>

namespace quorvel::platform {

// True on the thread that runs the event loop. Callable from any thread.
bool on_main_thread();

// Queues `task` to run on the main thread after the current event has been handled.
// Callable from any thread, the main thread included (the task still runs later).
void run_on_main(std::function<void()> task);

// Runs `task` on the main thread and waits for its value. On the main thread it runs at
// once. Never call it from the main thread's own callbacks while the loop is not running.
template <class F>
auto call_on_main(F task) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread()) return task();
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    run_on_main([promise, task = std::move(task)]() mutable {
        if constexpr (std::is_void_v<R>) {
            task();
            promise->set_value();
        } else {
            promise->set_value(task());
        }
    });
    return answer.get();
}

}  // namespace quorvel::platform
