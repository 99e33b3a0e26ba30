/*
 * Builds run plans and tracks one run's keywords. A plan comes either from a keyword list or from
 * a stored run's Pending or Failed keywords. In the second case it carries that run's id, so the
 * new run takes it over. QueryRun keeps one state and one task to ask next per keyword under
 * mutex_. It mirrors state changes to the store when begin kept the run, releases that run on
 * destruction, and builds retry and unfinished plans from the states.
 */
#include "queries/query_run.h"

#include <algorithm>

namespace korvalo {
namespace {

RunPlan planOfStates(const StoredRun& stored, QueuedKeywordState wanted) {
    RunPlan plan;
    plan.dates = stored.dates;
    plan.delayMs = stored.delayMs;
    plan.takesOver = stored.runId;
    plan.takesOverHolder = stored.holder;
    // Keywords without a stored state are skipped, so a short state list leaves the trailing
    // keywords out.
    for (std::size_t i = 0; i < stored.keywords.size(); ++i)
        if (i < stored.states.size() && stored.states[i] == wanted)
            plan.tasks.push_back({stored.keywords[i]});
    return plan;
}

}  // namespace

RunPlan planOfKeywords(const std::vector<Text>& keywords, const DateRange& dates, int delayMs) {
    RunPlan plan;
    plan.dates = dates;
    plan.delayMs = delayMs;
    for (const Text& keyword : keywords) plan.tasks.push_back({keyword});
    return plan;
}

RunPlan unfinishedPlanOf(const StoredRun& stored) {
    return planOfStates(stored, QueuedKeywordState::Pending);
}

RunPlan failedPlanOf(const StoredRun& stored) {
    return planOfStates(stored, QueuedKeywordState::Failed);
}

QueryRun::QueryRun(RunPlan plan, UnfinishedRuns* store, std::string page, Progress progress)
    : plan_(std::move(plan)),
      store_(store),
      page_(std::move(page)),
      progress_(std::move(progress)),
      runId_(newRunId()),
      states_(plan_.tasks.size(), QueuedKeywordState::Pending),
      rest_(plan_.tasks) {
    if (!store_) return;
    StoredRun stored;
    stored.dates = plan_.dates;
    stored.delayMs = plan_.delayMs;
    for (const KeywordTask& task : plan_.tasks) stored.keywords.push_back(task.keyword);
    stored.states = states_;
    stored.runId = runId_;
    StoredRun replaced;
    replaced.runId = plan_.takesOver;
    replaced.holder = plan_.takesOverHolder;
    const QueueBegin began =
        store_->begin(page_, stored, plan_.takesOver.empty() ? nullptr : &replaced);
    taken_ = began == QueueBegin::Taken;
    // On any result other than Kept the store is dropped, so marks and the destructor's release
    // are skipped; taken_ records the Taken case.
    if (began != QueueBegin::Kept) store_ = nullptr;  // nothing to mark
}

QueryRun::~QueryRun() {
    if (store_) store_->release(runId_);
}

void QueryRun::keep(std::size_t i, QueuedKeywordState state) {
    {
        std::lock_guard guard(mutex_);
        // i must be a task index of this plan; states_ is not bounds-checked.
        states_[i] = state;
    }
    // The store is called after mutex_ is released.
    if (store_) store_->mark(runId_, i, state);
}

void QueryRun::done(std::size_t i) {
    keep(i, QueuedKeywordState::Done);
}

void QueryRun::failed(std::size_t i, KeywordTask retry) {
    {
        std::lock_guard guard(mutex_);
        // The retry task replaces the keyword's rest before its Failed state is kept, so retryPlan
        // picks it up.
        rest_[i] = std::move(retry);
    }
    keep(i, QueuedKeywordState::Failed);
}

// Only the task to ask next changes; the keyword's state stays as it is.
void QueryRun::partDone(std::size_t i, KeywordTask rest) {
    std::lock_guard guard(mutex_);
    rest_[i] = std::move(rest);
}

void QueryRun::publishProgress(long long delayPerKeywordMs) const {
    if (!progress_) return;
    RunProgress progress;
    {
        std::lock_guard guard(mutex_);
        progress.done = std::count_if(states_.begin(), states_.end(), [](QueuedKeywordState s) {
            return s != QueuedKeywordState::Pending;
        });
    }
    // states_ keeps its size for the run's life, so the size is read without the lock.
    progress.total = static_cast<long long>(states_.size());
    // Example: 10 keywords with 4 done or failed at 1500 ms each give 1500 * 6 = 9000 ms; a
    // negative delay counts as 0.
    progress.delayAheadMs = std::max(0LL, delayPerKeywordMs) * (progress.total - progress.done);
    progress_(progress);
}

long long QueryRun::failedCount() const {
    std::lock_guard guard(mutex_);
    return std::count(states_.begin(), states_.end(), QueuedKeywordState::Failed);
}

RunPlan QueryRun::retryPlan() const {
    // The run's own id is set to be taken over only when the store kept this run; otherwise it is
    // empty.
    RunPlan plan{{}, plan_.dates, plan_.delayMs, store_ ? runId_ : std::string(), {}};
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i] == QueuedKeywordState::Failed) plan.tasks.push_back(rest_[i]);
    return plan;
}

RunPlan QueryRun::unfinishedPlan() const {
    RunPlan plan{{}, plan_.dates, plan_.delayMs, store_ ? runId_ : std::string(), {}};
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i] == QueuedKeywordState::Pending) plan.tasks.push_back(rest_[i]);
    return plan;
}

}  // namespace korvalo
