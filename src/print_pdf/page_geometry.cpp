/*
 * Finds the paper size and margins of an HTML page by scanning its text, without building a style
 * sheet model. The contents of the style elements are joined into one string, each plain @page
 * rule in it is cut out by matching braces, and its declarations are applied to a single
 * PageGeometry. Rules are applied in text order and each overwrites what it can read, so the last
 * readable value stands. A value that cannot be read leaves its field as it was.
 */
#include "print_pdf/page_geometry.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::print_pdf {
namespace {

// Works byte by byte and keeps the length, so an offset found in the folded copy is valid in the
// original text; `style_text` and `page_geometry_of` rely on that. The unsigned char parameter
// matters because `std::tolower` is undefined for negative values other than EOF.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        // Trailing white space leaves `end` equal to `at`, and the check keeps that empty word
        // out.
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The text of every <style> element, comments removed.
std::string style_text(std::string_view html) {
    const std::string folded = lower(html);
    std::string css;
    std::size_t at = 0;
    while ((at = folded.find("<style", at)) != std::string::npos) {
        std::size_t open_end = folded.find('>', at);
        if (open_end == std::string::npos) break;
        std::size_t close = folded.find("</style", open_end);
        // An element that is never closed runs to the end of the page.
        if (close == std::string::npos) close = folded.size();
        css.append(html.substr(open_end + 1, close - open_end - 1));
        // The line break keeps the last word of one element from merging with the first word of
        // the next.
        css.push_back('\n');
        at = close;
    }
    std::string plain;
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            std::size_t end = css.find("*/", i + 2);
            // A comment without an end swallows the rest of the text.
            i = end == std::string::npos ? css.size() : end + 2;
        } else {
            plain.push_back(css[i++]);
        }
    }
    return plain;
}

// The number is read from the front and whatever follows it must be exactly a known unit: "2.54cm"
// gives 25.4 and "12pt" gives about 4.23, while "10 mm" and "2em" give nothing.
std::optional<double> length_mm(std::string_view text) {
    text = trim(text);
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return std::nullopt;
    const std::string unit = lower(std::string_view(end, text.data() + text.size() - end));
    // A number without a unit counts only when it is zero.
    if (unit.empty()) return number == 0 ? std::optional<double>(0.0) : std::nullopt;
    if (unit == "mm") return number;
    if (unit == "cm") return number * 10;
    if (unit == "q") return number / 4;
    if (unit == "in") return number * 25.4;
    if (unit == "pt") return number * 25.4 / 72;
    if (unit == "pc") return number * 25.4 / 6;
    if (unit == "px") return number * 25.4 / 96;
    return std::nullopt;
}

struct NamedPaper {
    const char* name;
    double width_mm;
    double height_mm;
};
// All entries are upright, width below height, which is what a name without an orientation yields.
constexpr NamedPaper named_papers[] = {
    {"a3", 297, 420}, {"a4", 210, 297},         {"a5", 148, 210},        {"b4", 250, 353},
    {"b5", 176, 250}, {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6}, {"ledger", 279.4, 431.8},
};

// Collects all words first and writes to `page` only at the end, so a declaration dropped halfway
// changes nothing. "a4 landscape" gives 297 × 210, "100mm" gives a square, and "landscape" alone
// turns the size the page already has.
void apply_size(std::string_view value, platform::PageGeometry& page) {
    std::optional<double> width, height;
    bool landscape = false, portrait = false;
    std::vector<double> lengths;
    for (auto word : words(value)) {
        const std::string folded = lower(word);
        if (folded == "landscape") {
            landscape = true;
            continue;
        }
        if (folded == "portrait") {
            portrait = true;
            continue;
        }
        bool named = false;
        for (const auto& paper : named_papers) {
            if (folded == paper.name) {
                width = paper.width_mm;
                height = paper.height_mm;
                named = true;
            }
        }
        if (named) continue;
        auto length = length_mm(word);
        if (!length || *length <= 0) return;  // "auto" or garbage: the declaration is dropped
        lengths.push_back(*length);
    }
    if (lengths.size() == 1) width = height = lengths[0];
    if (lengths.size() == 2) {
        width = lengths[0];
        height = lengths[1];
    }
    // More than two lengths, or lengths together with an orientation word, drop the declaration.
    if (lengths.size() > 2 || (!lengths.empty() && (landscape || portrait))) return;
    if (!width) {
        if (!landscape && !portrait) return;
        width = page.width_mm;
        height = page.height_mm;
    }
    // Swaps only when the sides are the wrong way round, so "a4 portrait" stays 210 × 297.
    if ((landscape && *width < *height) || (portrait && *width > *height)) std::swap(*width, *height);
    page.width_mm = *width;
    page.height_mm = *height;
}

