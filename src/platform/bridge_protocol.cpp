#include "platform/bridge_protocol.hpp"

#include <cstdlib>
#include <random>
#include <string_view>

namespace quorvel::platform {
namespace {

std::string random_token() {
    std::random_device source;  // the kernel's random source on Linux
    std::string token;
    static constexpr char digits[] = "0123456789abcdef";
    // Each draw gives one hex digit, so a draw of 43 gives 43 % 16 = 11, which is "b". The 32
    // digits together hold 128 bits.
    for (int i = 0; i < 32; ++i) token += digits[source() % 16];
    return token;
}

const std::string& call_secret() {
    // Made once, on first use. A fresh value per call would make read_page_call disown every page
    // whose script was built earlier.
    static const std::string secret = random_token();
    return secret;
}

// Named unguessably so that a page's own globals cannot collide with it.
const std::string& delivery_name() {
    static const std::string name = "__quorvel_deliver_" + random_token();
    return name;
}

std::string service_origin() {
    const char* configured = std::getenv("QUORVEL_SERVICE_ORIGIN");
    // An empty variable counts as unset, so both cases fall back to the built-in default.
    return configured != nullptr && *configured != '\0' ? configured : QUORVEL_DEFAULT_SERVICE_ORIGIN;
}

}  // namespace

std::string bridge_script(const std::string& label) {
    const json settings = {
        {"secret", call_secret()},
        {"deliver", delivery_name()},
        {"label", label},
        {"origin", access().admitted_origin},
        {"serviceOrigin", service_origin()},
        {"bytesBase", std::string(kBytesScheme) + "://answer/"},
    };
    // Only the function's body: the opening line and the call that passes the settings are added
    // below. In argumentsText the two stringify passes must meet the byte values in the same
    // order, because tokens are matched to them by position alone. listen wraps each handler in
    // its own entry, so a handler registered twice runs twice and each registration is removed
    // separately. Delivery walks a copy of the set and rethrows a listener's error from a timer,
    // so one failing listener does not stop the rest.
    static constexpr std::string_view body = R"JS(
  "use strict";
  if (window !== window.top || window.location.origin !== settings.origin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse, stringify = JSON.stringify;
  // The secret never sits in an object that page script can reach: stringify would call a
  // page-defined toJSON (on Object.prototype, say) with the message in hand. The page's own
  // arguments are turned to text first, then the message is put together as text.
  const secretText = stringify(settings.secret);
  const listeners = new Map();

  // Bytes in the arguments (an ArrayBuffer or a typed array) go ahead of the call as the body
  // of a request to the bytes scheme, which answers a token; the call's JSON carries
  // {"__quorvel_bytes__": token} in their place. A PDF of a long book as an array of numbers
  // would be tens of megabytes of text, and a script message turns an ArrayBuffer into {}.
  const uploadAddress = settings.bytesBase.replace("//answer/", "//upload/");
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  function upload(value) {
    const body = value instanceof ArrayBuffer ? value : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return fetch(uploadAddress, { method: "POST", body }).then((response) => {
      if (!response.ok) throw "the arguments' bytes could not be sent";
      return response.text();
    });
  }

  // The arguments as text, with their bytes uploaded first when they hold any.
  function argumentsText(args) {
    const found = [];
    const text = stringify(args, (key, value) => (isBytes(value) ? (found.push(value), null) : value));
    if (found.length === 0 || typeof text !== "string") return Promise.resolve(text);
    return Promise.all(found.map(upload)).then((tokens) => {
      let next = 0;
      return stringify(args, (key, value) => (isBytes(value) ? { __quorvel_bytes__: tokens[next++] } : value));
    });
  }

  function invoke(command, args, options) {
    const name = String(command);
    let argsText;
    try {
      argsText = argumentsText(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(name + ": the arguments cannot be sent: " + String(error));
    }
    return argsText.then((text) => {
      if (typeof text !== "string") throw name + ": the arguments cannot be sent";
      return post('{"s":' + secretText + ',"c":' + stringify(name) + ',"a":' + text + "}");
    }).then(
      (answer) => {
        if (answer.charCodeAt(0) === 98 /* "b" */) {
          return fetch(settings.bytesBase + answer.slice(1)).then((response) => {
            if (!response.ok) throw "the answer's bytes are no longer available";
            return response.arrayBuffer();
          });
        }
        const envelope = parse(answer);
        if (Object.prototype.hasOwnProperty.call(envelope, "err")) throw envelope.err;
        return envelope.ok;
      },
      (error) => { throw String(error && error.message !== undefined ? error.message : error); },
    );
  }

  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    return () => { const set = listeners.get(name); if (set) set.delete(entry); };
  }

  Object.defineProperty(window, settings.deliver, {
    value: (event, payload) => {
      for (const entry of Array.from(listeners.get(event) || [])) {
        try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
      }
    },
  });
  Object.defineProperty(window, "__QUORVEL_HOST__", {
    value: Object.freeze({ invoke, listen, label: settings.label, serviceOrigin: settings.serviceOrigin }),
    enumerable: false, configurable: false, writable: false,
  });
})JS";
    // The settings go in as a function argument, since JSON text is also a JavaScript expression.
    // That keeps the secret a local of the closure instead of a global of the page.
    return "(function (settings) {\n" + std::string(body) + ")(" + settings.dump() + ");";
}

