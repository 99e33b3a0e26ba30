// Result-list commands on 100,000 rows of 30 columns, and the sort against the literal
// insertion into arrays on 20,000 rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "lists/column_sort.h"
#include "lists/export_file.h"
#include "lists/list_commands.h"
#include "lists/result_list_columns.h"

using namespace korvalo;
using namespace korvalo::lists;

namespace {

// A batch list as a query leaves it: row numbers, keywords, figures with many repeats.
ListStore batchList(int rows) {
    ListStore store(resultListColumns(ResultListKind::Batch));
    std::mt19937 random(42);
    std::vector<Text> cells(30);
    for (int r = 0; r < rows; ++r) {
        cells[0] = std::to_string(r + 1);
        cells[1] = "\xC1\xAC\xD2\xC2\xC8\xB9" + std::to_string(r);  // 连衣裙N
        for (int c = 2; c < 30; ++c) {
            const int v = static_cast<int>(random() % 5000);
            cells[c] = c % 7 == 5 ? std::to_string(v / 100) + "." + std::to_string(v % 10) + "%"
                                  : std::to_string(v);
        }
        store.appendRow(cells);
        store.setCheckState(r, r % 3 == 0);
    }
    return store;
}

std::vector<double> keysOf(const ListStore& store, int column) {
    std::vector<double> keys(store.rowCount());
    for (int r = 0; r < store.rowCount(); ++r) keys[r] = sortKeyOfCell(store.cell(r, column));
    return keys;
}

// Re-sorting a sorted list the other way round (each header click on the same column). One
// untimed sort first, so that no size counts the first touch of memory in its average.
void sortSameColumnAgain(benchmark::State& state, int rows) {
    ListStore store = batchList(rows);
    sortListByColumn(store, 4, true, 500);
    bool ascending = false;
    for (auto _ : state) {
        sortListByColumn(store, 4, ascending, 500);
        ascending = !ascending;
    }
}
void BM_SortColumn100k(benchmark::State& state) {
    sortSameColumnAgain(state, 100000);
}
BENCHMARK(BM_SortColumn100k)->Unit(benchmark::kMillisecond);
// Ten times the rows: the sort should cost about ten times as much (n log n), not more.
void BM_SortColumn1M(benchmark::State& state) {
    sortSameColumnAgain(state, 1000000);
}
BENCHMARK(BM_SortColumn1M)->Unit(benchmark::kMillisecond)->Iterations(6);

// Sorting by another column each time, so that every sort takes rows in an order unrelated to
// the keys: the full reordering.
void sortOtherColumn(benchmark::State& state, int rows) {
    ListStore store = batchList(rows);
    sortListByColumn(store, 5, true, 500);
    int column = 4;
    for (auto _ : state) {
        sortListByColumn(store, column, true, 500);
        column = column == 4 ? 5 : 4;
    }
}
void BM_SortOtherColumn100k(benchmark::State& state) {
    sortOtherColumn(state, 100000);
}
BENCHMARK(BM_SortOtherColumn100k)->Unit(benchmark::kMillisecond);
void BM_SortOtherColumn1M(benchmark::State& state) {
    sortOtherColumn(state, 1000000);
}
BENCHMARK(BM_SortOtherColumn1M)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_ExportText100k(benchmark::State& state) {
    const ListStore store = batchList(100000);
    for (auto _ : state) benchmark::DoNotOptimize(listToTabText(store));
}
BENCHMARK(BM_ExportText100k)->Unit(benchmark::kMillisecond);

// The workbook of 100,000 rows x 30 columns, written to a file (the temporary folder).
void BM_ExportWorkbook100k(benchmark::State& state) {
    const ListStore store = batchList(100000);
    const char* dir = std::getenv("TMPDIR");
    const std::filesystem::path path =
        std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") /
        "korvalo_bench_export.xlsx";
    for (auto _ : state) {
        if (!writeListWorkbook(store, path)) state.SkipWithError("the workbook was not written");
    }
    std::error_code ignored;
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(path, ignored)) / 1e6;
    std::filesystem::remove(path, ignored);
}
BENCHMARK(BM_ExportWorkbook100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyChecked100k(benchmark::State& state) {
    const ListStore store = batchList(100000);
    for (auto _ : state) benchmark::DoNotOptimize(checkedRowsText(store));
}
BENCHMARK(BM_CopyChecked100k)->Unit(benchmark::kMillisecond);

// Order of 20,000 rows: ours against the literal reading, which inserts each row's key, row
// index, item value and check state into four arrays.
void BM_SortOrder20k_Ours(benchmark::State& state) {
    const std::vector<double> keys = keysOf(batchList(20000), static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(insertionSortOrder(keys));
}
BENCHMARK(BM_SortOrder20k_Ours)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_SortOrder20k_ArrayInsertion(benchmark::State& state) {
    const ListStore store = batchList(20000);
    const std::vector<double> input = keysOf(store, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<double> keys;
        std::vector<int> rows, values, checks;
        for (int r = 0; r < static_cast<int>(input.size()); ++r) {
            const double g = input[r];
            const int n = static_cast<int>(keys.size());
            int p;
            if (n == 0) {
                p = 1;
            } else if (g >= keys[n - 1] - kSortKeyTolerance) {
                p = n + 1;
            } else if (g <= keys[0] + kSortKeyTolerance) {
                p = 1;
            } else {
                int lo = 1, hi = n;
                while (lo < hi - 1) {
                    const int m = (lo + hi) / 2;
                    if (std::abs(g - keys[m - 1]) <= kSortKeyTolerance) {
                        lo = m;
                        break;
                    }
                    (g > keys[m - 1] ? lo : hi) = m;
                }
                p = lo + 1;
            }
            keys.insert(keys.begin() + (p - 1), g);
            rows.insert(rows.begin() + (p - 1), r);
            values.insert(values.begin() + (p - 1), store.itemValue(r));
            checks.insert(checks.begin() + (p - 1), store.checkState(r));
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SortOrder20k_ArrayInsertion)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

// Sorted input is the array insertion's worst case for a figure column: every key lands at the
// front, so every insertion moves all earlier entries.
void BM_SortOrder20k_DescendingInput_Ours(benchmark::State& state) {
    std::vector<double> keys(20000);
    for (int i = 0; i < 20000; ++i) keys[i] = 20000 - i;
    for (auto _ : state) benchmark::DoNotOptimize(insertionSortOrder(keys));
}
BENCHMARK(BM_SortOrder20k_DescendingInput_Ours)->Unit(benchmark::kMillisecond);

void BM_SortOrder20k_DescendingInput_ArrayInsertion(benchmark::State& state) {
    std::vector<double> keys(20000);
    for (int i = 0; i < 20000; ++i) keys[i] = 20000 - i;
    for (auto _ : state) benchmark::DoNotOptimize(insertionSortOrderByArrays(keys));
}
BENCHMARK(BM_SortOrder20k_DescendingInput_ArrayInsertion)->Unit(benchmark::kMillisecond);

// Keys closer together than the tolerance take the replay path (no plain runs of equals).
void BM_SortOrder100k_CloseKeys_Ours(benchmark::State& state) {
    std::mt19937 random(5);
    std::vector<double> keys(100000);
    for (double& k : keys) k = 1.0 + static_cast<int>(random() % 1000) * 0.3e-7;
    for (auto _ : state) benchmark::DoNotOptimize(insertionSortOrder(keys));
}
BENCHMARK(BM_SortOrder100k_CloseKeys_Ours)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
