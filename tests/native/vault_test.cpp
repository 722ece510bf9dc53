// The vault against the real Secret Service of the desktop session (scripts/with-desktop.sh
// starts an unlocked gnome-keyring), and in a child process that has no session bus at all.
#include "vault/vault.hpp"

#include "platform/keychain.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quorvel;

namespace {

// Each test process files its items under accounts of its own: tests run in parallel in one
// keyring.
std::string account(const std::string& name) { return name + "-" + std::to_string(::getpid()); }

// What another program sees in the keychain: the secrets of every item of that account.
std::string secret_tool_search(const std::string& instance) {
    // The account goes between single quotes in the shell, so it must hold none itself; account()
    // adds just a hyphen and digits. The grep keeps one line per item found, so a duplicate item
    // would show as a second line.
    const std::string command = "secret-tool search --all service com.calvenish.quorvel.desktop account '" + instance +
                                "' 2>&1 | grep '^secret = '";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        ::pclose(pipe);
    }
    return out;
}

class VaultOnKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the desktop session of scripts/with-desktop.sh";
    }
};

TEST_F(VaultOnKeyring, StoringTwiceLeavesOneItemWithTheSecondToken) {
    const std::string instance = account("production");
    ASSERT_TRUE(vault::store_refresh_token(instance, "first-token").ok());
    auto stored = vault::store_refresh_token(instance, "second-token");
    ASSERT_TRUE(stored.ok()) << stored.error();
    auto read = vault::read_refresh_token(instance);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value_or("<none>"), "second-token");
    // Reading would return a single token even if two items were filed. Searching from outside
    // with --all shows that the second store replaced the first item.
    EXPECT_EQ(secret_tool_search(instance), "secret = second-token\n");
    // The keyring outlives this process, so a test clears what it stored.
    EXPECT_TRUE(vault::clear_refresh_token(instance).ok());
}

TEST_F(VaultOnKeyring, InstancesAreIndependentAndClearingTwiceSucceeds) {
    const std::string production = account("production"), staging = account("staging");
    ASSERT_TRUE(vault::store_refresh_token(production, "p-token").ok());
    ASSERT_TRUE(vault::store_refresh_token(staging, "s-token").ok());
    ASSERT_TRUE(vault::clear_refresh_token(production).ok());
    EXPECT_EQ(vault::read_refresh_token(production)->value_or("<none>"), "<none>");
    EXPECT_EQ(vault::read_refresh_token(staging)->value_or("<none>"), "s-token");
    // The item is already gone by now, and clearing nothing counts as success.
    auto again = vault::clear_refresh_token(production);
    EXPECT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(vault::clear_refresh_token(staging).ok());
    EXPECT_EQ(secret_tool_search(staging), "");
}

TEST_F(VaultOnKeyring, NeverStoredReadsAsNothing) {
    auto read = vault::read_refresh_token(account("never-stored"));
    ASSERT_TRUE(read.ok()) << read.error();
    // An absent token is no error: the result is ok and holds no value.
    EXPECT_FALSE(read->has_value());
    EXPECT_TRUE(vault::clear_refresh_token(account("never-stored")).ok());
}

TEST(Vault, RefusesAnAccountNameItCannotFileUnder) {
    EXPECT_EQ(vault::read_refresh_token("").error(), "a keychain entry needs an account name");
    // The explicit length carries the NUL at index 4 into the string. From a plain literal the
    // name would end there, as "prod".
    EXPECT_EQ(vault::store_refresh_token(std::string("prod\0uction", 10), "t").error(),
              "a keychain account name cannot hold a NUL character");
}

