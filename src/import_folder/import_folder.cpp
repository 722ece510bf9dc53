/*
 * Packs a folder the user picked into one block of bytes. The calling thread waits for the
 * dialog's answer, then walks the folder, noting files and checking the limits before any content
 * is read. Each file becomes a record: path length in 4 bytes, path, size in 8 bytes, contents.
 * Records follow one another without a header or a count, so a reader goes by the lengths until
 * the bytes run out.
 */
#include "import_folder/import_folder.hpp"

#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dialogs.hpp"

namespace quorvel::import_folder {
namespace {

// Writes the lowest byte first, whatever the machine's own order: 300 in four bytes becomes 2C 01
// 00 00.
void put_number(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Status append_file(Bytes& out, const std::string& path, const std::filesystem::path& file, std::uintmax_t size) {
    put_number(out, path.size(), 4);
    out.insert(out.end(), path.begin(), path.end());
    put_number(out, size, 8);
    const auto start = out.size();
    out.resize(start + size);
    std::ifstream in(file, std::ios::binary);
    if (size > 0) in.read(reinterpret_cast<char*>(out.data() + start), static_cast<std::streamsize>(size));
    // The size is already in the record, so a file that has shrunk since the walk must fail, or
    // the records after it would be misread.
    if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) return fail("could not read " + path);
    return ok();
}

}  // namespace

Result<Bytes> pack_folder(const std::filesystem::path& folder, const PackLimits& limits) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return fail("the chosen folder cannot be read");
    // A path ending in a slash has an empty last part, so "a/notes/" takes "notes" from its parent
    // path.
    const std::string root =
        folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string();
    struct Found {
        std::string path;
        std::filesystem::path file;
        std::uintmax_t size;
    };
    std::vector<Found> found;
    std::uintmax_t total = 0;
    std::filesystem::recursive_directory_iterator walk(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    if (error) return fail("the chosen folder cannot be read: " + error.message());
    for (auto end = std::filesystem::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) return fail("the chosen folder cannot be read: " + error.message());
        const auto& entry = *walk;
        // is_regular_file follows links, so links need their own test to stay out.
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
        const auto size = entry.file_size(error);
        if (error) continue;
        total += size;
        if (total > limits.total_bytes)
            return fail("the folder holds more than 512 MiB; Quorvel does not import folders that large");
        if (found.size() >= limits.files)
            return fail("the folder holds more than 20000 files; Quorvel does not import folders that large");
        const auto relative = std::filesystem::relative(entry.path(), folder, error);
        if (error) continue;
        found.push_back({root + "/" + relative.generic_string(), entry.path(), size});
    }
    Bytes packed;
    // Room for 64 bytes besides the contents: 12 for the two numbers and 52 for the path. Longer
    // paths only make the buffer grow.
    packed.reserve(static_cast<std::size_t>(total) + found.size() * 64);
    for (const auto& file : found) {
        if (auto appended = append_file(packed, file.path, file.file, file.size); !appended.ok())
            return fail(appended.error());
    }
    return packed;
}

Result<Bytes> pick_import_folder(const RunOnMain& run_on_main) {
    auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
    auto answer = chosen->get_future();
    run_on_main([chosen] {
        platform::show_folder_dialog("Import a folder", [chosen](auto path) { chosen->set_value(std::move(path)); });
    });
    auto folder = answer.get();
    // Cancelling gives empty bytes, just as a folder without regular files does.
    if (!folder) return Bytes{};
    return pack_folder(*folder);
}

}  // namespace quorvel::import_folder
