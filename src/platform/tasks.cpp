#include "platform/tasks.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel::platform {
namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
};

void work(std::shared_ptr<Queue> queue) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(queue->lock);
            queue->ready.wait(lock, [&] { return !queue->tasks.empty(); });
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        task();
    }
}

// The workers are detached and live as long as the process: nothing waits for them at
// exit, so a body still running then cannot hold the process open.
std::shared_ptr<Queue> pool() {
    static auto queue = [] {
        auto made = std::make_shared<Queue>();
        const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        for (unsigned i = 0; i < workers; ++i) std::thread(work, made).detach();
        return made;
    }();
    return queue;
}

}  // namespace

void spawn(std::function<void()> task) {
    auto queue = pool();
    {
        std::lock_guard lock(queue->lock);
        queue->tasks.push_back(std::move(task));
    }
    queue->ready.notify_one();
}

void spawn_blocking(std::function<void()> task) { std::thread(std::move(task)).detach(); }

}  // namespace quorvel::platform
