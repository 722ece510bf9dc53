#pragma once
// The user's keychain: generic-password items found by the service and one attribute that
// names whose secret it is ("account" for a sign-in instance's token, "owner" for an owner's
// AI keys). An item is found only by exactly that pair, so the two kinds never meet. On Linux
// it is the Secret Service (GNOME Keyring, KWallet) over D-Bus; there is no file fallback, so a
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
    NoItem,    // nothing stored under that service and attribute
    NoAccess,  // the keychain cannot be reached or refused
    Failed,    // anything else
};

struct KeychainAnswer {
    KeychainOutcome outcome = KeychainOutcome::Failed;
    std::string secret;  // read only
    std::string detail;  // the keychain's own text of the trouble
};

struct KeychainItem {
    std::string service;
    std::string attribute;  // "account" or "owner"
    std::string value;
};

KeychainAnswer keychain_read(const KeychainItem& item, std::chrono::milliseconds limit = kKeychainTimeout);
// Creates the item, or replaces the secret of the one already there.
KeychainAnswer keychain_write(const KeychainItem& item, const std::string& secret, const std::string& label,
                              std::chrono::milliseconds limit = kKeychainTimeout);
KeychainAnswer keychain_delete(const KeychainItem& item, std::chrono::milliseconds limit = kKeychainTimeout);

// The sign-in token's items, by service and account.
inline KeychainAnswer keychain_read(const std::string& service, const std::string& account,
                                    std::chrono::milliseconds limit = kKeychainTimeout) {
    return keychain_read(KeychainItem{service, "account", account}, limit);
}
inline KeychainAnswer keychain_write(const std::string& service, const std::string& account, const std::string& secret,
                                     const std::string& label, std::chrono::milliseconds limit = kKeychainTimeout) {
    return keychain_write(KeychainItem{service, "account", account}, secret, label, limit);
}
inline KeychainAnswer keychain_delete(const std::string& service, const std::string& account,
                                      std::chrono::milliseconds limit = kKeychainTimeout) {
    return keychain_delete(KeychainItem{service, "account", account}, limit);
}

}  // namespace quorvel::platform
