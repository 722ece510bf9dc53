#pragma once
// The application's self-update: the release manifest at the configured endpoint names the
// latest version and, per platform, the executable's address and its minisign signature.
//
//   {"version": "0.2.0", "notes": "…", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/quorvel", "signature": "<Base64 of the .sig file>"}}}
//
// A release is offered only when its version is newer than the running one; it is installed
// only when its file arrived whole, within the size limit, and its signature verifies against
// the configured key. Until then nothing on the disk changes.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/http_client.hpp"
#include "updater/minisign.hpp"
#include "updater/version.hpp"

namespace quorvel::updater {

struct Release {
    Version version;
    std::string notes;
    std::string date;  // "pub_date" as the manifest writes it; may be empty
    std::string url;
    std::string signature;  // as the manifest carries it
};

// This build's entry in a manifest's "platforms": "linux-x86_64", "linux-aarch64".
std::string platform_key();

// The manifest's release for `platform` when it is newer than `current`, nullopt when it is
// not, or why the manifest cannot be used.
Result<std::optional<Release>> read_manifest(std::string_view body, const Version& current,
                                             const std::string& platform);

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // tried in order until one answers
    std::string public_key;              // minisign key: Base64 of the key file, or the file itself
    std::string current_version;
    std::filesystem::path executable;  // the file a new version replaces
    std::size_t max_download_bytes = 256u << 20;
};

// Blocking calls: run them on a thread of their own, never the main thread.
class Updater {
public:
    Updater(UpdaterSettings settings, std::shared_ptr<platform::HttpClient> client);

    Result<std::optional<Release>> check();
    // Downloads the release's file, verifies it and puts it in place of the executable.
    Status download_and_install(const Release& release);

    const UpdaterSettings& settings() const { return settings_; }

private:
    Result<Bytes> fetch(const std::string& url, std::size_t limit);

    UpdaterSettings settings_;
    std::shared_ptr<platform::HttpClient> client_;
};

}  // namespace quorvel::updater
