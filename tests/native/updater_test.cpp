// The self-update: signatures made here with libsodium in minisign's format, the version rules,
// the manifest, the replace of a file on real (and deliberately failing) file systems, and a
// whole check and install against a loopback server.
#include <fcntl.h>
#include <sodium.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "updater/minisign.hpp"
#include "updater/replace.hpp"
#include "updater/updater.hpp"
#include "updater/version.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::updater;
namespace fs = std::filesystem;

std::string base64(const std::uint8_t* bytes, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}
std::string base64(const std::string& text) {
    return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A publisher's key pair, and signature files made the way minisign makes them.
struct Signer {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

    Signer() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key.data(), secret_key.data());
        randombytes_buf(key_id.data(), key_id.size());
    }

    // The configuration's form: Base64 of the two-line key file.
    std::string public_key_text() const {
        // Two tag bytes, the 8-byte id and the 32-byte key make 42 bytes, or 56 Base64 characters.
        // The tag stays "Ed" here even for a key whose signatures are prehashed.
        Bytes line = {'E', 'd'};
        line.insert(line.end(), key_id.begin(), key_id.end());
        line.insert(line.end(), public_key.begin(), public_key.end());
        return base64("untrusted comment: minisign public key 0123456789ABCDEF\n" + base64(line.data(), line.size()) +
                      "\n");
    }

    std::array<std::uint8_t, 64> sign(const std::uint8_t* message, std::size_t size) const {
        std::array<std::uint8_t, 64> signature{};
        crypto_sign_detached(signature.data(), nullptr, message, size, secret_key.data());
        return signature;
    }

    // The file's text; `comment` is signed by the global signature, `shown_comment` is written.
    std::string signature_file(const Bytes& file, bool prehashed, const std::string& comment = "timestamp:1",
                               std::optional<std::string> shown_comment = std::nullopt) const {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), file.data(), file.size(), nullptr, 0);
        // Prehashed signs the 64-byte BLAKE2b hash, otherwise the file itself. The tag below, "ED"
        // or "Ed", is what tells the verifier which of the two was signed.
        const auto signature = prehashed ? sign(hash.data(), hash.size()) : sign(file.data(), file.size());
        Bytes line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        line.insert(line.end(), key_id.begin(), key_id.end());
        line.insert(line.end(), signature.begin(), signature.end());
        // The second signature covers the first signature's 64 bytes followed by the comment,
        // which ties the comment to that signature. Passing a different shown_comment therefore
        // gives a text whose file signature holds and whose global signature does not.
        Bytes global_message(signature.begin(), signature.end());
        global_message.insert(global_message.end(), comment.begin(), comment.end());
        const auto global = sign(global_message.data(), global_message.size());
        return "untrusted comment: signature from minisign secret key\n" + base64(line.data(), line.size()) +
               "\ntrusted comment: " + shown_comment.value_or(comment) + "\n" + base64(global.data(), global.size()) +
               "\n";
    }
};

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Status check_signature(const Bytes& file, const std::string& signature_text, const std::string& key_text) {
    auto key = parse_public_key(key_text);
    if (!key.ok()) return fail(key.error());
    auto signature = parse_signature(signature_text);
    if (!signature.ok()) return fail(signature.error());
    return verify(file, *signature, *key);
}

