// One writer at a time in the data folder, across threads and across copies of the program.
//
// Every read-modify-write of a file under the data folder holds this lock from the first read
// to the last write:
//
//     DataFolderLock lock(dataRoot);  // waits up to DataFolderLock::kDefaultWait
//     if (!lock.held()) {
//         // lock.busy(): another writer kept it for the whole wait (the window says
//         // ui::dataFolderBusyMessage()); otherwise lock.error() is the system's reason
//         // (a missing or read-only folder). Change nothing and say so.
//         return;
//     }
//     ...read, change, write back...
//     // released when `lock` goes out of scope
//
// The lock is the file ".korvalo.lock" in the data folder, locked with flock (LockFileEx on
// Windows). The system drops it when its holder ends, so a killed writer never leaves the
// folder locked. A thread that already holds the lock of a folder gets it again at once (the
// holds nest, so a locked routine may call another locked routine); every other thread and
// process waits. Readers that only read whole files need no lock: writers replace files
// atomically.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace korvalo {

class DataFolderLock {
  public:
    // Long enough for any rewrite of a book another copy is doing; short enough that a hung
    // copy does not freeze the window for long.
    static constexpr std::chrono::milliseconds kDefaultWait{5000};

    explicit DataFolderLock(const std::filesystem::path& dataFolder,
                            std::chrono::milliseconds wait = kDefaultWait);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool held() const { return state_ == State::Held; }
    // The wait ended while another writer still held the lock.
    bool busy() const { return state_ == State::Busy; }
    // Why the lock could not be taken at all (Chinese, UTF-8); empty unless it failed.
    const std::string& error() const { return error_; }

    // The lock file's name inside the data folder.
    static const char* const kFileName;

  private:
    enum class State { Held, Busy, Failed };

    std::filesystem::path file_;  // the lock file
    State state_ = State::Failed;
    std::string error_;
};

}  // namespace korvalo
