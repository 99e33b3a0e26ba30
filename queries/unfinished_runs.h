// The keywords of query runs kept beyond the program, so that a run stopped by closing the
// program (or by a crash) can be continued at the next start.
//
// Every run has an id of its own (a UUID), so two copies of the program on one data folder (or
// one team database) never mark each other's keywords. A run is held by the copy that runs it
// until it ends; a copy that continues what another left takes the old run over as a whole in
// one step, so a run is never asked twice at once. Where the runs are kept (the data folder's
// database, or memory when history is switched off) is decided by whoever hands the queue to
// the query pages; this is the seam they use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "queries/report_dates.h"
#include "text/text.h"

namespace korvalo {

// Stored as numbers; never renumber.
enum class QueuedKeywordState { Pending = 0, Done = 1, Failed = 2 };

struct StoredRun {
    DateRange dates;
    int delayMs = 0;
    std::vector<Text> keywords;
    std::vector<QueuedKeywordState> states;  // one per keyword
    std::string runId;                       // the run's id
    // The copy that held the run when it was read ("" when none did). A take-over succeeds only
    // while this is still so.
    std::string holder;
};

// How a new run went into the queue.
enum class QueueBegin {
    Kept,     // kept; its keywords are marked as they go
    NotKept,  // could not be written (the queue has said why); the run goes on unkept
    Taken,    // the run it was to take over is already taken by another copy: do not run it
};

class UnfinishedRuns {
  public:
    virtual ~UnfinishedRuns() = default;

    // Keeps `run` (its runId set) as the newest run of `page`. With `replaces`, the kept run
    // read earlier is taken over in the same step: it is gone from the queue when `run` is kept,
    // and nothing changes when another copy has taken it since.
    virtual QueueBegin begin(const std::string& page, const StoredRun& run,
                             const StoredRun* replaces = nullptr) = 0;
    // The state of the keyword at `position` (from 0) of a kept run.
    virtual bool mark(const std::string& runId, std::size_t position, QueuedKeywordState state) = 0;
    // The run has ended in this copy: another copy (or the next start) may take it over.
    virtual void release(const std::string& runId) = 0;
    // The newest run of the page that no running copy holds and that has a keyword left to ask
    // or to retry, whole; empty when there is none or the queue cannot be read (then the queue
    // has said why, and nothing is read in part).
    virtual std::optional<StoredRun> load(const std::string& page) = 0;
};

// True when some keyword of the run is still to ask or failed.
bool hasKeywordsLeft(const StoredRun& run);

// A new run id: a random (version 4) UUID in its 36-character form.
std::string newRunId();

}  // namespace korvalo
