#pragma once
// The refresh token kept across launches: one keychain item per sign-in instance, under the
// application's identifier. The host keeps no copy between calls and never logs the token.
//
// Bodies of read_refresh_token, store_refresh_token and clear_refresh_token; main thread.
#include <optional>
#include <string>

#include "base/result.hpp"

namespace quorvel::vault {

inline constexpr const char* kService = "com.calvenish.quorvel.desktop";

struct Entry {
    std::string service;
    std::string account;
};

// The keychain entry of a sign-in instance ("production", "staging").
Result<Entry> entry(const std::string& instance);

// The stored token; nothing when none is stored or the keychain cannot be reached (the page
// then counts the user as signed out).
Result<std::optional<std::string>> read_refresh_token(const std::string& instance);
Status store_refresh_token(const std::string& instance, const std::string& token);
// Clearing what is not there succeeds.
Status clear_refresh_token(const std::string& instance);

}  // namespace quorvel::vault
