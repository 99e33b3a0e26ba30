// Memory across runs: ten related keyword runs of 50,000 words one after the other in one
// process (the real window and job; the simulator in a child process over loopback, so that
// its memory is not counted), the list cleared between runs as a user clears it. Prints the
// resident memory after each run; the goal is that run 10 ends within 1.5x of run 1 (memory a run
// frees must come back, not pile up per thread).
//
//   bench_memory_runs                   as the program runs
//   bench_memory_runs --arena-max=N     with glibc's malloc arenas limited to N first
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "advanced/advanced_window.h"
#include "bench/related_window_session.h"
#include "lists/check_list_view.h"
#include "queries/memory_return.h"
#include "text/clock.h"
#include "tools/simulator.h"

namespace {

constexpr int kRelatedWords = 50'000;
constexpr int kRuns = 10;

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// Serves the simulator from a child process until it is killed; returns the child's id and
// the simulator's base URL, or -1.
pid_t startSimulatorProcess(std::string& baseUrl) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        korvalo::sim::Simulator sim;
        std::string url;
        if (sim.start()) {
            korvalo::bench::openBenchSession(sim);
            url = sim.baseUrl();
        }
        url += '\n';
        if (write(fds[1], url.data(), url.size()) < 0) _exit(1);
        close(fds[1]);
        for (;;) pause();
    }
    close(fds[1]);
    char buffer[256] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    baseUrl.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!baseUrl.empty() && (baseUrl.back() == '\n')) baseUrl.pop_back();
    return baseUrl.empty() ? -1 : child;
}

struct Session {
    korvalo::SystemClock clock;
    std::unique_ptr<korvalo::AdvancedWindow> window;

    bool start(const std::string& baseUrl) {
        window = korvalo::bench::openRelatedWindow(clock, baseUrl, kRelatedWords);
        return window != nullptr;
    }

    int run() {
        window->relatedList()->deleteAllRows();
        window->findChild<QPushButton*>(QStringLiteral("按钮34"))->click();
        window->runner().waitIdle(
            [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        QCoreApplication::processEvents();
        return window->relatedList()->rowCount();
    }
};

Session* session = nullptr;

void BM_TenRelatedRuns(benchmark::State& state) {
    std::vector<double> rss;
    for (auto _ : state) {
        rss.clear();
        for (int r = 0; r < kRuns; ++r) {
            if (session->run() != kRelatedWords) {
                state.SkipWithError("the list does not hold every related word");
                return;
            }
            rss.push_back(residentMegabytes());
            std::printf("run %2d: resident %.1f MB\n", r + 1, rss.back());
        }
    }
    state.counters["rss_run1_MB"] = rss.front();
    state.counters["rss_run10_MB"] = rss.back();
    state.counters["run10_over_run1"] = rss.back() / rss.front();
}
BENCHMARK(BM_TenRelatedRuns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    korvalo::prepareAllocatorForRuns();  // as the program does at start-up
    // Taken off the arguments before anything else allocates on another thread.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--arena-max=", 12) == 0) {
            mallopt(M_ARENA_MAX, std::atoi(argv[i] + 12));
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    // The child starts before any thread of this process does.
    std::string baseUrl;
    const pid_t simulator = startSimulatorProcess(baseUrl);
    if (simulator < 0) {
        std::fprintf(stderr, "bench_memory_runs: the simulator did not start\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        Session s;
        if (s.start(baseUrl)) {
            session = &s;
            benchmark::Initialize(&argc, argv);
            if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
                benchmark::RunSpecifiedBenchmarks();
                benchmark::Shutdown();
            }
            s.window->shutdownJobs();
        } else {
            std::fprintf(stderr, "bench_memory_runs: the simulator did not answer\n");
            status = 1;
        }
    }
    kill(simulator, SIGTERM);
    waitpid(simulator, nullptr, 0);
    return status;
}
