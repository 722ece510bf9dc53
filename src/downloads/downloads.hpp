#pragma once
// Finishing an export with the system's dialogs: `save_export` asks where to save and
// writes the bytes there, `show_export_error` tells the user an export failed. Each blocks
// the calling worker thread (never the main thread) until its dialog has gone; the dialogs
// themselves run on the main thread without holding it.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "print_pdf/print_pdf.hpp"

namespace quorvel::downloads {

using print_pdf::RunOnMain;

// The file name offered in the save dialog: the last part of `name` after "/" or "\", with
// NUL characters dropped; "quorvel-export" when nothing but white space is left.
std::string suggested_export_name(std::string_view name);

// The saved file's path, or nothing when the user cancelled.
Result<std::optional<std::string>> save_export(const std::string& name, const Bytes& bytes,
                                               const RunOnMain& run_on_main);

// Answers once the user has dismissed the alert.
Status show_export_error(const std::string& message, const RunOnMain& run_on_main);

}  // namespace quorvel::downloads
