#include "advanced/query_page_runs.h"

#include <QPushButton>

#include "advanced/run_panel.h"
#include "queries/failure_reasons.h"
#include "queries/query_run_inputs.h"
#include "queries/unfinished_runs.h"

namespace korvalo {

QueryPageRuns::QueryPageRuns(AdvancedWindow& window, JobKind kind, std::string page,
                             RunPanel* panel, std::shared_ptr<UnfinishedRuns> store, PageJob job)
    : QObject(&window),
      window_(window),
      kind_(kind),
      page_(std::move(page)),
      panel_(panel),
      store_(std::move(store)),
      job_(std::move(job)) {
    connect(panel_->retryButton(), &QPushButton::clicked, this, [this] { retryFailed(); });
    connect(panel_->continueButton(), &QPushButton::clicked, this,
            [this] { continueUnfinished(); });
    connect(panel_->resumeButton(), &QPushButton::clicked, this, [this] { resume(); });
}

void QueryPageRuns::runFromInputs(JobContext& job) {
    const QueryRunInputs inputs = readQueryRunInputs(job);
    run(job, planOfKeywords(inputs.keywords, inputs.dates, inputs.delayMs));
}

void QueryPageRuns::run(JobContext& job, RunPlan plan) {
    RunPanel* panel = panel_;
    AdvancedWindow* window = &window_;
    const long long total = static_cast<long long>(plan.tasks.size());
    std::vector<Text> asked;
    asked.reserve(plan.tasks.size());
    for (const KeywordTask& task : plan.tasks) asked.push_back(task.keyword);
    job.setAsked(std::move(asked), plan.dates);
    // The strip is the window's: every change goes to the window thread in order with the
    // status texts, so the bar and the label never disagree.
    window->postToWindow([this, panel, total] {
        panel->runStarted(total);
        if (runStarted_) runStarted_();
    });
    const JobContext* context = &job;
    QueryRun queryRun(std::move(plan), store_.get(), page_,
                      [window, panel, context](const RunProgress& progress) {
                          const long long delayed = context->delayedMs();
                          window->postToWindow(
                              [panel, progress, delayed] { panel->progressed(progress, delayed); });
                      });
    gate_.open();
    job_(job, queryRun, gate_);
    gate_.open();
    auto left = std::make_shared<std::pair<RunPlan, RunPlan>>(queryRun.retryPlan(),
                                                              queryRun.unfinishedPlan());
    // Every page ends every run with its end text, the failures and what an expired login
    // left unasked counted.
    job.setFinishedText(jobtext::runEndText(queryRun.failedCount(),
                                            static_cast<long long>(left->second.tasks.size()),
                                            job.loginRanOut()));
    window->postToWindow([this, left] {
        failed_ = std::move(left->first);
        unfinished_ = std::move(left->second);
        panel_->runEnded(static_cast<long long>(failed_.tasks.size()),
                         static_cast<long long>(unfinished_.tasks.size()));
    });
}

void QueryPageRuns::startPlan(RunPlan plan) {
    if (plan.tasks.empty()) return;
    panel_->retryButton()->setEnabled(false);
    panel_->continueButton()->setEnabled(false);
    auto shared = std::make_shared<RunPlan>(std::move(plan));
    window_.startRunOf(kind_, [this, shared](JobContext& job) { run(job, *shared); });
}

void QueryPageRuns::retryFailed() {
    startPlan(failed_);
}

void QueryPageRuns::continueUnfinished() {
    startPlan(unfinished_);
}

void QueryPageRuns::resume() {
    if (kind_ == JobKind::Batch)
        requestResume();  // the page's "开始" is the menu's
    else
        gate_.open();
}

long long QueryPageRuns::offerStored() {
    if (!store_) return 0;
    const std::optional<StoredRun> stored = store_->load(page_);
    if (!stored) return 0;
    failed_ = failedPlanOf(*stored);
    unfinished_ = unfinishedPlanOf(*stored);
    panel_->setOffers(static_cast<long long>(failed_.tasks.size()),
                      static_cast<long long>(unfinished_.tasks.size()));
    return static_cast<long long>(unfinished_.tasks.size());
}

}  // namespace korvalo
