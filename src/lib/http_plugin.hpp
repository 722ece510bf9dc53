#pragma once
// The page's commands of the HTTP client (web/api/host_fetch.ts is the other end):
//
//   "plugin:http|fetch"           {method, url, headers: [[name, value], ...], body: base64 or null}
//                                 -> the request id (number). The URL is checked against the
//                                 scope here; nothing is sent yet. Main thread, answers at once.
//   "plugin:http|fetch_send"      {rid} -> {status, statusText, url, headers: [[name, value], ...]}
//                                 once the response head is there. A thread of its own.
//   "plugin:http|fetch_read_body" {rid} -> raw bytes: the body's next bytes and one flag byte,
//                                 1 when the body has ended, else 0. A thread of its own; it
//                                 waits until there is something to hand over.
//   "plugin:http|fetch_cancel"    {rid} -> null. Stops the transfer; waiters answer
//                                 "Request cancelled".
//
// A transport failure answers "network error: {detail}" (see platform/http_client.hpp).
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/http_client.hpp"

namespace quorvel::lib {

// The request the page described; a failure names what was wrong with it.
Result<platform::HttpRequest> http_request_from_args(const nlohmann::json& args);
nlohmann::json http_head_to_json(const platform::HttpResponseHead& head);
// The chunk followed by its end flag.
Bytes http_chunk_answer(const platform::BodyChunk& chunk);

// Registers the four commands with the bridge; the client lives as long as the process.
void register_http_plugin(std::shared_ptr<platform::HttpClient> client);

}  // namespace quorvel::lib
