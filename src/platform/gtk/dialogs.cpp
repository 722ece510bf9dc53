// Save, folder and error dialogs with GTK. They are shown and answered through their "response"
// signal instead of gtk_dialog_run, whose nested loop would hold every other command.
#include "platform/dialogs.hpp"

#include <memory>
#include <utility>

#include <gtk/gtk.h>

#include "platform/gtk/holders.hpp"

namespace quorvel::platform {
namespace {

using SaveDone = std::function<void(std::optional<std::filesystem::path>)>;
using ErrorDone = std::function<void()>;

// Each dialog answers once: its "response" handler takes its `done` back from GLib.
void on_save_response(GtkDialog* dialog, gint response, gpointer data) {
    auto done = gtk::UserData<SaveDone>::take(data);
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        gtk::GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (file) chosen = std::filesystem::path(file.get());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)(std::move(chosen));
}

void on_error_response(GtkDialog* dialog, gint, gpointer data) {
    auto done = gtk::UserData<ErrorDone>::take(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)();
}

}  // namespace

void show_save_dialog(const SaveDialog& options, SaveDone done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK replaces an existing file without a word unless asked to confirm.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    if (options.start_in_downloads) {
        const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        if (downloads != nullptr) gtk_file_chooser_set_current_folder(chooser, downloads);
    }
    gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), gtk::UserData<SaveDone>::give(std::move(done)));
    gtk_window_present(GTK_WINDOW(dialog));
}

void show_folder_dialog(const std::string& title, SaveDone done) {
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // The same answer as a save: the chosen path, or nothing.
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), gtk::UserData<SaveDone>::give(std::move(done)));
    gtk_window_present(GTK_WINDOW(dialog));
}

void show_error_dialog(const std::string& title, const std::string& text, std::function<void()> done) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_error_response),
                     gtk::UserData<ErrorDone>::give(std::move(done)));
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quorvel::platform
