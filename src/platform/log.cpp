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

// A record longer than this is cut (at a character boundary) and says how much was left out:
// a page can send a message of any size, and one record must never outgrow the whole file.
constexpr std::size_t record_limit = 16 * 1024;

class BoundedRecords final : public spdlog::sinks::sink {
public:
    explicit BoundedRecords(std::shared_ptr<spdlog::sinks::sink> next) : next_(std::move(next)) {}

    void log(const spdlog::details::log_msg& message) override {
        const std::string_view payload(message.payload.data(), message.payload.size());
        if (payload.size() <= record_limit) return next_->log(message);
        std::size_t cut = record_limit;
        while (cut > 0 && (static_cast<unsigned char>(payload[cut]) & 0xC0) == 0x80) --cut;
        const std::string shortened = std::string(payload.substr(0, cut)) + "… (" +
                                      std::to_string(payload.size() - cut) + " more bytes left out)";
        spdlog::details::log_msg bounded = message;
        bounded.payload = shortened;
        next_->log(bounded);
    }
    void flush() override { next_->flush(); }
    void set_pattern(const std::string& pattern) override { next_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        next_->set_formatter(std::move(formatter));
    }

private:
    std::shared_ptr<spdlog::sinks::sink> next_;
};

std::shared_ptr<spdlog::sinks::sink> bounded_sinks() {
    static auto sink = std::make_shared<BoundedRecords>(shared_sinks());
    return sink;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    std::lock_guard lock(loggers_lock);
    if (auto existing = spdlog::get(target)) return existing;
    auto made = std::make_shared<spdlog::logger>(target, bounded_sinks());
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
