#pragma once
// The running program's own file and its restart in place.
#include <filesystem>

#include "base/result.hpp"

namespace quorvel::platform {

// The executable this process was started from, resolved at the first call. Call it once at
// start, before anything may replace the file: afterwards the system names the old file as
// deleted.
const std::filesystem::path& current_executable();

// Runs `executable` in place of this process with the arguments and environment it was started
// with, and none of its open files (so a new start binds the same local port and takes the
// single-instance lock). Returns only when that could not be done.
Status restart_process(const std::filesystem::path& executable);

}  // namespace quorvel::platform
