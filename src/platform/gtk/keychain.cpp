// The keychain over libsecret. libsecret's own calls have no time limit of their own that
// fits a call holding the main thread (a D-Bus activation that never completes, a prompt
// nobody answers), so each call runs under a deadline that cancels it.
#include "platform/keychain.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/gtk/holders.hpp"

namespace quorvel::platform {
namespace {

// All three operations pass this one schema, built on first use. SECRET_SCHEMA_DONT_MATCH_NAME
// makes lookups and deletions compare attributes alone, so an item stored under another schema
// name with the same attributes is found too. The entry with the null name ends the attribute
// list.
const SecretSchema* generic_schema() {
    static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"owner", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const {
        if (table != nullptr) g_hash_table_unref(table);
    }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The table borrows the item's texts, which outlive every call below.
Attributes attributes_of(const KeychainItem& item) {
    // No destroy functions are given, so dropping the table frees neither keys nor values. The
    // casts only satisfy GLib's non-const signature.
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(item.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>(item.attribute.c_str()), const_cast<char*>(item.value.c_str()));
    return table;
}

// Cancels its cancellable when the time is up, unless the call finished first.
class Deadline {
public:
    // The clock starts at construction, so connecting to the bus and the keychain call share one
    // limit: with 5000 ms, a connection that takes 2000 leaves 3000 for the rest. The thread
    // starts in the body, once every member it uses has been initialised.
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock hold(mutex_);
            // The predicate absorbs spurious wake-ups, and wait_for returns false only when the
            // limit has passed with done_ still unset.
            if (!finished_.wait_for(hold, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_.get());
        });
    }
    ~Deadline() {
        {
            // Setting the flag under the mutex keeps the notification from falling between the
            // watcher's check of done_ and its going to sleep; a wake-up lost there would make the
            // join wait out the whole limit.
            std::lock_guard hold(mutex_);
            done_ = true;
        }
        finished_.notify_all();
        // The watcher uses the members through this, so it has to end before they are destroyed.
        // Destroying a thread that is still joinable would also terminate the process.
        watcher_.join();
    }
    // The running thread holds the object's address, so the object must stay where it was built.
    // Deleting the copies also suppresses the implicit moves.
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    // The watcher is the one place here that cancels, so a cancelled state means that the time ran
    // out.
    bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()); }

private:
    gtk::GObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread watcher_;
};

struct ErrorHolder {
    // GLib expects the location of an error to hold null before a call, so each holder starts
    // empty and serves a single call.
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
};

// Sorts a failure into NoAccess (the service could not be reached, or is locked) or Failed
// (anything else). A null error gives Failed with a stock text.
KeychainAnswer trouble(const GError* error, const Deadline& deadline) {
    KeychainAnswer answer;
    // Checked before the error itself: a cancelled call reports only that it was cancelled, which
    // would hide from the reader that the limit was the cause.
    if (deadline.expired()) {
        answer.outcome = KeychainOutcome::NoAccess;
        answer.detail = "the Secret Service did not answer in time";
        return answer;
    }
    answer.detail = error ? error->message : "unknown failure";
    const bool unreachable =
        error && (error->domain == G_DBUS_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR) ||
                  g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED));
    answer.outcome = unreachable ? KeychainOutcome::NoAccess : KeychainOutcome::Failed;
    return answer;
}

// Without a session bus there is no Secret Service to ask; find that out first, so that
// the failure counts as no access rather than a failure of the keychain itself.
bool reach_bus(const Deadline& deadline, KeychainAnswer& answer) {
    ErrorHolder failed;
    gtk::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &failed.error));
    if (bus) return true;
    answer = trouble(failed.error, deadline);
    // The sorting in trouble may have said Failed for an error outside its list; here every
    // failure means no access, so only its detail text is kept.
    answer.outcome = KeychainOutcome::NoAccess;
    return false;
}

}  // namespace

KeychainAnswer keychain_read(const KeychainItem& item, std::chrono::milliseconds limit) {
    Deadline deadline(limit);
    KeychainAnswer answer;
    if (!reach_bus(deadline, answer)) return answer;
    ErrorHolder failed;
    // The temporary attribute table lives until the end of this full expression, which covers the
    // whole synchronous call.
    gchar* secret = secret_password_lookupv_sync(generic_schema(), attributes_of(item).get(), deadline.cancellable(),
                                                 &failed.error);
    // A missing item and a failure both return a null secret; only the error tells them apart, so
    // it is looked at first.
    if (failed.error) return trouble(failed.error, deadline);
    if (!secret) return {KeychainOutcome::NoItem, {}, {}};
    answer = {KeychainOutcome::Done, secret, {}};
    // libsecret's own release function also clears the buffer, which a plain g_free would not do.
    // It runs only after the answer has been built from the text.
    secret_password_free(secret);
    return answer;
}

// Storing under attributes that already exist in the default collection updates that item instead
// of adding a second one. The label is what keyring tools show to the user and plays no part in
// lookups.
KeychainAnswer keychain_write(const KeychainItem& item, const std::string& secret, const std::string& label,
                              std::chrono::milliseconds limit) {
    Deadline deadline(limit);
    KeychainAnswer answer;
    if (!reach_bus(deadline, answer)) return answer;
    ErrorHolder failed;
    const gboolean stored =
        secret_password_storev_sync(generic_schema(), attributes_of(item).get(), SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), secret.c_str(), deadline.cancellable(), &failed.error);
    if (!stored) return trouble(failed.error, deadline);
    return {KeychainOutcome::Done, {}, {}};
}

KeychainAnswer keychain_delete(const KeychainItem& item, std::chrono::milliseconds limit) {
    Deadline deadline(limit);
    KeychainAnswer answer;
    if (!reach_bus(deadline, answer)) return answer;
    ErrorHolder failed;
    const gboolean deleted =
        secret_password_clearv_sync(generic_schema(), attributes_of(item).get(), deadline.cancellable(), &failed.error);
    // False without an error means that nothing matched, which is reported as NoItem; with an
    // error it is a real failure, so the error is tested before the result.
    if (failed.error) return trouble(failed.error, deadline);
    return {deleted ? KeychainOutcome::Done : KeychainOutcome::NoItem, {}, {}};
}

}  // namespace quorvel::platform
