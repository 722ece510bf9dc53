/*
 * Connects the page's four HTTP commands to one shared HttpClient. A request goes through them in
 * order: fetch checks the described request and opens it for an id, fetch_send waits for the head,
 * and fetch_read_body is repeated until its flag byte says the body has ended. fetch_cancel may
 * come in between. Arguments are checked by hand here, and a bad one gives a failure that names
 * its key before the client is called.
 */
#include "lib/http_plugin.hpp"

#include <sodium.h>

#include "platform/bridge.hpp"

namespace quorvel::lib {
namespace {

using nlohmann::json;
using platform::Answer;
using platform::BodyChunk;
using platform::Caller;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponseHead;
using platform::Reply;

Failure bad_argument(const std::string& command, const std::string& key, const std::string& expected) {
    return fail("invalid args `" + key + "` for command `" + command + "`: expected " + expected);
}

Result<Bytes> from_base64(const std::string& text) {
    // Room for the longest possible result plus slack: 4 characters give 6 bytes, of which at most
    // 3 are used, and resize then cuts the rest. Empty text gives an empty body.
    Bytes out(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    // No ignored characters and no end pointer, so a line break or trailing text makes the
    // decoding fail.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return fail("the request body is not base64 text");
    }
    out.resize(size);
    return out;
}

Result<std::uint64_t> request_id(const std::string& command, const json& args) {
    // Only a non-negative integer passes; -1, 1.5 and "1" are refused.
    if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_unsigned()) {
        return bad_argument(command, "rid", "a request id");
    }
    return args["rid"].get<std::uint64_t>();
}

}  // namespace

Result<HttpRequest> http_request_from_args(const json& args) {
    const std::string command = "plugin:http|fetch";
    if (!args.is_object()) return bad_argument(command, "url", "an argument object");
    HttpRequest request;
    if (!args.contains("url") || !args["url"].is_string()) return bad_argument(command, "url", "a string");
    request.url = args["url"].get<std::string>();
    // For method, headers and body, null counts as absent and leaves the HttpRequest default in
    // place.
    if (args.contains("method") && !args["method"].is_null()) {
        if (!args["method"].is_string()) return bad_argument(command, "method", "a string");
        request.method = args["method"].get<std::string>();
    }
    if (args.contains("headers") && !args["headers"].is_null()) {
        if (!args["headers"].is_array()) return bad_argument(command, "headers", "a list of [name, value] pairs");
        // Pairs in a list, unlike an object's keys, keep their order and allow a repeated name.
        for (const json& pair : args["headers"]) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                return bad_argument(command, "headers", "a list of [name, value] pairs");
            }
            request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    if (args.contains("body") && !args["body"].is_null()) {
        if (!args["body"].is_string()) return bad_argument(command, "body", "base64 text or null");
        auto body = from_base64(args["body"].get<std::string>());
        if (!body) return fail(body.error());
        request.body = std::move(*body);
    }
    return request;
}

json http_head_to_json(const HttpResponseHead& head) {
    json headers = json::array();
    // Written as pairs too, so repeated response headers such as Set-Cookie all survive.
    for (const auto& [name, value] : head.headers) headers.push_back(json::array({name, value}));
    return {{"status", head.status}, {"statusText", head.status_text}, {"url", head.url}, {"headers", headers}};
}

Bytes http_chunk_answer(const BodyChunk& chunk) {
    Bytes out;
    out.reserve(chunk.bytes.size() + 1);
    out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    // The flag goes last, so the reader strips one byte from the end: 3 body bytes make 4, and an
    // empty final chunk is the single byte 1.
    out.push_back(chunk.end ? 1 : 0);
    return out;
}

// Each handler captures its own shared_ptr, which keeps the client alive after this function
// returns.
void register_http_plugin(std::shared_ptr<HttpClient> client) {
    platform::register_sync_command("plugin:http|fetch", [client](const Caller&, const json& args) -> Reply {
        auto request = http_request_from_args(args);
        if (!request) return fail(request.error());
        auto id = client->open(std::move(*request));
        if (!id) return fail(id.error());
        return Answer{json(*id)};
    });
    // Both may wait as long as the server takes: each gets a thread of its own.
    platform::register_async_command(
        "plugin:http|fetch_send",
        [client](const Caller&, const json& args) -> Reply {
            auto id = request_id("plugin:http|fetch_send", args);
            if (!id) return fail(id.error());
            auto head = client->send(*id);
            if (!head) return fail(head.error());
            return Answer{http_head_to_json(*head)};
        },
        true);
    platform::register_async_command(
        "plugin:http|fetch_read_body",
        [client](const Caller&, const json& args) -> Reply {
            auto id = request_id("plugin:http|fetch_read_body", args);
            if (!id) return fail(id.error());
            auto chunk = client->read_body(*id);
            if (!chunk) return fail(chunk.error());
            return Answer{http_chunk_answer(*chunk)};
        },
        true);
    platform::register_sync_command("plugin:http|fetch_cancel", [client](const Caller&, const json& args) -> Reply {
        auto id = request_id("plugin:http|fetch_cancel", args);
        if (!id) return fail(id.error());
        // Answers null without reporting whether a transfer was still running.
        client->cancel(*id);
        return Answer{json(nullptr)};
    });
}

}  // namespace quorvel::lib
