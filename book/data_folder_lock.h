// One writer at a time in the data folder, across threads and across copies of the program.
//
// Every read-modify-write of a file under the data folder holds this lock from the first read
// to the last write:
//
//     DataFolderLock lock(dataRoot);  // waits up to DataFolderLock::kDefaultWait
//     if (!lock.held()) {
//         // lock.busy(): another writer kept it for the whole wait (the window says
//         // ui::dataFolderBusyMessage()); lock.lockFileFailed(): the lock file itself is at
//         // fault and lock.error() says how, naming it; otherwise lock.error() is the
//         // system's reason for the folder (a missing folder). Change nothing and say so.
//         return;
//     }
//     ...read, change, write back...
//     // released when `lock` goes out of scope
//
// The lock is the regular file ".korvalo.lock" in the data folder, locked with flock
// (LockFileEx on Windows). The system drops it when its holder ends, so a killed writer never
// leaves the folder locked. Anything else at that name (a pipe, a folder, a link) is refused,
// never opened in a way that could block or be followed. A thread that already holds the lock
// of a folder gets it again at once (the holds nest, so a locked routine may call another
// locked routine); every other thread and process waits. Readers that only read whole files
// need no lock: writers replace files atomically.
//
// A wait runs on the calling thread and holds no thread or descriptor once it ends. The
// process's WaitWatcher, if one is set, is called every few tens of milliseconds while it
// lasts, so a window can show that it waits and keep handling events.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace korvalo {

class DataFolderLock {
  public:
    // Long enough for any rewrite of a book another copy is doing; short enough that a hung
    // copy does not keep the user waiting for long.
    static constexpr std::chrono::milliseconds kDefaultWait{5000};

    // Told about every wait for another writer, on the waiting thread.
    class WaitWatcher {
      public:
        virtual ~WaitWatcher() = default;
        // The lock was not free at once; the wait lasts at most `limit`.
        virtual void waitStarted(std::chrono::milliseconds limit) = 0;
        // Called every few tens of milliseconds while the wait lasts; false gives it up at
        // once (the lock is then busy).
        virtual bool keepWaiting(std::chrono::milliseconds waited) = 0;
        // The wait is over, with or without the lock.
        virtual void waitEnded() = 0;
    };
    // The watcher of every later wait in the process; nullptr for none (the default).
    static void setWaitWatcher(WaitWatcher* watcher);

    explicit DataFolderLock(const std::filesystem::path& dataFolder,
                            std::chrono::milliseconds wait = kDefaultWait);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool held() const { return state_ == State::Held; }
    // The wait ended (ran out or was given up) while another writer still held the lock.
    bool busy() const { return state_ == State::Busy; }
    // The lock file could not serve: something else stands at its name, or it could not be
    // created, opened or locked in an existing folder. error() names it and says why.
    bool lockFileFailed() const { return state_ == State::LockFileFailed; }
    // Why the lock could not be taken (Chinese, UTF-8); empty unless it failed.
    const std::string& error() const { return error_; }

    // The lock file's name inside the data folder.
    static const char* const kFileName;

  private:
    enum class State { Held, Busy, FolderFailed, LockFileFailed };

    std::filesystem::path file_;  // the lock file
    State state_ = State::FolderFailed;
    std::string error_;
};

}  // namespace korvalo
