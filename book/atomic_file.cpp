/*
 * Reads whole files and rewrites them so that a crash leaves either the old or the new content,
 * with a POSIX and a Windows version of each. A rewrite first sweeps away temporaries left by
 * writers that have ended, then creates a new uniquely named temporary beside the target, writes
 * and flushes it, and renames it over the target. temporaryPrefix is shared by the naming and the
 * sweep, so both agree on which names are temporaries. Once the temporary exists, every failure
 * goes through a local fail lambda that closes the file, deletes the temporary and reports the
 * reason. Reads treat a missing file as an empty success and a folder as an error.
 */
#include "book/atomic_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include "book/file_error_reason.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvalo {
namespace fs = std::filesystem;

namespace {

// The error pointer is optional; with null the reason is dropped.
void setError(std::string* error, const std::string& what) {
    if (error) *error = what;
}

std::string systemReason(int code) {
    return fileErrorReason(code);
}

#ifdef _WIN32
unsigned long currentProcessId() {
    return ::GetCurrentProcessId();
}

bool processIsAlive(unsigned long pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // A refusal of access means the process exists but belongs to someone else, so it counts as
    // alive; any other failure to open counts as ended.
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // alive, not ours
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
}
#else
unsigned long currentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

bool processIsAlive(unsigned long pid) {
    // Signal 0 sends nothing and only checks; any error other than ESRCH, such as EPERM for
    // another user's process, still means the process exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}
#endif

// Temporary files of `file` are named "." + name + ".tmp-" + the writer's process id + "-" +
// a random number: hidden (never listed as a plan or product), unique, and telling whose they
// are.
std::string temporaryPrefix(const fs::path& file) {
    // The u8string keeps the name's UTF-8 bytes whatever the locale; they are copied byte by byte
    // into a std::string.
    const std::u8string name = file.filename().u8string();
    return "." + std::string(name.begin(), name.end()) + ".tmp-";
}

fs::path temporaryBeside(const fs::path& file) {
    // One generator per thread, seeded once, so threads never share a generator's state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string name =
        temporaryPrefix(file) + std::to_string(currentProcessId()) + "-" + std::to_string(random());
    return file.parent_path() / fs::path(std::u8string(name.begin(), name.end()));
}

// Removes the temporary files of `file` that writers killed mid-rewrite left behind. A file
// is a leftover when the process named in it has ended; the files of this process (another
// thread may be writing) and of any live process are kept, whatever they are.
void removeLeftoverTemporaries(const fs::path& file) {
    const std::string prefix = temporaryPrefix(file);
    // A bare file name has an empty parent; the current folder is scanned then.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // The error_code overloads end the scan on an unreadable folder instead of throwing, so a
    // failed sweep never stops the write that follows.
    for (; !ec && it != end; it.increment(ec)) {
        const std::u8string raw = it->path().filename().u8string();
        const std::string_view name(reinterpret_cast<const char*>(raw.data()), raw.size());
        if (!name.starts_with(prefix)) continue;
        const std::string_view owner = name.substr(prefix.size());
        const size_t dash = owner.find('-');
        // Example: ".data.tmp-4321-99" gives owner "4321-99", dash at 4, pid 4321. No digits
        // before the dash, or no dash at all, means the name is not one of these temporaries.
        if (dash == 0 || dash == std::string_view::npos) continue;
        unsigned long pid = 0;
        const auto parsed = std::from_chars(owner.data(), owner.data() + dash, pid);
        // The number must fill everything up to the dash: "12x-5" parses 12 but stops at x, so it
        // is skipped.
        if (parsed.ec != std::errc() || parsed.ptr != owner.data() + dash) continue;
        if (pid == currentProcessId() || processIsAlive(pid)) continue;
        std::error_code ignored;
        std::error_code typeError;
        // Only regular files are removed; a folder with a matching name is left alone.
        if (it->is_regular_file(typeError)) fs::remove(it->path(), ignored);
    }
}

}  // namespace

#ifndef _WIN32

FileRead readWholeFile(const fs::path& file) {
    FileRead result;
    int fd;
    // The open is retried when a signal interrupts it.
    do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A missing file, or a missing folder on the way, reads as empty.
        if (errno == ENOENT || errno == ENOTDIR) return result;
        result.ok = false;
        result.error = systemReason(errno);
        return result;
    }
    struct stat info {};
    // Opening a folder read-only succeeds here, so fstat is what tells it apart.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        result.ok = false;
        result.error = systemReason(EISDIR);
        return result;
    }
    // The size is only a hint: the loop reads until read returns 0, so a file that changes size
    // meanwhile is still read to its end.
    if (info.st_size > 0) result.bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            result.ok = false;
            result.error = systemReason(errno);
            // Partial bytes are dropped, so bytes is empty whenever ok is false.
            result.bytes.clear();
            break;
        }
        result.bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return result;
}

