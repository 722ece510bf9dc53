// The page side of the command bridge and its transport. The bridge script is injected at
// document start into the top frame only, and defines window.__QUORVEL_HOST__ only when
// the page's origin is the admitted one. Every call carries a secret made for this run
// that only that script knows, so a frame of another origin (which WebKit also lets post
// to the message handler) cannot call the host; the host checks the web view's own
// address as well.
#include <map>
#include <random>


#include "platform/application.hpp"
#include "platform/bridge.hpp"
#include "platform/events.hpp"
#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/window.hpp"

namespace quorvel::platform {
namespace gtk {
namespace {

std::string random_token() {
    std::random_device source;  // the kernel's random source on Linux
    std::string token;
    static constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += digits[source() % 16];
    return token;
}

const std::string& call_secret() {
    static const std::string secret = random_token();
    return secret;
}

// Named unguessably so that a page's own globals cannot collide with it.
const std::string& delivery_name() {
    static const std::string name = "__quorvel_deliver_" + random_token();
    return name;
}

// The scheme from which a page collects raw-byte answers (see hold_bytes).
constexpr const char* bytes_scheme = "quorvel-bytes";

std::string service_origin() {
    const char* configured = g_getenv("QUORVEL_SERVICE_ORIGIN");
    return configured != nullptr && *configured != '\0' ? configured : QUORVEL_DEFAULT_SERVICE_ORIGIN;
}

std::string bridge_script(const std::string& label) {
    const json settings = {
        {"secret", call_secret()},   {"deliver", delivery_name()}, {"label", label},
        {"origin", access().admitted_origin}, {"serviceOrigin", service_origin()},
        {"bytesBase", std::string(bytes_scheme) + "://answer/"},
    };
    return "(function (settings) {\n" R"JS(
  "use strict";
  if (window !== window.top || window.location.origin !== settings.origin) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse, stringify = JSON.stringify;
  const listeners = new Map();

  function invoke(command, args, options) {
    let message;
    try {
      message = stringify({ s: settings.secret, c: String(command), a: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(command) + ": the arguments cannot be sent: " + String(error));
    }
    return post(message).then(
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
})JS" ")(" + settings.dump() + ");";
}

// Raw-byte answers wait here, by a token that only the calling page is told, until that
// page fetches them once from the "quorvel-bytes" scheme. Main thread only.
constexpr guint unfetched_bytes_lifetime_s = 60;

struct HeldBytes {
    std::string label;
    GBytes* bytes;
};
std::map<std::string, HeldBytes>& held_bytes() {
    static std::map<std::string, HeldBytes> held;
    return held;
}

void drop_held(const std::string& token) {
    auto found = held_bytes().find(token);
    if (found == held_bytes().end()) return;
    g_bytes_unref(found->second.bytes);
    held_bytes().erase(found);
}

std::string hold_bytes(const std::string& label, Bytes bytes) {
    auto* owned = new Bytes(std::move(bytes));
    GBytes* shared = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
    std::string token = random_token();
    held_bytes()[token] = HeldBytes{label, shared};
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, unfetched_bytes_lifetime_s,
                               [](gpointer data) {
                                   drop_held(*static_cast<std::string*>(data));
                                   return G_SOURCE_REMOVE;
                               },
                               new std::string(token), [](gpointer data) { delete static_cast<std::string*>(data); });
    return token;
}

void refuse(WebKitURISchemeRequest* request) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such answer"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_bytes_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    const std::string token = path.starts_with('/') ? path.substr(1) : path;
    auto found = held_bytes().find(token);
    // Only the window that was answered may collect its bytes.
    if (found == held_bytes().end() || label_of(webkit_uri_scheme_request_get_web_view(request)) != found->second.label) {
        return refuse(request);
    }
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(found->second.bytes));
    const auto size = static_cast<gint64>(g_bytes_get_size(found->second.bytes));
    drop_held(token);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", access().admitted_origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void reply_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

void reply_error(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& message) {
    reply_text(reply, context, json{{"err", message}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Holds what is needed to answer on the main thread, however late the answer comes.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string label;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c, std::string l)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))), label(std::move(l)) {}
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void answer(Reply result) {
        if (!result.ok()) return reply_error(reply, context, result.error());
        if (auto* bytes = std::get_if<Bytes>(&result.value())) {
            // A reply carries no binary data across to the page (an ArrayBuffer arrives as
            // an empty object), and text of that size is slow to build, so the reply names
            // the bytes (marked "b") and the bridge script fetches them as an ArrayBuffer.
            return reply_text(reply, context, "b" + hold_bytes(label, std::move(*bytes)));
        }
        const json& value = std::get<json>(result.value());
        reply_text(reply, context, json{{"ok", value}}.dump(-1, ' ', false, json::error_handler_t::replace));
    }
};

Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& label) {
    auto pending = std::make_shared<PendingReply>(reply, context, label);
    return [pending](Reply result) {
        if (on_main_thread()) return pending->answer(std::move(result));
        run_on_main([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); });
    };
}

