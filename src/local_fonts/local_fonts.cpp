/*
 * Lists the installed faces of a font family and delivers the font data of one of them. Both
 * public calls start from the same sorted candidate list built from fontconfig, so a PostScript
 * name that the listing returned can be used to fetch the data. Listing then turns each candidate
 * into CSS terms, preferring the font's own OS/2 table, read through FreeType, and falling back to
 * fontconfig's values. Fetching reads the candidate's file and, if that is a collection, rebuilds
 * the one face as a standalone font. No state is kept between calls here.
 */
#include "local_fonts/local_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

namespace quorvel::local_fonts {
namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetFree {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
// Releasing the library also destroys faces still open in it, so a face must be released first;
// os2_of does so by keeping its face local.
struct LibraryFree {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceFree {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

std::string trimmed(const std::string& text) {
    // Takes an unsigned char because std::isspace is undefined for negative values, which the
    // bytes of a UTF-8 name can be where char is signed.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), space);
    // The backward search stops at `begin`, so a text of blanks alone gives an empty string
    // instead of a reversed range.
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), space).base();
    return std::string(begin, end);
}

// One face fontconfig lists: where its file is and what fontconfig says about it.
struct Candidate {
    std::string postscript_name;
    std::string style_name;
    std::string file;
    int index = 0;  // the face in a collection, and (above 16 bits) the named instance
    // On fontconfig's own scale, where regular is 80 and bold 200, not the CSS one; css_weight_of
    // converts it.
    double weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    double width = FC_WIDTH_NORMAL;
};

// Copies the property's first value, since the text belongs to the pattern and goes with it. A
// missing property gives an empty string.
std::string string_of(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

// A font can carry several family names, for instance one per language, so each is compared until
// one matches.
bool names_family(FcPattern* pattern, const std::string& family) {
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &value) == FcResultMatch; ++n) {
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    }
    return false;
}

// fontconfig's own list, not its matcher: a matcher would answer a substitute for a family
// that is not installed, and its generic aliases ("Sans") are no family of anybody's.
std::vector<Candidate> candidates(const std::string& family) {
    std::vector<Candidate> found;
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The listed patterns carry only the properties named here, so one that the loop below is to
    // read must be added to this list as well. The null ends the argument list.
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME,
                                                                         FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                                                         FC_WIDTH, FC_VARIABLE, nullptr));
    std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts) return found;
    for (int i = 0; i < fonts->nfont; ++i) {
        // Borrowed from the font set, which frees it on return; that is why a candidate holds
        // copies of the strings.
        FcPattern* font = fonts->fonts[i];
        FcBool variable = FcFalse;
        // The whole range of a variable font; its named instances are listed one by one.
        if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
        if (!names_family(font, family)) continue;
        Candidate candidate;
        candidate.postscript_name = string_of(font, FC_POSTSCRIPT_NAME);
        candidate.style_name = string_of(font, FC_STYLE);
        candidate.file = string_of(font, FC_FILE);
        // When fontconfig has no such value, these calls leave the field alone and the default
        // from Candidate stands.
        FcPatternGetInteger(font, FC_INDEX, 0, &candidate.index);
        FcPatternGetDouble(font, FC_WEIGHT, 0, &candidate.weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &candidate.slant);
        FcPatternGetDouble(font, FC_WIDTH, 0, &candidate.width);
        // Without a PostScript name the page could not ask for the face, and without a file there
        // would be nothing to read.
        if (candidate.postscript_name.empty() || candidate.file.empty()) continue;
        found.push_back(std::move(candidate));
    }
    // fontconfig lists in no particular order; by file and face the answer is the same each time.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        // The order also decides which face local_font_face_data takes when two share a PostScript
        // name: the first by file path, then by index. Named instances come after the plain faces
        // of their file, as their index is 65536 or more.
        return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
    return found;
}

std::string percent(double value) {
    std::ostringstream text;
    text << value << '%';
    return text.str();
}

// Regular, 80 for fontconfig, becomes 400 and bold, 200, becomes 700. The clamp comes before the
// cast so that a value outside the CSS range cannot wrap in the unsigned type.
std::uint16_t css_weight_of(double fontconfig_weight) {
    const double weight = std::round(FcWeightToOpenTypeDouble(fontconfig_weight));
    return static_cast<std::uint16_t>(std::clamp(weight, 1.0, 1000.0));
}

struct Os2 {
    unsigned weight_class = 0;
    unsigned width_class = 0;
};

