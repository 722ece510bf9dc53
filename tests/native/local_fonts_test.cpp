// Installed faces against a private fontconfig configuration holding a few of Debian's font
// files: a static family of four styles, a variable font with named instances and a TrueType
// collection. The files are the packages' own (scripts/setup.sh installs them).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "local_fonts/local_fonts.hpp"

namespace fs = std::filesystem;
using quorvel::Bytes;
using namespace quorvel::local_fonts;

namespace {

const fs::path kLiberation = "/usr/share/fonts/truetype/liberation2";
const fs::path kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
const fs::path kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

Bytes contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fontconfig configuration that sees only `files` (copied, padded with `padding` zero
// bytes when asked), made current for the process.
class PrivateFonts {
public:
    explicit PrivateFonts(const std::vector<fs::path>& files, std::size_t padding = 0) {
        char pattern[] = "/tmp/quorvel-fonts.XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "fonts");
        for (const fs::path& file : files) {
            if (padding == 0) {
                // Unpadded files are only linked, which is enough because they are used unchanged.
                fs::create_symlink(file, root_ / "fonts" / file.filename());
            } else {
                Bytes bytes = contents_of(file);
                // Grows the copy with zeros to exactly `padding` bytes. A font's tables are found
                // by their offsets, so what follows them leaves it readable; a `padding` below the
                // file's size would cut the font short.
                bytes.resize(padding);
                std::ofstream(root_ / "fonts" / file.filename(), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
        const fs::path conf = root_ / "fonts.conf";
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // it is parsed below. The private cache folder keeps the scan out of the user's own font
        // cache.
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (root_ / "fonts").string()
                            << "</dir><cachedir>" << (root_ / "cache").string() << "</cachedir></fontconfig>\n";
        FcConfig* config = FcConfigCreate();
        EXPECT_TRUE(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue));
        EXPECT_TRUE(FcConfigBuildFonts(config));
        // Comes after the fonts are built, so the process never sees a half-made configuration.
        // There is one current configuration for the process: of two PrivateFonts, the one made
        // last is in force.
        FcConfigSetCurrent(config);
        FcConfigDestroy(config);  // the current configuration holds its own reference
    }
    ~PrivateFonts() { fs::remove_all(root_); }
    fs::path file(const std::string& name) const { return root_ / "fonts" / name; }

private:
    fs::path root_;
};

class InstalledFaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Built once for the whole suite, since the tests only read it and each new configuration
        // has to scan its fonts again.
        fonts_ = new PrivateFonts({kLiberation / "LiberationSerif-Regular.ttf",
                                   kLiberation / "LiberationSerif-Bold.ttf", kLiberation / "LiberationSerif-Italic.ttf",
                                   kLiberation / "LiberationSerif-BoldItalic.ttf", kInter, kMicroHei});
    }
    static void TearDownTestSuite() {
        delete fonts_;
        fonts_ = nullptr;
    }
    static PrivateFonts* fonts_;
};
PrivateFonts* InstalledFaces::fonts_ = nullptr;

// emplace() keeps the first of several faces that share a PostScript name, so the map's size
// counts distinct names.
std::map<std::string, LocalFontFace> by_name(const std::vector<LocalFontFace>& faces) {
    std::map<std::string, LocalFontFace> named;
    for (const LocalFontFace& face : faces) named.emplace(face.postscript_name, face);
    return named;
}

TEST_F(InstalledFaces, AStaticFamilyListsItsFourStylesWhateverTheCase) {
    // The three spellings differ in case and in the blanks around the name; both must be ignored.
    for (const char* family : {"Liberation Serif", "liberation serif", "  LIBERATION SERIF "}) {
        const auto faces = by_name(local_font_faces(family));
        ASSERT_EQ(faces.size(), 4u) << family;
        const struct {
            const char* name;
            const char* style;
            int weight;
            bool italic;
        } expected[] = {
            {"LiberationSerif", "Regular", 400, false},
            {"LiberationSerif-Bold", "Bold", 700, false},
            {"LiberationSerif-Italic", "Italic", 400, true},
            {"LiberationSerif-BoldItalic", "Bold Italic", 700, true},
        };
        for (const auto& want : expected) {
            // Checked first because at() throws for a missing name, which would hide which one it
            // was.
            ASSERT_TRUE(faces.count(want.name)) << want.name;
            const LocalFontFace& face = faces.at(want.name);
            EXPECT_EQ(face.style_name, want.style);
            EXPECT_EQ(face.weight, want.weight) << want.name;
            EXPECT_EQ(face.italic, want.italic) << want.name;
            EXPECT_EQ(face.stretch, "100%");
        }
    }
}

TEST_F(InstalledFaces, AVariableFontListsEachNamedInstanceWithItsOwnWeight) {
    const auto faces = by_name(local_font_faces("Inter"));
    // These are a selection; other instances may be listed too. The slanted ones count as italic,
    // so "Inter_300wght_-10slnt" is weight 300 and italic.
    const struct {
        const char* name;
        int weight;
        bool italic;
    } expected[] = {
        {"Inter", 400, false},         {"Inter_100wght", 100, false}, {"Inter_300wght_-10slnt", 300, true},
        {"Inter_600wght", 600, false}, {"Inter_-10slnt", 400, true},
    };
    for (const auto& want : expected) {
        ASSERT_TRUE(faces.count(want.name)) << want.name;
        EXPECT_EQ(faces.at(want.name).weight, want.weight) << want.name;
        EXPECT_EQ(faces.at(want.name).italic, want.italic) << want.name;
    }
    // A named instance is a place in the one file: its bytes are the variable font itself.
    auto data = local_font_face_data("inter", "Inter_600wght");
    ASSERT_TRUE(data) << data.error();
    EXPECT_EQ(*data, contents_of(kInter));
}

TEST_F(InstalledFaces, EachFaceOfACollectionIsListedAndAnsweredAsAFontOfItsOwn) {
    const auto sans = local_font_faces("WenQuanYi Micro Hei");
    // The same file also holds the Mono face, which must not be listed here: it belongs to a
    // family of its own.
    ASSERT_EQ(sans.size(), 1u);
    EXPECT_EQ(sans[0].postscript_name, "WenQuanYiMicroHei");
    const auto mono = local_font_faces("wenquanyi micro hei mono");
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_EQ(mono[0].postscript_name, "WenQuanYiMicroHeiMono");
    // Any of a family's names finds it, as the page may hold the localised one.
    EXPECT_EQ(local_font_faces("文泉驿微米黑").size(), 1u);

    auto data = local_font_face_data("WenQuanYi Micro Hei Mono", "WenQuanYiMicroHeiMono");
    ASSERT_TRUE(data) << data.error();
    ASSERT_GE(data->size(), 4u);
    // "ttcf" is the tag that opens a collection. The answer has to be a single font, so the face
    // must have been taken out of the file.
    EXPECT_NE(std::string(data->begin(), data->begin() + 4), "ttcf");
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    // FreeType reads the bytes in place and does not copy them, so `data` has to outlive `face`.
    ASSERT_EQ(FT_New_Memory_Face(library, data->data(), static_cast<FT_Long>(data->size()), 0, &face), 0);
    EXPECT_EQ(face->num_faces, 1);
    EXPECT_STREQ(FT_Get_Postscript_Name(face), "WenQuanYiMicroHeiMono");
    EXPECT_GT(face->num_glyphs, 10000);
    // The face goes before the library, because closing the library also frees the faces still
    // open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(InstalledFaces, AStaticFaceIsAnsweredAsItsFileAndOthersAreRefused) {
    // The family is trimmed as in the listing, while the PostScript name has to match exactly, as
    // the first refused row shows with its lower-case spelling.
    auto bold = local_font_face_data(" Liberation Serif ", "LiberationSerif-Bold");
    ASSERT_TRUE(bold) << bold.error();
    EXPECT_EQ(*bold, contents_of(kLiberation / "LiberationSerif-Bold.ttf"));

    // A name counts only within its family: Inter is installed but is no face of Liberation Serif.
    // A path is just another name that matches nothing, and the error repeats both names as they
    // were given.
    const struct {
        const char* family;
        const char* name;
        const char* error;
    } refused[] = {
        {"Liberation Serif", "liberationserif-bold", "liberationserif-bold is not a face of Liberation Serif"},
        {"Liberation Serif", "Inter", "Inter is not a face of Liberation Serif"},
        {"Sans", "LiberationSerif", "LiberationSerif is not a face of Sans"},
        {"", "LiberationSerif", "LiberationSerif is not a face of "},
        {"../../etc", "/etc/passwd", "/etc/passwd is not a face of ../../etc"},
    };
    for (const auto& c : refused) {
        auto data = local_font_face_data(c.family, c.name);
        ASSERT_FALSE(data) << c.name;
        EXPECT_EQ(data.error(), c.error);
    }
}

// Fontconfig's usual matching would substitute some installed font for an unknown name or an alias
// such as Sans; here that must give an empty list. "Liberation" shows that the start of a family's
// name is not enough.
TEST_F(InstalledFaces, UnknownBlankAndGenericFamiliesHaveNoFaces) {
    for (const char* family : {"", "   ", "No Such Family", "Sans", "serif", "Monospace", "Liberation"})
        EXPECT_TRUE(local_font_faces(family).empty()) << family;
}

// Stands outside the InstalledFaces fixture because each half needs a configuration with its own
// padded copy. The blocks remove the first copy before the second is made.
TEST(InstalledFaceSize, AFileOfExactlyTheLimitPassesAndOneByteMoreDoesNot) {
    const fs::path source = kLiberation / "LiberationSerif-Regular.ttf";
    {
        PrivateFonts fonts({source}, kMaxFaceBytes);
        auto data = local_font_face_data("Liberation Serif", "LiberationSerif");
        ASSERT_TRUE(data) << data.error();
        EXPECT_EQ(data->size(), kMaxFaceBytes);
    }
    {
        PrivateFonts fonts({source}, kMaxFaceBytes + 1);
        auto data = local_font_face_data("Liberation Serif", "LiberationSerif");
        ASSERT_FALSE(data);
        // One byte over, so the limit itself is 25165824 bytes, which is 24 MiB.
        EXPECT_EQ(data.error(), "LiberationSerif is 25165825 bytes, over the limit");
    }
}

TEST(FaceMetrics, WidthAndWeightClassesReadAsCss) {
    // Width classes run from 1 to 9, from 50% to 200%; 0 and 10 lie outside and read as the normal
    // 100%.
    const std::pair<unsigned, const char*> widths[] = {{0, "100%"}, {1, "50%"},  {3, "75%"},
                                                       {5, "100%"}, {9, "200%"}, {10, "100%"}};
    for (const auto& [width, stretch] : widths) EXPECT_EQ(stretch_of_width_class(width), stretch) << width;
    // Weights are clamped to the CSS range of 1 to 1000: 0 becomes 1 and 1200 becomes 1000, while
    // values inside pass unchanged.
    const std::pair<unsigned, int> weights[] = {{0, 1}, {1, 1}, {400, 400}, {1000, 1000}, {1200, 1000}};
    for (const auto& [weight_class, css] : weights) EXPECT_EQ(css_weight_of_weight_class(weight_class), css);
}

TEST(FaceMetrics, ABrokenCollectionIsRefusedNotOverread) {
    Bytes header = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
    EXPECT_FALSE(extract_collection_face(header, 0));  // the face's table directory is missing
    EXPECT_FALSE(extract_collection_face(header, 1));  // no second face
    // Builds on the same header, now with a directory present, so the refusal has to come from
    // checking the table's stated place against the size of the data before anything is copied.
    Bytes lying = header;
    lying.insert(lying.end(), {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});                          // one table...
    lying.insert(lying.end(), {'h', 'e', 'a', 'd', 0, 0, 0, 0, 0, 0, 0, 44, 0xFF, 0, 0, 0});  // ...far past the end
    EXPECT_FALSE(extract_collection_face(lying, 0));
}

}  // namespace