gboolean on_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    JSCContext* context = jsc_value_get_context(value);
    const std::string label = static_cast<const char*>(data);
    if (!jsc_value_is_string(value)) {
        reply_error(reply, context, "the host was sent a malformed message");
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    json message = json::parse(text.get(), nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("c") || !message["c"].is_string() ||
        !message.contains("s") || !message["s"].is_string()) {
        reply_error(reply, context, "the host was sent a malformed message");
        return TRUE;
    }
    const std::string command = message["c"].get<std::string>();
    WebKitWebView* view = native_web_view(label);
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    if (message["s"].get<std::string>() != call_secret() || uri == nullptr) {
        reply_error(reply, context, "command " + command + " not allowed from this window or origin");
        return TRUE;
    }
    const Caller caller{label, origin_of(uri)};
    handle_call(caller, command, message.contains("a") ? message["a"] : json::object(),
                responder_for(reply, context, label));
    return TRUE;
}

void deliver(const std::string& label, const std::string& event, const json& payload) {
    WebKitWebView* view = native_web_view(label);
    if (view == nullptr) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || origin_of(uri) != access().admitted_origin) return;
    const std::string script = "window[" + json(delivery_name()).dump() + "] && window[" + json(delivery_name()).dump() +
                               "](" + json(event).dump() + ", " +
                               payload.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// WebKit's allow-list patterns carry no port ("http://127.0.0.1/*"); the script itself
// compares the whole origin.
std::string allow_pattern(const std::string& origin) {
    const auto host_start = origin.find("://") + 3;
    const auto port = origin.rfind(':');
    const auto bracket = origin.rfind(']');
    const bool has_port = port != std::string::npos && port >= host_start && (bracket == std::string::npos || port > bracket);
    return origin.substr(0, has_port ? port : origin.size()) + "/*";
}

}  // namespace

void register_bytes_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, bytes_scheme, on_bytes_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                               bytes_scheme);
}

void install_bridge(WebKitUserContentManager* content, const std::string& label) {
    const std::string pattern = allow_pattern(access().admitted_origin);
    const gchar* allow[] = {pattern.c_str(), nullptr};
    const std::string source = bridge_script(label);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect_data(content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_message),
                          g_strdup(label.c_str()), reinterpret_cast<GClosureNotify>(+[](gpointer d, GClosure*) { g_free(d); }),
                          GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorvel", nullptr);
}

}  // namespace gtk

void emit_to(const std::string& label, const std::string& event, const json& payload) {
    run_on_main([label, event, payload] { gtk::deliver(label, event, payload); });
}

void emit_all(const std::string& event, const json& payload) {
    run_on_main([event, payload] {
        for (const auto& label : window_labels()) gtk::deliver(label, event, payload);
    });
}

}  // namespace quorvel::platform
