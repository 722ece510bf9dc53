/*
 * Splits an address into scheme, host and port, and builds from them an origin that can be
 * compared as plain text.
 */
#include "platform/url.hpp"

#include <glib.h>

#include "platform/gtk/holders.hpp"

namespace quorvel::platform {

std::string Url::origin() const {
    const bool bracketed = host.find(':') != std::string::npos;
    std::string origin = scheme + "://" + (bracketed ? "[" + host + "]" : host);
    // A default port is left out, as the web view writes the page's address.
    const bool default_port = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    // The port is -1 when the address names none.
    if (port >= 0 && !default_port) origin += ":" + std::to_string(port);
    return origin;
}

Result<Url> parse_url(const std::string& text) {
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return fail("not valid UTF-8");
    GError* raw = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &raw);
    gtk::GErrorPtr error(raw);
    if (uri == nullptr) return fail(gtk::message_of(error));
    // GUri owns these strings, so they are copied before the unref; a missing host becomes empty
    // and is refused below.
    Url url{text, g_uri_get_scheme(uri), g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "",
            g_uri_get_port(uri)};
    g_uri_unref(uri);
    if (url.host.empty()) return fail("the address has no host");
    for (char& c : url.scheme) c = static_cast<char>(g_ascii_tolower(c));
    for (char& c : url.host) c = static_cast<char>(g_ascii_tolower(c));
    return url;
}

}  // namespace quorvel::platform
