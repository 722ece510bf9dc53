#pragma once
// The system's save, folder and error dialogs. Both are shown without a nested event loop, so the
// application keeps answering other commands while one is open. Main thread only; each
// `done` runs once, on the main thread, when the dialog has gone.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::platform {

struct SaveDialog {
    std::string suggested_name;
    bool start_in_downloads = true;  // when the user has a Downloads folder
};

// Asks where to save a file; asks again before replacing an existing one. `done` gets the
// chosen path, or nothing when the user cancelled.
void show_save_dialog(const SaveDialog& dialog, std::function<void(std::optional<std::filesystem::path>)> done);

// Asks for a folder (the chooser in folder mode). `done` gets the chosen folder, or nothing when
// the user cancelled.
void show_folder_dialog(const std::string& title, std::function<void(std::optional<std::filesystem::path>)> done);

// Shows `text` as plain text (never markup or a format) in an error alert titled `title`
// with one confirming button.
void show_error_dialog(const std::string& title, const std::string& text, std::function<void()> done);

}  // namespace quorvel::platform
