#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("quorvel-log-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

int files_in(const fs::path& folder) {
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Both cases share one process-wide log, so they run as one test in order.
TEST(LogFile, BeginsAfreshWhenFullAtStartAndWhenItReachesTheLimit) {
    constexpr std::size_t limit = 2'000'000;
    const fs::path folder = fresh_folder("rotation");
    const fs::path file = folder / "Quorvel.log";
    {
        std::ofstream full(file, std::ios::binary);
        full << std::string(limit, 'x');
    }
    quorvel::platform::start_log_file(folder, "Quorvel.log", limit);
    auto log = quorvel::platform::logger("app_lib::test");
    log->info("first line after start");
    log->debug("below the level");
    EXPECT_LT(fs::file_size(file), 200u);
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[app_lib::test][info] first line after start"), std::string::npos) << text;
    EXPECT_EQ(text.find("below the level"), std::string::npos);

    const std::string line(1000, 'y');
    for (int i = 0; i < 2100; ++i) log->info("{}", line);  // about 2.1 MB in all
    EXPECT_LT(fs::file_size(file), limit);
    EXPECT_LT(fs::file_size(file), 200'000u);  // the full file was dropped, not trimmed
    EXPECT_EQ(files_in(folder), 1);

    // One huge record (a page's message of 50 MB, say) is cut, not written whole.
    const auto before = fs::file_size(file);
    log->info("{}", std::string(50'000'000, 'z'));
    EXPECT_LT(fs::file_size(file) - before, 20'000u);
    std::ifstream again(file);
    const std::string tail((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(tail.find("more bytes left out"), std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
