/*
 * Keeps unfinished runs in memory under one mutex, newest first. begin adds a run as held,
 * dropping the run it replaces and any of the page's runs no longer held. mark records a keyword's
 * state, and release lets a run go. load returns the newest released run of a page with keywords
 * left.
 */
#include "queries/memory_run_queue.h"

#include <algorithm>

namespace korvalo {

// The caller holds mutex_; the pointer stays valid until the list is changed.
MemoryRunQueue::Kept* MemoryRunQueue::find(const std::string& runId) {
    for (Kept& k : runs_)
        if (k.run.runId == runId) return &k;
    return nullptr;
}

QueueBegin MemoryRunQueue::begin(const std::string& page, const StoredRun& run,
                                 const StoredRun* replaces) {
    std::lock_guard guard(mutex_);
    if (replaces) {
        Kept* old = find(replaces->runId);
        // A replaced run that is unknown or still held cannot be taken over.
        if (!old || old->held) return QueueBegin::Taken;
        runs_.remove_if([&](const Kept& k) { return k.run.runId == replaces->runId; });
    }
    // Runs of the page that ended are replaced by the new one, as on disk.
    runs_.remove_if([&](const Kept& k) { return k.page == page && !k.held; });
    Kept kept{page, run, true};
    // resize pads with Pending or cuts extra states, so there is one state per keyword.
    kept.run.states.resize(kept.run.keywords.size(), QueuedKeywordState::Pending);
    runs_.push_front(std::move(kept));
    return QueueBegin::Kept;
}

bool MemoryRunQueue::mark(const std::string& runId, std::size_t position,
                          QueuedKeywordState state) {
    std::lock_guard guard(mutex_);
    Kept* kept = find(runId);
    if (!kept || position >= kept->run.states.size()) return false;
    kept->run.states[position] = state;
    return true;
}

void MemoryRunQueue::release(const std::string& runId) {
    std::lock_guard guard(mutex_);
    if (Kept* kept = find(runId)) kept->held = false;
}

std::optional<StoredRun> MemoryRunQueue::load(const std::string& page) {
    std::lock_guard guard(mutex_);
    for (const Kept& k : runs_)
        if (k.page == page && !k.held && hasKeywordsLeft(k.run)) return k.run;
    return std::nullopt;
}

}  // namespace korvalo
