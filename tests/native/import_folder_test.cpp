// Packing a folder picked for import: every regular file below it with its path from the
// folder's own name, links left alone, and a folder past the limits refused whole.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "import_folder/import_folder.hpp"

namespace fs = std::filesystem;
using quorvel::Bytes;
using quorvel::import_folder::pack_folder;
using quorvel::import_folder::PackLimits;

namespace {

struct Folder {
    fs::path root;
    Folder() {
        char pattern[] = "/tmp/quorvel-import-XXXXXX";
        // mkdtemp() replaces the X's in `pattern` and creates the directory. The fixed name
        // "Drafts" below it gives the packed paths a known start.
        root = fs::path(mkdtemp(pattern)) / "Drafts";
        fs::create_directories(root / "Part 1");
    }
    // Removes the mkdtemp() directory and all below it. Links are deleted without being followed,
    // so their targets stay.
    ~Folder() { fs::remove_all(root.parent_path()); }
    void write(const std::string& path, const std::string& text) const {
        std::ofstream(root / path, std::ios::binary) << text;
    }
};

// Reads `width` bytes from `at` as a little-endian number: 7, 0, 0, 0 gives 7.
std::uint64_t number(const Bytes& bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= std::uint64_t(bytes[at + i]) << (8 * i);
    return value;
}

// Each record is a 4-byte path length, the path, an 8-byte size and the contents.
// "Drafts/empty.md" has 15 characters and no contents, so its record takes 4 + 15 + 8 = 27 bytes.
std::map<std::string, std::string> unpack(const Bytes& bytes) {
    std::map<std::string, std::string> files;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto path_size = number(bytes, at, 4);
        std::string path(bytes.begin() + at + 4, bytes.begin() + at + 4 + path_size);
        at += 4 + path_size;
        const auto size = number(bytes, at, 8);
        files[path] = std::string(bytes.begin() + at + 8, bytes.begin() + at + 8 + size);
        at += 8 + size;
    }
    return files;
}

}  // namespace

TEST(ImportFolder, PacksEveryFileUnderTheFolderNameAndSkipsLinks) {
    Folder folder;
    folder.write("notes.md", "# Notes");
    // The byte 0xE9 alone is not valid UTF-8; contents must be packed as they are, without
    // conversion.
    folder.write("Part 1/01.txt", std::string("caf\xe9", 4));
    folder.write("empty.md", "");
    fs::create_symlink("/etc/hostname", folder.root / "link.txt");
    // Points back at the root, so a walk that followed it would go round in circles.
    fs::create_directory_symlink(folder.root, folder.root / "Part 1" / "loop");
    auto packed = pack_folder(folder.root);
    ASSERT_TRUE(packed.ok()) << packed.error();
    EXPECT_EQ(unpack(packed.value()), (std::map<std::string, std::string>{
                                          {"Drafts/Part 1/01.txt", std::string("caf\xe9", 4)},
                                          {"Drafts/empty.md", ""},
                                          {"Drafts/notes.md", "# Notes"},
                                      }));
}

TEST(ImportFolder, RefusesAFolderPastTheLimits) {
    Folder folder;
    folder.write("a.md", std::string(600, 'a'));
    folder.write("b.md", std::string(600, 'b'));
    // Two files of 600 bytes make 1200, past the limit of 1000, while two files stay well below
    // 100.
    auto large = pack_folder(folder.root, PackLimits{1000, 100});
    ASSERT_FALSE(large.ok());
    EXPECT_NE(large.error().find("more than 512 MiB"), std::string::npos);
    // Now the sizes fit and the count does not: two files against a limit of one.
    auto many = pack_folder(folder.root, PackLimits{1'000'000, 1});
    ASSERT_FALSE(many.ok());
    EXPECT_NE(many.error().find("files"), std::string::npos);
    EXPECT_FALSE(pack_folder(folder.root / "missing").ok());
}
