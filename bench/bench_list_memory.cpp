// Memory of a related result list of 1,000,000 rows sorted once: twenty related replies of
// 50,000 words read the job's way into the related list widget (shown, offscreen), then one
// sort by a figure column through the list (the sort a header click runs). Prints the
// process's resident memory before the list, with the rows in, right after the sort, and its
// peak during the sort; the goal is at most 200 MB resident after the sort. Also times the
// sort itself.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/related_reply_generator.h"
#include "lists/column_sort.h"
#include "lists/result_list_widgets.h"
#include "queries/memory_return.h"
#include "queries/related_query_job.h"
#include "text/url_coding.h"

namespace {

constexpr int kReplies = 20;
constexpr std::size_t kWordsPerReply = 50'000;

// The process's resident memory or its peak (VmRSS, VmHWM) in MB.
double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1;
}

// The peak starts again from the current resident memory.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_RelatedList1MSortedOnce(benchmark::State& state) {
    for (auto _ : state) {
        const double idle = statusMegabytes("VmRSS");
        auto* list = korvalo::lists::createResultList(korvalo::lists::ResultListKind::Related);
        list->resize(1004, 440);
        list->show();
        QApplication::processEvents();
        for (int r = 0; r < kReplies; ++r) {
            const korvalo::Text decoded = korvalo::percentDecode(
                korvalo::bench::relatedReplyText(korvalo::bench::relatedRecords(
                    kWordsPerReply, static_cast<std::uint32_t>(r + 1))),
                true);
            korvalo::appendRelatedRows(*list, decoded);
        }
        korvalo::returnFreedMemory();  // as at the end of each run
        QApplication::processEvents();
        const double filled = statusMegabytes("VmRSS");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        list->editRows(korvalo::lists::CheckListModel::EditScope::Rows,
                       [](korvalo::lists::ListStore& store) {
                           korvalo::lists::sortListByColumn(store, 2, false, -1);
                       });
        QApplication::processEvents();
        const double sortSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double sorted = statusMegabytes("VmRSS");
        const double peak = statusMegabytes("VmHWM");
        std::printf(
            "related list of %d rows: resident %.1f MB before the list, %.1f MB with the rows "
            "in, %.1f MB after one sort (peak during the sort %.1f MB; goal at most 200 MB); "
            "the sort took %.3f s\n",
            list->rowCount(), idle, filled, sorted, peak, sortSeconds);
        state.counters["rows"] = list->rowCount();
        state.counters["rss_idle_MB"] = idle;
        state.counters["rss_filled_MB"] = filled;
        state.counters["rss_sorted_MB"] = sorted;
        state.counters["peak_sort_MB"] = peak;
        state.counters["sort_s"] = sortSeconds;
        delete list;
    }
}
BENCHMARK(BM_RelatedList1MSortedOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    korvalo::prepareAllocatorForRuns();  // as the program does at start-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