TEST(Minisign, AcceptsOnlyTheFileItsPublisherSigned) {
    const Signer publisher, stranger;
    // Gets past the comparison of ids and is caught by the signature check itself, which is why
    // its case expects a different error from the stranger's.
    Signer same_id_other_key;
    same_id_other_key.key_id = publisher.key_id;
    const Bytes file = bytes_of("#!/bin/sh\necho new build\n");
    Bytes altered = file;
    altered[5] ^= 1;
    // The first Base64 line decodes to 10 bytes, tag and id with no signature behind them, where
    // 74 are needed. The global line has its proper 64 bytes, so the first line is what fails.
    const std::string short_line = "untrusted comment: x\n" + base64("EdABCDEFGH") + "\ntrusted comment: t\n" +
                                   base64(std::string(64, 'g')) + "\n";

    struct Case {
        const char* name;
        Bytes file;
        std::string signature;
        std::string key;
        std::string error;  // empty: accepted
    };
    // The third case wraps the whole four-line text in Base64 once more, so parse_signature has to
    // take both forms. For the altered comment the file signature still matches and the error
    // comes from the global one.
    const Case cases[] = {
        {"plain", file, publisher.signature_file(file, false), publisher.public_key_text(), ""},
        {"prehashed", file, publisher.signature_file(file, true), publisher.public_key_text(), ""},
        {"as the manifest carries it", file, base64(publisher.signature_file(file, true)), publisher.public_key_text(),
         ""},
        {"another key", file, stranger.signature_file(file, true), publisher.public_key_text(),
         "the update is signed with another key"},
        {"another key under the same id", file, same_id_other_key.signature_file(file, false),
         publisher.public_key_text(), "the update's signature does not match its file"},
        {"an altered byte", altered, publisher.signature_file(file, false), publisher.public_key_text(),
         "the update's signature does not match its file"},
        {"an altered byte, prehashed", altered, publisher.signature_file(file, true), publisher.public_key_text(),
         "the update's signature does not match its file"},
        {"an altered trusted comment", file, publisher.signature_file(file, true, "timestamp:1", "timestamp:2"),
         publisher.public_key_text(), "the update's trusted comment does not match its signature"},
        {"a signature of the wrong length", file, short_line, publisher.public_key_text(),
         "the signature has the wrong length"},
        {"no signature at all", file, base64("hello"), publisher.public_key_text(),
         "the signature is not a minisign signature"},
        {"a key that is no key", file, publisher.signature_file(file, true), "bm90IGEga2V5",
         "the update key is not a minisign public key"},
    };
    for (const Case& c : cases) {
        const Status result = check_signature(c.file, c.signature, c.key);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

TEST(Minisign, ReadsTheConfiguredKey) {
    const std::string configured =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMzE5MjgxMTQ2NkJBM0E3NQpSV1IxT3JwbUZJR1NNV3Fja3RWQXZ1UnEv"
        "REpYL1RMSEZMSFVmazhtb1JDVEZUMU1zVGlOc05Vbgo=";
    // The length that public_key_text would also give: a 56-byte comment line with its line break,
    // 56 characters of key and a line break make 113 bytes, which Base64 rounds up to 38 groups of
    // 4.
    EXPECT_EQ(configured.size(), 152u);
    EXPECT_TRUE(parse_public_key(configured).ok());
}

TEST(Version, ComparesBySemanticVersionRules) {
    // Each is newer than the one before it.
    const char* ordered[] = {"0.1.9",      "0.1.14",       "0.2.0-alpha",   "0.2.0-alpha.1", "0.2.0-alpha.beta",
                             "0.2.0-beta", "0.2.0-beta.2", "0.2.0-beta.11", "0.2.0-rc.1",    "0.2.0",
                             "0.10.0",     "1.0.0",        "10.0.0"};
    // Each neighbouring pair is compared in both directions. Numbers compare as numbers (9 < 14,
    // beta.2 < beta.11), a numeric part ranks below a word (alpha.1 < alpha.beta), and a
    // pre-release ranks below its release (0.2.0-rc.1 < 0.2.0).
    for (std::size_t i = 1; i < std::size(ordered); ++i) {
        auto older = parse_version(ordered[i - 1]), newer = parse_version(ordered[i]);
        ASSERT_TRUE(older.ok() && newer.ok()) << ordered[i];
        EXPECT_LT(*older, *newer) << ordered[i - 1] << " < " << ordered[i];
        EXPECT_GT(*newer, *older) << ordered[i];
    }
    EXPECT_EQ(*parse_version("1.2.3+linux"), *parse_version("1.2.3+other"));
    // Leading zeros, empty parts, stray spaces and a leading "v" are refused, and so is a number
    // too large for 64 bits: the last entry starts with twenty nines, while 2^64 is about 1.8 *
    // 10^19.
    for (const char* refused :
         {"1.0", "v0.2.0-beta", "v1.2.3", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
          "1.2.3+", "", " 1.2.3", "1.2.3 ", "1.2.x", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_version(refused).ok()) << refused;
}

TEST(Manifest, OffersOnlyANewerReleaseForThisPlatform) {
    const Version current = *parse_version("0.1.14");
    // In the raw string \n stays a backslash and an n, which the JSON parser turns into line
    // breaks. The platform can be swapped to get a manifest that lacks the build asked for.
    const auto manifest = [](const std::string& version, const std::string& platform = "linux-x86_64") {
        return R"({"version": ")" + version + R"(", "notes": "Faster.\n\nMore.", "pub_date": "2026-12-01T10:00:00Z",
                   "platforms": {")" +
               platform + R"(": {"url": "http://127.0.0.1:1/q", "signature": "c2ln"}}})";
    };
    // The answer has two layers: ok says that the manifest could be read, and the value inside is
    // present when there is something newer.
    auto offered = read_manifest(manifest("0.2.0"), current, "linux-x86_64");
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->version.text, "0.2.0");
    EXPECT_EQ((*offered)->notes, "Faster.\n\nMore.");
    EXPECT_EQ((*offered)->url, "http://127.0.0.1:1/q");

    // None of these is an error, they just offer nothing: 0.1.14-rc.1 ranks below 0.1.14, and
    // 0.1.14+rebuilt equals it.
    for (const char* same_or_older : {"0.1.14", "0.1.13", "0.1.14-rc.1", "0.1.14+rebuilt"}) {
        auto answer = read_manifest(manifest(same_or_older), current, "linux-x86_64");
        ASSERT_TRUE(answer.ok()) << same_or_older;
        EXPECT_FALSE(answer->has_value()) << same_or_older;
    }
    // "[1, 2]" is valid JSON but no object, and gets the same error as a page of HTML. The missing
    // build and the missing signature are reported for 0.2.0, a version that is newer than the
    // current one.
    const std::pair<std::string, std::string> refused[] = {
        {"<html>not found</html>", "the release manifest is not JSON"},
        {"[1, 2]", "the release manifest is not JSON"},
        {R"({"platforms": {}})", "the release manifest names no version"},
        {manifest("1.0"), "the release manifest's version \"1.0\" is not a semantic version (like 1.2.3)"},
        {manifest("v0.2.0-beta"),
         "the release manifest's version \"v0.2.0-beta\" is not a semantic version (like 1.2.3)"},
        {manifest("0.2.0", "darwin-aarch64"), "the release manifest has no build for linux-x86_64"},
        {R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": "http://127.0.0.1:1/q"}}})",
         "the release manifest gives no signature for the linux-x86_64 build"},
    };
    for (const auto& [body, error] : refused) {
        auto answer = read_manifest(body, current, "linux-x86_64");
        ASSERT_FALSE(answer.ok()) << body;
        EXPECT_EQ(answer.error(), error);
    }
}

