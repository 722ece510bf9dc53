#pragma once
// The user's CSS stylesheets for exported PDFs: the "Styles" folder inside the application's
// data folder. Every command names a stylesheet by its file name alone, never a path, and goes
// through stylesheet_path, which refuses anything that could leave the folder. Runs on the
// main thread (the commands are synchronous); nothing here logs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace quorvel::stylesheets {

// The Styles folder under `data_dir`, created (0700, parents too) when missing.
Result<std::filesystem::path> styles_dir(const std::filesystem::path& data_dir);

// The named stylesheet's path inside the folder, or "“{name}” is not a stylesheet name.".
Result<std::filesystem::path> stylesheet_path(const std::filesystem::path& data_dir, const std::string& name);

// Names of the folder's stylesheets, ordered by their lower-cased form.
Result<std::vector<std::string>> list_stylesheets(const std::filesystem::path& data_dir);

Result<std::string> read_stylesheet(const std::filesystem::path& data_dir, const std::string& name);

// Makes a new file and never replaces one: "Name.css", then "Name 2.css" up to "Name 999.css".
// Answers the file name it created.
Result<std::string> create_stylesheet(const std::filesystem::path& data_dir, const std::string& name,
                                      const std::string& contents);

// With the desktop's default application for CSS, else its text editor.
Status open_stylesheet(const std::filesystem::path& data_dir, const std::string& name);

// Shows the file (or, without a name, the folder) in the desktop's file manager.
Status reveal_stylesheet(const std::filesystem::path& data_dir, const std::optional<std::string>& name);

}  // namespace quorvel::stylesheets
