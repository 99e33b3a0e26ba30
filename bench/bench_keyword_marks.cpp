// Marking result rows against the book: a 50,000-record book read into the index, 100,000 rows
// of the related list marked by it, both together (what a change of the book costs), and the
// switch that hides deleted keywords taking rows out and putting them back.
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_map>

#include "book/keyword_state_index.h"
#include "lists/hidden_rows.h"
#include "lists/result_list_columns.h"

using namespace korvalo;
using namespace korvalo::lists;

namespace {

const Text kSep = "------";
const Text kPlaced = "\xd5\xfd\xb3\xa3";         // 正常
const Text kDeleted = "\xc9\xbe\xb3\xfd";        // 删除
const Text kDress = "\xc1\xac\xd2\xc2\xc8\xb9";  // 连衣裙

Text keyword(int n) {
    return kDress + (n % 2 ? "Ab" : "aB") + std::to_string(n);
}

struct Book {
    Text keywords, good, log;
};

// 50,000 records (every fifth deleted), 2,000 good keywords, the log of 500 adds.
const Book& book() {
    static const Book b = [] {
        Book b;
        const Text time =
            "2016\xc4\xea"
            "3\xd4\xc2"
            "1\xc8\xd5";  // 2016年3月1日
        for (int n = 0; n < 50000; ++n) {
            b.keywords += "\r\n" + keyword(n * 2) + kSep;
            b.keywords += n % 5 == 0 ? kDeleted + kSep + time : kPlaced;
        }
        for (int n = 0; n < 2000; ++n) b.good += "\r\n" + keyword(n * 7);
        for (int e = 0; e < 500; ++e) {
            b.log += "\r\n" + time + Text(10, ' ') +
                     "\xb9\xd8\xbc\xfc\xb4\xca\xcc\xed\xbc\xd3\xb3\xc9\xb9\xa6";  // 关键词添加成功
            for (int n = e * 100; n < e * 100 + 100; ++n) b.log += "\r\n" + keyword(n * 2);
        }
        return b;
    }();
    return b;
}

// 100,000 related rows; every other keyword is in the book, in the other ASCII case.
const ListStore& rows() {
    static const ListStore store = [] {
        ListStore s(resultListColumns(ResultListKind::Related));
        for (int r = 0; r < 100000; ++r) {
            Text k = keyword(r);
            for (char& c : k)
                if (c == 'A' || c == 'b') c = c == 'A' ? 'a' : 'B';
            s.appendRow({std::to_string(r + 1), k, "1", "2", "3", "4", "5", "6"});
        }
        return s;
    }();
    return store;
}

int markAll(const KeywordStateIndex& index, const ListStore& store) {
    int marked = 0;
    for (int r = 0; r < store.rowCount(); ++r) marked += index.find(store.cell(r, 1)) != nullptr;
    return marked;
}

void BM_BuildIndex50kRecords(benchmark::State& state) {
    const Book& b = book();
    for (auto _ : state) {
        KeywordStateIndex index = KeywordStateIndex::build(b.keywords, b.good, b.log, kSep);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_BuildIndex50kRecords)->Unit(benchmark::kMillisecond);

void BM_Mark100kRows(benchmark::State& state) {
    const KeywordStateIndex index =
        KeywordStateIndex::build(book().keywords, book().good, book().log, kSep);
    const ListStore& store = rows();
    for (auto _ : state) benchmark::DoNotOptimize(markAll(index, store));
    state.counters["marked"] = markAll(index, store);
}
BENCHMARK(BM_Mark100kRows)->Unit(benchmark::kMillisecond);

// What a change of the book costs the lists: read the index anew and mark every row.
void BM_BuildAndMark(benchmark::State& state) {
    const Book& b = book();
    const ListStore& store = rows();
    for (auto _ : state) {
        const KeywordStateIndex index = KeywordStateIndex::build(b.keywords, b.good, b.log, kSep);
        benchmark::DoNotOptimize(markAll(index, store));
    }
}
BENCHMARK(BM_BuildAndMark)->Unit(benchmark::kMillisecond);

// Reference: folding a copy of every keyword before a plain hash look-up.
void BM_Mark100kRowsFoldingCopies(benchmark::State& state) {
    std::unordered_map<Text, int> plain;
    for (int n = 0; n < 50000; ++n) plain.emplace(foldKeyword(keyword(n * 2)), n);
    const ListStore& store = rows();
    for (auto _ : state) {
        int marked = 0;
        for (int r = 0; r < store.rowCount(); ++r)
            marked += plain.count(foldKeyword(store.cell(r, 1))) != 0;
        benchmark::DoNotOptimize(marked);
    }
}
BENCHMARK(BM_Mark100kRowsFoldingCopies)->Unit(benchmark::kMillisecond);

// The switch on 100,000 rows: take the deleted ones out, put them back.
void BM_HideAndRestore100kRows(benchmark::State& state) {
    const KeywordStateIndex index =
        KeywordStateIndex::build(book().keywords, book().good, book().log, kSep);
    const auto deleted = [&](const ListStore& s, int r) {
        const KeywordState* k = index.find(s.cell(r, 1));
        return k && k->status == KeywordStatus::Deleted;
    };
    for (auto _ : state) {
        state.PauseTiming();
        ListStore store = rows();
        HiddenRows hidden;
        state.ResumeTiming();
        hidden.hide(store, deleted);
        hidden.restore(store);
        benchmark::DoNotOptimize(store.rowCount());
    }
}
BENCHMARK(BM_HideAndRestore100kRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
