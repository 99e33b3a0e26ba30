// The related keyword job end to end: one seed whose reply from the simulator holds 50,000
// related words (about 8 MB), from the click on "开始查询" until every row is in the list.
// Covers the request over loopback, percent-decoding, the seven field patterns, the cell
// forms and the hand-over of the rows to the window thread. Target: under 2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "advanced/advanced_window.h"
#include "bench/related_window_session.h"
#include "lists/check_list_view.h"
#include "queries/memory_return.h"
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
        korvalo::bench::openBenchSession(sim);
        window = korvalo::bench::openRelatedWindow(clock, sim.baseUrl(), kRelatedWords);
        return window != nullptr;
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
