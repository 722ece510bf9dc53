// GTK's font chooser dialog. Shown without gtk_dialog_run, whose nested loop would hold
// every other command; one dialog at a time, kept while it is open.
#include "platform/font_chooser.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include <gtk/gtk.h>

#include "platform/gtk/holders.hpp"
#include "platform/gtk/internal.hpp"

namespace quorvel::platform {
namespace {

using Picked = std::function<void(const std::string&)>;

// The chooser open now, and whom its picks go to; both only touched on the main thread.
GtkWidget* open_chooser = nullptr;
Picked current_picked;

constexpr int kPresetPoints = 16;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// fontconfig's aliases stand for whatever the configuration maps them to: choosing one is
// no choice of a family, and the page's font stacks name generics in their CSS spelling.
bool is_generic(const std::string& family) {
    static const std::set<std::string> generic = {"sans",    "sans-serif", "serif", "monospace", "mono",    "system-ui",
                                                  "cursive", "fantasy",    "emoji", "math",      "fangsong"};
    return generic.count(lower(family)) > 0;
}

gboolean offer_family(const PangoFontFamily* family, const PangoFontFace*, gpointer) {
    return !is_generic(pango_font_family_get_name(const_cast<PangoFontFamily*>(family)));
}

std::string trimmed(const std::string& text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), space);
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), space).base();
    return std::string(begin, end);
}

bool is_installed(GtkWidget* widget, const std::string& family) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_context_list_families(gtk_widget_get_pango_context(widget), &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        const std::string name = pango_font_family_get_name(families[i]);
        found = !is_generic(name) && lower(name) == lower(family);
    }
    g_free(families);
    return found;
}

void preset(GtkWidget* dialog, const std::string& wanted) {
    const std::string family = trimmed(wanted);
    PangoFontDescription* description = nullptr;
    if (!family.empty() && is_installed(dialog, family)) {
        description = pango_font_description_new();
        pango_font_description_set_family(description, family.c_str());
    } else {
        gchar* interface_font = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &interface_font, nullptr);
        gtk::GCharPtr held(interface_font);
        description = pango_font_description_from_string(held ? held.get() : "Sans");
    }
    pango_font_description_set_size(description, kPresetPoints * PANGO_SCALE);
    gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(dialog), description);
    pango_font_description_free(description);
}

void on_response(GtkDialog* dialog, gint response, gpointer) {
    if (response == GTK_RESPONSE_OK) {
        PangoFontFamily* family = gtk_font_chooser_get_font_family(GTK_FONT_CHOOSER(dialog));
        const char* name = family != nullptr ? pango_font_family_get_name(family) : nullptr;
        // A family is reported only as the user chose it; the interface font's alias of a
        // preset the user left alone is no choice.
        if (name != nullptr && !is_generic(name) && current_picked) current_picked(name);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget*, gpointer) {
    open_chooser = nullptr;
    current_picked = nullptr;
}

}  // namespace

void show_font_chooser(const std::string& family, Picked picked) {
    current_picked = std::move(picked);
    if (open_chooser == nullptr) {
        // Over the main window, where the preferences asked for it; not modal, so writing goes on.
        open_chooser = gtk_font_chooser_dialog_new(nullptr, gtk::native_window("main"));
        gtk_font_chooser_set_filter_func(GTK_FONT_CHOOSER(open_chooser), offer_family, nullptr, nullptr);
        g_signal_connect(open_chooser, "response", G_CALLBACK(on_response), nullptr);
        g_signal_connect(open_chooser, "destroy", G_CALLBACK(on_destroy), nullptr);
    }
    preset(open_chooser, family);
    gtk_window_present(GTK_WINDOW(open_chooser));
}

}  // namespace quorvel::platform