void apply_margin(std::string_view name, std::string_view value, platform::PageGeometry& page) {
    // The order top, right, bottom, left is shared by the `pick` columns and the `longhands` array
    // below; all three must change together.
    double* sides[] = {&page.margin_top_mm, &page.margin_right_mm, &page.margin_bottom_mm, &page.margin_left_mm};
    if (name == "margin") {
        auto parts = words(value);
        if (parts.empty() || parts.size() > 4) return;
        // top, right = top, bottom = top, left = right
        const std::size_t pick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        for (int side = 0; side < 4; ++side) {
            // The row is chosen by the number of values: "10mm 20mm" uses {0, 1, 0, 1}, so top and
            // bottom get 10, right and left 20. Each side is read separately, so an unreadable
            // value keeps only its own sides unchanged. Negative margins become 0.
            if (auto length = length_mm(parts[pick[parts.size() - 1][side]])) *sides[side] = std::max(0.0, *length);
        }
        return;
    }
    const char* longhands[] = {"margin-top", "margin-right", "margin-bottom", "margin-left"};
    for (int side = 0; side < 4; ++side) {
        if (name == longhands[side]) {
            if (auto length = length_mm(value)) *sides[side] = std::max(0.0, *length);
        }
    }
}

// Declarations of a rule body at its own level: margin boxes (@bottom-center {...}) skipped.
void apply_declarations(std::string_view body, platform::PageGeometry& page) {
    std::string flat;
    int depth = 0;
    for (char c : body) {
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            --depth;
            // Closes off the leftover box name. From "@bottom-center {content: x} size: a4" the
            // name and "size: a4" become two declarations; without the semicolon they would be
            // read as one and the size lost.
            flat.push_back(';');
            continue;
        }
        if (depth == 0) flat.push_back(c);
    }
    std::size_t at = 0;
    // A last declaration without a semicolon is read too, since `end` then becomes the text's size
    // and `at` moves past it to stop the loop.
    while (at <= flat.size()) {
        std::size_t end = flat.find(';', at);
        if (end == std::string::npos) end = flat.size();
        std::string_view declaration(flat.data() + at, end - at);
        at = end + 1;
        auto colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = lower(trim(declaration.substr(0, colon)));
        std::string_view value = trim(declaration.substr(colon + 1));
        // 10 is the length of "!important". The mark is cut off and gives no priority; order alone
        // decides.
        if (lower(value).ends_with("!important")) value = trim(value.substr(0, value.size() - 10));
        if (name == "size") apply_size(value, page);
        else if (name.starts_with("margin")) apply_margin(name, value, page);
    }
}

}  // namespace

platform::PageGeometry page_geometry_of(std::string_view html) {
    platform::PageGeometry page;
    const std::string css = style_text(html);
    const std::string folded = lower(css);
    std::size_t at = 0;
    while ((at = folded.find("@page", at)) != std::string::npos) {
        std::size_t open = folded.find_first_of("{;}", at + 5);
        // A semicolon, a closing brace or the end of the text before any opening brace means there
        // is no rule body here, and the search goes on behind the word.
        if (open == std::string::npos || folded[open] != '{') {
            at += 5;
            continue;
        }
        std::size_t close = open + 1;  // ends just past the brace that balances `open`
        int depth = 1;
        for (; close < css.size() && depth > 0; ++close) {
            if (css[close] == '{') ++depth;
            if (css[close] == '}') --depth;
        }
        if (depth > 0) break;  // an unclosed rule ends the style sheet
        // Text between "@page" and the brace, such as ":first", restricts the rule to certain
        // pages, so its declarations are not applied.
        const bool has_selector = !trim(std::string_view(css).substr(at + 5, open - at - 5)).empty();
        // `close` is one past the closing brace, hence the 2: for "{ab}" with `open` at 0, `close`
        // is 4 and the body has length 2.
        if (!has_selector) apply_declarations(std::string_view(css).substr(open + 1, close - open - 2), page);
        at = close;
    }
    return page;
}

}  // namespace quorvel::print_pdf
