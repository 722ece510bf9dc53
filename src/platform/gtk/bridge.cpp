// The command bridge's transport on WebKitGTK: the bridge script as a user script, calls as
// script messages with a reply, raw-byte answers served from their own URI scheme. What the
// script and the host say to each other is in bridge_protocol.cpp.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/bridge.hpp"
#include "platform/bridge_protocol.hpp"
#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/main_thread.hpp"

namespace quorvel::platform {
namespace gtk {
namespace {

// A page that never fetches its bytes does not keep them longer than this.
constexpr guint unfetched_bytes_lifetime_s = 60;

// Ends the request as "not found" for both a token that yields nothing and an upload whose body
// could not be read. WebKit does not take over the error, so the holder frees it here.
void refuse(WebKitURISchemeRequest* request) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such answer"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Stores the bytes under a new token and starts a one-shot timer that drops them. The timer keeps
// only a pointer to `place`, which must therefore outlive the timeout. Nothing cancels the timer
// when the bytes are collected first, so `drop` also runs for tokens that were already collected.
std::string hold_for(HeldBytes& place, const std::string& label, Bytes bytes) {
    std::string token = place.hold(label, std::move(bytes));
    struct Entry {
        HeldBytes* place;
        std::string token;
    };
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, unfetched_bytes_lifetime_s,
        [](gpointer data) {
            const auto& entry = UserData<Entry>::of(data);
            entry.place->drop(entry.token);
            return G_SOURCE_REMOVE;
        },
        UserData<Entry>::give(Entry{&place, token}), UserData<Entry>::destroy);
    return token;
}

std::string hold_bytes(const std::string& label, Bytes bytes) {
    return hold_for(held_bytes(), label, std::move(bytes));
}

void answer_text(WebKitURISchemeRequest* request, const std::string& text) {
    // g_bytes_new copies the text, so the stream can go on reading after the caller's string is
    // gone.
    GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(text.size())));
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The page's own origin differs from that of the bytes scheme, so without this header its
    // fetch could not read the answer.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", access().admitted_origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Bytes a page sends ahead of the call that names them: read whole, held for that page's
// window, answered with their token.
void on_bytes_upload(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    Bytes bytes;
    // A request without a body is held as zero bytes and still gets a token.
    if (body) {
        std::uint8_t chunk[65536];
        for (;;) {
            // One read may return less than a full chunk, so only `read` bytes are appended and
            // only 0 means the end. A body of 150000 bytes needs at least three reads, such as
            // 65536, 65536 and 18928, before the one that returns 0. An error discards what was
            // read so far.
            const gssize read = g_input_stream_read(body.get(), chunk, sizeof chunk, nullptr, nullptr);
            if (read < 0) return refuse(request);
            if (read == 0) break;
            bytes.insert(bytes.end(), chunk, chunk + read);
        }
    }
    const std::string label = label_of(webkit_uri_scheme_request_get_web_view(request));
    answer_text(request, hold_for(uploaded_bytes(), label, std::move(bytes)));
}

void on_bytes_request(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A POST is an upload whatever its path; for other methods the path is the token, so "/abc"
    // asks for "abc".
    if (method != nullptr && std::string(method) == "POST") return on_bytes_upload(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string path = raw_path != nullptr ? raw_path : "";
    const std::string token = path.starts_with('/') ? path.substr(1) : path;
    // The label comes from the view that made the request, not from the request's content, so the
    // lookup is tied to the asking window.
    auto held = held_bytes().collect(token, label_of(webkit_uri_scheme_request_get_web_view(request)));
    if (!held) return refuse(request);
    // The stream reads the held bytes in place; GLib lets go of them with the last reference.
    const auto* data = held->data();
    // Pointer and size are taken before `held` is moved from, because the order in which call
    // arguments are evaluated is not fixed. The pointer stays good, since moving the shared_ptr
    // does not move the bytes.
    const auto size = held->size();
    GBytesPtr bytes(g_bytes_new_with_free_func(data, size, UserData<std::shared_ptr<const Bytes>>::destroy,
                                               UserData<std::shared_ptr<const Bytes>>::give(std::move(held))));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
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

// Errors travel as an ordinary return value encoded by error_text, so the page's promise resolves
// for them too instead of being rejected by WebKit.
void reply_error(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& message) {
    reply_text(reply, context, error_text(message));
}

// Holds what is needed to answer on the main thread, however late the answer comes.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
    std::string label;
    // WebKit lends the reply and context only for the length of the signal handler, so both get a
    // reference of their own here.
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c, std::string l)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))), label(std::move(l)) {}
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
    // A copy would release the same reply reference a second time in its destructor.
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Must run on the main thread. The inner, qualified reply_text turns the result into text and
    // the outer one sends it; raw bytes are thus already held under this window's label when the
    // page learns their token.
    void answer(Reply result) {
        reply_text(reply, context.get(), platform::reply_text(std::move(result), [this](Bytes bytes) {
                       return hold_bytes(label, std::move(bytes));
                   }));
    }
};

Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& label) {
    // Shared because PendingReply cannot be copied while a responder can; every copy answers the
    // same message.
    auto pending = std::make_shared<PendingReply>(reply, context, label);
    return [pending](Reply result) {
        if (on_main_thread()) return pending->answer(std::move(result));
        run_on_main([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); });
    };
}

