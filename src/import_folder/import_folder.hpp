#pragma once
// A folder picked for import, read for the page. The web view's own file chooser cannot pick a
// folder on this platform, so the host asks with the system's chooser and hands the page every
// file below it, packed as one byte string:
//   repeated { u32 path length, path (UTF-8, "/"-separated, starting with the folder's name),
//              u64 size, the file's bytes }, all numbers little-endian.
// Symbolic links are not followed (a link could lead out of the folder or round in a circle).
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "print_pdf/print_pdf.hpp"

namespace quorvel::import_folder {

using print_pdf::RunOnMain;

struct PackLimits {
    std::uintmax_t total_bytes = 512ull * 1024 * 1024;
    std::size_t files = 20'000;
};

// Every regular file below `folder`, packed; an error text when the folder is past the limits
// or cannot be read.
Result<Bytes> pack_folder(const std::filesystem::path& folder, const PackLimits& limits = {});

// Shows the folder chooser and packs the chosen folder. Empty bytes when the user cancelled.
// Blocks the calling worker thread (never the main thread) until the chooser has gone.
Result<Bytes> pick_import_folder(const RunOnMain& run_on_main);

}  // namespace quorvel::import_folder
