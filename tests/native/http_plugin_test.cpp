/*
 * Checks the translation between the page's JSON and the client's types: arguments become a
 * request, with a base64 body decoded to bytes, while a response head goes back as JSON and a body
 * chunk as raw bytes. No request is sent.
 */
#include "lib/http_plugin.hpp"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::platform;
using namespace quorvel::lib;
using nlohmann::json;

namespace {

TEST(HttpPlugin, ReadsTheRequestThePageDescribes) {
    auto request = http_request_from_args(
        {{"method", "POST"},
         {"url", "http://127.0.0.1:5290/api/v1/import/archive"},
         {"headers", json::array({json::array({"content-type", "multipart/form-data; boundary=b"})})},
         // 0x00 0xFF 0x0D 0x0A 0x80
         {"body", "AP8NCoA="}});
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->url, "http://127.0.0.1:5290/api/v1/import/archive");
    ASSERT_EQ(request->headers.size(), 1u);
    EXPECT_EQ(request->headers[0].second, "multipart/form-data; boundary=b");
    EXPECT_EQ(request->body.value(), (Bytes{0x00, 0xFF, 0x0D, 0x0A, 0x80}));

    // A null body counts as no body at all, not as an empty one, and a missing method means GET.
    auto bare = http_request_from_args({{"url", "http://127.0.0.1:5290/x"}, {"body", nullptr}});
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->method, "GET");
    EXPECT_FALSE(bare->body.has_value());
}

TEST(HttpPlugin, RefusesMalformedRequests) {
    // In order: no url, a url that is a number, a header that is no pair, a header value that is a
    // number, a body that is not base64 and a body that is no string.
    const json cases[] = {
        json::object(),
        {{"url", 5}},
        {{"url", "http://127.0.0.1/"}, {"headers", json::array({"name: value"})}},
        {{"url", "http://127.0.0.1/"}, {"headers", json::array({json::array({"a", 1})})}},
        {{"url", "http://127.0.0.1/"}, {"body", "not base64!"}},
        {{"url", "http://127.0.0.1/"}, {"body", json::array({1, 2})}},
    };
    for (const json& args : cases) EXPECT_FALSE(http_request_from_args(args).ok()) << args.dump();
}

TEST(HttpPlugin, AnswersTheHeadAndChunksInTheWireForm) {
    // Two headers of one name must both survive, which is why the wire form is a list of pairs: an
    // object would keep one ETag.
    HttpResponseHead head{304, "Not Modified", "http://127.0.0.1:5290/doc", {{"ETag", "\"v1\""}, {"ETag", "\"v2\""}}};
    EXPECT_EQ(http_head_to_json(head),
              json::parse(R"({"status":304,"statusText":"Not Modified","url":"http://127.0.0.1:5290/doc",
                              "headers":[["ETag","\"v1\""],["ETag","\"v2\""]]})"));
    // The last byte is the end flag, so "ab" with more to come is 'a', 'b', 0, and an empty last
    // chunk is the single byte 1.
    EXPECT_EQ(http_chunk_answer({{'a', 'b'}, false}), (Bytes{'a', 'b', 0}));
    EXPECT_EQ(http_chunk_answer({{}, true}), (Bytes{1}));
}

}  // namespace
