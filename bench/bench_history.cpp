// The query history on disk: saving a 50,000-word related run, opening it into the result
// list, one keyword's series over 100 runs of 50,000 words (5 million rows), comparing two
// 50,000-word runs, and the file's size per run.
//
// The 5-million-row history is generated once into $TMPDIR/korvalo-bench-history and reused.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "history/history_test_runs.h"
#include "history/sqlite_history_store.h"
#include "lists/result_list_widgets.h"

using namespace korvalo;
using namespace korvalo::history;
namespace fs = std::filesystem;

namespace {

constexpr int kWords = 50000;
constexpr int kRuns = 100;

fs::path freshFolder(const char* name) {
    const fs::path folder = fs::temp_directory_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// 100 related runs of 50,000 words each, generated on first use.
SqliteHistoryStore& bigHistory() {
    static std::unique_ptr<SqliteHistoryStore> store = [] {
        const fs::path folder = fs::temp_directory_path() / "korvalo-bench-history";
        fs::create_directories(folder);
        auto s = std::make_unique<SqliteHistoryStore>(folder / kHistoryFileName);
        const std::size_t have = s->listRuns({}).size();
        if (have != kRuns) {
            s.reset();
            fs::remove_all(folder);
            fs::create_directories(folder);
            s = std::make_unique<SqliteHistoryStore>(folder / kHistoryFileName);
            for (int k = 0; k < kRuns; ++k) s->saveRun(testing::generatedRelatedRun(k, kWords));
        }
        return s;
    }();
    return *store;
}

void BM_SaveRelatedRun50k(benchmark::State& state) {
    const fs::path folder = freshFolder("korvalo-bench-history-save");
    const SavedRun run = testing::generatedRelatedRun(1, kWords);
    long long runs = 0;
    {
        SqliteHistoryStore store(folder / kHistoryFileName);
        for (auto _ : state) {
            if (!store.saveRun(run).ok()) state.SkipWithError("save failed");
            ++runs;
        }
    }  // closed: the log is folded into the file
    state.counters["MB_per_run"] =
        static_cast<double>(fs::file_size(folder / kHistoryFileName)) / runs / 1e6;
    fs::remove_all(folder);
}
BENCHMARK(BM_SaveRelatedRun50k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenRun50kIntoList(benchmark::State& state) {
    SqliteHistoryStore& store = bigHistory();
    const RunId id = store.listRuns({}).front().id;
    lists::CheckListView* list = lists::createResultList(lists::ResultListKind::Related);
    list->resize(800, 600);
    for (auto _ : state) {
        const std::optional<SavedRun> run = store.openRun(id);
        list->deleteAllRows();
        list->appendRows(run->rows);
        benchmark::DoNotOptimize(list->rowCount());
    }
    delete list;
}
BENCHMARK(BM_OpenRun50kIntoList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeywordSeriesOver5MRows(benchmark::State& state) {
    SqliteHistoryStore& store = bigHistory();
    const Text word = utf8ToGbk("关键词") + "31337";
    std::size_t points = 0;
    for (auto _ : state) points = store.keywordSeries(HistoryJob::Related, word, 2).size();
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_KeywordSeriesOver5MRows)->Unit(benchmark::kMillisecond);

void BM_CompareTwo50kRuns(benchmark::State& state) {
    SqliteHistoryStore& store = bigHistory();
    const std::vector<RunInfo> runs = store.listRuns({});
    std::size_t paired = 0;
    for (auto _ : state) paired = store.compareRuns(runs[1].id, runs[0].id, 6).rows.size();
    state.counters["paired"] = static_cast<double>(paired);
}
BENCHMARK(BM_CompareTwo50kRuns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HistoryFileSize(benchmark::State& state) {
    SqliteHistoryStore& store = bigHistory();
    for (auto _ : state) benchmark::DoNotOptimize(store.listRuns({}).size());
    const fs::path file = fs::temp_directory_path() / "korvalo-bench-history" / kHistoryFileName;
    state.counters["MB_total"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["MB_per_run"] = static_cast<double>(fs::file_size(file)) / kRuns / 1e6;
}
BENCHMARK(BM_HistoryFileSize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
