/*
 * Parses semantic versions and orders them. parse_version() cuts the text from the right, build
 * metadata first, then the pre-release, and keeps the three numbers and the pre-release
 * identifiers that operator<=> compares; metadata is checked but reaches only the text field. The
 * comparison relies on the parser having refused numeric identifiers with leading zeros.
 */
#include "updater/version.hpp"

#include <cctype>

namespace quorvel::updater {
namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool identifier_chars(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    return true;
}

// A text with n separators gives n + 1 parts, empty ones included: "1..2" gives "1", "" and "2",
// which lets the callers refuse the gap. The parts are views into text and live no longer than its
// characters.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// A numeric part: digits, no leading zero, small enough to hold.
bool number(std::string_view text, unsigned long long& out) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0') || text.size() > 18) return false;
    out = std::stoull(std::string(text));
    return true;
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_number = all_digits(a), b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros the longer number is the larger: "9" comes before "10" because 1 <
        // 2, and no number is too long to compare.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // A pre-release comes before its release.
    if (prerelease.empty() && other.prerelease.empty()) return std::strong_ordering::equal;
    if (prerelease.empty()) return std::strong_ordering::greater;
    if (other.prerelease.empty()) return std::strong_ordering::less;
    // Only the shared positions are compared; when they tie, the longer list is newer, so alpha
    // comes before alpha.1.
    for (std::size_t i = 0; i < prerelease.size() && i < other.prerelease.size(); ++i) {
        if (auto c = compare_identifiers(prerelease[i], other.prerelease[i]); c != 0) return c;
    }
    return prerelease.size() <=> other.prerelease.size();
}

Result<Version> parse_version(std::string_view text) {
    const auto refuse = [&] { return fail("\"" + std::string(text) + "\" is not a semantic version (like 1.2.3)"); };
    Version version;
    version.text = std::string(text);
    std::string_view rest = text;
    // The plus is looked for first because metadata may hold hyphens: in 1.2.3+a-b the hyphen
    // starts no pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.')) {
            if (!identifier_chars(part)) return refuse();
        }
        rest = rest.substr(0, plus);
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            // A leading zero is refused only in an all-digit identifier: 01 fails, 0a passes.
            if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) return refuse();
            version.prerelease.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    const auto core = split(rest, '.');
    if (core.size() != 3 || !number(core[0], version.major) || !number(core[1], version.minor) ||
        !number(core[2], version.patch))
        return refuse();
    return version;
}

}  // namespace quorvel::updater
