#include "book/data_folder_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "book/file_error_reason.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvalo {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

const char* const DataFolderLock::kFileName = ".korvalo.lock";

namespace {

#ifdef _WIN32
using LockHandle = HANDLE;
#else
using LockHandle = int;
#endif

// The locks the threads of this process hold: the holding thread, the open lock file and how
// many holds of that thread share it. The last hold to end lets the lock go. (One list under a
// mutex rather than a thread_local one: MinGW's threads crashed on destroying the latter.)
struct HeldLock {
    std::thread::id thread;
    fs::path::string_type file;
    int holds = 0;
    LockHandle handle;
};
std::mutex heldMutex;
std::vector<HeldLock> heldLocks;

// The calling thread's entry for `file`, or heldLocks.end(); under heldMutex.
std::vector<HeldLock>::iterator heldEntry(const fs::path& file) {
    const std::thread::id self = std::this_thread::get_id();
    return std::find_if(heldLocks.begin(), heldLocks.end(), [&](const HeldLock& entry) {
        return entry.thread == self && entry.file == file.native();
    });
}

// One name per folder however it is spelled, so that nested holds are recognised.
fs::path lockFilePath(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(folder, ec);
    if (ec || real.empty()) real = folder.lexically_normal();
    return real / DataFolderLock::kFileName;
}

enum class Outcome { Locked, Busy, FolderFailed, LockFileFailed };

// What the user reads when the lock file cannot serve; each names it.
std::string notARegularFile(const char* kind) {
    return std::string("数据目录中的“.korvalo.lock”是一个") + kind +
           "，不是普通文件，无法加锁；请将它删除或改名后再试";
}
std::string cannotCreate(const std::string& reason) {
    return "无法在数据目录中创建“.korvalo.lock”（" + reason + "）";
}
std::string cannotOpen(const std::string& reason) {
    return "无法打开数据目录中的“.korvalo.lock”（" + reason + "）";
}
std::string cannotLock(const std::string& reason) {
    return "无法锁定数据目录中的“.korvalo.lock”（" + reason + "）";
}

std::atomic<DataFolderLock::WaitWatcher*> waitWatcher{nullptr};

// Often enough for a window to keep handling events while it waits.
constexpr milliseconds kSlice{20};

// One wait for another writer: its limit, and the watcher told about it from start to end.
class Wait {
  public:
    explicit Wait(milliseconds limit)
        : limit_(limit), start_(std::chrono::steady_clock::now()), watcher_(waitWatcher.load()) {
        if (watcher_) watcher_->waitStarted(limit_);
    }
    ~Wait() {
        if (watcher_) watcher_->waitEnded();
    }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    // How long to wait before asking for the lock again; zero once the wait is over (it ran
    // out, or the watcher gave it up).
    milliseconds nextSlice() {
        const auto waited =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start_);
        if (waited >= limit_) return milliseconds::zero();
        if (watcher_ && !watcher_->keepWaiting(waited)) return milliseconds::zero();
        return std::min(limit_ - waited, kSlice);
    }

  private:
    milliseconds limit_;
    std::chrono::steady_clock::time_point start_;
    DataFolderLock::WaitWatcher* watcher_;
};

#ifndef _WIN32

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "管道";
    if (S_ISDIR(mode)) return "文件夹";
    if (S_ISLNK(mode)) return "链接";
    if (S_ISSOCK(mode)) return "套接字";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "设备文件";
    return "特殊文件";
}

