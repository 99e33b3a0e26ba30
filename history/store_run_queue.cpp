#include "history/store_run_queue.h"

#include "history/run_origin.h"

namespace korvalo::history {

StoreRunQueue::StoreRunQueue(StoreOfNow store, QueueHolder self, Failure failure)
    : store_(std::move(store)), self_(std::move(self)), failure_(std::move(failure)) {}

bool StoreRunQueue::holdsIt(const QueueHolder& holder) const {
    if (holder.session.empty()) return false;
    if (holder.session == self_.session) return true;
    if (holder.machine != self_.machine) return true;  // cannot tell from here: left alone
    // The same process number under another session is this process reusing a dead one's.
    return holder.pid != self_.pid && processRuns(holder.pid);
}

QueueBegin StoreRunQueue::begin(const std::string& page, const StoredRun& run,
                                const StoredRun* replaces) {
    HistoryStore* store = store_();
    if (!store) {
        std::lock_guard guard(mutex_);
        inMemory_.insert(run.runId);
        return memory_.begin(page, run, replaces);
    }
    bool taken = false;
    const HistoryStatus status = store->queueBegin(page, run, self_, replaces, &taken);
    if (taken) return QueueBegin::Taken;
    if (status.ok()) return QueueBegin::Kept;
    if (failure_) failure_(status, false);
    return QueueBegin::NotKept;
}

bool StoreRunQueue::mark(const std::string& runId, std::size_t position, QueuedKeywordState state) {
    {
        std::lock_guard guard(mutex_);
        if (inMemory_.count(runId)) return memory_.mark(runId, position, state);
        if (unkept_.count(runId)) return false;
    }
    HistoryStore* store = store_();
    HistoryStatus status = store ? store->queueMark(runId, position, state) : HistoryStatus{};
    if (!store) status = {HistoryError::Failed, {}};
    if (status.ok()) return true;
    {
        std::lock_guard guard(mutex_);
        if (!unkept_.insert(runId).second) return false;
    }
    if (store && failure_) failure_(status, false);
    return false;
}

void StoreRunQueue::release(const std::string& runId) {
    {
        std::lock_guard guard(mutex_);
        if (inMemory_.count(runId)) {
            memory_.release(runId);
            return;
        }
        // A run whose writes failed may be kept only in part: it is released all the same, so
        // that what was kept is offered (its keywords marked since are asked again, never lost).
    }
    if (HistoryStore* store = store_()) store->queueRelease(runId);
}

std::optional<StoredRun> StoreRunQueue::load(const std::string& page) {
    HistoryStore* store = store_();
    if (!store) return memory_.load(page);
    HistoryStatus status;
    const std::optional<std::vector<QueuedRun>> runs = store->queuedRuns(page, &status);
    if (!runs) {
        if (failure_) failure_(status, true);
        return std::nullopt;
    }
    for (const QueuedRun& q : *runs)
        if (!holdsIt(q.holder) && hasKeywordsLeft(q.run)) return q.run;
    return std::nullopt;
}

}  // namespace korvalo::history
