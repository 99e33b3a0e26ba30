// The runs of one query page: every start, retry and continue becomes a run whose keywords
// are kept in the data folder as they are done; the page's run strip shows the progress and
// offers what a run (or the last session) left: its failed and its unfinished keywords.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "advanced/advanced_window.h"
#include "queries/pause_control.h"
#include "queries/query_run.h"

namespace korvalo {

class RunPanel;
class UnfinishedRuns;

class QueryPageRuns : public QObject {
  public:
    using PageJob = std::function<void(JobContext&, QueryRun&, PauseGate&)>;

    // `store` may be null (nothing kept). The panel belongs to the page.
    QueryPageRuns(AdvancedWindow& window, JobKind kind, std::string page, RunPanel* panel,
                  std::shared_ptr<UnfinishedRuns> store, PageJob job);

    // The job behind the page's start button: its keywords, dates and delay from the page.
    void runFromInputs(JobContext& job);
    // "重试失败的关键词", "继续未完成的查询", "继续查询".
    void retryFailed();
    void continueUnfinished();
    void resume();
    // Offers what the last session left for this page; returns its unfinished keywords.
    long long offerStored();
    // Called on the window thread as each run of the page starts (what the last session left
    // is then replaced).
    void setRunStartListener(std::function<void()> listener) { runStarted_ = std::move(listener); }
    // The dates the page's latest run asked for (window thread; empty before any run).
    const DateRange& lastDates() const { return lastDates_; }

  private:
    void run(JobContext& job, RunPlan plan);
    void startPlan(RunPlan plan);

    AdvancedWindow& window_;
    JobKind kind_;
    std::string page_;
    RunPanel* panel_;
    std::shared_ptr<UnfinishedRuns> store_;
    PageJob job_;
    PauseGate gate_;
    std::function<void()> runStarted_;
    // What the last run left; window thread only.
    RunPlan failed_;
    RunPlan unfinished_;
    DateRange lastDates_;
};

}  // namespace korvalo