// WebKit's allow-list patterns carry no port ("http://127.0.0.1/*"); the script itself
// compares the whole origin.
std::string allow_pattern(const std::string& origin) {
    const auto host_start = origin.find("://") + 3;
    const auto port = origin.rfind(':');
    const auto bracket = origin.rfind(']');
    const bool has_port =
        port != std::string::npos && port >= host_start && (bracket == std::string::npos || port > bracket);
    return origin.substr(0, has_port ? port : origin.size()) + "/*";
}

std::string origin_of(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return {};
    const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
    return url.substr(0, authority_end);
}

namespace {

// Puts each upload in the place its stand-in holds; false when a stand-in names none.
bool place_uploads(json& value, const TakeUpload& take) {
    if (value.is_object() && value.size() == 1 && value.contains(kBytesMarker)) {
        const json& token = value[kBytesMarker];
        if (!token.is_string() || !take) return false;
        auto bytes = take(token.get<std::string>());
        if (!bytes) return false;
        // This assignment destroys the object that token refers to, so the token has to be read
        // before it.
        value = json::binary(std::move(*bytes));
        return true;
    }
    if (value.is_object() || value.is_array()) {
        for (auto& item : value) {
            if (!place_uploads(item, take)) return false;
        }
    }
    return true;
}

}  // namespace

Result<PageCall> read_page_call(const std::string& text, const TakeUpload& take) {
    // Parsed with the nesting bounded: the parser itself keeps its own stack, but every later
    // copy, comparison or dump of a value recurses, and an argument nested a few hundred
    // thousand deep would end the process there. Values past the limit are never built.
    bool too_deep = false;
    const json::parser_callback_t bounded = [&too_deep](int depth, json::parse_event_t, json&) {
        // Depth counts from the message object at 0, so the arguments begin at 1; 128 is kept and
        // 129 dropped. Returning false drops the value but parsing goes on, so the flag is the
        // only record that something is missing.
        if (depth <= kMaxArgumentNesting) return true;
        too_deep = true;
        return false;
    };
    // With exceptions off, bad JSON gives a discarded value, which the next check catches.
    json message = json::parse(text, bounded, false);
    // The order matters: contains comes before each [], which on a mutable object would insert a
    // missing key as null.
    if (message.is_discarded() || !message.is_object() || !message.contains("c") || !message["c"].is_string() ||
        !message.contains("s") || !message["s"].is_string()) {
        return fail(kMalformedMessage);
    }
    // A wrong secret is not a malformed message: it is recorded in knows_secret for the caller to
    // act on.
    PageCall call{message["c"].get<std::string>(), message["s"].get<std::string>() == call_secret(), json::object(),
                  std::nullopt};
    // The command sits near the top of the message and survives the pruning, so the refusal can
    // name it. The pruned arguments are not used: args stays an empty object and no upload is
    // taken. A call without "a" also keeps the empty object.
    if (too_deep) {
        call.refusal = "invalid args for command `" + call.command + "`: the arguments are nested deeper than " +
                       std::to_string(kMaxArgumentNesting) + " levels";
    } else if (auto args = message.find("a"); args != message.end()) {
        call.args = std::move(*args);
        if (!place_uploads(call.args, take)) return fail(kMalformedMessage);
    }
    return call;
}

std::string error_text(const std::string& message) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw. A
    // message "no" gives {"err":"no"}.
    return json{{"err", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Taken by value so that large bytes can be moved into hold without a copy. Envelopes start with
// "{", so a leading "b" is enough for the script to tell the two kinds of answer apart.
std::string reply_text(Reply result, const std::function<std::string(Bytes)>& hold) {
    if (!result.ok()) return error_text(result.error());
    if (auto* bytes = std::get_if<Bytes>(&result.value())) {
        // A reply carries no binary data across to the page (an ArrayBuffer arrives as
        // an empty object), and text of that size is slow to build, so the reply names
        // the bytes (marked "b") and the bridge script fetches them as an ArrayBuffer.
        return "b" + hold(std::move(*bytes));
    }
    const json& value = std::get<json>(result.value());
    return json{{"ok", value}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string delivery_script(const std::string& event, const json& payload) {
    // The name is tested first because a page where the bridge script returned early has no such
    // function; the expression then does nothing. Dumping the names as JSON quotes and escapes
    // them. Only the payload replaces invalid UTF-8, so the event name must be valid.
    return "window[" + json(delivery_name()).dump() + "] && window[" + json(delivery_name()).dump() + "](" +
           json(event).dump() + ", " + payload.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
}

std::string HeldBytes::hold(const std::string& label, Bytes bytes) {
    std::string token = random_token();
    held_[token] = Held{label, std::make_shared<const Bytes>(std::move(bytes))};
    return token;
}

std::shared_ptr<const Bytes> HeldBytes::collect(const std::string& token, const std::string& label) {
    // A token asked for under the wrong label stays held, so the right window can still collect
    // it.
    auto found = held_.find(token);
    // Only the window that was answered may collect its bytes.
    if (found == held_.end() || found->second.label != label) return nullptr;
    // Moved out before the erase, which destroys the entry; a second collect of the same token
    // finds nothing.
    auto bytes = std::move(found->second.bytes);
    held_.erase(found);
    return bytes;
}

// An unknown or already collected token is ignored.
void HeldBytes::drop(const std::string& token) { held_.erase(token); }

HeldBytes& held_bytes() {
    static HeldBytes held;
    return held;
}

// Kept apart from held_bytes, so a token given for an upload finds nothing among the answers, and
// the other way round.
HeldBytes& uploaded_bytes() {
    static HeldBytes uploaded;
    return uploaded;
}

}  // namespace quorvel::platform