#else

FileRead readWholeFile(const fs::path& file) {
    FileRead result;
    std::error_code ec;
    auto status = fs::status(file, ec);
    // Checked before ec, so a missing file reads as an empty success whatever ec holds.
    if (status.type() == fs::file_type::not_found) return result;
    if (ec) {
        result.ok = false;
        result.error = fileErrorReason(ec);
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
        // The stream need not set errno; EIO is reported when errno holds nothing.
        result.error = systemReason(errno ? errno : EIO);
        return result;
    }
    result.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // bad() and not fail(): reaching the end normally does not set badbit, only a read error does.
    if (in.bad()) {
        result.ok = false;
        result.error = systemReason(EIO);
        result.bytes.clear();
    }
    return result;
}

#endif

#ifndef _WIN32

bool writeWholeFileAtomically(const fs::path& file, std::string_view bytes, std::string* error) {
    // The sweep runs before each rewrite, so leftovers of a killed writer go at the next rewrite
    // of the same file.
    removeLeftoverTemporaries(file);
    // A name taken by a temporary file that a killed writer left behind is skipped.
    fs::path temporary;
    int fd = -1;
    // O_EXCL makes a taken name fail with EEXIST; only that error retries with a new random name,
    // up to 64 names, and any other error ends the loop.
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temporary = temporaryBeside(file);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setError(error, systemReason(errno));
        return false;
    }
    // The code is passed in rather than read from errno, because close and unlink may change errno
    // before it is reported.
    auto fail = [&](int code) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        setError(error, systemReason(code));
        return false;
    };
    // Keep the permissions the user gave the old file.
    struct stat old {};
    // Only a regular old file lends its mode, masked to the permission bits; otherwise the 0644
    // given at creation applies. A failing fchmod is not reported.
    if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop moves on by what was written.
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Flushed before the rename: otherwise after a crash the name could point at a file whose
    // bytes never reached the disk.
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        // fd is reset first so that fail does not close it a second time.
        fd = -1;
        return fail(errno);
    }
    fd = -1;
    // The temporary sits in the target's folder, so rename replaces the target in one step on the
    // same file system.
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
    // Make the rename itself durable.
    int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure to open or flush the folder is not reported; the file already holds its new
    // content.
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
    // FormatMessageW allocates the text itself; it is freed with LocalFree below.
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text != nullptr) {
        DWORD length = n;
        // Trailing CR, LF, spaces and periods are trimmed: "Access is denied.\r\n" becomes "Access
        // is denied".
        while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                              text[length - 1] == L' ' || text[length - 1] == L'.'))
            --length;
        // The first call only measures the UTF-8 size; the second fills the string.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size,
                                nullptr, nullptr);
        }
    }
    if (text != nullptr) LocalFree(text);
    // Without a system text the code is given as a number.
    if (out.empty()) out = "Windows error " + std::to_string(code);
    return out;
}

}  // namespace

bool writeWholeFileAtomically(const fs::path& file, std::string_view bytes, std::string* error) {
    removeLeftoverTemporaries(file);
    // A name taken by a temporary file that a killed writer left behind is skipped. Paths go
    // to the system as UTF-16.
    fs::path temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails on a taken name as O_EXCL does; share mode 0 keeps anyone else from opening
    // the temporary meanwhile.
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
        // WriteFile takes a 32-bit count; chunks of at most 1 GiB keep it in range, so 3 GiB goes
        // as three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) return fail(GetLastError());
        data += written;
        left -= written;
    }
    // The bytes reach the disk before the name moves, as fsync does on POSIX.
    if (!FlushFileBuffers(handle)) return fail(GetLastError());
    if (!CloseHandle(handle)) {
        // The handle is reset first so that fail does not close it a second time.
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