// What stands at `file` when something other than a regular file does; else nullptr.
const char* strangerAt(const fs::path& file) {
    struct stat status;
    if (::lstat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return nullptr;
    return kindOf(status.st_mode);
}

Outcome openLockFile(const fs::path& file, int& fd, std::string& error) {
    if (const char* kind = strangerAt(file)) {
        error = notARegularFile(kind);
        return Outcome::LockFileFailed;
    }
    // Whatever may have taken the name since, opening it must not wait (a pipe would, for
    // ever) and must not follow a link; what was opened is checked below.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd = ::open(file.c_str(), flags | O_RDWR | O_CREAT, 0666);
    const int createError = fd < 0 ? errno : 0;
    int openError = createError;
    // A folder the user may read but not write: an existing lock file still serves (the write
    // that follows reports its own failure).
    if (fd < 0 && (createError == EACCES || createError == EROFS)) {
        fd = ::open(file.c_str(), flags | O_RDONLY);
        openError = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        if (const char* kind = strangerAt(file)) {
            error = notARegularFile(kind);
            return Outcome::LockFileFailed;
        }
        if (createError == ENOENT || createError == ENOTDIR) {
            error = fileErrorReason(createError);  // the folder itself is missing
            return Outcome::FolderFailed;
        }
        if (openError == ENOENT)  // no lock file, and none may be made
            error =
                cannotCreate(createError == EACCES ? "没有写入权限" : fileErrorReason(createError));
        else
            error = cannotOpen(fileErrorReason(openError));
        return Outcome::LockFileFailed;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0)
        error = cannotOpen(fileErrorReason(errno));
    else if (!S_ISREG(status.st_mode))
        error = notARegularFile(kindOf(status.st_mode));
    if (!error.empty()) {
        ::close(fd);
        return Outcome::LockFileFailed;
    }
    return Outcome::Locked;
}

int tryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EINTR ? EWOULDBLOCK : errno;
}

// Asks again whenever a holder closes the lock file (which lets its lock go), and every
// kSlice besides (a holder on another machine, or no inotify to spare).
Outcome waitForLock(int fd, const fs::path& file, milliseconds wait, std::string& error) {
    int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify >= 0 && ::inotify_add_watch(notify, file.c_str(), IN_CLOSE | IN_DONT_FOLLOW) < 0) {
        ::close(notify);
        notify = -1;
    }
    Outcome outcome = Outcome::Busy;
    {
        Wait waiting(wait);
        while (true) {
            // Asked after the watch is set, so a holder letting go now is not missed.
            const int result = tryLock(fd);
            if (result == 0) {
                outcome = Outcome::Locked;
                break;
            }
            if (result != EWOULDBLOCK) {
                error = cannotLock(fileErrorReason(result));
                outcome = Outcome::LockFileFailed;
                break;
            }
            const milliseconds slice = waiting.nextSlice();
            if (slice <= milliseconds::zero()) break;
            if (notify < 0) {
                std::this_thread::sleep_for(std::min(slice, milliseconds(2)));
                continue;
            }
            pollfd event{notify, POLLIN, 0};
            if (::poll(&event, 1, static_cast<int>(slice.count())) > 0) {
                alignas(inotify_event) char drained[4096];
                while (::read(notify, drained, sizeof drained) > 0) {
                }
            }
        }
    }
    if (notify >= 0) ::close(notify);
    return outcome;
}

Outcome lockFile(const fs::path& file, milliseconds wait, LockHandle& handle, std::string& error) {
    int fd = -1;
    if (Outcome opened = openLockFile(file, fd, error); opened != Outcome::Locked) return opened;
    Outcome outcome = Outcome::Locked;
    if (const int result = tryLock(fd); result == EWOULDBLOCK)
        outcome = wait > milliseconds::zero() ? waitForLock(fd, file, wait, error) : Outcome::Busy;
    else if (result != 0) {
        error = cannotLock(fileErrorReason(result));
        outcome = Outcome::LockFileFailed;
    }
    if (outcome == Outcome::Locked)
        handle = fd;
    else
        ::close(fd);
    return outcome;
}

