#include "queries/query_run.h"

#include <algorithm>

namespace korvalo {
namespace {

RunPlan planOfStates(const StoredRun& stored, KeywordState wanted) {
    RunPlan plan;
    plan.dates = stored.dates;
    plan.delayMs = stored.delayMs;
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
    return planOfStates(stored, KeywordState::Pending);
}

RunPlan failedPlanOf(const StoredRun& stored) {
    return planOfStates(stored, KeywordState::Failed);
}

QueryRun::QueryRun(RunPlan plan, UnfinishedRuns* store, std::string page, Progress progress)
    : plan_(std::move(plan)),
      store_(store),
      page_(std::move(page)),
      progress_(std::move(progress)),
      states_(plan_.tasks.size(), KeywordState::Pending),
      rest_(plan_.tasks) {
    if (!store_) return;
    StoredRun stored;
    stored.dates = plan_.dates;
    stored.delayMs = plan_.delayMs;
    for (const KeywordTask& task : plan_.tasks) stored.keywords.push_back(task.keyword);
    stored.states = states_;
    store_->begin(page_, stored);
}

void QueryRun::keep(std::size_t i, KeywordState state) {
    {
        std::lock_guard guard(mutex_);
        states_[i] = state;
    }
    if (store_) store_->mark(page_, i, state);
}

void QueryRun::done(std::size_t i) {
    keep(i, KeywordState::Done);
}

void QueryRun::failed(std::size_t i, KeywordTask retry) {
    {
        std::lock_guard guard(mutex_);
        rest_[i] = std::move(retry);
    }
    keep(i, KeywordState::Failed);
}

void QueryRun::partDone(std::size_t i, KeywordTask rest) {
    std::lock_guard guard(mutex_);
    rest_[i] = std::move(rest);
}

void QueryRun::publishProgress(long long delayPerKeywordMs) const {
    if (!progress_) return;
    RunProgress progress;
    {
        std::lock_guard guard(mutex_);
        progress.done = std::count_if(states_.begin(), states_.end(),
                                      [](KeywordState s) { return s != KeywordState::Pending; });
    }
    progress.total = static_cast<long long>(states_.size());
    progress.delayAheadMs = std::max(0LL, delayPerKeywordMs) * (progress.total - progress.done);
    progress_(progress);
}

long long QueryRun::failedCount() const {
    std::lock_guard guard(mutex_);
    return std::count(states_.begin(), states_.end(), KeywordState::Failed);
}

RunPlan QueryRun::retryPlan() const {
    RunPlan plan{{}, plan_.dates, plan_.delayMs};
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i] == KeywordState::Failed) plan.tasks.push_back(rest_[i]);
    return plan;
}

RunPlan QueryRun::unfinishedPlan() const {
    RunPlan plan{{}, plan_.dates, plan_.delayMs};
    std::lock_guard guard(mutex_);
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i] == KeywordState::Pending) plan.tasks.push_back(rest_[i]);
    return plan;
}

}  // namespace korvalo
