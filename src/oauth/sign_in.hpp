#pragma once
// The native half of the browser sign-in: a listener on a loopback port that waits for the
// sign-in service's redirect and hands its query, untouched, to the page. The listener knows
// the state only to tell the real redirect from forged ones; checking it again and exchanging
// the code are the page's work.
//
//   begin_sign_in  (main thread)  binds 127.0.0.1 on the first free callback port, starts the
//                                 listener thread and answers the port; a second call stops
//                                 the first listener. The page passes its state, so that only
//                                 the real redirect ends the listener.
//   await_sign_in  (own thread)   waits up to 300 s for the redirect's query text.
//
// The query text is never logged.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "oauth/guarded.hpp"

namespace quorvel::oauth {

inline constexpr std::array<std::uint16_t, 4> kCallbackPorts = {5280, 5281, 5282, 5283};
inline constexpr std::string_view kNotCompleted = "the sign-in was not completed";

// One message at most, from the listener thread to whoever waits. Once the sender is gone
// without a message, a wait ends at once.
class RedirectChannel;

class RedirectReceiver {
public:
    explicit RedirectReceiver(std::shared_ptr<RedirectChannel> channel) : channel_(std::move(channel)) {}
    // The redirect's query, the listener's failure text, or "the sign-in was not completed"
    // after `limit` or when the listener ended without a redirect.
    Result<std::string> wait(std::chrono::milliseconds limit);

private:
    std::shared_ptr<RedirectChannel> channel_;
};

// The host's one pending sign-in, created empty at start and shared by the two commands.
// Each field has its own mutex; no code holds both at once.
struct PendingSignIn {
    Guarded<std::optional<RedirectReceiver>> receiver;
    Guarded<std::shared_ptr<std::atomic<bool>>> cancel;  // the running listener's stop flag
};

struct ListenerOptions {
    std::vector<std::uint16_t> ports{kCallbackPorts.begin(), kCallbackPorts.end()};
    std::chrono::milliseconds lifetime{300'000};
    std::chrono::milliseconds poll{250};
    // A client must have sent its whole request within this; clients are served side by side.
    std::chrono::milliseconds request_deadline{2'000};
    std::string state;  // set by begin_sign_in
    // Runs on the listener thread once the redirect has been answered; it brings the window
    // "main" forward by posting to the main thread.
    std::function<void()> on_redirect;
};

// Body of begin_sign_in: the bound port. `state` is the sign-in's state parameter: only a
// redirect that carries it (with a code or an error) ends the listener; any other request is
// answered 404 and the listener keeps waiting.
Result<std::uint16_t> begin_sign_in(PendingSignIn& pending, std::string state, ListenerOptions options = {});

// Body of await_sign_in: blocks until the redirect arrives (at most `limit`).
Result<std::string> await_sign_in(PendingSignIn& pending, std::chrono::milliseconds limit = std::chrono::seconds(300));

// The page the browser shows once the redirect has arrived.
extern const std::string_view kSignedInPage;

}  // namespace quorvel::oauth
