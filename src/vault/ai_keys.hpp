#pragma once
// An owner's AI provider and research keys, kept across launches as one keychain item per
// owner under the application's identifier: the attribute "owner" names whose keys they are,
// the secret is the JSON object {"keys": {...}, "researchKeys": {...}}. The host keeps no copy
// between calls and never logs a key or anything derived from one.
//
// Bodies of read_ai_keys, store_ai_keys and clear_ai_keys. Each waits for the keychain up to
// its deadline, so they run off the main thread.
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/keychain.hpp"

namespace quorvel::vault {

// Far above what the page lets through (eleven keys of at most 2,000 characters); a larger
// value is no set of keys and is not written.
inline constexpr std::size_t kMaxAiKeysBytes = 64 * 1024;

// The keychain item of an owner's keys.
Result<platform::KeychainItem> ai_keys_item(const std::string& owner);

// The stored maps; nothing when none are stored or the keychain cannot be reached.
Result<std::optional<nlohmann::json>> read_ai_keys(const std::string& owner);
// `keys` must be {"keys": {provider: text}, "researchKeys": {provider: text}}.
Status store_ai_keys(const std::string& owner, const nlohmann::json& keys);
// Clearing what is not there succeeds.
Status clear_ai_keys(const std::string& owner);

}  // namespace quorvel::vault
