// The query history on disk: saving a 50,000-word related run, opening it into the result
// list, one keyword's series over 100 runs of 50,000 words (5 million rows), comparing two
// 50,000-word runs, and the file's size per run. The same on a team's PostgreSQL server over
// loopback: the save, the series over 5 million rows and the comparison, answered in SQL.
//
// The 5-million-row history is generated once into $TMPDIR/korvalo-bench-history and reused.
// The server is a throwaway one of this program's own (started and filled on first use, about
// two minutes, and removed at the end), or the database KORVALO_BENCH_STORE names.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "history/history_test_runs.h"
#include "history/postgres_history_store.h"
#include "history/sqlite_history_store.h"
#include "lists/result_list_widgets.h"
#include "throwaway_postgres.h"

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

std::string serverDatabase() {
    if (const char* given = std::getenv("KORVALO_BENCH_STORE")) return given;
    static const std::string uri = [] {
        testing::ThrowawayPostgres* server = testing::ThrowawayPostgres::shared();
        return server ? server->newDatabase() : std::string();
    }();
    return uri;
}

// 100 related runs of 50,000 words each on the server, saved on first use.
PostgresHistoryStore* bigServerHistory() {
    static std::unique_ptr<PostgresHistoryStore> store =
        []() -> std::unique_ptr<PostgresHistoryStore> {
        const std::string uri = serverDatabase();
        if (uri.empty()) return nullptr;
        auto s = std::make_unique<PostgresHistoryStore>(uri, 30);
        if (!s->openStatus().ok()) return nullptr;
        for (std::size_t k = s->listRuns({}).size(); k < kRuns; ++k)
            s->saveRun(testing::generatedRelatedRun(static_cast<int>(k), kWords));
        return s;
    }();
    return store.get();
}

void BM_SaveRelatedRun50kToServer(benchmark::State& state) {
    const std::string uri = serverDatabase();
    if (uri.empty()) return state.SkipWithError(testing::ThrowawayPostgres::why().c_str());
    PostgresHistoryStore store(uri, 30);
    SavedRun run = testing::generatedRelatedRun(1, kWords);
    for (auto _ : state) {
        run.info.uuid = newRunId();  // a new run each time, not the same one again
        if (!store.saveRun(run).ok()) state.SkipWithError(store.lastStatus().detail.c_str());
    }
}
BENCHMARK(BM_SaveRelatedRun50kToServer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ServerKeywordSeriesOver5MRows(benchmark::State& state) {
    PostgresHistoryStore* store = bigServerHistory();
    if (!store) return state.SkipWithError("no server");
    const Text word = utf8ToGbk("关键词") + "31337";
    std::size_t points = 0;
    for (auto _ : state) points = store->keywordSeries(HistoryJob::Related, word, 2).size();
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ServerKeywordSeriesOver5MRows)->Unit(benchmark::kMillisecond);

void BM_ServerCompareTwo50kRuns(benchmark::State& state) {
    PostgresHistoryStore* store = bigServerHistory();
    if (!store) return state.SkipWithError("no server");
    const std::vector<RunInfo> runs = store->listRuns({});
    std::size_t paired = 0;
    for (auto _ : state) paired = store->compareRuns(runs[1].id, runs[0].id, 6).rows.size();
    state.counters["paired"] = static_cast<double>(paired);
}
BENCHMARK(BM_ServerCompareTwo50kRuns)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
