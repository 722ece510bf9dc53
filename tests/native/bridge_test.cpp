/*
 * Checks the two stages a page's call passes through. The Bridge tests start at handle_call with a
 * ready caller, command and arguments: the fixture sets the access rules and registers small
 * commands, and through_bridge turns the callback into a return value to compare. The PageCall
 * tests cover the stage before it, where read_page_call turns message text into a command and
 * arguments, limits their nesting and swaps upload tokens for bytes. Those need no access rules or
 * registered commands, so they use no fixture.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/bridge.hpp"
#include "platform/bridge_protocol.hpp"

namespace {

using namespace quorvel::platform;

// Calls through the access check and answers what the page would see.
Reply through_bridge(const Caller& caller, const std::string& command, const json& args = json::object()) {
    // The callback writes to this local, so the helper suits only commands that answer before
    // handle_call returns. A call left unanswered becomes a failed reply, which the assertions can
    // report.
    std::optional<Reply> answer;
    handle_call(caller, command, args, [&](Reply reply) { answer = std::move(reply); });
    return answer ? std::move(*answer) : Reply(quorvel::fail("<no answer>"));
}

// SetUp runs before each test of this fixture, and the rules and commands go in through free
// functions, so repeated runs in one process set the same names again.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        set_access({"http://127.0.0.1:5274",
                    {"main", "pdf-preview"},
                    {"plugin:test|echo", "plugin:test|ungranted-missing"},
                    {{"main", {"plugin:test|main-only"}}}});
        register_sync_command("plugin:test|main-only",
                              [](const Caller&, const json&) -> Reply { return Answer{json("only main")}; });
        register_sync_command("plugin:test|echo", [](const Caller& caller, const json& object) -> Reply {
            return Answer{
                json{{"label", caller.label}, {"text", Args("plugin:test|echo", object).get<std::string>("text")}}};
        });
        // Registered but left out of the grants above, so a refusal must come from the access
        // check and not from a failed lookup.
        register_sync_command("plugin:test|secret",
                              [](const Caller&, const json&) -> Reply { return Answer{json("no")}; });
    }
};

TEST_F(Bridge, HandsAdmittedCallsToTheRegisteredCommand) {
    Reply reply = through_bridge({"pdf-preview", "http://127.0.0.1:5274"}, "plugin:test|echo", {{"text", "hi"}});
    ASSERT_TRUE(reply.ok()) << reply.error();
    // The label is taken from the caller, which shows that the command receives the window's
    // identity along with the arguments.
    EXPECT_EQ(std::get<json>(*reply), (json{{"label", "pdf-preview"}, {"text", "hi"}}));
}

TEST_F(Bridge, RefusesOtherOriginsWindowsAndUngrantedCommands) {
    struct Case {
        Caller caller;
        std::string command;
        std::string error;
    };
    // Origins must match as written: another port fails, and so does localhost in place of
    // 127.0.0.1. The main-only call from port 5275 shows that window and origin are judged before
    // the command. The last command is in the granted list but never registered, so it passes the
    // access check and ends as "not found".
    const Case cases[] = {
        {{"main", "http://127.0.0.1:5275"},
         "plugin:test|echo",
         "command plugin:test|echo not allowed from this window or origin"},
        {{"main", "http://localhost:5274"},
         "plugin:test|echo",
         "command plugin:test|echo not allowed from this window or origin"},
        {{"stray", "http://127.0.0.1:5274"},
         "plugin:test|echo",
         "command plugin:test|echo not allowed from this window or origin"},
        {{"main", "http://127.0.0.1:5274"}, "plugin:test|secret", "command plugin:test|secret not allowed"},
        {{"pdf-preview", "http://127.0.0.1:5274"},
         "plugin:test|main-only",
         "command plugin:test|main-only not allowed"},
        {{"main", "http://127.0.0.1:5275"},
         "plugin:test|main-only",
         "command plugin:test|main-only not allowed from this window or origin"},
        {{"main", "http://127.0.0.1:5274"},
         "plugin:test|ungranted-missing",
         "command plugin:test|ungranted-missing not found"},
    };
    for (const Case& c : cases) {
        // With valid text, echo would succeed if it were let through, so a failure here cannot
        // come from its arguments.
        Reply reply = through_bridge(c.caller, c.command, {{"text", "hi"}});
        ASSERT_FALSE(reply.ok()) << c.command;
        EXPECT_EQ(reply.error(), c.error);
    }
}

TEST_F(Bridge, AdmitsACommandGrantedToOneWindowFromThatWindowOnly) {
    Reply reply = through_bridge({"main", "http://127.0.0.1:5274"}, "plugin:test|main-only");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(std::get<json>(*reply), json("only main"));
}

TEST_F(Bridge, TurnsAConversionFailureIntoTheArgumentError) {
    // The key is present but null, so the error speaks of the wrong type. The echo command has no
    // handling of its own for this.
    Reply reply = through_bridge({"main", "http://127.0.0.1:5274"}, "plugin:test|echo", {{"text", nullptr}});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "invalid args `text` for command `plugin:test|echo`: expected a string, found null");
}

// Depth counts only the arrays: a depth of 2 gives "deep":[[]] inside the argument object.
std::string nested_message(std::size_t depth) {
    return R"({"s":"guess","c":"plugin:test|echo","a":{"text":"hi","deep":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
}

TEST(PageCall, RefusesArgumentsNestedPastTheLimitWithoutBuildingThem) {
    struct Case {
        std::size_t depth;
        bool refused;
    };
    // The message and the argument object take two levels of the limit.
    const Case cases[] = {{10, false}, {kMaxArgumentNesting - 2, false}, {kMaxArgumentNesting, true}, {300'000, true}};
    for (const Case& c : cases) {
        auto call = read_page_call(nested_message(c.depth));
        // Too much nesting does not fail the read: the call still carries its command, and the
        // refusal travels beside it.
        ASSERT_TRUE(call.ok()) << c.depth;
        EXPECT_EQ(call->command, "plugin:test|echo");
        EXPECT_EQ(call->refusal.has_value(), c.refused) << c.depth;
        if (c.refused) {
            EXPECT_EQ(*call->refusal,
                      "invalid args for command `plugin:test|echo`: the arguments are nested deeper than 128 levels");
        } else {
            EXPECT_EQ(call->args["text"], "hi");
        }
    }
}

}  // namespace

namespace {

// Uploads by token, each taken once, as the transport keeps them.
TakeUpload uploads(std::map<std::string, quorvel::Bytes> held) {
    // Copies of the returned function share this one map, so a token taken through one copy is
    // gone for the others too.
    auto shared = std::make_shared<std::map<std::string, quorvel::Bytes>>(std::move(held));
    return [shared](const std::string& token) -> std::optional<quorvel::Bytes> {
        auto found = shared->find(token);
        if (found == shared->end()) return std::nullopt;
        // The bytes are moved out first, because erase destroys the entry they live in.
        auto bytes = std::move(found->second);
        shared->erase(found);
        return bytes;
    };
}

TEST(PageCall, PutsUploadedBytesWhereTheirStandInsAre) {
    // The tokens appear in the opposite order to the uploads and at different depths, so bytes
    // must be matched by token and not by position.
    const std::string text = R"({"s":"x","c":"save_export","a":{"name":"a.pdf","bytes":{"__quorvel_bytes__":"t2"},)"
                             R"("nested":[{"__quorvel_bytes__":"t1"}]}})";
    auto call = read_page_call(text, uploads({{"t1", {7}}, {"t2", {37, 80, 68, 70}}}));
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(Args("save_export", call->args).get<quorvel::Bytes>("bytes"), (quorvel::Bytes{37, 80, 68, 70}));
    EXPECT_EQ(call->args["nested"][0].get_binary(), (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(Args("save_export", call->args).get<std::string>("name"), "a.pdf");
}

TEST(PageCall, RefusesAStandInThatNamesNoUpload) {
    // An unknown token, a token that is not a string, and one token used twice: the first use
    // takes the upload and leaves nothing for the second. Each fails the whole message, unlike
    // excessive nesting.
    for (const char* text :
         {R"({"s":"x","c":"c","a":{"bytes":{"__quorvel_bytes__":"unknown"}}})",
          R"({"s":"x","c":"c","a":{"bytes":{"__quorvel_bytes__":0}}})",
          R"({"s":"x","c":"c","a":{"one":{"__quorvel_bytes__":"t"},"two":{"__quorvel_bytes__":"t"}}})"}) {
        auto call = read_page_call(text, uploads({{"t", {1}}}));
        ASSERT_FALSE(call.ok()) << text;
        EXPECT_EQ(call.error(), kMalformedMessage);
    }
}

TEST(PageCall, StillTakesBytesAsAnArrayOfNumbers) {
    // No upload source is passed here. The same get<Bytes> that reads uploaded bytes must also
    // accept a plain JSON array.
    auto call = read_page_call(R"({"s":"x","c":"save_export","a":{"bytes":[80,75]}})");
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(Args("save_export", call->args).get<quorvel::Bytes>("bytes"), (quorvel::Bytes{80, 75}));
}

}  // namespace
