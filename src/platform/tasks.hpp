#pragma once
// Where asynchronous command bodies run: a small shared pool for short work, and a thread
// of its own for each body that may wait for minutes (the sign-in wait, printing, dialogs),
// so a waiting body never holds a pool slot that others need.
#include <functional>

namespace quorvel::platform {

// Runs `task` on a worker of the shared pool. Callable from any thread.
void spawn(std::function<void()> task);

// Runs `task` on a new detached thread. Callable from any thread.
void spawn_blocking(std::function<void()> task);

}  // namespace quorvel::platform
