/*
 * Keeps one refresh token per instance in the keychain. Reading, storing and clearing each get
 * their service and account from entry() and stop at its error, so an empty instance or one with a
 * NUL never reaches the keychain; the keychain's outcome is then turned into a value, a success or
 * an error text.
 */
#include "vault/vault.hpp"

#include "platform/keychain.hpp"

namespace quorvel::vault {

using platform::KeychainOutcome;

Result<Entry> entry(const std::string& instance) {
    // The keychain's C interface ends a text at the first NUL, which would file the token under
    // another account than the one asked for.
    if (instance.empty()) return fail("a keychain entry needs an account name");
    if (instance.find('\0') != std::string::npos) return fail("a keychain account name cannot hold a NUL character");
    return Entry{kService, instance};
}

Result<std::optional<std::string>> read_refresh_token(const std::string& instance) {
    auto made = entry(instance);
    if (!made) return fail(made.error());
    auto answer = platform::keychain_read(made->service, made->account);
    switch (answer.outcome) {
        case KeychainOutcome::Done: return std::optional<std::string>(std::move(answer.secret));
        case KeychainOutcome::NoItem:
        case KeychainOutcome::NoAccess: return std::optional<std::string>();
        // Failed leaves the switch for the error below, which carries the keychain's own detail.
        case KeychainOutcome::Failed: break;
    }
    return fail("could not read the keychain: " + answer.detail);
}

Status store_refresh_token(const std::string& instance, const std::string& token) {
    auto made = entry(instance);
    if (!made) return fail(made.error());
    auto answer = platform::keychain_write(made->service, made->account, token, "Quorvel sign-in (" + instance + ")");
    // NoAccess counts as a failure here, though reading takes it for no token: the caller must
    // learn that the token was not kept.
    if (answer.outcome == KeychainOutcome::Done) return ok();
    return fail("could not write to the keychain: " + answer.detail);
}

Status clear_refresh_token(const std::string& instance) {
    auto made = entry(instance);
    if (!made) return fail(made.error());
    auto answer = platform::keychain_delete(made->service, made->account);
    if (answer.outcome == KeychainOutcome::Done || answer.outcome == KeychainOutcome::NoItem) return ok();
    return fail("could not clear the keychain: " + answer.detail);
}

}  // namespace quorvel::vault
