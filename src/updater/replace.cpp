/*
 * Replaces an existing plain file with new contents so that its name refers to either the old file
 * or the complete new one. `replace_file` writes a temporary file beside the target, gives it the
 * target's permissions, flushes it and renames it over the target. Two small owners clean up on an
 * early return: one closes the descriptor, the other removes the temporary file. The order of the
 * steps is what keeps a half-written file from taking the target's name.
 */
#include "updater/replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvel::updater {
namespace {

std::string reason() { return std::strerror(errno); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closing can report a failed write-back; a replace must know of it.
    bool close() {
        const int fd = fd_;
        // Cleared even if closing fails, so the destructor cannot close the number again after it
        // may have been reused.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The new file until it has been renamed into place; removed when it never is.
class Staged {
public:
    explicit Staged(std::string path) : path_(std::move(path)) {}
    ~Staged() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;
    const std::string& path() const { return path_; }
    void placed() { path_.clear(); }

private:
    std::string path_;
};

bool write_all(int fd, const Bytes& contents) {
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for `reason` to report.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Status replace_file(const std::filesystem::path& target, const Bytes& contents) {
    struct stat current {};
    if (::stat(target.c_str(), &current) != 0) return fail("there is no file " + target.string() + " to replace");
    if (!S_ISREG(current.st_mode)) return fail(target.string() + " is not a plain file");
    const std::filesystem::path folder = target.parent_path();

    // Placed in the target's own folder because `rename` cannot cross file systems. For "app" the
    // pattern is ".app.update-XXXXXX", and `mkostemp` writes the real name into it.
    std::string pattern = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
    FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.get() < 0) return fail("the folder " + folder.string() + " is not writable: " + reason());
    // Made only after creation succeeded, so a failed `mkostemp` leads to no unlink.
    Staged staged(pattern);
    if (!write_all(file.get(), contents)) return fail("writing the update failed: " + reason());
    // `mkostemp` creates the file as 0600; a target with 0755 gets that back. The mask drops
    // set-user-id and similar bits.
    if (::fchmod(file.get(), current.st_mode & 0777) != 0)
        return fail("the update could not be made executable: " + reason());
    // Must come before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (::fsync(file.get()) != 0) return fail("writing the update failed: " + reason());
    if (!file.close()) return fail("writing the update failed: " + reason());
    if (::rename(staged.path().c_str(), target.c_str()) != 0)
        return fail("the update could not take the place of " + target.string() + ": " + reason());
    // The temporary name no longer exists, so the destructor has nothing left to remove.
    staged.placed();
    // The rename itself lasts only once the folder's entry is on the disk.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new file is already in place, and reporting a failure
    // would suggest the old one is still there.
    if (directory.get() >= 0) (void)::fsync(directory.get());
    return ok();
}

}  // namespace quorvel::updater
