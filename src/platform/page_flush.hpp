#pragma once
// Before a window closes or reloads, its page gets a bounded chance to send the typing it still
// holds. The rules live here, apart from the toolkit: asking the page, the timer and what
// follows are handed in, so they run under a fake loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace quorvel::platform {

// What a window does once its page has sent (or the wait ran out). Later ones outrank earlier
// ones: a close overrides a waiting reload, and ending the application overrides both.
enum class AfterFlush { Reload, Close, Exit };

struct FlushLoop {
    // Asks the window's page to send what it holds; `answered` runs once it has, failed or has
    // no way to. It may never run.
    std::function<void(const std::string& label, std::function<void()> answered)> ask_page;
    // Runs `expired` once, `delay` from now, on the same thread.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> expired)> after;
    // Goes on with the close or the reload.
    std::function<void(const std::string& label, AfterFlush next)> go_on;
};

class PageFlushes {
public:
    PageFlushes(FlushLoop loop, std::chrono::milliseconds bound);

    // Flushes the window's page, then goes on with `next` after its answer or after the bound,
    // whichever comes first. While a flush runs, a repeated request starts none: it only raises
    // what follows to its own rank.
    void request(const std::string& label, AfterFlush next);
    bool flushing(const std::string& label) const;
    // The window is gone: its flush ends with nothing to go on with.
    void forget(const std::string& label);

private:
    struct Running {
        std::uint64_t id;
        AfterFlush next;
    };
    void finish(const std::string& label, std::uint64_t id);

    FlushLoop loop_;
    std::chrono::milliseconds bound_;
    std::map<std::string, Running> running_;
    std::uint64_t last_id_ = 0;
};

}  // namespace quorvel::platform
