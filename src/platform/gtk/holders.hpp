#pragma once
// Owners for GLib resources, so an early return never leaks one.
#include <memory>
#include <string>
#include <utility>

#include <glib-object.h>
#include <glib.h>

namespace quorvel::platform::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes != nullptr) g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// A C++ value handed to GLib as the user data of a callback, a source or a signal. `give`
// passes ownership to GLib; it comes back exactly once: through `take` in a callback that runs
// once, or through the destroy notify (`destroy`, `destroy_closure`) GLib calls when it lets go.
template <class T>
struct UserData {
    static gpointer give(T value) { return std::make_unique<T>(std::move(value)).release(); }
    static T& of(gpointer data) { return *static_cast<T*>(data); }
    static std::unique_ptr<T> take(gpointer data) { return std::unique_ptr<T>(static_cast<T*>(data)); }
    static void destroy(gpointer data) { take(data); }
    static void destroy_closure(gpointer data, GClosure*) { take(data); }
};

// For out-parameters: `GError* raw = nullptr; call(&raw); GErrorPtr error(raw);`
inline std::string message_of(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

}  // namespace quorvel::platform::gtk
