// The history and the unfinished-query queue in one SQLite file (history.sqlite3 in the data
// folder), through the C library. This file and its .cpp hold all of SQLite's dialect.
//
// The file is in WAL mode, so the window reads while a run is being saved and a process that
// dies mid-save leaves every earlier run whole. Each run is saved in one transaction. Rows
// keep their cells byte for byte (GBK, as the list showed them) and every figure cell also as
// a number. An index on (keyword, run) serves "one keyword over time". Deleted runs give their
// space back (incremental auto-vacuum). The schema carries its version and is upgraded in
// place when an older file is opened.
//
// Two connections: one for writing (save, delete), one for reading (the window's questions);
// each is used by one thread at a time under its own mutex.
#pragma once

#include <filesystem>
#include <mutex>

#include "history/history_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvalo::history {

class SqliteHistoryStore final : public HistoryStore {
  public:
    // Opens the file, creating it and its tables when missing. openStatus() says whether the
    // store can be used; a store that failed to open answers every call with the empty result.
    explicit SqliteHistoryStore(const std::filesystem::path& file);
    ~SqliteHistoryStore() override;
    SqliteHistoryStore(const SqliteHistoryStore&) = delete;
    SqliteHistoryStore& operator=(const SqliteHistoryStore&) = delete;

    const HistoryStatus& openStatus() const { return openStatus_; }

    HistoryStatus saveRun(const SavedRun& run, RunId* id = nullptr) override;
    std::vector<RunInfo> listRuns(const RunFilter& filter) override;
    std::optional<SavedRun> openRun(RunId id) override;
    std::vector<SeriesPoint> keywordSeries(HistoryJob job, const Text& keyword,
                                           int column) override;
    RunComparison compareRuns(RunId older, RunId newer, int column) override;
    HistoryStatus deleteRuns(const std::vector<RunId>& ids) override;
    HistoryStatus lastStatus() const override;
    void cancelReads() override;
    std::vector<RunId> runsToSend() override;
    HistoryStatus markSent(RunId id) override;

    HistoryStatus queueBegin(const std::string& page, const StoredRun& run,
                             const QueueHolder& holder, const StoredRun* replaces,
                             bool* taken) override;
    HistoryStatus queueMark(const std::string& runId, std::size_t position,
                            QueuedKeywordState state) override;
    HistoryStatus queueRelease(const std::string& runId) override;
    std::optional<std::vector<QueuedRun>> queuedRuns(const std::string& page,
                                                     HistoryStatus* status) override;

  private:
    HistoryStatus fail(sqlite3* db, int code);
    void remember(const HistoryStatus& status);
    std::optional<RunInfo> runInfo(RunId id);

    sqlite3* writer_ = nullptr;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* insertRun_ = nullptr;
    sqlite3_stmt* insertRow_ = nullptr;
    std::mutex writeMutex_;
    std::mutex readMutex_;
    HistoryStatus openStatus_;
    mutable std::mutex statusMutex_;
    HistoryStatus last_;
};

// The file's name in the data folder.
inline constexpr const char* kHistoryFileName = "history.sqlite3";

}  // namespace korvalo::history
