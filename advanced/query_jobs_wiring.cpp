#include "advanced/query_jobs_wiring.h"

#include <QTabWidget>
#include <vector>

#include "advanced/advanced_window.h"
#include "advanced/query_page_runs.h"
#include "advanced/run_panel.h"
#include "pictures/regional_picture_window.h"
#include "queries/batch_query_job.h"
#include "queries/job_context.h"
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

// "2016-03-09 至 2016-03-15", one date when the range is one day, "" before any run.
QString dateRangeText(const DateRange& dates) {
    const QString from = toQString(dates.start), to = toQString(dates.end);
    if (from.isEmpty() || from == to) return from;
    return from + QStringLiteral(" 至 ") + to;
}

RunPanel* addRunPanel(AdvancedWindow& window, int tab) {
    auto* page = static_cast<ui::TabPage*>(window.page(tab));
    auto* panel = new RunPanel(page);
    page->design(panel, runPanelRect(tab));
    return panel;
}

// What the last session left, said once in the status label at start-up. A page's offer ends
// when a run starts there (its stored run is replaced); the label, while it still shows the
// offer, then names only the pages still offering, or goes back to the ready text.
class StartupOffers : public QObject {
  public:
    explicit StartupOffers(AdvancedWindow& window) : QObject(&window), window_(window) {}

    void add(int tab, long long keywords) { offers_.push_back({tab, keywords}); }
    bool empty() const { return offers_.empty(); }
    int firstTab() const { return offers_.empty() ? -1 : offers_.front().tab; }

    void show() {
        shown_ = text();
        window_.setStatusText(toText(shown_));
    }

    void runStarted(int tab) {
        const auto before = offers_.size();
        std::erase_if(offers_, [tab](const Offer& o) { return o.tab == tab; });
        if (offers_.size() == before || shown_.isEmpty()) return;
        if (window_.statusText() != shown_) {
            shown_.clear();  // the label has moved on; nothing stale is left to clear
            return;
        }
        if (offers_.empty()) {
            shown_.clear();
            window_.setStatusText(jobtext::readyStatus());
        } else {
            show();
        }
    }

  private:
    struct Offer {
        int tab;
        long long keywords;
    };

    QString text() const {
        QString pages;
        for (const Offer& o : offers_)
            pages +=
                (pages.isEmpty() ? QString() : QStringLiteral("，")) +
                QStringLiteral("%1 %2个关键词").arg(window_.tabs()->tabText(o.tab)).arg(o.keywords);
        return QStringLiteral("上次有未完成的查询（%1），点该页的“继续未完成的查询”接着查询")
            .arg(pages);
    }

    AdvancedWindow& window_;
    std::vector<Offer> offers_;
    QString shown_;  // the offer text as the label was given it; empty once gone
};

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
    auto* offers = new StartupOffers(window);
    for (const Page& p : pages) {
        auto* runs =
            new QueryPageRuns(window, p.kind, p.key, addRunPanel(window, p.tab), store, p.job);
        window.setJob(
            p.kind, [runs](JobContext& job) { runs->runFromInputs(job); },
            p.kind == JobKind::Regional ? AdvancedWindow::JobBody(clearRegionalList)
                                        : AdvancedWindow::JobBody());
        if (p.kind == JobKind::Regional)
            if (auto* picture = window.findChild<RegionalPictureWindow*>())
                picture->setDateRangeText([runs] { return dateRangeText(runs->lastDates()); });
        if (const long long left = runs->offerStored(); left > 0) offers->add(p.tab, left);
        runs->setRunStartListener([offers, tab = p.tab] { offers->runStarted(tab); });
    }
    // The last session closed with keywords left: say so and show the page.
    if (!offers->empty()) {
        window.tabs()->setCurrentIndex(offers->firstTab());
        offers->show();
    }
}

}  // namespace korvalo
