#include "book/data_folder_lock.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "book/file_error_reason.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#endif

namespace korvalo {
namespace fs = std::filesystem;

const char* const DataFolderLock::kFileName = ".korvalo.lock";

namespace {

#ifdef _WIN32
using LockHandle = HANDLE;
#else
using LockHandle = int;
#endif

// The locks this thread holds: the open lock file and how many holds share it. The last hold
// to end lets the lock go.
struct HeldLock {
    fs::path::string_type file;
    int holds = 0;
    LockHandle handle;
};
thread_local std::vector<HeldLock> heldByThisThread;

std::vector<HeldLock>::iterator heldEntry(const fs::path& file) {
    return std::find_if(heldByThisThread.begin(), heldByThisThread.end(),
                        [&](const HeldLock& held) { return held.file == file.native(); });
}

// One name per folder however it is spelled, so that nested holds are recognised.
fs::path lockFilePath(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(folder, ec);
    if (ec || real.empty()) real = folder.lexically_normal();
    return real / DataFolderLock::kFileName;
}

enum class Outcome { Locked, Busy, Failed };

#ifndef _WIN32

int openLockFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // A folder the user may read but not write: an existing lock file still serves (the write
    // that follows reports its own failure).
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

// The waiting is left to the system (a blocking flock on a helper thread), so the lock passes
// to a waiter as soon as its holder lets go, even when the holder asks again at once; the
// caller stops waiting after `wait`. An abandoned helper closes its descriptor when flock
// returns, which lets the lock go again.
struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int error = 0;
    int fd = -1;
};

// 0 when `fd` holds the lock, EWOULDBLOCK when the wait ran out, else the error. On any result
// but 0 the descriptor is closed (now or by the helper).
int waitForLock(int fd, std::chrono::milliseconds wait) {
    auto waiter = std::make_shared<Waiter>();
    waiter->fd = fd;
    try {
        std::thread([waiter] {
            int result;
            do result = ::flock(waiter->fd, LOCK_EX);
            while (result != 0 && errno == EINTR);
            std::lock_guard guard(waiter->mutex);
            waiter->error = result == 0 ? 0 : errno;
            waiter->finished = true;
            if (waiter->abandoned) ::close(waiter->fd);
            waiter->done.notify_all();
        }).detach();
    } catch (...) {
        // No thread to spare: ask again and again until the wait runs out.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if ((error != EWOULDBLOCK && error != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return error == EINTR ? EWOULDBLOCK : error;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    }
    std::unique_lock guard(waiter->mutex);
    if (!waiter->done.wait_for(guard, wait, [&] { return waiter->finished; })) {
        waiter->abandoned = true;
        return EWOULDBLOCK;
    }
    if (waiter->error != 0) {
        ::close(fd);
        return waiter->error;
    }
    return 0;
}

Outcome lockFile(const fs::path& file, std::chrono::milliseconds wait, LockHandle& handle,
                 std::string& error) {
    const int fd = openLockFile(file);
    if (fd < 0) {
        error = fileErrorReason(errno);
        return Outcome::Failed;
    }
    int result = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (result == EWOULDBLOCK || result == EINTR)
        result = waitForLock(fd, wait);
    else if (result != 0)
        ::close(fd);
    if (result == 0) {
        handle = fd;
        return Outcome::Locked;
    }
    if (result == EWOULDBLOCK) return Outcome::Busy;
    error = fileErrorReason(result);
    return Outcome::Failed;
}

void unlockFile(LockHandle fd) {
    ::close(fd);  // closing the only descriptor lets the lock go
}

#else

std::string windowsReason(DWORD code) {
    return fileErrorReason(std::error_code(static_cast<int>(code), std::system_category()));
}

Outcome lockFile(const fs::path& file, std::chrono::milliseconds wait, LockHandle& locked,
                 std::string& error) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle =
        ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OVERLAPPED, nullptr);
    // A folder the user may read but not write: an existing lock file still serves.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsReason(::GetLastError());
        return Outcome::Failed;
    }
    OVERLAPPED request{};
    request.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (request.hEvent == nullptr) {
        error = windowsReason(::GetLastError());
        ::CloseHandle(handle);
        return Outcome::Failed;
    }
    // One byte at offset 0 stands for the whole folder; the system queues the waiters.
    bool granted = ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &request) != FALSE;
    DWORD failure = granted ? ERROR_SUCCESS : ::GetLastError();
    if (!granted && failure == ERROR_IO_PENDING) {
        DWORD transferred = 0;
        if (::WaitForSingleObject(request.hEvent, static_cast<DWORD>(wait.count())) ==
            WAIT_OBJECT_0) {
            granted = ::GetOverlappedResult(handle, &request, &transferred, FALSE) != FALSE;
            failure = granted ? ERROR_SUCCESS : ::GetLastError();
        } else {
            ::CancelIoEx(handle, &request);
            // The lock may have been granted just before the cancel took effect.
            granted = ::GetOverlappedResult(handle, &request, &transferred, TRUE) != FALSE;
            failure = granted ? ERROR_SUCCESS : ERROR_LOCK_VIOLATION;
        }
    }
    ::CloseHandle(request.hEvent);
    if (granted) {
        locked = handle;
        return Outcome::Locked;
    }
    ::CloseHandle(handle);
    if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_OPERATION_ABORTED) return Outcome::Busy;
    error = windowsReason(failure);
    return Outcome::Failed;
}

void unlockFile(LockHandle handle) {
    // Unlocked explicitly: the system may take its time with locks of a closed handle.
    OVERLAPPED release{};
    ::UnlockFileEx(handle, 0, 1, 0, &release);
    ::CloseHandle(handle);
}

#endif

}  // namespace

DataFolderLock::DataFolderLock(const fs::path& dataFolder, std::chrono::milliseconds wait)
    : file_(lockFilePath(dataFolder)) {
    if (auto held = heldEntry(file_); held != heldByThisThread.end()) {
        ++held->holds;
        state_ = State::Held;
        return;
    }
    LockHandle handle{};
    switch (lockFile(file_, wait, handle, error_)) {
        case Outcome::Locked:
            heldByThisThread.push_back({file_.native(), 1, handle});
            state_ = State::Held;
            break;
        case Outcome::Busy:
            state_ = State::Busy;
            break;
        case Outcome::Failed:
            state_ = State::Failed;
            break;
    }
}

DataFolderLock::~DataFolderLock() {
    if (!held()) return;
    auto held = heldEntry(file_);
    if (held == heldByThisThread.end() || --held->holds > 0) return;
    unlockFile(held->handle);
    heldByThisThread.erase(held);
}

}  // namespace korvalo
