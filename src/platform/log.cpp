#include "platform/log.hpp"

#include <mutex>
#include <system_error>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace quorvel::platform {
namespace {

// Every logger writes into this one sink, so a file added later reaches loggers made
// before it.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sinks() {
    static auto sinks = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->add_sink(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        dist->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%l] %v");
        return dist;
    }();
    return sinks;
}

std::mutex loggers_lock;

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    std::lock_guard lock(loggers_lock);
    if (auto existing = spdlog::get(target)) return existing;
    auto made = std::make_shared<spdlog::logger>(target, shared_sinks());
    made->set_level(spdlog::level::info);
    made->flush_on(spdlog::level::info);
    spdlog::register_logger(made);
    return made;
}

void start_log_file(const std::filesystem::path& folder, const std::string& file_name, std::size_t max_bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto file = folder / file_name;
    // spdlog's rotating sink with no kept copies truncates when a record would pass the
    // limit; a file already at the limit is begun afresh here, before the first record.
    if (std::filesystem::file_size(file, ignored) >= max_bytes && !ignored) std::filesystem::remove(file, ignored);
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), max_bytes, 0);
    sink->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%l] %v");
    shared_sinks()->add_sink(sink);
}

void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink) { shared_sinks()->add_sink(std::move(sink)); }

}  // namespace quorvel::platform
