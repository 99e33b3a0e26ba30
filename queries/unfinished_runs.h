// The keywords of query runs kept in the data folder, so that a run stopped by closing the
// program (or by a crash) can be continued at the next start. One run per page, each keyword
// with its state, in the SQLite database of the data folder (its own two tables; WAL, so other
// parts of the program and other copies may use the same file at the same time).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "queries/report_dates.h"
#include "text/text.h"

struct sqlite3;

namespace korvalo {

enum class KeywordState { Pending = 0, Done = 1, Failed = 2 };

struct StoredRun {
    DateRange dates;
    int delayMs = 0;
    std::vector<Text> keywords;
    std::vector<KeywordState> states;  // one per keyword
};

// The database file of the data folder.
std::filesystem::path historyDatabaseFile(const std::filesystem::path& dataRoot);

class UnfinishedRuns {
  public:
    // Opens (and creates) the database; a store that cannot be opened keeps nothing and says
    // so through ok().
    explicit UnfinishedRuns(const std::filesystem::path& databaseFile);
    ~UnfinishedRuns();
    UnfinishedRuns(const UnfinishedRuns&) = delete;
    UnfinishedRuns& operator=(const UnfinishedRuns&) = delete;

    bool ok() const { return db_ != nullptr; }

    // Replaces the page's run by `run`. False when it could not be written.
    bool begin(const std::string& page, const StoredRun& run);
    // The state of the keyword at `position` (from 0) of the page's run.
    bool mark(const std::string& page, std::size_t position, KeywordState state);
    std::optional<StoredRun> load(const std::string& page);
    bool erase(const std::string& page);

  private:
    bool exec(const char* sql);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace korvalo
