#include "book/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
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

namespace {

// The system's reason for a Win32 error code, as UTF-8.
std::string windowsReason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text != nullptr) {
        DWORD length = n;
        while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                              text[length - 1] == L' ' || text[length - 1] == L'.'))
            --length;
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size,
                                nullptr, nullptr);
        }
    }
    if (text != nullptr) LocalFree(text);
    if (out.empty()) out = "Windows error " + std::to_string(code);
    return out;
}

}  // namespace

bool writeWholeFileAtomically(const fs::path& file, std::string_view bytes, std::string* error) {
    // A name taken by a temporary file that a killed writer left behind is skipped. Paths go
    // to the system as UTF-16.
    fs::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 64 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporaryBeside(file);
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        setError(error, windowsReason(GetLastError()));
        return false;
    }
    auto fail = [&](DWORD code) {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        DeleteFileW(temporary.c_str());
        setError(error, windowsReason(code));
        return false;
    };
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) return fail(GetLastError());
        data += written;
        left -= written;
    }
    // The bytes reach the disk before the name moves, as fsync does on POSIX.
    if (!FlushFileBuffers(handle)) return fail(GetLastError());
    if (!CloseHandle(handle)) {
        handle = INVALID_HANDLE_VALUE;
        return fail(GetLastError());
    }
    handle = INVALID_HANDLE_VALUE;
    // The replacement itself is flushed before the call returns.
    if (!MoveFileExW(temporary.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return true;
}

#endif

}  // namespace korvalo
