#pragma once
// The user's keychain: generic-password items found by service and account. On Linux it is
// the Secret Service (GNOME Keyring, KWallet) over D-Bus; there is no file fallback, so a
// secret is never kept in clear.
//
// Answers tell three kinds of trouble apart: the item is not there, the keychain cannot be
// reached or refused (no Secret Service, locked and the unlock prompt dismissed, no answer in
// time), and any other failure. Every call gives up after `kKeychainTimeout`, so a missing or
// stuck service never holds the caller for longer.
//
// Callable from any thread; each call blocks until it is answered.
#include <chrono>
#include <string>

namespace quorvel::platform {

inline constexpr std::chrono::seconds kKeychainTimeout{20};

enum class KeychainOutcome {
    Done,      // found (read), written, or deleted
    NoItem,    // nothing stored under that service and account
    NoAccess,  // the keychain cannot be reached or refused
    Failed,    // anything else
};

struct KeychainAnswer {
    KeychainOutcome outcome = KeychainOutcome::Failed;
    std::string secret;  // read only
    std::string detail;  // the keychain's own text of the trouble
};

KeychainAnswer keychain_read(const std::string& service, const std::string& account,
                             std::chrono::milliseconds limit = kKeychainTimeout);
// Creates the item, or replaces the secret of the one already there.
KeychainAnswer keychain_write(const std::string& service, const std::string& account, const std::string& secret,
                              const std::string& label, std::chrono::milliseconds limit = kKeychainTimeout);
KeychainAnswer keychain_delete(const std::string& service, const std::string& account,
                               std::chrono::milliseconds limit = kKeychainTimeout);

}  // namespace quorvel::platform
