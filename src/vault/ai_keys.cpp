/*
 * Checks, stores, reads and clears one owner's keys in the keychain. Reading, storing and clearing
 * first build the item with ai_keys_item(), so an unusable owner fails before the keychain is
 * touched. Storing passes the JSON through secret_of(), which reduces it to the two maps and
 * limits its size; reading parses the text back.
 */
#include "vault/ai_keys.hpp"

#include "vault/vault.hpp"

namespace quorvel::vault {
namespace {

using nlohmann::json;
using platform::KeychainOutcome;

bool is_text_map(const json& value) {
    if (!value.is_object()) return false;
    for (const auto& [name, text] : value.items()) {
        if (!text.is_string()) return false;
    }
    return true;
}

// Only the two maps are kept, so nothing else the page might send ends up in the keychain.
Result<std::string> secret_of(const json& keys) {
    // is_object() must come first, since value() throws on anything else. A missing map counts as
    // an empty one, while one of the wrong type is refused.
    if (!keys.is_object() || !is_text_map(keys.value("keys", json::object())) ||
        !is_text_map(keys.value("researchKeys", json::object())))
        return fail("the AI keys must be two maps of provider names to texts");
    const json kept = {{"keys", keys.value("keys", json::object())},
                       {"researchKeys", keys.value("researchKeys", json::object())}};
    std::string text = kept.dump();
    // The limit applies to the JSON text, quotes and escapes included. The message gives sizes
    // only, never a key.
    if (text.size() > kMaxAiKeysBytes)
        return fail("the AI keys are too long to keep (" + std::to_string(text.size()) + " bytes, at most " +
                    std::to_string(kMaxAiKeysBytes) + ")");
    return text;
}

}  // namespace

Result<platform::KeychainItem> ai_keys_item(const std::string& owner) {
    // The keychain's C interface ends a text at the first NUL, which would file the keys under
    // another owner than the one asked for.
    if (owner.empty()) return fail("a keychain entry needs an owner");
    if (owner.find('\0') != std::string::npos) return fail("a keychain owner cannot hold a NUL character");
    return platform::KeychainItem{kService, "owner", owner};
}

Result<std::optional<json>> read_ai_keys(const std::string& owner) {
    auto item = ai_keys_item(owner);
    if (!item) return fail(item.error());
    auto answer = platform::keychain_read(*item);
    switch (answer.outcome) {
        case KeychainOutcome::Done: break;
        case KeychainOutcome::NoItem:
        case KeychainOutcome::NoAccess: return std::optional<json>();
        case KeychainOutcome::Failed: return fail("could not read the keychain: " + answer.detail);
    }
    json stored = json::parse(answer.secret, nullptr, false);
    // Only the outer object is required here; the maps inside are returned as they are stored.
    if (stored.is_discarded() || !stored.is_object())
        return fail("could not read the keychain: the stored AI keys are not in a form this version reads");
    return std::optional<json>(std::move(stored));
}

Status store_ai_keys(const std::string& owner, const json& keys) {
    auto item = ai_keys_item(owner);
    if (!item) return fail(item.error());
    // Built before the write, so refused keys leave the stored item as it was.
    auto secret = secret_of(keys);
    if (!secret) return fail("could not write to the keychain: " + secret.error());
    auto answer = platform::keychain_write(*item, *secret, "Quorvel AI keys (" + owner + ")");
    // Unlike in read_ai_keys(), NoAccess is an error here: keys that were not kept must not look
    // kept.
    if (answer.outcome == KeychainOutcome::Done) return ok();
    return fail("could not write to the keychain: " + answer.detail);
}

Status clear_ai_keys(const std::string& owner) {
    auto item = ai_keys_item(owner);
    if (!item) return fail(item.error());
    auto answer = platform::keychain_delete(*item);
    if (answer.outcome == KeychainOutcome::Done || answer.outcome == KeychainOutcome::NoItem) return ok();
    return fail("could not clear the keychain: " + answer.detail);
}

}  // namespace quorvel::vault
