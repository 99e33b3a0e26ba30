/*
 * Creates an export's temporary file beside its target under a random name, using exclusive
 * creation, writes into it through the raw descriptor, then flushes, closes and renames it over
 * the target. Until the constructor succeeds, as created() reports, write, reopenName and
 * replaceTarget do nothing. open_ stays true until the rename succeeds, and until then the
 * destructor removes the file. Every failure records a reason in error_, taken from errno or the
 * filesystem error code.
 */
#include "lists/exclusive_temp_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "book/file_error_reason.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvalo::lists {
namespace fs = std::filesystem;

namespace {

// Short, so that a target name near the file system's limit still leaves room for it.
fs::path randomNameBeside(const fs::path& target) {
    // One generator per thread, so threads never share generator state; the name holds 16 hex
    // digits of 64 random bits.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".export-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    return target.parent_path() / name;
}

int openExclusively(const fs::path& path) {
#ifdef _WIN32
    int fd = -1;
    const errno_t failed =
        ::_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (failed != 0) {
        // Puts the code into errno so the caller reads both platforms the same way.
        errno = failed;
        return -1;
    }
    return fd;
#else
    // With O_CREAT, O_EXCL fails with EEXIST if anything, a link included, is already at the name.
    // O_NOFOLLOW refuses a link as the last component.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

}  // namespace

ExclusiveTempFile::ExclusiveTempFile(const fs::path& target) : target_(target) {
    // Another file under the drawn name (not ours to touch): draw again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        path_ = randomNameBeside(target);
        fd_ = openExclusively(path_);
        // Only a name clash is retried, at most 16 times; any other error ends the loop at once.
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error_ = fileErrorReason(errno);
        return;
    }
    open_ = true;
}

ExclusiveTempFile::~ExclusiveTempFile() {
    if (fd_ >= 0) {
#ifdef _WIN32
        ::_close(fd_);
#else
        ::close(fd_);
#endif
    }
    if (open_) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
}

bool ExclusiveTempFile::write(std::string_view bytes) {
    if (!open_) return false;
    while (!bytes.empty()) {
#ifdef _WIN32
        // _write takes an unsigned count, so large buffers go out in pieces of at most 1 GiB.
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size(), 1u << 30));
        const int written = ::_write(fd_, bytes.data(), chunk);
#else
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
#endif
        if (written < 0) {
            if (errno == EINTR) continue;
            error_ = fileErrorReason(errno);
            return false;
        }
        // A partial write is normal; the rest is written on the next pass.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string ExclusiveTempFile::reopenName() const {
#ifndef _WIN32
    // The descriptor's own entry names this very file, whatever stands at path_ now.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd_);
    // Falls back to path_ when the descriptor entry cannot be reached or the file is no longer
    // open.
    if (open_ && ::access(byDescriptor.c_str(), W_OK) == 0) return byDescriptor;
#endif
    const std::u8string name = path_.u8string();
    return std::string(name.begin(), name.end());
}

bool ExclusiveTempFile::replaceTarget() {
    if (!open_) return false;
#ifdef _WIN32
    const bool flushed = ::_commit(fd_) == 0;
    // errno is read right after each call, before the next call can overwrite it.
    const int flushError = errno;
    const bool closed = ::_close(fd_) == 0;
#else
    const bool flushed = ::fsync(fd_) == 0;
    const int flushError = errno;
    const bool closed = ::close(fd_) == 0;
#endif
    const int closeError = errno;
    // The descriptor is spent even when this fails, so the destructor must not close it again.
    // open_ stays true until the rename succeeds, so a failed step still leaves the temporary file
    // to be removed.
    fd_ = -1;
    if (!flushed || !closed) {
        error_ = fileErrorReason(!flushed ? flushError : closeError);
        return false;
    }
    std::error_code ec;
    fs::rename(path_, target_, ec);  // replaces an existing file in one step
    if (ec) {
        error_ = fileErrorReason(ec);
        return false;
    }
    open_ = false;  // the file is the target now
    return true;
}

}  // namespace korvalo::lists
