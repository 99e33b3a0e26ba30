#include "book/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvalo {
namespace fs = std::filesystem;

namespace {

void setError(std::string* error, const std::string& what) {
    if (error) *error = what;
}

std::string systemReason(int code) {
    return std::generic_category().message(code);
}

// A name no other writer picks: hidden (never listed as a plan or product) and unique.
fs::path temporaryBeside(const fs::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix = ".tmp-" + std::to_string(random());
    fs::path name = fs::path(".") += file.filename();
    name += suffix;
    return file.parent_path() / name;
}

}  // namespace

FileRead readWholeFile(const fs::path& file) {
    FileRead result;
    std::error_code ec;
    auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return result;
    if (ec) {
        result.ok = false;
        result.error = ec.message();
        return result;
    }
    if (fs::is_directory(status)) {
        result.ok = false;
        result.error = systemReason(EISDIR);
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.ok = false;
        result.error = systemReason(errno ? errno : EIO);
        return result;
    }
    result.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        result.ok = false;
        result.error = systemReason(EIO);
        result.bytes.clear();
    }
    return result;
}

#ifndef _WIN32

bool writeWholeFileAtomically(const fs::path& file, std::string_view bytes, std::string* error) {
    // A name taken by a temporary file that a killed writer left behind is skipped.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temporary = temporaryBeside(file);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    auto fail = [&](int code) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        setError(error, systemReason(code));
        return false;
    };
    // Keep the permissions the user gave the old file.
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        fd = -1;
        return fail(errno);
    }
    fd = -1;
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
    // Make the rename itself durable.
    int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

#else

bool writeWholeFileAtomically(const fs::path& file, std::string_view bytes, std::string* error) {
    const fs::path temporary = temporaryBeside(file);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            setError(error, systemReason(errno ? errno : EIO));
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            setError(error, systemReason(EIO));
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);  // MoveFileEx with replace-existing
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        setError(error, ec.message());
        return false;
    }
    return true;
}

#endif

}  // namespace korvalo
