#include "advanced/query_page_runs.h"

#include <QPushButton>

#include "advanced/run_panel.h"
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
}

void QueryPageRuns::runFromInputs(JobContext& job) {
    const QueryRunInputs inputs = readQueryRunInputs(job);
    run(job, planOfKeywords(inputs.keywords, inputs.dates, inputs.delayMs));
}

void QueryPageRuns::run(JobContext& job, RunPlan plan) {
    RunPanel* panel = panel_;
    AdvancedWindow* window = &window_;
    const long long total = static_cast<long long>(plan.tasks.size());
    // The strip is the window's: every change goes to the window thread in order with the
    // status texts, so the bar and the label never disagree.
    window->postToWindow([panel, total] { panel->runStarted(total); });
    QueryRun queryRun(
        std::move(plan), store_.get(), page_, [window, panel](long long done, long long all) {
            window->postToWindow([panel, done, all] { panel->progressed(done, all); });
        });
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
