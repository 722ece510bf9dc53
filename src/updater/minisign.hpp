#pragma once
// Minisign signatures over Ed25519 (libsodium): the public key the build is configured with,
// the signature file a release carries, and the check that a downloaded file is the one the
// release's publisher signed.
//
// A signature is accepted only when all of these hold: its key id is the public key's, the
// Ed25519 signature verifies over the file itself ("Ed") or over its BLAKE2b-512 hash ("ED"),
// and the global signature verifies over the signature and the trusted comment, so the
// comment cannot be altered either.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quorvel::updater {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": signs the BLAKE2b-512 hash of the file
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The key as the configuration holds it: the Base64 of the two-line key file, or the key
// file's text itself.
Result<PublicKey> parse_public_key(std::string_view text);

// The signature as a release manifest carries it: the Base64 of the four-line signature
// file, or the file's text itself.
Result<Signature> parse_signature(std::string_view text);

// Success, or why the file is not the signed one.
Status verify(const Bytes& file, const Signature& signature, const PublicKey& key);

// Decodes standard Base64 (with padding); nullopt-like failure for anything else.
Result<Bytes> decode_base64(std::string_view text);

}  // namespace quorvel::updater
