// The query history: every batch, regional and related run with its rows as the list showed
// them. This is the small interface the windows and the saver use; the SQLite file in the
// data folder implements it today, and a shared team database can take its place later.
//
// Errors never throw: a failing call yields the empty result, and lastStatus() says why.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace korvalo::history {

using RunId = long long;

// The three query jobs whose runs are kept. The numbers are stored; never renumber them.
enum class HistoryJob { Regional = 0, Batch = 1, Related = 2 };
// How a run ended. Stored too.
enum class RunEnding { Finished = 0, Stopped = 1, LoginExpired = 2, Closed = 3 };

struct RunInfo {
    RunId id = 0;
    Text startedAt;  // local time "2016-03-10 09:30:00", sorts as text
    HistoryJob job = HistoryJob::Batch;
    Text dateFrom, dateTo;       // the date range asked for, as the request carried it
    std::vector<Text> keywords;  // the keywords typed in, one per line
    bool mergeMode = false;      // "自动合并数据" (regional runs)
    RunEnding ending = RunEnding::Finished;
    long long rowCount = 0;
};

struct SavedRun {
    RunInfo info;
    std::vector<Text> columnTitles;       // as the list's header showed them
    std::vector<std::vector<Text>> rows;  // every cell, byte for byte
};

struct RunFilter {
    std::optional<HistoryJob> job;
    // Runs whose typed-in keywords contain this text, or that hold a row for exactly this
    // keyword. Empty: every run.
    Text keyword;
};

// One run's value of one keyword (and province) in one column.
struct SeriesPoint {
    RunId runId = 0;
    Text startedAt;
    Text place;                   // the province of a regional row, else ""
    std::optional<double> value;  // empty when the cell held no number
    Text shown;                   // the cell as the list showed it
};

struct ComparedRow {
    Text keyword;
    Text place;
    std::optional<double> oldValue, newValue;
    Text oldShown, newShown;
};

struct RowKey {
    Text keyword;
    Text place;
};

struct RunComparison {
    std::vector<ComparedRow> rows;  // keys found in both runs, in the newer run's order
    std::vector<RowKey> added;      // keys only in the newer run, in its order
    std::vector<RowKey> gone;       // keys only in the older run, in its order
};

enum class HistoryError { None, CannotOpen, Damaged, DiskFull, Busy, Failed };

struct HistoryStatus {
    HistoryError error = HistoryError::None;
    std::string detail;  // the database's own words, for the message
    bool ok() const { return error == HistoryError::None; }
};

class HistoryStore {
  public:
    virtual ~HistoryStore() = default;

    // Saves one run whole or not at all; the new run's id goes to `id`.
    virtual HistoryStatus saveRun(const SavedRun& run, RunId* id = nullptr) = 0;
    // Newest first.
    virtual std::vector<RunInfo> listRuns(const RunFilter& filter) = 0;
    virtual std::optional<SavedRun> openRun(RunId id) = 0;
    // The keyword's value in `column` in every run of `job`, oldest first; regional runs give
    // one point per province.
    virtual std::vector<SeriesPoint> keywordSeries(HistoryJob job, const Text& keyword,
                                                   int column) = 0;
    // The two runs' values in `column` key by key (keyword, and province for regional runs).
    virtual RunComparison compareRuns(RunId older, RunId newer, int column) = 0;
    virtual HistoryStatus deleteRuns(const std::vector<RunId>& ids) = 0;

    // What the last call ran into.
    virtual HistoryStatus lastStatus() const = 0;
};

}  // namespace korvalo::history
