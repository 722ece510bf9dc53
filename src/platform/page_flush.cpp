/*
 * Keeps one entry per label for a flush in progress, and lets either the page's answer or the
 * timer end it through finish, which hands the outcome to go_on. The callbacks capture this
 * object, so it must outlive them.
 */
#include "platform/page_flush.hpp"

#include <utility>

#include "platform/log.hpp"

namespace quorvel::platform {

PageFlushes::PageFlushes(FlushLoop loop, std::chrono::milliseconds bound) : loop_(std::move(loop)), bound_(bound) {}

void PageFlushes::request(const std::string& label, AfterFlush next) {
    if (auto found = running_.find(label); found != running_.end()) {
        if (next > found->second.next) found->second.next = next;
        return;
    }
    // After forget and a new request for the same label, a timer still carrying id 1 meets id 2
    // and does nothing.
    const std::uint64_t id = ++last_id_;
    running_[label] = Running{id, next};
    // The answer and the timer race; the id lets only the first of them, of this flush, count.
    loop_.after(bound_, [this, label, id] {
        if (auto found = running_.find(label); found != running_.end() && found->second.id == id) {
            logger("app_lib")->warn("the page of \"{}\" had not sent what it holds after {} ms; going on without it",
                                    label, bound_.count());
        }
        finish(label, id);
    });
    loop_.ask_page(label, [this, label, id] { finish(label, id); });
}

bool PageFlushes::flushing(const std::string& label) const { return running_.contains(label); }

void PageFlushes::forget(const std::string& label) { running_.erase(label); }

void PageFlushes::finish(const std::string& label, std::uint64_t id) {
    auto found = running_.find(label);
    if (found == running_.end() || found->second.id != id) return;
    const AfterFlush next = found->second.next;
    // Erased before go_on, so a new request made from there starts its own flush.
    running_.erase(found);
    loop_.go_on(label, next);
}

}  // namespace quorvel::platform
