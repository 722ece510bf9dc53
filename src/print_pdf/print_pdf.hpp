#pragma once
// HTML to PDF: the body of `print_html_pdf` and the print test mode of QUORVEL_PRINT_SPIKE.
// The HTML goes into a private temporary folder, is loaded into the hidden window
// "pdf-printer" and printed there; the folder is removed whatever happens.
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace quorvel::print_pdf {

// Queues a task on the main thread (platform::run_on_main in the application).
using RunOnMain = std::function<void(std::function<void()>)>;

// Prints one complete HTML document and answers the PDF's bytes or one error text.
// Blocks for up to about two and a half minutes, so it runs on a thread of its own, never
// on the main thread. Prints run one at a time: a second call waits for the first.
Result<Bytes> print_html_pdf(const std::string& html, const RunOnMain& run_on_main);

// The print test mode: prints the HTML file `html` to `html` + ".pdf" on a thread of its
// own, then calls `exit_with` with 0, or 1 when printing failed. A file that cannot be read
// is reported on standard error and the application runs on.
void start_print_test_mode(const std::filesystem::path& html, RunOnMain run_on_main,
                           std::function<void(int)> exit_with);

}  // namespace quorvel::print_pdf
