#pragma once
// The user's installed font faces, as fontconfig knows them, for the page: the faces of a
// family and the font file of one face. The page names a face by family and PostScript name
// only; the file read is always the one fontconfig gives for that face. Callable from any
// thread (the commands run on worker threads), several calls at once.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace quorvel::local_fonts {

struct LocalFontFace {
    std::string postscript_name;
    std::string style_name;
    std::uint16_t weight = 400;  // CSS weight, 1 to 1000
    bool italic = false;
    std::string stretch = "100%";  // CSS font-stretch
};

void to_json(nlohmann::json& out, const LocalFontFace& face);

// The largest face handed to the page in one answer.
constexpr std::size_t kMaxFaceBytes = 24 * 1024 * 1024;

// Every installed face whose family equals `family` ignoring case: static faces, each named
// instance of a variable font and each face of a collection. Unknown or blank: empty.
std::vector<LocalFontFace> local_font_faces(const std::string& family);

// The font file of the face with exactly this PostScript name. A face of a collection is
// answered as a font file of its own, holding that face's tables alone.
Result<Bytes> local_font_face_data(const std::string& family, const std::string& postscript_name);

// Helpers, open to tests.
std::string stretch_of_width_class(unsigned width_class);
// usWeightClass 0 reads as 1, anything over 1000 as 1000.
std::uint16_t css_weight_of_weight_class(unsigned weight_class);
// One face of a collection file as a standalone font, or an error text.
Result<Bytes> extract_collection_face(const Bytes& collection, unsigned index);

}  // namespace quorvel::local_fonts
