#pragma once
// Putting a verified update in place of the running executable. The new file is written
// beside the old one (same folder, so the same file system), synced, given the old file's
// permissions and renamed over it in one step: at every moment the path holds either the
// whole old file or the whole new one. Any failure before the rename removes the new file
// and leaves the old one as it was. Linux keeps the running program's image while its path
// changes, so the process goes on until it is restarted.
#include <filesystem>

#include "base/result.hpp"

namespace quorvel::updater {

// Any thread; blocks on the disk.
Status replace_file(const std::filesystem::path& target, const Bytes& contents);

}  // namespace quorvel::updater
