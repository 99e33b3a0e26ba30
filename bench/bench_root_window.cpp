// The window "词根分析" opened on a related list of 50,000 keywords that a real related run
// from the simulator filled: the time from opening until the root table is shown, and the
// longest gap between two turns of the window thread's event loop meanwhile (the cut runs on
// a worker; filling the table must not stall the window). Budget: no gap above 50 ms.
// With KORVALO_BENCH_SHOT=<folder> it also leaves pictures of the window and of the list with
// the keywords of the two best roots checked.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "advanced/advanced_window.h"
#include "bench/related_window_session.h"
#include "insight/root_analysis_window.h"
#include "insight/root_comparison_window.h"
#include "insight/root_dictionary.h"
#include "insight/root_words.h"
#include "lists/check_list_view.h"
#include "lists/result_list_widgets.h"
#include "text/clock.h"
#include "tools/simulator.h"

namespace {

namespace fs = std::filesystem;
using korvalo::insight::RootAnalysisWindow;

constexpr int kRelatedWords = 50'000;

struct Session {
    korvalo::SystemClock clock;
    korvalo::sim::Simulator sim;
    std::unique_ptr<korvalo::AdvancedWindow> window;
    fs::path folder;

    bool start() {
        folder =
            fs::temp_directory_path() / ("korvalo-bench-root-window-" + std::to_string(getpid()));
        fs::create_directories(folder);
        korvalo::insight::setRootWordPlaces(folder, {});
        if (!korvalo::insight::currentSegmenter().segmenter) return false;  // cache built
        if (!sim.start()) return false;
        korvalo::bench::openBenchSession(sim);
        window = korvalo::bench::openRelatedWindow(clock, sim.baseUrl(), kRelatedWords);
        if (window == nullptr) return false;
        window->resize(1022, 640);
        window->tabs()->setCurrentIndex(3);
        window->findChild<QPushButton*>(QStringLiteral("按钮34"))->click();
        window->runner().waitIdle([] { QCoreApplication::processEvents(); });
        QCoreApplication::processEvents();
        return window->relatedList()->rowCount() == kRelatedWords;
    }
};

Session* session = nullptr;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct OpenFigures {
    double shownSeconds = 0;
    double longestGapMs = 0;
    double longestCpuGapMs = 0;
    int roots = 0;
};

// Opens the window in the event loop; a zero-interval timer measures the loop's turns.
OpenFigures openOnce(RootAnalysisWindow** kept = nullptr,
                     korvalo::lists::CheckListView* source = nullptr) {
    if (source == nullptr) source = session->window->relatedList();
    OpenFigures figures;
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
    });
    RootAnalysisWindow* w = nullptr;
    clock.start();
    turn.start();
    QTimer::singleShot(0, [&] {
        w = new RootAnalysisWindow(source, korvalo::lists::ResultListKind::Related);
        QObject::connect(w, &RootAnalysisWindow::analysisShown, &loop, [&] {
            figures.shownSeconds = clock.nsecsElapsed() / 1e9;
            // A few more turns so a paint of the filled table counts too.
            QTimer::singleShot(30, &loop, &QEventLoop::quit);
        });
        w->show();
    });
    loop.exec();
    figures.roots = w->rootTable()->rowCount();
    if (kept)
        *kept = w;
    else
        delete w;
    return figures;
}

