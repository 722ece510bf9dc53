#pragma once
// A value behind its own mutex that remembers when a holder left by an exception, so later
// holders learn the value may be half-changed instead of trusting it ("poisoned").
#include <mutex>

namespace quorvel::oauth {

template <class T>
class Guarded {
public:
    // Runs f(value) under the lock. False, without running f, when the value is poisoned.
    template <class F>
    bool with(F&& f) {
        std::lock_guard hold(mutex_);
        if (poisoned_) return false;
        try {
            f(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
        return true;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace quorvel::oauth
