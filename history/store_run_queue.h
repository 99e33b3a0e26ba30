// The unfinished-query queue on the history's store: runs kept in the same database as the
// history, held by this start of the program while they run. A run whose holder is gone (its
// program ended or was killed on this machine) is offered again; a run held by a copy on another
// machine is left to that copy.
//
// A write that fails is said once and costs one wait at most: the run then goes on unkept
// (nothing more is written for it), so a database locked by another program never makes every
// keyword wait. When history is off for the rest of the session, the queue lives in memory.
#pragma once

#include <functional>
#include <mutex>
#include <set>

#include "history/history_store.h"
#include "queries/memory_run_queue.h"

namespace korvalo::history {

class StoreRunQueue final : public UnfinishedRuns {
  public:
    // The store of the moment (null once history is off), and where failures go.
    using StoreOfNow = std::function<HistoryStore*()>;
    using Failure = std::function<void(const HistoryStatus& status, bool reading)>;

    StoreRunQueue(StoreOfNow store, QueueHolder self, Failure failure);

    QueueBegin begin(const std::string& page, const StoredRun& run,
                     const StoredRun* replaces = nullptr) override;
    bool mark(const std::string& runId, std::size_t position, QueuedKeywordState state) override;
    void release(const std::string& runId) override;
    std::optional<StoredRun> load(const std::string& page) override;

    const QueueHolder& self() const { return self_; }

  private:
    // True when `holder` is a running copy (this one included).
    bool holdsIt(const QueueHolder& holder) const;

    StoreOfNow store_;
    QueueHolder self_;
    Failure failure_;
    MemoryRunQueue memory_;
    std::mutex mutex_;
    std::set<std::string> unkept_;    // runs this copy gave up writing
    std::set<std::string> inMemory_;  // runs begun after history went off
};

}  // namespace korvalo::history