void BM_OpenOnFiftyThousand(benchmark::State& state) {
    OpenFigures worst;
    for (auto _ : state) {
        const OpenFigures run = openOnce();
        worst.shownSeconds = std::max(worst.shownSeconds, run.shownSeconds);
        worst.longestGapMs = std::max(worst.longestGapMs, run.longestGapMs);
        worst.longestCpuGapMs = std::max(worst.longestCpuGapMs, run.longestCpuGapMs);
        std::printf(
            "open: %d roots shown after %.3f s, longest event-loop gap %.1f ms "
            "(window thread CPU %.1f ms)\n",
            run.roots, run.shownSeconds, run.longestGapMs, run.longestCpuGapMs);
    }
    state.counters["shown_s_worst"] = worst.shownSeconds;
    state.counters["longest_gap_ms_worst"] = worst.longestGapMs;
    state.counters["longest_cpu_gap_ms_worst"] = worst.longestCpuGapMs;
}
BENCHMARK(BM_OpenOnFiftyThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A list whose keywords hold many different roots (the simulator's use few): 50,000
// keywords of four to eight random common characters, so the root table itself is long.
void BM_OpenOnManyRoots(benchmark::State& state) {
    static korvalo::lists::CheckListView* many = [] {
        auto* list = korvalo::lists::createResultList(korvalo::lists::ResultListKind::Related);
        std::mt19937 random(7);
        std::vector<std::vector<korvalo::Text>> rows;
        for (int i = 0; i < kRelatedWords; ++i) {
            korvalo::Text keyword;
            for (int n = 4 + static_cast<int>(random() % 5); n > 0; --n) {
                keyword += static_cast<char>(0xB0 + random() % 24);  // GB2312 level 1 rows
                keyword += static_cast<char>(0xA1 + random() % 94);
            }
            rows.push_back({std::to_string(i + 1), keyword, std::to_string(random() % 900000),
                            std::to_string(random() % 100000 / 100.0), "3.5", "4.2",
                            std::to_string(5 + random() % 400), std::to_string(random() % 5000)});
        }
        list->appendRows(rows);
        return list;
    }();
    OpenFigures worst;
    for (auto _ : state) {
        const OpenFigures run = openOnce(nullptr, many);
        worst.longestGapMs = std::max(worst.longestGapMs, run.longestGapMs);
        worst.longestCpuGapMs = std::max(worst.longestCpuGapMs, run.longestCpuGapMs);
        worst.shownSeconds = std::max(worst.shownSeconds, run.shownSeconds);
        worst.roots = run.roots;
    }
    // Every root, at a minimum count of 1: the table refilled on the window thread.
    RootAnalysisWindow* w = nullptr;
    openOnce(&w, many);
    QElapsedTimer t;
    t.start();
    w->findChild<QSpinBox*>(QStringLiteral("minKeywords"))->setValue(1);
    state.counters["every_root_fill_ms"] = t.nsecsElapsed() / 1e6;
    state.counters["every_root_count"] = w->rootTable()->rowCount();
    delete w;
    state.counters["roots_shown"] = worst.roots;
    state.counters["shown_s_worst"] = worst.shownSeconds;
    state.counters["longest_gap_ms_worst"] = worst.longestGapMs;
    state.counters["longest_cpu_gap_ms_worst"] = worst.longestCpuGapMs;
}
BENCHMARK(BM_OpenOnManyRoots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Choosing the root every keyword holds: its 50,000 keywords fill the lower table, then all
// of them are checked in the related list; both on the window thread.
void BM_ChooseRootOfEveryKeyword(benchmark::State& state) {
    RootAnalysisWindow* w = nullptr;
    openOnce(&w);
    korvalo::lists::CheckListView* roots = w->rootTable();
    double fillMs = 0, checkMs = 0;
    int listed = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        roots->setCheckState(0, 1);
        t.start();
        roots->userCheckChanged(0, 1);
        fillMs = std::max(fillMs, t.nsecsElapsed() / 1e6);
        listed = w->keywordTable()->rowCount();
        t.restart();
        benchmark::DoNotOptimize(w->checkKeywordsInSource());
        checkMs = std::max(checkMs, t.nsecsElapsed() / 1e6);
        roots->setCheckState(0, 0);
        roots->userCheckChanged(0, 0);
    }
    state.counters["keyword_table_ms_worst"] = fillMs;
    state.counters["check_in_list_ms_worst"] = checkMs;
    state.counters["keywords_listed"] = listed;
    delete w;
}
BENCHMARK(BM_ChooseRootOfEveryKeyword)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void waitShown(RootAnalysisWindow* w) {
    QEventLoop loop;
    QObject::connect(w, &RootAnalysisWindow::analysisShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

// What a seller sees: the roots ranked, the two best after the seed checked with their
// keywords below, then the list with those keywords checked; and the table again once the
// marketplace words the general dictionary lacks are in the seller's dictionary.
void takePictures(const fs::path& folder) {
    RootAnalysisWindow* w = nullptr;
    openOnce(&w);
    w->resize(1100, 700);
    korvalo::lists::CheckListView* roots = w->rootTable();
    roots->setCheckState(1, 1);
    roots->setCheckState(2, 1);
    roots->userCheckChanged(2, 1);
    w->findChild<QPushButton*>(QStringLiteral("checkSourceButton"))->click();
    QCoreApplication::processEvents();
    w->grab().save(QString::fromStdString((folder / "root_analysis.png").string()));
    session->window->grab().save(QString::fromStdString((folder / "related_checked.png").string()));
    for (const char* word : {"百搭", "中长款", "显瘦"}) {
        w->addDictionaryWord(QString::fromUtf8(word));
        waitShown(w);
    }
    w->grab().save(QString::fromStdString((folder / "root_analysis_seller_words.png").string()));
    delete w;

    // Two runs by root: the list's first and second halves stand for an older and a newer run.
    std::vector<std::vector<korvalo::Text>> older, newer;
    session->window->relatedList()->readRows([&](const korvalo::lists::ListStore& store) {
        for (int r = 0; r < store.rowCount(); ++r) {
            std::vector<korvalo::Text> row;
            for (int col = 0; col < store.columnCount(); ++col)
                row.push_back(store.cellText(r, col));
            (r < store.rowCount() / 2 ? older : newer).push_back(std::move(row));
        }
    });
    korvalo::insight::RootComparisonWindow compared(
        std::move(older), std::move(newer), korvalo::lists::ResultListKind::Related,
        QStringLiteral("2016-03-07 09:00"), QStringLiteral("2016-03-09 09:00"));
    compared.resize(1000, 640);
    compared.show();
    QCoreApplication::processEvents();
    compared.grab().save(QString::fromStdString((folder / "root_comparison.png").string()));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session s;
    if (!s.start()) {
        std::fprintf(stderr, "bench_root_window: no dictionary, or the simulator did not start\n");
        return 1;
    }
    session = &s;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const QByteArray shots = qgetenv("KORVALO_BENCH_SHOT"); !shots.isEmpty())
        takePictures(fs::path(shots.toStdString()));
    s.window->shutdownJobs();
    fs::remove_all(s.folder);
    return 0;
}