// The face's OS/2 table, when it has one of the length that holds fsSelection.
std::optional<Os2> os2_of(FT_Library library, const Candidate& candidate) {
    FT_Face raw = nullptr;
    // Only the low 16 bits go to FreeType: they pick the face within the file, while the bits
    // above would pick a named instance.
    if (FT_New_Face(library, candidate.file.c_str(), candidate.index & 0xFFFF, &raw) != 0) return std::nullopt;
    std::unique_ptr<FT_FaceRec_, FaceFree> face(raw);
    FT_ULong length = 0;
    // With no buffer given, this call only reports the table's length; the second call below
    // fetches the bytes. fsSelection occupies bytes 62 and 63, hence the minimum of 64.
    if (FT_Load_Sfnt_Table(face.get(), TTAG_OS2, 0, nullptr, &length) != 0 || length < 64) return std::nullopt;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face.get(), TTAG_OS2, 0, table.data(), &length) != 0) return std::nullopt;
    // Weight class is at byte 4 and width class at byte 6, both big-endian: bytes 0x02 0xBC make
    // 700.
    return Os2{static_cast<unsigned>(table[4] << 8 | table[5]), static_cast<unsigned>(table[6] << 8 | table[7])};
}

LocalFontFace face_of(FT_Library library, const Candidate& candidate) {
    LocalFontFace face;
    face.postscript_name = candidate.postscript_name;
    face.style_name = candidate.style_name;
    // fontconfig's slant is read from the face's own style bits and names, and wins over the
    // OS/2 italic bit, which some fonts set wrongly.
    face.italic = candidate.slant != FC_SLANT_ROMAN;
    // An index of 0x20001 is face 1 of the file with named instance 2: shifted right by 16 it
    // leaves 2. A plain face leaves 0.
    const bool named_instance = (candidate.index >> 16) != 0;
    // A named instance shares the default instance's OS/2 table, so only fontconfig's
    // reading of the instance's coordinates says how heavy and wide it is.
    const auto os2 = named_instance || !library ? std::nullopt : os2_of(library, candidate);
    if (os2) {
        face.weight = css_weight_of_weight_class(os2->weight_class);
        face.stretch = stretch_of_width_class(os2->width_class);
    } else {
        // Also the path for a font without a usable OS/2 table or when FreeType did not start. The
        // weight needs converting, but fontconfig's width is already a percentage, with 100 as
        // normal, and only gets its sign.
        face.weight = css_weight_of(candidate.weight);
        face.stretch = percent(candidate.width);
    }
    return face;
}

bool is_collection(const Bytes& bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), "ttcf", 4) == 0; }

// Reads big-endian, as font files store numbers: 00 01 00 00 gives 65536. There is no bounds check
// here or in u16 and put32, so the caller must first make sure the bytes exist.
std::uint32_t u32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}
std::uint16_t u16(const Bytes& bytes, std::size_t at) { return std::uint16_t(bytes[at] << 8 | bytes[at + 1]); }
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

// nlohmann's library finds this by its name and namespace when a face is converted to JSON. The
// keys are what the page reads, so renaming one changes the page's interface.
void to_json(nlohmann::json& out, const LocalFontFace& face) {
    out = {{"postscriptName", face.postscript_name},
           {"styleName", face.style_name},
           {"weight", face.weight},
           {"italic", face.italic},
           {"stretch", face.stretch}};
}

// Class 1 is "50%", 5 is "100%" and 9 is "200%". Values outside 1 to 9, such as 0 or 10, count as
// normal width.
std::string stretch_of_width_class(unsigned width_class) {
    static const char* const stretches[] = {"50%", "62.5%", "75%", "87.5%", "100%", "112.5%", "125%", "150%", "200%"};
    return width_class >= 1 && width_class <= 9 ? stretches[width_class - 1] : "100%";
}

std::uint16_t css_weight_of_weight_class(unsigned weight_class) {
    return weight_class == 0 ? 1 : static_cast<std::uint16_t>(std::min(weight_class, 1000u));
}

std::vector<LocalFontFace> local_font_faces(const std::string& family) {
    const std::string wanted = trimmed(family);
    // A blank name ends here, before either font library is asked.
    if (wanted.empty()) return {};
    // Each call has a library of its own, because a FreeType library must not be used by several
    // threads at once without locking.
    FT_Library raw = nullptr;
    const bool freetype = FT_Init_FreeType(&raw) == 0;
    // A failed start of FreeType does not fail the listing: the null library makes face_of use
    // fontconfig's values throughout.
    std::unique_ptr<FT_LibraryRec_, LibraryFree> library(freetype ? raw : nullptr);
    std::vector<LocalFontFace> faces;
    for (const Candidate& candidate : candidates(wanted)) faces.push_back(face_of(library.get(), candidate));
    return faces;
}

