/*
 * Keeps the user's CSS files in one "Styles" folder and lists, reads, creates, opens and reveals
 * them. A name given by a caller passes through `stylesheet_path`, which validates it and then has
 * `styles_dir` make the folder if needed, so even a first listing or read can create it. Listing
 * takes names from the disk instead and filters them itself. Reading adds a check that links do
 * not lead out of the folder, and creating relies on an exclusive open to leave existing files
 * alone.
 */
#include "stylesheets/stylesheets.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <wctype.h>

#include <clocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/opener.hpp"

namespace quorvel::stylesheets {
namespace fs = std::filesystem;
namespace {

// The size test comes first because `size() - 4` would wrap around for a shorter name. A bare
// ".css" passes here, so callers refuse a leading dot themselves.
bool ends_with_css(const std::string& name) { return name.size() > 3 && name.compare(name.size() - 4, 4, ".css") == 0; }

// Well-formed UTF-8, so a name always reaches the page as the text it is on disk.
bool is_utf8(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 0x6, so two bytes. A
        // stray continuation byte such as 0x89 matches no case and gets 0.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read past it.
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

// Control characters are refused besides "/" and "\": a name shows in menus and dialogs, and
// a line break or escape in it would only ever be a trick.
bool is_valid_name(const std::string& name) {
    // The limits count bytes, not characters. With the leading dot refused, the shortest name
    // accepted has five bytes, like "a.css".
    if (name.size() < 4 || name.size() > 200 || !ends_with_css(name) || name.front() == '.') return false;
    if (!is_utf8(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
    });
}

std::string system_error(int error) { return std::strerror(error); }

// Lower-cased by Unicode's case table (the C.UTF-8 locale's, whatever locale the process runs
// in), so "Émile.css" sorts with "émile.css" and not after every ASCII name.
std::string lower(const std::string& text) {
    // Created once and kept for the life of the process. If the system lacks this locale the
    // handle is null, and letters keep their case.
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Trusts the lead byte, so the text must have passed `is_utf8` first, as it has in
        // `list_stylesheets`.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits. For "É" (C3 89), 0xC3 & 0x1F is 3, and the
        // loop makes (3 << 6) | 9 = 0xC9; lower-cased to 0xE9, it is written back as C3 A9.
        char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        at += length;
        if (unicode != static_cast<locale_t>(nullptr)) code = static_cast<char32_t>(::towlower_l(code, unicode));
        // The length is chosen anew from the lower-cased code, which may need a different number
        // of bytes than the original letter.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Within the folder, also after following links: a link to a file elsewhere is not read.
bool stays_inside(const fs::path& folder, const fs::path& file) {
    std::error_code error;
    // Both sides are resolved, so a Styles folder that is itself a link still matches its own
    // files. Only direct children count, since the parent must equal the folder.
    const fs::path real_folder = fs::canonical(folder, error);
    if (error) return false;
    const fs::path real_file = fs::canonical(file, error);
    if (error) return true;  // missing: the read reports it in its own words
    return real_file.parent_path() == real_folder;
}

}  // namespace

Result<fs::path> styles_dir(const fs::path& data_dir) {
    const fs::path folder = data_dir / "Styles";
    std::error_code error;
    // Answers false without an error when the folder is already there, which is how the
    // permissions step below tells a new folder from an old one.
    const bool created = fs::create_directories(folder, error);
    if (error) return fail(error.message());
    // Made private, like the rest of the application's data; a folder that exists already is
    // left as the user set it.
    if (created) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return fail(error.message());
    return folder;
}

Result<fs::path> stylesheet_path(const fs::path& data_dir, const std::string& name) {
    // Checked before the folder is touched, so a refused name creates nothing on disk.
    if (!is_valid_name(name)) return fail("\u201c" + name + "\u201d is not a stylesheet name.");
    auto folder = styles_dir(data_dir);
    if (!folder) return fail(folder.error());
    return *folder / name;
}

Result<std::vector<std::string>> list_stylesheets(const fs::path& data_dir) {
    auto folder = styles_dir(data_dir);
    if (!folder) return fail(folder.error());
    std::error_code error;
    fs::directory_iterator entries(*folder, error);
    if (error) return fail(error.message());
    std::vector<std::pair<std::string, std::string>> found;  // lower-cased, as listed
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!is_utf8(name) || !ends_with_css(name) || name.front() == '.') continue;
        // The move only empties `name` when the pair is built, after `lower` has already read it.
        found.emplace_back(lower(name), std::move(name));
    }
    // Names with the same key, such as "A.css" and "a.css", stay in the order the directory gave
    // them.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& [key, name] : found) names.push_back(std::move(name));
    return names;
}

Result<std::string> read_stylesheet(const fs::path& data_dir, const std::string& name) {
    auto path = stylesheet_path(data_dir, name);
    if (!path) return fail(path.error());
    auto cannot = [&name](const std::string& why) { return fail("Could not read " + name + ": " + why); };
    // Needed besides the name check: a valid name can still belong to a link that points
    // elsewhere.
    if (!stays_inside(path->parent_path(), *path)) return cannot("the file lies outside the Styles folder");
    std::ifstream in(*path, std::ios::binary);
    if (!in) return cannot(system_error(errno));
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return cannot(system_error(errno));
    if (!is_utf8(text)) return cannot("stream did not contain valid UTF-8");
    return text;
}

Result<std::string> create_stylesheet(const fs::path& data_dir, const std::string& name, const std::string& contents) {
    // The extension comes off before trimming and numbering, so " Report .css" becomes "Report"
    // and a second copy "Report 2.css", not "Report.css 2.css".
    std::string base = ends_with_css(name) ? name.substr(0, name.size() - 4) : name;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!base.empty() && space(base.back())) base.pop_back();
    base.erase(base.begin(), std::find_if_not(base.begin(), base.end(), space));

