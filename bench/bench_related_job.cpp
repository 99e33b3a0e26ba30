// The related keyword job end to end: one seed whose reply from the simulator holds 50,000
// related words (about 8 MB), from the click on "开始查询" until every row is in the list.
// Covers the request over loopback, percent-decoding, the seven field patterns, the cell
// forms and the hand-over of the rows to the window thread. Target: under 2 s.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "adplatform/advanced_window.h"
#include "adplatform/memory_return.h"
#include "adplatform/query_jobs_wiring.h"
#include "app/shared_state.h"
#include "lists/check_list_view.h"
#include "text/clock.h"
#include "tools/simulator.h"

namespace {

constexpr int kRelatedWords = 50'000;

struct Session {
    korvalo::SystemClock clock;
    korvalo::sim::Simulator sim;
    std::unique_ptr<korvalo::AdvancedWindow> window;

    bool start() {
        if (!sim.start()) return false;
        setenv("KORVALO_PLATFORM_URL", sim.baseUrl().c_str(), 1);
        sim.state().addSessionCookie("cookie2", "bench");
        sim.state().addToken("tkbench");
        korvalo::SharedState& s = korvalo::sharedState();
        {
            std::lock_guard guard(s.sessionLock);
            s.sessionToken = "tkbench";
            s.sessionCookie = "cookie2=bench;";
        }
        httplib::Client client("127.0.0.1", sim.port());
        auto set = client.Get("/sim/reports/config?relatedWords=" + std::to_string(kRelatedWords));
        if (!set || set->status != 200) return false;
        window = std::make_unique<korvalo::AdvancedWindow>(clock);
        korvalo::registerQueryJobs(*window);
        window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框21"))
            ->setPlainText(QStringLiteral("连衣裙"));
        window->show();
        return true;
    }

    // One run: click, then keep the window thread serving the worker until it is done.
    int run() {
        window->findChild<QPushButton*>(QStringLiteral("按钮34"))->click();
        window->runner().waitIdle(
            [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        return window->relatedList()->rowCount();
    }
};

Session* session = nullptr;

void BM_RelatedJob50000Words(benchmark::State& state) {
    korvalo::lists::CheckListView* list = session->window->relatedList();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list->deleteAllRows();
        state.ResumeTiming();
        rows = session->run();
    }
    if (rows != kRelatedWords) state.SkipWithError("the list does not hold every related word");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_RelatedJob50000Words)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps the mean real time per run for the summary line.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    double seconds = -1;
};

}  // namespace

int main(int argc, char** argv) {
    korvalo::prepareAllocatorForRuns();  // as the program does at start-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session s;
    if (!s.start()) {
        std::fprintf(stderr, "bench_related_job: the simulator did not start\n");
        return 1;
    }
    session = &s;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.seconds >= 0)
        std::printf(
            "related job, %d-word reply, click to last row in the list: %.3f s "
            "(target under 2 s)\n",
            kRelatedWords, reporter.seconds);
    s.window->shutdownJobs();
    return reporter.seconds >= 0 && reporter.seconds < 2.0 ? 0 : 1;
}
