// What the program keeps beyond the book: every batch, regional and related run with its rows
// as the list showed them, and the queue of unfinished query runs. This is the one interface
// the windows, the saver and the query pages use; each database that implements it keeps its
// SQL in one file of its own (the SQLite file in the data folder, a team's PostgreSQL server).
//
// Errors never throw: a failing call yields the empty result, and lastStatus() says why.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "queries/unfinished_runs.h"
#include "text/text.h"

namespace korvalo::history {

using RunId = long long;

// The three query jobs whose runs are kept. The numbers are stored; never renumber them.
enum class HistoryJob { Regional = 0, Batch = 1, Related = 2 };
// How a run ended. Stored too.
enum class RunEnding { Finished = 0, Stopped = 1, LoginExpired = 2, Closed = 3 };

// The shop name of runs made before the seller named the shop.
inline constexpr const char* kUnnamedShop = "未命名店铺";  // UTF-8; stored as GBK

struct RunInfo {
    RunId id = 0;  // the run's number in this store
    // Who made the run, unique across machines (a UUID), for which shop (GBK), on which machine
    // and as which system user. Filled in by the saver when empty.
    std::string uuid;
    Text shop, machine, user;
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
    // Runs of this shop only (GBK). Empty: every shop.
    Text shop;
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

// ConnectionLost: a server that answered before stopped answering (team database only).
enum class HistoryError { None, CannotOpen, Damaged, DiskFull, Busy, Failed, ConnectionLost };

struct HistoryStatus {
    HistoryError error = HistoryError::None;
    std::string detail;  // the database's own words, for the message
    bool ok() const { return error == HistoryError::None; }
};

// The copy of the program that holds a queued run while it runs it.
struct QueueHolder {
    std::string session;  // a UUID per start of the program
    Text machine;
    long long pid = 0;
};

// A queued run as kept, with the copy that holds it (session "" when none does).
struct QueuedRun {
    StoredRun run;
    QueueHolder holder;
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

    // Asks a read running on another thread to stop soon; it then ends with an error. Safe to
    // call from any thread at any time.
    virtual void cancelReads() {}

    // Runs saved in this store that a team database does not have yet, oldest first, and one
    // marked as sent. Only a local store has any.
    virtual std::vector<RunId> runsToSend() { return {}; }
    virtual HistoryStatus markSent(RunId) { return {}; }

    // The unfinished-query queue (see UnfinishedRuns). Begins `run` as the newest of `page`,
    // held by `holder`, in one transaction that also drops the page's runs no copy holds and,
    // with `replaces`, takes that run over: when it is gone or held by another copy than
    // replaces->holder, nothing changes and `taken` is set.
    virtual HistoryStatus queueBegin(const std::string& page, const StoredRun& run,
                                     const QueueHolder& holder, const StoredRun* replaces,
                                     bool* taken) = 0;
    virtual HistoryStatus queueMark(const std::string& runId, std::size_t position,
                                    QueuedKeywordState state) = 0;
    virtual HistoryStatus queueRelease(const std::string& runId) = 0;
    // Every kept run of the page, newest first, each whole with its holder; empty with an error
    // status when any part of them cannot be read.
    virtual std::optional<std::vector<QueuedRun>> queuedRuns(const std::string& page,
                                                             HistoryStatus* status) = 0;
};

}  // namespace korvalo::history
