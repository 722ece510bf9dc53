// An owner's AI keys against the real Secret Service of the desktop session
// (scripts/with-desktop.sh starts an unlocked gnome-keyring), and in a child process that has
// no session bus at all.
#include "vault/ai_keys.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vault/vault.hpp"

using namespace quorvel;
using nlohmann::json;

namespace {

// Tests run in parallel in one keyring: each process files under owners of its own.
std::string owner(const std::string& name) { return name + "-" + std::to_string(::getpid()); }

// What another program finds in the keychain under that attribute: one line per item.
std::string secret_tool_search(const std::string& attribute, const std::string& value) {
    // The error stream is merged in before grep, so secret lines are found on whichever stream
    // they come, and the other lines of each item are dropped. The value stands in single quotes
    // for the shell and so must not hold one itself.
    const std::string command = "secret-tool search --all service com.calvenish.quorvel.desktop " + attribute + " '" +
                                value + "' 2>&1 | grep '^secret = '";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

json maps(json keys, json research = json::object()) {
    return {{"keys", std::move(keys)}, {"researchKeys", std::move(research)}};
}

class AiKeysOnKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp() keeps the test body from running, so without a session bus these
        // tests are reported as skipped, not failed.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the desktop session of scripts/with-desktop.sh";
    }
};

TEST_F(AiKeysOnKeyring, KeepsOneItemPerOwnerHoldingTheLatestMaps) {
    const std::string a = owner("user_a"), b = owner("user_b");
    ASSERT_TRUE(vault::store_ai_keys(a, maps({{"openai", "sk-first"}})).ok());
    // Storing again under the same owner must replace the first item, not add a second; the search
    // below would show both.
    auto stored = vault::store_ai_keys(a, maps({{"openai", "sk-second"}}, {{"exa", "exa-key"}}));
    ASSERT_TRUE(stored.ok()) << stored.error();
    ASSERT_TRUE(vault::store_ai_keys(b, maps({{"gemini", "AIza-b"}})).ok());

    auto read = vault::read_ai_keys(a);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or(json()), maps({{"openai", "sk-second"}}, {{"exa", "exa-key"}}));
    // The text is exact because dump() writes no spaces and nlohmann's json keeps its keys sorted.
    // A single line also shows that one item is left.
    EXPECT_EQ(secret_tool_search("owner", a),
              "secret = {\"keys\":{\"openai\":\"sk-second\"},\"researchKeys\":{\"exa\":\"exa-key\"}}\n");
    EXPECT_EQ(vault::read_ai_keys(b)->value_or(json())["keys"], json({{"gemini", "AIza-b"}}));

    ASSERT_TRUE(vault::clear_ai_keys(a).ok());
    EXPECT_FALSE(vault::read_ai_keys(a)->has_value());
    EXPECT_TRUE(vault::read_ai_keys(b)->has_value());
    // The item is gone by now, so this meets the NoItem outcome, which clearing counts as success.
    EXPECT_TRUE(vault::clear_ai_keys(a).ok()) << "clearing twice";
    EXPECT_TRUE(vault::clear_ai_keys(b).ok());
    EXPECT_EQ(secret_tool_search("owner", b), "");
}

// Both kinds of item share the service name and here the same value, so only the way it is filed,
// as owner or as account, keeps them apart. Clearing one must leave the other.
TEST_F(AiKeysOnKeyring, NeverMeetsTheSignInTokenOfTheSameName) {
    const std::string name = owner("production");
    ASSERT_TRUE(vault::store_refresh_token(name, "refresh-token").ok());
    ASSERT_TRUE(vault::store_ai_keys(name, maps({{"xai", "xai-key"}})).ok());
    EXPECT_EQ(vault::read_refresh_token(name)->value_or(""), "refresh-token");
    ASSERT_TRUE(vault::clear_ai_keys(name).ok());
    EXPECT_EQ(vault::read_refresh_token(name)->value_or(""), "refresh-token");
    ASSERT_TRUE(vault::clear_refresh_token(name).ok());
}

TEST_F(AiKeysOnKeyring, KeepsKeysWithLineBreaksAndNulsAsTheyCame) {
    const std::string a = owner("user_odd");
    // The length 9 is given because a plain C string would end at the NUL: three characters, a
    // line break, the NUL and four more. JSON escapes both control characters, so the stored text
    // holds no raw NUL.
    const json odd = maps({{"openai", std::string("sk-\n\0-end", 9)}});
    ASSERT_TRUE(vault::store_ai_keys(a, odd).ok());
    EXPECT_EQ(vault::read_ai_keys(a)->value_or(json()), odd);
    ASSERT_TRUE(vault::clear_ai_keys(a).ok());
}