// Works in two passes over the face's table records: the first checks each range and adds up the
// size, the second copies. With two tables of 5 and 8 bytes the directory takes 12 + 32 = 44
// bytes, the tables land at 44 and 52, and the font is 60 bytes long.
Result<Bytes> extract_collection_face(const Bytes& collection, unsigned index) {
    const auto broken = [] { return fail("the face lives in a font collection that cannot be read"); };
    if (!is_collection(collection) || collection.size() < 12) return broken();
    const std::uint32_t count = u32(collection, 8);
    // The face count is at byte 8 and the 4-byte header offsets start at 12, so index 1 needs
    // bytes 16 to 19, a file of at least 20 bytes.
    if (index >= count || 12 + 4 * std::size_t(index) + 4 > collection.size()) return broken();
    const std::size_t header = u32(collection, 12 + 4 * index);
    if (header + 12 > collection.size()) return broken();
    const std::uint16_t tables = u16(collection, header + 4);
    if (header + 12 + 16 * std::size_t(tables) > collection.size()) return broken();

    std::size_t total = 12 + 16 * std::size_t(tables);
    for (std::uint16_t t = 0; t < tables; ++t) {
        const std::size_t record = header + 12 + 16 * t;
        const std::size_t offset = u32(collection, record + 8), length = u32(collection, record + 12);
        // The offset is compared first, so the subtraction cannot wrap; adding offset and length
        // instead could overflow where size_t has 32 bits.
        if (offset > collection.size() || length > collection.size() - offset) return broken();
        // Rounds up to a multiple of 4, the alignment of tables in a font file: 5 becomes 8, and 8
        // stays 8. The buffer starts as zeros, so the padding is zero.
        total += (length + 3) & ~std::size_t(3);
    }
    Bytes font(total, 0);
    // The offset table (version, table count and search fields) as the collection has it.
    std::copy_n(collection.begin() + header, 12, font.begin());
    std::size_t at = 12 + 16 * std::size_t(tables);
    for (std::uint16_t t = 0; t < tables; ++t) {
        const std::size_t record = header + 12 + 16 * t;
        const std::size_t offset = u32(collection, record + 8), length = u32(collection, record + 12);
        std::copy_n(collection.begin() + record, 16, font.begin() + 12 + 16 * t);
        // A record's tag, checksum and length stay as they were. Only its offset changes, because
        // it counted from the start of the collection and must now count from the start of the new
        // font.
        put32(font, 12 + 16 * t + 8, static_cast<std::uint32_t>(at));
        std::copy_n(collection.begin() + offset, length, font.begin() + at);
        // Must round exactly as the first pass did, or the copies would run past the buffer or
        // leave part of it unused.
        at += (length + 3) & ~std::size_t(3);
    }
    return font;
}

Result<Bytes> local_font_face_data(const std::string& family, const std::string& postscript_name) {
    const auto found = candidates(trimmed(family));
    auto face = std::find_if(found.begin(), found.end(),
                             [&](const Candidate& candidate) { return candidate.postscript_name == postscript_name; });
    if (face == found.end()) return fail(postscript_name + " is not a face of " + family);

    // Read in one piece at its size: a face may be many megabytes, and the page waits for it.
    std::ifstream in(face->file, std::ios::binary | std::ios::ate);
    if (!in) return fail(std::strerror(errno));
    // The file was opened at its end, so the position is its size; without the seek below, the
    // read would start there and get nothing.
    const std::streamoff size = in.tellg();
    if (size < 0) return fail(std::strerror(errno));
    Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return fail(std::strerror(errno));
    if (is_collection(bytes)) {
        // The instance bits are dropped, so for a named instance the answer is the data of the
        // whole face it belongs to.
        auto single = extract_collection_face(bytes, static_cast<unsigned>(face->index & 0xFFFF));
        if (!single) return single;
        bytes = std::move(*single);
    }
    // Checked after the extraction, so the limit applies to what the page receives: a 60 MiB
    // collection passes if the chosen face comes to 10 MiB. A face of exactly the limit is still
    // accepted.
    if (bytes.size() > kMaxFaceBytes)
        return fail(postscript_name + " is " + std::to_string(bytes.size()) + " bytes, over the limit");
    return bytes;
}

}  // namespace quorvel::local_fonts
