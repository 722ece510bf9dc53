/*
 * Checks that parse_url and origin() turn an address into scheme, host and port: lower case,
 * without path or query, and without the scheme's default port, as with 80 for http.
 */
#include <gtest/gtest.h>

#include "platform/url.hpp"

namespace {

TEST(Url, OriginIsWhatTheWebViewReportsForThePage) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:5274", "http://127.0.0.1:5274"},
        {"http://localhost:5273/", "http://localhost:5273"},
        {"HTTP://LocalHost:5273/path?q=1", "http://localhost:5273"},
        {"http://127.0.0.1:80/", "http://127.0.0.1"},
        {"https://example.com:443/x", "https://example.com"},
        {"https://example.com/", "https://example.com"},
    };
    for (auto [text, origin] : cases) {
        auto url = quorvel::platform::parse_url(text);
        ASSERT_TRUE(url.ok()) << text << ": " << url.error();
        EXPECT_EQ(url->origin(), origin) << text;
    }
    // A mailto address has a scheme but no host, so it is refused like plain text.
    for (const char* bad : {"not a url", "", "/relative/path", "mailto:someone@example.com"}) {
        EXPECT_FALSE(quorvel::platform::parse_url(bad).ok()) << bad;
    }
}

}  // namespace