// Checks a page's message in stages and passes it to handle_call only when all of them hold. Each
// failed stage answers with an error itself, so the page is not left waiting. TRUE tells WebKit
// the message is handled, even when the reply comes later.
gboolean on_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    JSCContext* context = jsc_value_get_context(value);
    const std::string label = UserData<std::string>::of(data);
    if (!jsc_value_is_string(value)) {
        reply_error(reply, context, kMalformedMessage);
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    auto call = read_page_call(text.get(), [&label](const std::string& token) -> std::optional<Bytes> {
        auto sent = uploaded_bytes().collect(token, label);
        // Held bytes are shared and const, so the call gets its own copy; a token that yields
        // nothing becomes nullopt for read_page_call to deal with.
        return sent ? std::optional<Bytes>(*sent) : std::nullopt;
    });
    if (!call) {
        reply_error(reply, context, call.error());
        return TRUE;
    }
    // The address is read from the view as it stands now, never from the message. A window that is
    // already gone has no view, hence no address, and its call is refused.
    WebKitWebView* view = native_web_view(label);
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    if (!call->knows_secret || uri == nullptr) {
        reply_error(reply, context, "command " + call->command + " not allowed from this window or origin");
        return TRUE;
    }
    // Comes after the secret check, so a page without the secret gets only the general message and
    // not this specific reason.
    if (call->refusal) {
        reply_error(reply, context, *call->refusal);
        return TRUE;
    }
    const Caller caller{label, origin_of(uri)};
    handle_call(caller, call->command, std::move(call->args), responder_for(reply, context, label));
    return TRUE;
}

}  // namespace

void register_bytes_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kBytesScheme, on_bytes_request, nullptr, nullptr);
    // Lets pages of another origin fetch from the scheme under CORS rules; the responses'
    // allow-origin header depends on it.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context),
                                                                kBytesScheme);
}

void install_bridge(WebKitUserContentManager* content, const std::string& label) {
    const std::string pattern = allow_pattern(access().admitted_origin);
    const gchar* allow[] = {pattern.c_str(), nullptr};
    const std::string source = bridge_script(label);
    // Injected at document start so that the bridge exists before the page's own scripts run, and
    // in the top frame only, so embedded frames do not get it.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference, so ours is released.
    webkit_user_script_unref(script);
    // Connected before the handler name is registered, so no message can arrive without a
    // receiver. The signal's detail after "::" must equal the registered name.
    g_signal_connect_data(content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_message),
                          UserData<std::string>::give(label), UserData<std::string>::destroy_closure, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorvel", nullptr);
}

}  // namespace gtk

}  // namespace quorvel::platform
