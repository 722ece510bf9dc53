#pragma once
// The host's log: standard output from the start, plus one file once start_log_file has
// run. Each record names its module as target ("app_lib::serve"); level Info and up.
// Callable from any thread.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace quorvel::platform {

// The logger of one module target. Loggers made before start_log_file write to the file
// too once it is started.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// Adds the file `folder`/`file_name`. When the file reaches `max_bytes` (also when it is
// found that full now) it is deleted and begun afresh; no older copy is kept.
void start_log_file(const std::filesystem::path& folder, const std::string& file_name, std::size_t max_bytes);

// Adds a sink to every logger (tests read records through it).
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);

}  // namespace quorvel::platform
