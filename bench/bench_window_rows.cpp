// The advanced window while a related keyword run pours 50,000 rows into its list: the time
// from the click on "开始查询" until every row is in the list, and the longest gap between two
// turns of the window thread's event loop meanwhile (how long a click or a tab switch would
// wait at worst). The real window and job, the simulator over loopback.
// Goals: all rows in within 1 s; no gap above 50 ms. On a machine shared with other work a gap
// also holds the time the window thread waited for a processor, so the gap is given twice: in
// real time, and in the window thread's own CPU time (the part the program's work causes).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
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
        if (window == nullptr) return false;
        window->resize(1024, 700);
        return true;
    }
};

Session* session = nullptr;

struct RunFigures {
    double allRowsSeconds = -1;    // click until the list holds every row
    double longestGapMs = 0;       // longest time between two turns of the event loop
    double longestCpuGapMs = 0;    // the same in the window thread's CPU time
    double processCpuSeconds = 0;  // every thread of the process (simulator included)
    int rows = 0;
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One run inside the window's own event loop: a zero-interval timer fires once per turn of
// the loop, so the time between two firings is how long the loop was kept from its events.
RunFigures runOnce() {
    korvalo::lists::CheckListView* list = session->window->relatedList();
    RunFigures figures;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    double lastCpu = threadCpuMs();
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestGapMs = std::max(figures.longestGapMs, (now - lastTurn) / 1e6);
        lastTurn = now;
        const double cpu = threadCpuMs();
        figures.longestCpuGapMs = std::max(figures.longestCpuGapMs, cpu - lastCpu);
        lastCpu = cpu;
        if (figures.allRowsSeconds < 0 && list->rowCount() >= kRelatedWords)
            figures.allRowsSeconds = now / 1e9;
        if (session->window->runner().runningCount() == 0) loop.quit();
    });
    const double cpuStarted = processCpuSeconds();
    clock.start();
    turn.start();
    QTimer::singleShot(
        0, [&] { session->window->findChild<QPushButton*>(QStringLiteral("按钮34"))->click(); });
    loop.exec();
    figures.processCpuSeconds = processCpuSeconds() - cpuStarted;
    figures.rows = list->rowCount();
    return figures;
}

void BM_WindowWhileRowsPourIn(benchmark::State& state) {
    korvalo::lists::CheckListView* list = session->window->relatedList();
    RunFigures worst;
    for (auto _ : state) {
        state.PauseTiming();
        list->deleteAllRows();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const RunFigures run = runOnce();
        if (run.rows != kRelatedWords) {
            state.SkipWithError("the list does not hold every related word");
            return;
        }
        worst.allRowsSeconds = std::max(worst.allRowsSeconds, run.allRowsSeconds);
        worst.longestGapMs = std::max(worst.longestGapMs, run.longestGapMs);
        worst.longestCpuGapMs = std::max(worst.longestCpuGapMs, run.longestCpuGapMs);
        std::printf(
            "run: all %d rows in %.3f s (process CPU %.3f s), longest event-loop gap %.1f ms "
            "(window thread CPU %.1f ms)\n",
            run.rows, run.allRowsSeconds, run.processCpuSeconds, run.longestGapMs,
            run.longestCpuGapMs);
    }
    state.counters["all_rows_s_worst"] = worst.allRowsSeconds;
    state.counters["longest_gap_ms_worst"] = worst.longestGapMs;
    state.counters["longest_cpu_gap_ms_worst"] = worst.longestCpuGapMs;
}
BENCHMARK(BM_WindowWhileRowsPourIn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    korvalo::prepareAllocatorForRuns();  // as the program does at start-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session s;
    if (!s.start()) {
        std::fprintf(stderr, "bench_window_rows: the simulator did not start\n");
        return 1;
    }
    session = &s;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.window->shutdownJobs();
    return 0;
}