    for (int number = 1; number <= 999; ++number) {
        const std::string candidate = number == 1 ? base + ".css" : base + " " + std::to_string(number) + ".css";
        auto path = stylesheet_path(data_dir, candidate);
        // An unusable base ends the search at once: an empty one gives ".css", which
        // `stylesheet_path` refuses, and a higher number would not help.
        if (!path) return fail(path.error());
        // O_EXCL makes the test for a free name and the creation one step, so a file that another
        // program adds in between is never overwritten; it shows up as EEXIST and the next number
        // is tried.
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(system_error(errno));
        }
        std::size_t written = 0;
        while (written < contents.size()) {
            const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Saved first because `close` may overwrite errno.
                const int cause = errno;
                ::close(fd);
                return fail(system_error(cause));
            }
            // A write may take only part of the data; the loop continues from where it stopped.
            written += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on closing, so success is not claimed
        // before this.
        if (::close(fd) != 0) return fail(system_error(errno));
        return candidate;
    }
    return fail("Could not find a free name for the stylesheet.");
}

Status open_stylesheet(const fs::path& data_dir, const std::string& name) {
    auto path = stylesheet_path(data_dir, name);
    if (!path) return fail(path.error());
    // A failure here is not reported; the text editor gets its turn and its result is the one
    // answered.
    if (platform::open_file(*path)) return ok();
    return platform::open_file_as_text(*path);
}

Status reveal_stylesheet(const fs::path& data_dir, const std::optional<std::string>& name) {
    // Going through `styles_dir` creates a missing folder, so there is something to show even
    // before the first stylesheet.
    if (!name) {
        auto folder = styles_dir(data_dir);
        if (!folder) return fail(folder.error());
        return platform::reveal_in_file_manager(*folder);
    }
    auto path = stylesheet_path(data_dir, *name);
    if (!path) return fail(path.error());
    return platform::reveal_in_file_manager(*path);
}

}  // namespace quorvel::stylesheets
