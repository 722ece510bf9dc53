/*
 * Reads minisign public keys and signatures and checks a file's bytes against them with libsodium.
 * Both parsers first bring their input to plain file text, split it into lines and decode the
 * Base64 lines into fixed-size fields. Parsing checks only form: nothing is proven until `verify`
 * has succeeded with the parsed key and signature. The trusted comment in particular is unproven
 * text until then.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace quorvel::updater {
namespace {

bool sodium_ready() {
    // The static runs `sodium_init` once, also when several threads arrive together. It returns 1
    // if the library was already initialised, hence `>= 0`.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The configuration and the manifest carry the files in Base64; a file's own text starts with
// its untrusted comment.
Result<std::string> file_text(std::string_view text, const char* what) {
    if (text.starts_with("untrusted comment:")) return std::string(text);
    auto decoded = decode_base64(text);
    if (!decoded.ok()) return fail(std::string(what) + " is neither a minisign file nor its Base64");
    return std::string(decoded->begin(), decoded->end());
}

}  // namespace

Result<Bytes> decode_base64(std::string_view text) {
    if (!sodium_ready()) return fail("the signature library could not start");
    // An upper bound: four characters carry three bytes, and the extra 3 covers an incomplete
    // group. A 42-byte key is 56 characters, so 45 bytes are reserved and later cut to 42.
    Bytes out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success. The comparison with the text's end turns that into a failure, so even a trailing
    // newline is refused.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("not Base64");
    out.resize(length);
    return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    auto file = file_text(text, "the update key");
    if (!file.ok()) return fail(file.error());
    const auto lines = lines_of(*file);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
        return fail("the update key is not a minisign public key");
    auto bytes = decode_base64(lines[1]);
    // 42 bytes are the two algorithm letters, the 8-byte key id and the 32-byte key. The size is
    // tested before the letters are read.
    if (!bytes.ok() || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return fail("the update key is not an Ed25519 minisign public key");
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    auto file = file_text(text, "the signature");
    if (!file.ok()) return fail(file.error());
    const auto lines = lines_of(*file);
    constexpr std::string_view trusted = "trusted comment: ";
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(trusted))
        return fail("the signature is not a minisign signature");
    auto body = decode_base64(lines[1]);
    // Two algorithm letters, 8 bytes of key id and 64 of signature make 74; the copies below rely
    // on this.
    if (!body.ok() || body->size() != 74) return fail("the signature has the wrong length");
    Signature signature;
    const std::string_view algorithm(reinterpret_cast<const char*>(body->data()), 2);
    // The two algorithms differ only in the case of the second letter, so this comparison must
    // stay case-sensitive.
    if (algorithm == "ED") signature.prehashed = true;
    else if (algorithm != "Ed") return fail("the signature uses an unknown algorithm");
    std::memcpy(signature.key_id.data(), body->data() + 2, 8);
    std::memcpy(signature.signature.data(), body->data() + 10, 64);
    // Stored without its prefix because the global signature covers only the text after it.
    signature.trusted_comment = std::string(lines[2].substr(trusted.size()));
    auto global = decode_base64(lines[3]);
    if (!global.ok() || global->size() != 64)
        return fail("the signature's trusted comment signature has the wrong length");
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

Status verify(const Bytes& file, const Signature& signature, const PublicKey& key) {
    if (!sodium_ready()) return fail("the signature library could not start");
    // Key ids are not secret and prove nothing; comparing them merely gives a clearer error than
    // the failed signature check would.
    if (signature.key_id != key.key_id) return fail("the update is signed with another key");
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    const std::uint8_t* message = file.data();
    std::size_t length = file.size();
    if (signature.prehashed) {
        // Hashed without a key at the full 64 bytes; another length would give a different hash
        // and no prehashed signature would match.
        crypto_generichash(hash.data(), hash.size(), file.data(), file.size(), nullptr, 0);
        message = hash.data();
        length = hash.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) != 0)
        return fail("the update's signature does not match its file");
    // Rebuilds the signed message: the 64 signature bytes followed directly by the comment, with
    // no separator or line end.
    Bytes global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
        0)
        return fail("the update's trusted comment does not match its signature");
    return ok();
}

}  // namespace quorvel::updater
