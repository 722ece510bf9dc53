#pragma once
// The preview window "pdf-preview": the host holds the latest PDF (PreviewStore) and the page of
// that window reads it by its preview id. `open_preview_window` opens the window on the held PDF
// or reloads an open one; `update_preview_window` only tells an open window that a newer PDF is
// held, so it reads that without navigating. The commands run on worker threads; every window
// request goes through a PreviewShell, whose calls the real one performs on the main thread.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/window.hpp"
#include "preview/preview_store.hpp"

namespace quorvel::preview {

inline constexpr const char* kPreviewLabel = "pdf-preview";
inline constexpr const char* kNothingToShow = "The preview has nothing to show.";
inline constexpr const char* kNoLongerAvailable = "that preview is no longer available";

// The window requests of the preview commands. Callable from any thread.
struct PreviewShell {
    std::function<bool(const std::string& label)> exists;
    std::function<Result<std::string>(const std::string& label)> address;  // the page's current URL
    std::function<Status(const std::string& label)> hide;
    std::function<Status(const std::string& label)> show;
    std::function<Status(const std::string& label)> focus;
    std::function<Status(const std::string& label, const std::string& url)> navigate;
    std::function<Status(const std::string& label, const std::string& title)> retitle;
    std::function<Status(const platform::WindowOptions& options)> create;
    std::function<void(const std::string& label, const std::string& event, const nlohmann::json& payload)> emit;
};

// The application's windows, each request posted to the main thread and waited for.
PreviewShell platform_shell();

// Holds `bytes` as the one preview (the one before is gone) and answers its id: the time in
// nanoseconds since the epoch, in decimal, made larger than the id before when the clock has
// not moved on.
Result<std::string> hold(PreviewStore& store, Bytes bytes);

// A copy of the held bytes when `id` is the held preview's.
Result<Bytes> read_preview_pdf(PreviewStore& store, const std::string& id);

// The main window's address with "preview" set to `id`, its other query parameters kept.
Result<std::string> preview_address(const std::string& main_address, const std::string& id);

// The settings of a new preview window on `url`, titled `name`: hidden until its page has
// drawn the first page, centred, 940 × 1080.
platform::WindowOptions preview_window_options(const std::string& url, const std::string& name);

Status open_preview_window(PreviewStore& store, const PreviewShell& shell, const std::string& name, Bytes bytes);

// True when a preview window was open and has been told; false when there is none (then
// nothing is held).
Result<bool> update_preview_window(PreviewStore& store, const PreviewShell& shell, Bytes bytes, bool focus,
                                   const std::optional<std::string>& name);

}  // namespace quorvel::preview