TEST_F(AiKeysOnKeyring, SaysSoWhenTheStoredItemIsNoSetOfKeys) {
    const std::string a = owner("user_broken");
    auto item = vault::ai_keys_item(a);
    ASSERT_TRUE(item.ok());
    // Written straight to the keychain, since store_ai_keys() would not let such a text through.
    ASSERT_EQ(platform::keychain_write(*item, "not json", "broken").outcome, platform::KeychainOutcome::Done);
    auto read = vault::read_ai_keys(a);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "could not read the keychain: the stored AI keys are not in a form this version reads");
    // Clearing never parses the secret, so an unreadable item can still be removed.
    ASSERT_TRUE(vault::clear_ai_keys(a).ok());
}

// These refusals come before a keychain call, so the test needs no session and no fixture. In the
// last case 100,000 characters of key and 40 of JSON around them (braces, names, quotes, the empty
// research map) give 100,040 bytes.
TEST(AiKeys, RefusesWhatItCannotFileOrKeep) {
    struct Case {
        std::string owner;
        json keys;
        std::string error;
    };
    const Case cases[] = {
        {"", maps(json::object()), "a keychain entry needs an owner"},
        {std::string("user\0a", 6), maps(json::object()), "a keychain owner cannot hold a NUL character"},
        {"user_a", json::array(),
         "could not write to the keychain: the AI keys must be two maps of provider names to texts"},
        {"user_a", maps({{"openai", 7}}),
         "could not write to the keychain: the AI keys must be two maps of provider names to texts"},
        {"user_a",
         {{"keys", json::object()}, {"researchKeys", "tavily"}},
         "could not write to the keychain: the AI keys must be two maps of provider names to texts"},
        {"user_a", maps({{"openai", std::string(100'000, 'k')}}),
         "could not write to the keychain: the AI keys are too long to keep (100040 bytes, at most 65536)"},
    };
    for (const Case& c : cases) {
        auto stored = vault::store_ai_keys(c.owner, c.keys);
        ASSERT_FALSE(stored.ok()) << c.error;
        EXPECT_EQ(stored.error(), c.error);
        // The error must not repeat the key; only the last case holds a run of k that could show
        // up.
        EXPECT_EQ(stored.error().find("kkkk"), std::string::npos);
    }
    EXPECT_EQ(vault::read_ai_keys("").error(), "a keychain entry needs an owner");
    EXPECT_EQ(vault::clear_ai_keys("").error(), "a keychain entry needs an owner");
}

// Runs in the child started below, whose environment has no session bus and no display.
TEST(AiKeysWithoutSecretService, Child) {
    if (!std::getenv("QUORVEL_AI_KEYS_CHILD")) GTEST_SKIP() << "runs only as the child of the test below";
    auto read = vault::read_ai_keys("user_a");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_FALSE(read->has_value());
    auto stored = vault::store_ai_keys("user_a", maps({{"openai", "sk-never-shown"}}));
    ASSERT_FALSE(stored.ok());
    EXPECT_TRUE(stored.error().starts_with("could not write to the keychain: ")) << stored.error();
    EXPECT_EQ(stored.error().find("sk-never-shown"), std::string::npos);
    auto cleared = vault::clear_ai_keys("user_a");
    // Clearing succeeds on NoItem, so a failure here shows that a missing service is not mistaken
    // for a missing item.
    ASSERT_FALSE(cleared.ok());
    EXPECT_TRUE(cleared.error().starts_with("could not clear the keychain: ")) << cleared.error();
}

TEST(AiKeysWithoutSecretService, ReadsNothingAndFailsToWriteOrClearWithoutHanging) {
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child runs this same binary anew with the changed environment. The variable keeps Child
    // from skipping, which would also exit with 0; if execl fails, 127 makes the parent's status
    // test fail, and _exit skips the exit handlers inherited from the parent.
    if (child == 0) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QUORVEL_AI_KEYS_CHILD", "1", 1);
        ::execl("/proc/self/exe", "quorvel_tests", "--gtest_filter=AiKeysWithoutSecretService.Child", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

}  // namespace
