#include "advanced/query_page_runs.h"

#include <QPushButton>

#include "advanced/run_panel.h"
#include "queries/failure_reasons.h"
#include "queries/query_run_inputs.h"
#include "queries/unfinished_runs.h"
#include "ui/qt_text.h"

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
    // "继续查询" only while the run waits: at a risk pause, or (batch) after "暂停".
    panel_->setPausedTest(
        [this] { return kind_ == JobKind::Batch ? pauseRequested() : gate_.isClosed(); });
    connect(&window_, &AdvancedWindow::statusTextShown, panel_, &RunPanel::refreshPause);
}

namespace {

std::vector<FailedKeyword> failedKeywordsOf(const RunPlan& failed, const JobContext* job) {
    std::vector<FailedKeyword> list;
    list.reserve(failed.tasks.size());
    for (const KeywordTask& task : failed.tasks)
        list.push_back({toQString(task.keyword),
                        job ? toQString(job->failureReason(task.keyword)) : QString()});
    return list;
}

}  // namespace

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
    window->postToWindow([this, panel, total, dates = plan.dates] {
        lastDates_ = dates;
        panel->runStarted(total);
        if (runStarted_) runStarted_();
    });
    // The failures so far go with each step, so the count grows while the run goes on. The
    // progress comes from the worker that runs the job, the one that notes the reasons.
    const JobContext* context = &job;
    auto running = std::make_shared<const QueryRun*>(nullptr);
    QueryRun queryRun(std::move(plan), store_.get(), page_,
                      [window, panel, context, running](const RunProgress& progress) {
                          const long long delayed = context->delayedMs();
                          std::vector<FailedKeyword> failed;
                          if (*running) failed = failedKeywordsOf((*running)->retryPlan(), context);
                          window->postToWindow([panel, progress, delayed, failed] {
                              panel->progressed(progress, delayed);
                              panel->setFailedKeywords(failed);
                          });
                      });
    *running = &queryRun;
    if (queryRun.takenElsewhere()) {
        // Another copy of the program continued these keywords since they were offered here.
        job.setFinishedText(toText(QStringLiteral("这些关键词已由另一个程序继续查询")));
        window->postToWindow([this, panel] {
            failed_ = {};
            unfinished_ = {};
            panel->runEnded(0, 0);
        });
        return;
    }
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
    auto failedKeywords =
        std::make_shared<std::vector<FailedKeyword>>(failedKeywordsOf(left->first, &job));
    window->postToWindow([this, left, failedKeywords] {
        failed_ = std::move(left->first);
        unfinished_ = std::move(left->second);
        panel_->setFailedKeywords(std::move(*failedKeywords));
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
    // The reasons of an earlier session were not kept: the keywords alone.
    panel_->setFailedKeywords(failedKeywordsOf(failed_, nullptr));
    panel_->setOffers(static_cast<long long>(failed_.tasks.size()),
                      static_cast<long long>(unfinished_.tasks.size()));
    return static_cast<long long>(unfinished_.tasks.size());
}

}  // namespace korvalo
