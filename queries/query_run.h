// One run of a query page as it goes: which keywords are done, which failed, which are still
// to ask; the progress it publishes; and the copy kept in the data folder, so that what is
// left survives an expired login, a close of the program or a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "queries/progress_text.h"
#include "queries/report_dates.h"
#include "queries/unfinished_runs.h"
#include "text/text.h"

namespace korvalo {

// One keyword of a run and where to take it up.
struct KeywordTask {
    Text keyword;
    // Batch page: 2 when only the PC and wireless request is left, to fill `row`.
    int firstRequest = 1;
    std::uint64_t row = 0;  // the batch row of that keyword (0: none)
};

// What a run asks: its keywords in order, the dates and the chosen delay.
struct RunPlan {
    std::vector<KeywordTask> tasks;
    DateRange dates;
    int delayMs = 0;
    // The kept run whose keywords these are ("" for new keywords), and the copy that held it
    // when it was read: running the plan takes that run over.
    std::string takesOver;
    std::string takesOverHolder;
};

RunPlan planOfKeywords(const std::vector<Text>& keywords, const DateRange& dates, int delayMs);
// The keywords of a stored run that have no outcome yet, with its dates and delay.
RunPlan unfinishedPlanOf(const StoredRun& stored);
// The keywords of a stored run that failed.
RunPlan failedPlanOf(const StoredRun& stored);

class QueryRun {
  public:
    using Progress = std::function<void(const RunProgress&)>;

    // `store` (may be null) keeps the run as the newest of `page` from now on; a plan that
    // continues a kept run takes that run over first.
    QueryRun(RunPlan plan, UnfinishedRuns* store, std::string page, Progress progress = {});
    // Lets the queue know the run has ended here.
    ~QueryRun();
    QueryRun(const QueryRun&) = delete;
    QueryRun& operator=(const QueryRun&) = delete;

    // The kept run the plan continues was taken over by another copy since it was offered:
    // its keywords must not be asked here.
    bool takenElsewhere() const { return taken_; }
    const std::string& runId() const { return runId_; }

    const RunPlan& plan() const { return plan_; }
    std::size_t size() const { return plan_.tasks.size(); }
    const KeywordTask& task(std::size_t i) const { return plan_.tasks[i]; }

    void done(std::size_t i);
    // The keyword failed; `retry` is where a retry takes it up.
    void failed(std::size_t i, KeywordTask retry);
    // The keyword is part done: a continued run takes it up at `rest`.
    void partDone(std::size_t i, KeywordTask rest);
    // Hands the number of keywords with an outcome to the progress listener; each keyword
    // left still waits `delayPerKeywordMs` between its requests.
    void publishProgress(long long delayPerKeywordMs = 0) const;

    long long failedCount() const;
    // The tasks that failed, with the run's dates and delay.
    RunPlan retryPlan() const;
    // The tasks with no outcome yet.
    RunPlan unfinishedPlan() const;

  private:
    void keep(std::size_t i, QueuedKeywordState state);

    RunPlan plan_;
    UnfinishedRuns* store_;  // null while the run is not kept
    std::string page_;
    Progress progress_;
    std::string runId_;
    bool taken_ = false;
    mutable std::mutex mutex_;
    std::vector<QueuedKeywordState> states_;
    std::vector<KeywordTask> rest_;  // per keyword: where a retry or a continued run takes it up
};

}  // namespace korvalo
