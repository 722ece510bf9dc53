#pragma once
// Owners for GLib resources, so an early return never leaks one.
#include <memory>
#include <string>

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

// For out-parameters: `GError* raw = nullptr; call(&raw); GErrorPtr error(raw);`
inline std::string message_of(const GErrorPtr& error) { return error ? error->message : "unknown error"; }

}  // namespace quorvel::platform::gtk
