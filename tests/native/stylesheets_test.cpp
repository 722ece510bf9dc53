// The Styles folder on a scratch data folder: names, listing order, creation and reading.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "stylesheets/stylesheets.hpp"

namespace fs = std::filesystem;
using namespace quorvel::stylesheets;

namespace {

// Each test works in a mkdtemp folder of its own. data_ names an "app" folder inside it that does
// not exist yet, so the first library call on a fresh fixture also has to cope with a missing data
// folder.
class StylesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-styles.XXXXXX";
        data_ = fs::path(::mkdtemp(pattern)) / "app";
    }
    void TearDown() override { fs::remove_all(data_.parent_path()); }
    fs::path styles() const { return data_ / "Styles"; }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories(styles());
        std::ofstream(styles() / name, std::ios::binary) << text;
    }
    fs::path data_;
};

// The full refusal text, shared by path, read and create. The name goes in unescaped, so a name
// with a NUL or a line break is expected back byte for byte.
std::string name_error(const std::string& name) { return "\u201c" + name + "\u201d is not a stylesheet name."; }

TEST_F(StylesFolder, RefusesNamesThatAreNotAPlainCssFileOfTheFolder) {
    const std::string refused[] = {
        "../x.css",
        "a/b.css",
        "a\\b.css",
        "..css",
        ".x.css",
        "x.CSS",
        "x.cs",
        "x",
        ".css",
        std::string("a\0b.css", 7),
        "line\nbreak.css",
        "tab\t.css",
        "esc\x1b.css",
        std::string(251, 'n') + ".css",  // 255 bytes, the longest file name
        std::string(197, 'n') + ".css",  // 201 bytes
        "bad\xff.css",
    };
    for (const std::string& name : refused) {
        auto path = stylesheet_path(data_, name);
        ASSERT_FALSE(path) << name;
        EXPECT_EQ(path.error(), name_error(name));
        // None of these files exist, so getting the name error here instead of "No such file or
        // directory" shows that reading checks the name before it opens a file.
        auto read = read_stylesheet(data_, name);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), name_error(name));
    }
    // The limit is 200 bytes with the ending: 196 + 4 passes, while 197 + 4 is refused above.
    // Shell characters, quotes and UTF-8 letters go through unchanged.
    const std::string accepted[] = {
        "a.css",
        "My Book; $HOME 'quoted' \"twice\".css",
        "Émile Zola — 書.css",
        std::string(196, 'n') + ".css",
    };
    for (const std::string& name : accepted) {
        auto path = stylesheet_path(data_, name);
        ASSERT_TRUE(path) << name << ": " << path.error();
        EXPECT_EQ(*path, styles() / name);
    }
}

TEST_F(StylesFolder, ListingMakesAPrivateFolderAndSortsCaseInsensitively) {
    auto empty = list_stylesheets(data_);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
    struct stat info {};
    ASSERT_EQ(::stat(styles().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    for (const char* name : {"Beta.css", "alpha.css", ".hidden.css", "notes.txt", "Émile.css", "zed.css", ".css"})
        write(name, "");
    fs::create_directory(styles() / "folder.css");  // an entry's kind is not checked
    auto listed = list_stylesheets(data_);
    ASSERT_TRUE(listed) << listed.error();
    // Hidden names, a bare ".css" and other endings are left out. Bytewise "Beta" (0x42) would
    // come before "alpha" (0x61), so case is ignored; "É" still follows "z" and does not sort with
    // "E".
    EXPECT_EQ(*listed, (std::vector<std::string>{"alpha.css", "Beta.css", "folder.css", "zed.css", "Émile.css"}));
}

TEST_F(StylesFolder, CreatesTheNextFreeNameAndNeverReplacesAFile) {
    write("Manuscript.css", "first");
    write("Manuscript 2.css", "second");
    const std::pair<std::string, std::string> cases[] = {
        {"Manuscript", "Manuscript 3.css"},
        {"Manuscript.css", "Manuscript 4.css"},
        {"  Draft  ", "Draft.css"},
        {" Manuscript.css ", "Manuscript.css.css"},  // the ending is looked for before trimming
        {"Quotes \"'; $(rm -rf ~).css", "Quotes \"'; $(rm -rf ~).css"},
    };
    // The cases share one folder and depend on their order: "Manuscript" takes number 3, so
    // "Manuscript.css", which loses its ending first, has to take 4.
    for (const auto& [name, created] : cases) {
        auto made = create_stylesheet(data_, name, "body { margin: 0 }\n");
        ASSERT_TRUE(made) << name << ": " << made.error();
        EXPECT_EQ(*made, created);
        auto read = read_stylesheet(data_, created);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, "body { margin: 0 }\n");
    }
    EXPECT_EQ(*read_stylesheet(data_, "Manuscript.css"), "first");
    EXPECT_EQ(*read_stylesheet(data_, "Manuscript 2.css"), "second");
}

TEST_F(StylesFolder, CreationStopsAtTheFirstCandidateThatIsNoName) {
    auto empty = create_stylesheet(data_, "", "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), name_error(".css"));

    const std::string base(196, 'b');  // 200 bytes with ".css", 202 with " 2.css"
    write(base + ".css", "");
    // The first candidate is taken and the second, 196 + 6 = 202 bytes, breaks the limit. The
    // error names that second candidate: the search ends there and does not shorten the base.
    auto longer = create_stylesheet(data_, base, "");
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error(), name_error(base + " 2.css"));

    write("Full.css", "");
    // With the plain name this fills 999 candidates. "Full 1000.css" is still free, so the failure
    // shows that the numbers end at 999.
    for (int n = 2; n <= 999; ++n) write("Full " + std::to_string(n) + ".css", "");
    auto full = create_stylesheet(data_, "Full", "");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "Could not find a free name for the stylesheet.");
}

TEST_F(StylesFolder, ReadingReportsWhatWentWrongWithTheName) {
    auto missing = read_stylesheet(data_, "gone.css");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not read gone.css: No such file or directory");

    // 0xe9 opens a three-byte UTF-8 sequence, and here the text ends right after it, so the
    // content is not valid UTF-8.
    write("latin1.css", "caf\xe9");
    auto not_text = read_stylesheet(data_, "latin1.css");
    ASSERT_FALSE(not_text);
    EXPECT_TRUE(not_text.error().starts_with("Could not read latin1.css: ")) << not_text.error();

    // A link inside the folder to a file elsewhere is not followed.
    const fs::path secret = data_.parent_path() / "secret.txt";
    std::ofstream(secret) << "token";
    fs::create_symlink(secret, styles() / "link.css");
    auto outside = read_stylesheet(data_, "link.css");
    ASSERT_FALSE(outside);
    EXPECT_TRUE(outside.error().starts_with("Could not read link.css: ")) << outside.error();
    EXPECT_EQ(outside.error().find("token"), std::string::npos);

    write("real.css", "p {}");
    // A link whose target lies in the folder is read, so the rule concerns where a link leads and
    // not links as such.
    fs::create_symlink(styles() / "real.css", styles() / "alias.css");
    EXPECT_EQ(*read_stylesheet(data_, "alias.css"), "p {}");
}

}  // namespace
