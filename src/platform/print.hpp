#pragma once
// Printing a local HTML file to a PDF file in a hidden web view that runs no scripts and
// loads nothing from the network. The caller drives the steps from a worker thread and
// posts each of them to the main thread; every function here runs on the main thread only.
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace quorvel::platform {

// Paper and margins of every printed page, in millimetres.
struct PageGeometry {
    double width_mm = 210.0;
    double height_mm = 297.0;
    double margin_top_mm = 0.0;
    double margin_right_mm = 0.0;
    double margin_bottom_mm = 0.0;
    double margin_left_mm = 0.0;
};

// Builds the hidden print window `label` and starts loading `page` (a local HTML file) in
// it. `on_loaded` runs on the main thread each time the page finishes loading. Fails when
// the label is taken or the file cannot be turned into an address.
Status open_print_view(const std::string& label, const std::filesystem::path& page, std::function<void()> on_loaded);

// Starts printing the page of the print window `label` to the PDF file `pdf` on paper of
// `geometry`, with no panels. `done` runs once on the main thread with whether the file was
// written. Refuses when called off the main thread ("printing was asked for off the main
// thread") or when there is no such window; `done` is not called then.
Status start_print(const std::string& label, const std::filesystem::path& pdf, const PageGeometry& geometry,
                   std::function<void(bool)> done);

// Destroys the print window `label`; nothing happens when there is none.
void close_print_view(const std::string& label);

}  // namespace quorvel::platform