// A folder of its own, removed afterwards.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvel-update-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void write_file(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0755)) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}
std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFile, PutsTheNewFileInPlaceWithTheOldPermissions) {
    TempFolder folder;
    const fs::path target = folder.path / "quorvel";
    // 0750 differs from the usual modes of a new file, so finding it again after the replace shows
    // that it was taken over from the old one.
    write_file(target, "old build", fs::perms(0750));
    // A process that has the old file open (the running program) keeps reading the old bytes.
    const int held = ::open(target.c_str(), O_RDONLY);
    ASSERT_TRUE(replace_file(target, bytes_of("new build")).ok());
    EXPECT_EQ(read_text(target), "new build");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"quorvel"});
    char old[16] = {};
    // Nine bytes of "old build" through the descriptor opened before: the replace has to put a new
    // file under the name, since writing into the old one would show here. The zeroed buffer ends
    // the string.
    EXPECT_EQ(::pread(held, old, sizeof old, 0), 9);
    EXPECT_STREQ(old, "old build");
    ::close(held);

    auto missing = replace_file(folder.path / "gone", bytes_of("x"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "there is no file " + (folder.path / "gone").string() + " to replace");
}

// Runs `body` in a child with a mount namespace of its own, on a small tmpfs at `folder`;
// answers its exit code, or -1 when this system lets no test mount one.
int on_small_tmpfs(const fs::path& folder, const char* options, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: the new namespace comes first, then "/" is made private so that the
        // tmpfs is not propagated to the rest of the system. The mount goes away with the child's
        // namespace, so nothing has to unmount it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
            ::_exit(200);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 200) return -1;
    return WEXITSTATUS(status);
}

