#include "advanced/query_jobs_wiring.h"

#include <QTabWidget>

#include "advanced/advanced_window.h"
#include "advanced/query_page_runs.h"
#include "advanced/run_panel.h"
#include "queries/batch_query_job.h"
#include "queries/regional_query_job.h"
#include "queries/related_query_job.h"
#include "queries/unfinished_runs.h"
#include "text/code_page.h"
#include "ui/form_layout.h"
#include "ui/qt_text.h"

namespace korvalo {
namespace {

// The run strip's place on each query page: the free corner right of the page's controls; on
// the related page the filter's word-list controls take that corner, so the strip sits left
// of them.
QRect runPanelRect(int tab) {
    return tab == 3 ? QRect(510, 34, 284, 72) : QRect(720, 34, 284, 72);
}

RunPanel* addRunPanel(AdvancedWindow& window, int tab) {
    auto* page = static_cast<ui::TabPage*>(window.page(tab));
    auto* panel = new RunPanel(page);
    page->design(panel, runPanelRect(tab));
    return panel;
}

}  // namespace

void registerQueryJobs(AdvancedWindow& window, std::shared_ptr<UnfinishedRuns> store) {
    struct Page {
        JobKind kind;
        const char* key;
        int tab;
        QueryPageRuns::PageJob job;
    };
    const Page pages[] = {
        {JobKind::Regional, "regional", 0, runRegionalQueryJob},
        {JobKind::Batch, "batch", 1,
         [](JobContext& job, QueryRun& run, PauseGate&) { runBatchQueryJob(job, run); }},
        {JobKind::Related, "related", 3, runRelatedQueryJob},
    };
    QString offers;
    int firstOffered = -1;
    for (const Page& p : pages) {
        auto* runs =
            new QueryPageRuns(window, p.kind, p.key, addRunPanel(window, p.tab), store, p.job);
        window.setJob(
            p.kind, [runs](JobContext& job) { runs->runFromInputs(job); },
            p.kind == JobKind::Regional ? AdvancedWindow::JobBody(clearRegionalList)
                                        : AdvancedWindow::JobBody());
        if (const long long left = runs->offerStored(); left > 0) {
            if (firstOffered < 0) firstOffered = p.tab;
            offers += (offers.isEmpty() ? QString() : QStringLiteral("，")) +
                      QStringLiteral("%1 %2个关键词").arg(window.tabs()->tabText(p.tab)).arg(left);
        }
    }
    // The last session closed with keywords left: say so and show the page.
    if (firstOffered >= 0) {
        window.tabs()->setCurrentIndex(firstOffered);
        window.setStatusText(
            toText(QStringLiteral("上次有未完成的查询（%1），点该页的“继续未完成的查询”接着查询")
                       .arg(offers)));
    }
}

}  // namespace korvalo