void unlockFile(LockHandle fd) {
    // Let go before closing: a waiter is woken by the close, and the system drops the lock of
    // a closed file only after telling the watchers of the close.
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

#else

std::string windowsReason(DWORD code) {
    return fileErrorReason(std::error_code(static_cast<int>(code), std::system_category()));
}

const char* kindOfAttributes(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "链接";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "文件夹";
    return nullptr;
}

// What stands at `file` when something other than a plain file does; else nullptr.
const char* strangerAt(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? nullptr : kindOfAttributes(attributes);
}

Outcome openLockFile(const fs::path& file, HANDLE& handle, std::string& error) {
    if (const char* kind = strangerAt(file)) {
        error = notARegularFile(kind);
        return Outcome::LockFileFailed;
    }
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A link is opened itself, never followed; the check below refuses it.
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
    handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | flags, nullptr);
    const DWORD createError = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    DWORD openError = createError;
    // A folder the user may read but not write: an existing lock file still serves.
    if (handle == INVALID_HANDLE_VALUE && createError == ERROR_ACCESS_DENIED) {
        handle = ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags,
                               nullptr);
        openError = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        if (const char* kind = strangerAt(file)) {
            error = notARegularFile(kind);
            return Outcome::LockFileFailed;
        }
        if (createError == ERROR_PATH_NOT_FOUND || createError == ERROR_DIRECTORY) {
            error = windowsReason(createError);  // the folder itself is missing
            return Outcome::FolderFailed;
        }
        if (openError == ERROR_FILE_NOT_FOUND)  // no lock file, and none may be made
            error = cannotCreate(createError == ERROR_ACCESS_DENIED ? "没有写入权限"
                                                                    : windowsReason(createError));
        else
            error = cannotOpen(windowsReason(openError));
        return Outcome::LockFileFailed;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const char* kind = nullptr;
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        kind = "特殊文件";
    else if (!::GetFileInformationByHandle(handle, &information))
        error = cannotOpen(windowsReason(::GetLastError()));
    else
        kind = kindOfAttributes(information.dwFileAttributes);
    if (kind) error = notARegularFile(kind);
    if (!error.empty()) {
        ::CloseHandle(handle);
        return Outcome::LockFileFailed;
    }
    return Outcome::Locked;
}

// One try for the lock, at once: one byte at offset 0 stands for the whole folder.
DWORD tryLock(HANDLE handle) {
    OVERLAPPED at{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return ERROR_SUCCESS;
    return ::GetLastError();
}

// The system says nothing when a holder lets go, and a lock request left waiting in the
// background cannot be taken back for certain (nor is it waited for under Wine): the wait asks
// again every few milliseconds instead.
Outcome lockFile(const fs::path& file, milliseconds wait, LockHandle& locked, std::string& error) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (Outcome opened = openLockFile(file, handle, error); opened != Outcome::Locked)
        return opened;
    DWORD result = tryLock(handle);
    if (result == ERROR_LOCK_VIOLATION && wait > milliseconds::zero()) {
        Wait waiting(wait);
        for (milliseconds slice = waiting.nextSlice();
             result == ERROR_LOCK_VIOLATION && slice > milliseconds::zero();
             slice = waiting.nextSlice()) {
            const auto until = std::chrono::steady_clock::now() + slice;
            do {
                ::Sleep(2);
                result = tryLock(handle);
            } while (result == ERROR_LOCK_VIOLATION && std::chrono::steady_clock::now() < until);
        }
    }
    if (result == ERROR_SUCCESS) {
        locked = handle;
        return Outcome::Locked;
    }
    ::CloseHandle(handle);
    if (result == ERROR_LOCK_VIOLATION) return Outcome::Busy;
    error = cannotLock(windowsReason(result));
    return Outcome::LockFileFailed;
}

void unlockFile(LockHandle handle) {
    // Unlocked explicitly: the system may take its time with locks of a closed handle.
    OVERLAPPED release{};
    ::UnlockFileEx(handle, 0, 1, 0, &release);
    ::CloseHandle(handle);
}

#endif

}  // namespace

void DataFolderLock::setWaitWatcher(WaitWatcher* watcher) {
    waitWatcher.store(watcher);
}

DataFolderLock::DataFolderLock(const fs::path& dataFolder, milliseconds wait)
    : file_(lockFilePath(dataFolder)) {
    {
        std::lock_guard guard(heldMutex);
        if (auto entry = heldEntry(file_); entry != heldLocks.end()) {
            ++entry->holds;
            state_ = State::Held;
            return;
        }
    }
    LockHandle handle{};
    switch (lockFile(file_, wait, handle, error_)) {
        case Outcome::Locked: {
            std::lock_guard guard(heldMutex);
            heldLocks.push_back({std::this_thread::get_id(), file_.native(), 1, handle});
            state_ = State::Held;
            break;
        }
        case Outcome::Busy:
            state_ = State::Busy;
            break;
        case Outcome::FolderFailed:
            state_ = State::FolderFailed;
            break;
        case Outcome::LockFileFailed:
            state_ = State::LockFileFailed;
            break;
    }
}

DataFolderLock::~DataFolderLock() {
    if (state_ != State::Held) return;
    std::lock_guard guard(heldMutex);
    auto entry = heldEntry(file_);
    if (entry == heldLocks.end() || --entry->holds > 0) return;
    unlockFile(entry->handle);
    heldLocks.erase(entry);
}

}  // namespace korvalo
