/*
 * Finds a newer release through a manifest and installs it. check() asks the configured endpoints
 * in turn through fetch() and hands the first body that arrives to read_manifest(), which turns it
 * into a Release, nothing or an error. download_and_install() compares the release's version with
 * the running one again, fetches the file into memory, verifies the signature over those bytes and
 * only then hands the same bytes to replace_file(). Both paths share fetch(), which follows
 * redirects and holds each body to the caller's limit.
 */
#include "updater/updater.hpp"

#include <nlohmann/json.hpp>

#include "updater/replace.hpp"

namespace quorvel::updater {
namespace {

using nlohmann::json;

constexpr int max_redirects = 5;

// Header names match whatever their case; the sizes are compared first so that std::equal cannot
// run past the end of name. The first match wins, and a missing header reads the same as an empty
// one.
std::string header(const platform::HttpResponseHead& head, std::string_view name) {
    for (const auto& [key, value] : head.headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    }
    return {};
}

// A relative Location is resolved against the address that sent it.
std::string resolve(const std::string& base, const std::string& location) {
    if (location.find("://") != std::string::npos) return location;
    const auto scheme_end = base.find("://");
    // The search starts three characters after the start of "://", past the scheme's own slashes,
    // so the slash it finds is the first of the path. With none, the whole base is the origin.
    const auto host_end = base.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    const std::string origin = host_end == std::string::npos ? base : base.substr(0, host_end);
    return location.starts_with('/') ? origin + location : origin + "/" + location;
}

// A missing key and a value that is not a string both give an empty text, so read_manifest() needs
// one test for each field it requires.
std::string text_of(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#else
    return "linux-unknown";
#endif
}

Result<std::optional<Release>> read_manifest(std::string_view body, const Version& current,
                                             const std::string& platform) {
    const json manifest = json::parse(body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return fail("the release manifest is not JSON");
    const std::string announced = text_of(manifest, "version");
    if (announced.empty()) return fail("the release manifest names no version");
    auto version = parse_version(announced);
    if (!version.ok()) return fail("the release manifest's version " + version.error());
    // Being up to date is a success without a release. It returns before the platforms are looked
    // at, so a manifest without a build for this platform is an error only when its version is
    // newer.
    if (!(*version > current)) return std::optional<Release>{};
    const auto platforms = manifest.find("platforms");
    // The manifest is const, and operator[] on a const object needs the key to be there, so
    // contains() must come first.
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform) ||
        !(*platforms)[platform].is_object())
        return fail("the release manifest has no build for " + platform);
    const json& entry = (*platforms)[platform];
    Release release{*version, text_of(manifest, "notes"), text_of(manifest, "pub_date"), text_of(entry, "url"),
                    text_of(entry, "signature")};
    if (release.url.empty()) return fail("the release manifest gives no address for the " + platform + " build");
    if (release.signature.empty())
        return fail("the release manifest gives no signature for the " + platform + " build");
    return std::optional<Release>{std::move(release)};
}

Updater::Updater(UpdaterSettings settings, std::shared_ptr<platform::HttpClient> client)
    : settings_(std::move(settings)), client_(std::move(client)) {}

Result<Bytes> Updater::fetch(const std::string& first_url, std::size_t limit) {
    std::string url = first_url;
    // Hop 0 is the first address, so up to six requests are sent and five redirects followed; a
    // sixth redirect ends in the error below.
    for (int hop = 0; hop <= max_redirects; ++hop) {
        // Every address, a redirect's too, is checked against the scope when it is opened.
        auto id = client_->open({"GET", url, {{"Accept", "*/*"}}, std::nullopt});
        if (!id.ok()) return fail(id.error());
        auto head = client_->send(*id);
        if (!head.ok()) return fail(head.error());
        if (head->status >= 300 && head->status < 400 && !header(*head, "location").empty()) {
            client_->cancel(*id);
            url = resolve(url, header(*head, "location"));
            continue;
        }
        if (head->status != 200) {
            client_->cancel(*id);
            return fail(url + " answered " + std::to_string(head->status));
        }
        // The client decodes compressed bodies, and then the announced length is the encoded one.
        const std::string encoding = header(*head, "content-encoding");
        const std::string length =
            encoding.empty() || encoding == "identity" ? header(*head, "content-length") : std::string();
        // The digit count is tested before std::stoull runs: 18 digits always fit in 64 bits,
        // while a longer number could overflow and throw.
        if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
            (length.size() > 18 || std::stoull(length) > limit)) {
            client_->cancel(*id);
            return fail(url + " is larger than " + std::to_string(limit >> 20) + " MiB");
        }
        Bytes body;
        for (;;) {
            auto chunk = client_->read_body(*id);
            if (!chunk.ok()) return fail(chunk.error());
            body.insert(body.end(), chunk->bytes.begin(), chunk->bytes.end());
            // The announced length may be missing or wrong, so the bytes that came are counted
            // too; the body passes the limit by at most one chunk before the transfer is
            // cancelled.
            if (body.size() > limit) {
                client_->cancel(*id);
                return fail(url + " is larger than " + std::to_string(limit >> 20) + " MiB");
            }
            if (chunk->end) break;
        }
        // A body shorter than announced was cut off on the way.
        if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
            body.size() != std::stoull(length))
            return fail("the download from " + url + " ended early");
        return body;
    }
    return fail(first_url + " redirects too often");
}

Result<std::optional<Release>> Updater::check() {
    auto current = parse_version(settings_.current_version);
    if (!current.ok()) return fail("this build's version " + current.error());
    if (settings_.endpoints.empty()) return fail("no release manifest is configured");
    std::string last_error;
    for (const std::string& endpoint : settings_.endpoints) {
        auto body = fetch(endpoint, 1u << 20);
        if (!body.ok()) {
            last_error = body.error();
            continue;
        }
        // A body that arrives settles the check, even when read_manifest() refuses it; later
        // endpoints are asked only after a failed fetch.
        return read_manifest(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()), *current,
                             platform_key());
    }
    return fail(last_error);
}

Status Updater::download_and_install(const Release& release) {
    auto current = parse_version(settings_.current_version);
    if (!current.ok()) return fail("this build's version " + current.error());
    if (!(release.version > *current)) return fail(release.version.text + " is not newer than " + current->text);
    // The key and the signature are parsed before the download, so a malformed one costs no
    // transfer.
    auto key = parse_public_key(settings_.public_key);
    if (!key.ok()) return fail(key.error());
    auto signature = parse_signature(release.signature);
    if (!signature.ok()) return fail(signature.error());
    auto file = fetch(release.url, settings_.max_download_bytes);
    if (!file.ok()) return fail(file.error());
    if (auto verified = verify(*file, *signature, *key); !verified.ok()) return verified;
    return replace_file(settings_.executable, *file);
}

}  // namespace quorvel::updater
