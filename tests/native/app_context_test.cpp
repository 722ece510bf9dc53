// The compiled-in capability, as the host reads it at start.
#include "lib/app_context.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AppContext, GrantsTheAiKeyCommandsToTheMainWindowOnly) {
    const auto context = quorvel::lib::build_app_context();
    for (const char* command : {"read_ai_keys", "store_ai_keys", "clear_ai_keys"}) {
        EXPECT_FALSE(context.granted.contains(command)) << command;
        ASSERT_TRUE(context.granted_to_window.contains("main"));
        EXPECT_TRUE(context.granted_to_window.at("main").contains(command)) << command;
    }
    EXPECT_FALSE(context.granted_to_window.contains("pdf-preview"));
    EXPECT_FALSE(context.granted_to_window.contains("pdf-printer"));
    EXPECT_TRUE(context.granted.contains("read_refresh_token"));
}

TEST(AppContext, ReadsACapabilityWithoutWindowGrants) {
    const auto context =
        quorvel::lib::parse_app_context(R"({"productName": "Q", "version": "1", "identifier": "q"})",
                                        R"({"windows": ["main"], "permissions": ["allow-read-refresh-token"]})");
    EXPECT_TRUE(context.granted.contains("read_refresh_token"));
    EXPECT_TRUE(context.granted_to_window.empty());
}

}  // namespace