TEST(ReplaceFile, LeavesTheOldFileWhenTheFolderIsReadOnlyOrTheDiskFull) {
    TempFolder folder;
    // Exit codes: 0 as expected, 1 a replace that claimed success, 2 the old file changed,
    // 3 a staged file left behind, 4 a wrong error.
    const auto expect_refused = [&](const char* error_start) {
        return [&folder, error_start] {
            const fs::path target = folder.path / "quorvel";
            // 256 KiB cannot fit in the 64 KiB file system but fits in the 1 MiB one, so there the
            // read-only mount is what stops it.
            auto replaced = replace_file(target, Bytes(256 * 1024, 'n'));
            // The checks answer with exit codes because they run in a forked child, where a failed
            // gtest expectation would not reach the parent's result.
            if (replaced.ok()) return 1;
            if (read_text(target) != "old build") return 2;
            if (names_in(folder.path) != std::vector<std::string>{"quorvel"}) return 3;
            if (!replaced.error().starts_with(error_start)) return 4;
            return 0;
        };
    };
    const auto full = on_small_tmpfs(folder.path, "size=64k", [&] {
        write_file(folder.path / "quorvel", "old build");
        return expect_refused("writing the update failed: No space left on device")();
    });
    if (full == -1) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(full, 0);

    const auto read_only = on_small_tmpfs(folder.path, "size=1m", [&] {
        write_file(folder.path / "quorvel", "old build");
        // The old file has to be written before the remount, since nothing can be created
        // afterwards. Code 5 marks a failed remount and keeps it apart from a failed check.
        if (::mount("tmpfs", folder.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m") != 0) return 5;
        // The pointer is into a temporary string that lives to the end of this statement. Calling
        // the returned lambda at once is what keeps it valid; storing the lambda for later would
        // leave it dangling.
        return expect_refused(("the folder " + folder.path.string() + " is not writable").c_str())();
    });
    EXPECT_EQ(read_only, 0);
}

// A release server on loopback: the manifest, the file, and a file that breaks off.
struct ReleaseServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string manifest;
    std::string file;

    ReleaseServer() {
        server.Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(manifest, "application/json");
        });
        server.Get("/redirect/quorvel", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/download/quorvel");
        });
        server.Get("/download/quorvel", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(file, "application/octet-stream");
        });
        // Announces the whole file, sends half of it and closes.
        server.Get("/cut/quorvel", [this](const httplib::Request&, httplib::Response& response) {
            // The size given here becomes the Content-Length. The first call, at offset 0, sends
            // half; the next has an offset above 0 and returns false, which ends the response
            // early. With the 21-byte build the client gets 10 bytes.
            response.set_content_provider(file.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) return false;
                                              sink.write(file.data(), file.size() / 2);
                                              return true;
                                          });
        });
        server.Get("/huge/quorvel", [](const httplib::Request&, httplib::Response& response) {
            // Announces 2 GiB (2^31 bytes), so the length alone shows that the file is too large.
            // The cast makes the shift 64 bits wide; as an int it would overflow.
            response.set_content_provider(std::size_t(2) << 30, "application/octet-stream",
                                          [](size_t, size_t, httplib::DataSink& sink) {
                                              static const std::string block(1 << 16, 'x');
                                              return sink.write(block.data(), block.size());
                                          });
        });
        server.Get("/endless/quorvel", [](const httplib::Request&, httplib::Response& response) {
            // Chunked, so there is no length to judge by and the limit has to be applied to the
            // bytes as they come. The provider never finishes by itself; it ends when write fails
            // because the client has gone.
            response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                static const std::string block(1 << 16, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        // Binding here, before the thread starts, makes the port known to origin() by the time the
        // constructor returns; the thread runs just the accept loop.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~ReleaseServer() {
        server.stop();
        thread.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// One test's whole world: a key pair, a server and a folder with 0.1.14 installed. A test calls
// announce to fill the server, then updater for one that holds the publisher's key, then checks
// and installs.
class UpdaterFlow : public ::testing::Test {
protected:
    Signer publisher;
    ReleaseServer server;
    TempFolder folder;
    fs::path executable;
    Bytes new_build = bytes_of("#!/bin/sh\necho 0.2.0\n");

    void SetUp() override {
        executable = folder.path / "quorvel";
        write_file(executable, "#!/bin/sh\necho 0.1.14\n");
    }

    // A path is completed with the server's origin, while a full address is kept, for the case
    // that leaves loopback. The signature is passed as plain text and put in Base64 here.
    void announce(const std::string& version, const std::string& path, const std::string& signature) {
        server.file.assign(new_build.begin(), new_build.end());
        // nlohmann reads a braced list as an object when each element is a pair starting with a
        // string, and as an array otherwise. The nested braces under "platforms" depend on this to
        // give one object keyed by platform_key().
        server.manifest = nlohmann::json{{"version", version},
                                         {"notes", "What changed."},
                                         {"platforms",
                                          {{platform_key(),
                                            {{"url", path.starts_with("http") ? path : server.origin() + path},
                                             {"signature", base64(signature)}}}}}}
                              .dump();
    }

    Updater updater(std::size_t limit = 256u << 20) {
        auto scope = platform::HttpScope::parse({"http://127.0.0.1:*/*"});
        auto client = std::make_shared<platform::HttpClient>(platform::HttpClientOptions{*scope, {}});
        return Updater({{server.origin() + "/latest.json"}, publisher.public_key_text(), "0.1.14", executable, limit},
                       client);
    }

    // Check, then install what the check offered.
    Status check_and_install(Updater& updater) {
        auto offered = updater.check();
        if (!offered.ok()) return fail(offered.error());
        if (!*offered) return fail("nothing offered");
        return updater.download_and_install(**offered);
    }
};

TEST_F(UpdaterFlow, InstallsASignedNewerBuildFollowingARedirect) {
    announce("0.2.0", "/redirect/quorvel", publisher.signature_file(new_build, true));
    auto flow = updater();
    auto offered = flow.check();
    ASSERT_TRUE(offered.ok()) << offered.error();
    ASSERT_TRUE(offered->has_value());
    EXPECT_EQ((*offered)->notes, "What changed.");
    ASSERT_TRUE(flow.download_and_install(**offered).ok());
    EXPECT_EQ(read_text(executable), "#!/bin/sh\necho 0.2.0\n");
    EXPECT_TRUE((fs::status(executable).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(UpdaterFlow, InstallsNothingThatIsNotWholeSignedAndNewer) {
    const Signer stranger;
    struct Case {
        const char* name;
        std::string version, path, signature;
        std::size_t limit;
        std::string error;
    };
    // A valid signature for the build, so the cases that carry it have to fail for their own
    // reason and not for a bad signature.
    const std::string good = publisher.signature_file(new_build, false);
    // The endless file gets a limit of 1 MiB, sixteen of the server's 64 KiB blocks, so it is
    // given up soon. The cut-off build is reported as a network error and not as a signature that
    // does not match.
    const Case cases[] = {
        {"another key", "0.2.0", "/download/quorvel", stranger.signature_file(new_build, true), 256u << 20,
         "the update is signed with another key"},
        {"a download cut off", "0.2.0", "/cut/quorvel", good, 256u << 20, "network error"},
        {"a 2 GB file", "0.2.0", "/huge/quorvel", good, 256u << 20, "is larger than 256 MiB"},
        {"an endless file without a length", "0.2.0", "/endless/quorvel", good, 1u << 20, "is larger than 1 MiB"},
        {"an address outside the scope", "0.2.0", "https://elsewhere.example/quorvel", good, 256u << 20,
         "elsewhere.example"},
        {"not newer", "0.1.14", "/download/quorvel", good, 256u << 20, "nothing offered"},
    };
    for (const Case& c : cases) {
        announce(c.version, c.path, c.signature);
        auto flow = updater(c.limit);
        const Status result = check_and_install(flow);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << c.name << ": " << result.error();
        EXPECT_EQ(read_text(executable), "#!/bin/sh\necho 0.1.14\n") << c.name;
        // Checked after every case: no staged or partial file stays beside the executable, and the
        // next case starts from the same folder.
        EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"quorvel"}) << c.name;
    }
}

TEST_F(UpdaterFlow, RefusesAnOfferThatIsNotNewerWhateverItCarries) {
    announce("0.2.0", "/download/quorvel", publisher.signature_file(new_build, true));
    auto flow = updater();
    // Built by hand, past check, with a working address and a valid signature, so that the version
    // is the one thing to object to: download_and_install compares versions itself and does not
    // rely on check having done so.
    Release stale{*parse_version("0.1.14"), "", "", server.origin() + "/download/quorvel",
                  publisher.signature_file(new_build, true)};
    auto result = flow.download_and_install(stale);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "0.1.14 is not newer than 0.1.14");
    EXPECT_EQ(read_text(executable), "#!/bin/sh\necho 0.1.14\n");
}

}  // namespace
