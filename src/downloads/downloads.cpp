/*
 * Carries an export from a worker thread to a file the user picked. The worker hands the dialog to
 * the main thread and waits on a future, which the dialog's callback fulfils; writing the file
 * then happens back on the worker. The alert for a failed export uses the same handover. Names are
 * cleaned on the way into the dialog, and the saved path is made valid UTF-8 on the way out.
 */
#include "downloads/downloads.hpp"

#include <cerrno>
#include <fstream>
#include <future>
#include <memory>
#include <system_error>

#include "platform/dialogs.hpp"
#include "platform/paths.hpp"

namespace quorvel::downloads {
namespace {

// Replaces every byte that does not start a well-formed UTF-8 sequence with U+FFFD, so a
// path from an odd file system still reaches the page as text.
std::string utf8_text(const std::string& raw) {
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        auto byte = static_cast<unsigned char>(raw[i]);
        // The lead byte gives the length: 0xE2 shifted right by 4 is 0xE, so three bytes. A stray
        // continuation byte such as 0x80 gets 0 and is replaced.
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        // Rejects a sequence cut off by the end of the text, and the leads 0xC0 and 0xC1, which
        // could only encode ASCII in two bytes.
        bool valid = length != 0 && i + length <= raw.size() && !(length == 2 && byte < 0xC2);
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(raw[i + k]) >> 6) == 0x2;
        if (valid && length == 3) {
            auto next = static_cast<unsigned char>(raw[i + 1]);
            // After 0xE0 a low second byte would be an overlong form; after 0xED a high one would
            // be a surrogate.
            valid = !(byte == 0xE0 && next < 0xA0) && !(byte == 0xED && next >= 0xA0);
        }
        if (valid && length == 4) {
            auto next = static_cast<unsigned char>(raw[i + 1]);
            // Keeps out overlong forms after 0xF0 and anything above U+10FFFF.
            valid = byte <= 0xF4 && !(byte == 0xF0 && next < 0x90) && !(byte == 0xF4 && next >= 0x90);
        }
        if (valid) {
            out.append(raw, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so text after a broken sequence survives: 0xE2 followed by
            // "b" gives U+FFFD and then "b".
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string suggested_export_name(std::string_view name) {
    auto cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    std::string kept;
    for (char c : name) {
        if (c != '\0') kept.push_back(c);
    }
    bool blank = kept.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
    return blank ? "quorvel-export" : kept;
}

Result<std::optional<std::string>> save_export(const std::string& name, const Bytes& bytes,
                                               const RunOnMain& run_on_main) {
    // A promise cannot be copied, so the nested callbacks share one through a pointer.
    auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
    auto answer = chosen->get_future();
    platform::SaveDialog dialog{suggested_export_name(name), true};
    run_on_main([dialog, chosen] {
        platform::show_save_dialog(dialog, [chosen](auto path) { chosen->set_value(std::move(path)); });
    });
    auto path = answer.get();
    if (!path) return std::optional<std::string>();
    std::ofstream file(*path, std::ios::binary | std::ios::trunc);
    if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the disk only on close, so closing here lets a late write error be
    // seen by the check below.
    if (file) file.close();
    if (!file) return fail(std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message());
    // The process makes its own files private; a saved export is the user's, to share as they like.
    std::error_code ignored;
    std::filesystem::permissions(*path, platform::user_file_permissions(), ignored);
    return std::optional<std::string>(utf8_text(path->string()));
}

Status show_export_error(const std::string& message, const RunOnMain& run_on_main) {
    auto dismissed = std::make_shared<std::promise<void>>();
    auto answer = dismissed->get_future();
    run_on_main([message, dismissed] {
        platform::show_error_dialog("Export failed", "The export could not be finished.\n\n" + message,
                                    [dismissed] { dismissed->set_value(); });
    });
    answer.wait();
    return ok();
}

}  // namespace quorvel::downloads