// Runs in the child started below, whose environment has no session bus and no display.
TEST(VaultWithoutSecretService, Child) {
    if (!std::getenv("QUORVEL_VAULT_CHILD")) GTEST_SKIP() << "runs only as the child of the test below";
    auto read = vault::read_refresh_token("production");
    // Without a Secret Service a read answers like an empty keychain, while storing and clearing
    // must fail, so that a token which was not saved or not removed is not taken for done.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_FALSE(read->has_value());
    auto stored = vault::store_refresh_token("production", "token");
    ASSERT_FALSE(stored.ok());
    EXPECT_TRUE(stored.error().starts_with("could not write to the keychain: ")) << stored.error();
    auto cleared = vault::clear_refresh_token("production");
    ASSERT_FALSE(cleared.ok());
    EXPECT_TRUE(cleared.error().starts_with("could not clear the keychain: ")) << cleared.error();
    EXPECT_EQ(cleared.error().find("token"), std::string::npos);
}

TEST(VaultWithoutSecretService, ReadsNothingAndFailsToWriteOrClearWithoutHanging) {
    const auto began = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The variables are changed between fork and exec, so the parent keeps its session. The exec
    // starts the test program afresh, without connections the parent may have opened. Without
    // QUORVEL_VAULT_CHILD the child test would skip and still exit with 0; 127 shows that exec
    // failed.
    if (child == 0) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QUORVEL_VAULT_CHILD", "1", 1);
        ::execl("/proc/self/exe", "quorvel_tests", "--gtest_filter=VaultWithoutSecretService.Child", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

// Runs in the child started below, on a session bus whose Secret Service is activatable but
// never comes up, so every call would wait for the bus's own activation time-out.
TEST(KeychainWithAStuckService, Child) {
    if (!std::getenv("QUORVEL_KEYCHAIN_STUCK_CHILD")) GTEST_SKIP() << "runs only as the child of the test below";
    using namespace std::chrono;
    const auto limit = milliseconds(800);
    const auto began = steady_clock::now();
    // A braced list is evaluated from left to right, so the calls wait one after another: 3 * 800
    // ms is 2.4 s, well under the 5 s allowed below.
    const platform::KeychainAnswer answers[] = {
        platform::keychain_read(vault::kService, "production", limit),
        platform::keychain_write(vault::kService, "production", "token", "label", limit),
        platform::keychain_delete(vault::kService, "production", limit),
    };
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.outcome, platform::KeychainOutcome::NoAccess) << answer.detail;
        EXPECT_EQ(answer.detail, "the Secret Service did not answer in time");
    }
    EXPECT_LT(steady_clock::now() - began, seconds(5));
}

TEST(KeychainWithAStuckService, GivesUpAtItsDeadline) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quorvel-stuck-bus-" + std::to_string(::getpid()));
    fs::create_directories(folder / "services");
    // The bus starts a sleep that does not claim the service name, so activation stays pending for
    // 30 s, longer than the child's calls wait. Its output goes to /dev/null so that it does not
    // hold the test's own pipes open.
    std::ofstream(folder / "services" / "org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\n"
           "Exec=/bin/sh -c \"exec /bin/sleep 30 </dev/null >/dev/null 2>&1\"\n";
    // The service folder is the one place this bus looks for services, so it cannot start the
    // desktop's real keyring instead. Each temporary stream closes at the end of its statement,
    // and both files are complete before the fork.
    std::ofstream(folder / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir="
        << folder.string()
        << "</listen>"
           "<servicedir>"
        << (folder / "services").string()
        << "</servicedir>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
           "</busconfig>\n";
    // Resolved here because inside dbus-run-session the same link would name dbus-run-session
    // itself and not the test program.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string config = "--config-file=" + (folder / "bus.conf").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // dbus-run-session starts a bus from this configuration, gives its address to the test program
    // and passes on the program's exit code, which is what the parent checks below.
    if (child == 0) {
        ::unsetenv("DISPLAY");
        ::setenv("QUORVEL_KEYCHAIN_STUCK_CHILD", "1", 1);
        ::execlp("dbus-run-session", "dbus-run-session", config.c_str(), "--", self.c_str(),
                 "--gtest_filter=KeychainWithAStuckService.Child", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::error_code ignored;  // the bus may still be removing its socket there
    // Removed before the remaining assertions, since a failed ASSERT returns from the test at once
    // and would leave the folder behind.
    fs::remove_all(folder, ignored);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
