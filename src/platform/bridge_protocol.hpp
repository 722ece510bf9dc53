#pragma once
// What the bridge script in a page and the host say to each other, apart from the web view that
// carries it: the script itself, the call message, the answer envelopes, raw-byte answers held
// for the page to collect, bytes a page sends ahead of its call, and event delivery. A backend's
// transport (gtk/bridge.cpp) moves these texts; only the platform layer includes this file.
//
// The script is injected at document start into the top frame only, and defines
// window.__QUORVEL_HOST__ only when the page's origin is the admitted one. Every call carries a
// secret made for this run that only that script knows, so a frame of another origin (which a
// web view may also let post to the message handler) cannot call the host; the transport checks
// the web view's own address as well.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/bridge.hpp"

namespace quorvel::platform {

// The scheme from which a page collects raw-byte answers (see HeldBytes).
inline constexpr const char* kBytesScheme = "quorvel-bytes";

inline constexpr const char* kMalformedMessage = "the host was sent a malformed message";

// The bridge script for the page of the window `label`.
std::string bridge_script(const std::string& label);

// The allow-list pattern a web view takes for `origin`'s pages.
std::string allow_pattern(const std::string& origin);

// The origin ("scheme://host[:port]") of a URL, or "" when it has none.
std::string origin_of(const std::string& url);

// How deep a call's arguments may nest. The page sends flat records and short lists; a
// document tree goes as Markdown text, never as nested values.
inline constexpr int kMaxArgumentNesting = 128;

// A call as the page's script posted it.
struct PageCall {
    std::string command;
    bool knows_secret = false;  // carries this run's call secret
    json args;
    std::optional<std::string> refusal;  // the argument error to answer instead of running it
};

// What stands in a call's JSON for raw bytes the page sent ahead: {"__quorvel_bytes__": token},
// the token being what the host answered the upload with (see uploaded_bytes).
inline constexpr const char* kBytesMarker = "__quorvel_bytes__";

// Takes the bytes a page uploaded under a token; nothing for an unknown token.
using TakeUpload = std::function<std::optional<Bytes>(const std::string& token)>;

// Reads a posted message, each stand-in replaced by its uploaded bytes as a binary value; a
// malformed message, or a stand-in naming no upload, answers kMalformedMessage.
Result<PageCall> read_page_call(const std::string& text, const TakeUpload& take = {});

// The text an answer reaches the page as: {"ok": value}, {"err": text}, or for raw bytes "b"
// and the token that `hold` gave them (the page then fetches them from kBytesScheme).
std::string reply_text(Reply result, const std::function<std::string(Bytes)>& hold);
std::string error_text(const std::string& message);

// The script that hands `event` and its payload to the page's listeners.
std::string delivery_script(const std::string& event, const json& payload);

// Raw-byte answers wait here, by a token that only the calling page is told, until that page
// fetches them once. Main thread only.
class HeldBytes {
public:
    // Answers the token the page of `label` collects the bytes by.
    std::string hold(const std::string& label, Bytes bytes);
    // The bytes of `token` when they were held for `label`'s page, which takes them: they are gone
    // from here then. Null for an unknown token or another window.
    std::shared_ptr<const Bytes> collect(const std::string& token, const std::string& label);
    void drop(const std::string& token);

private:
    struct Held {
        std::string label;
        std::shared_ptr<const Bytes> bytes;
    };
    std::map<std::string, Held> held_;
};

HeldBytes& held_bytes();
// Bytes a page sent for a call it is about to make (an ArrayBuffer or typed array argument),
// kept for that page's window until the call takes them. Main thread only.
HeldBytes& uploaded_bytes();

}  // namespace quorvel::platform
