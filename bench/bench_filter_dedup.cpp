// Keyword filter and de-duplication of the related keyword list: 100,000 rows against 1,000
// words, the window thread's share of a run on the real list widget, and the literal readings
// (word list re-read and every word tried per row; search in an ever-growing text of the
// keywords seen) side by side with ours on 20,000 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <random>

#include "advanced/filter_wiring.h"
#include "lists/check_list_view.h"
#include "lists/de_duplication.h"
#include "lists/keyword_filter.h"
#include "lists/result_list_widgets.h"

using namespace korvalo;

namespace {

// Common GBK characters (two bytes each) that keywords and words are made of.
const char* const kSyllables[] = {
    "\xC1\xAC", "\xD2\xC2", "\xC8\xB9", "\xC5\xAE", "\xC4\xD0", "\xD7\xB0", "\xCF\xC4", "\xB6\xAC",
    "\xB4\xBA", "\xC7\xEF", "\xBF\xEE", "\xD0\xC2", "\xB3\xA4", "\xB6\xCC", "\xB4\xF3", "\xC2\xEB",
    "\xBA\xAB", "\xB0\xE6", "\xCA\xB1", "\xC9\xD0", "\xB4\xBF", "\xC3\xDE", "\xD5\xE6", "\xCB\xBF",
    "\xCD\xAF", "\xD0\xAC", "\xB0\xFC", "\xC3\xB1", "\xBF\xE3", "\xD7\xD3", "\xC9\xC0", "\xBA\xEC",
    "\xBA\xDA", "\xB0\xD7", "\xC0\xB6", "\xBB\xC6", "\xC2\xCC", "\xD7\xCF", "\xB7\xDB", "\xBB\xD2"};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

// Related words as a query returns them: 3 to 8 characters, about one in five a repeat.
std::vector<Text> relatedKeywords(int count) {
    std::mt19937 random(11);
    std::vector<Text> keywords;
    keywords.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i > 10 && random() % 5 == 0) {
            keywords.push_back(keywords[random() % i]);
            continue;
        }
        Text k;
        const int length = 3 + static_cast<int>(random() % 6);
        for (int c = 0; c < length; ++c) k += kSyllables[random() % kSyllableCount];
        if (random() % 4 == 0) k += std::to_string(random() % 1000);
        keywords.push_back(std::move(k));
    }
    return keywords;
}

// 1,000 words of three or four characters, most of them absent from most keywords (brand
// names and terms rarely match), CR LF between lines as the word list box gives them.
Text wordListText() {
    std::mt19937 random(5);
    Text list;
    for (int i = 0; i < 1000; ++i) {
        const int length = 3 + static_cast<int>(random() % 2);
        for (int c = 0; c < length; ++c) list += kSyllables[random() % kSyllableCount];
        if (i % 3 == 0) list.append("x").append(std::to_string(i));
        list += "\r\n";
    }
    return list;
}

std::vector<std::string_view> views(const std::vector<Text>& texts) {
    return {texts.begin(), texts.end()};
}

// --- ours ---

void filterRun(benchmark::State& state, int rows) {
    const std::vector<Text> keywords = relatedKeywords(rows);
    const std::vector<std::string_view> keywordViews = views(keywords);
    const Text words = wordListText();
    std::size_t removed = 0;
    for (auto _ : state) {
        const WordMatcher matcher(filterWords(words));
        removed = keywordsToFilter(keywordViews, matcher).size();
    }
    state.counters["removed"] = static_cast<double>(removed);
}
void BM_Filter_1000Words_100k(benchmark::State& state) {
    filterRun(state, 100000);
}
void BM_Filter_1000Words_20k(benchmark::State& state) {
    filterRun(state, 20000);
}

void dedupRun(benchmark::State& state, int rows) {
    const std::vector<Text> keywords = relatedKeywords(rows);
    const std::vector<std::string_view> keywordViews = views(keywords);
    std::size_t removed = 0;
    for (auto _ : state) removed = repeatedKeywords(keywordViews).size();
    state.counters["removed"] = static_cast<double>(removed);
}
void BM_Dedup_100k(benchmark::State& state) {
    dedupRun(state, 100000);
}
void BM_Dedup_20k(benchmark::State& state) {
    dedupRun(state, 20000);
}

// --- the literal readings ---

// Per row: the word list split anew, then every word searched until one is found.
void BM_Filter_1000Words_20k_Literal(benchmark::State& state) {
    const std::vector<Text> keywords = relatedKeywords(20000);
    const Text words = wordListText();
    std::size_t removed = 0;
    for (auto _ : state) {
        removed = 0;
        for (const Text& keyword : keywords) {
            for (const Text& word : filterWords(words)) {
                if (find(keyword, word) != kNotFound) {
                    ++removed;
                    break;
                }
            }
        }
    }
    state.counters["removed"] = static_cast<double>(removed);
}

// Per row: search the keyword in the text of all keywords kept so far, append it when absent.
// (Containment, which is also why it removes more; only the search is timed, not the list.)
void BM_Dedup_20k_Literal(benchmark::State& state) {
    const std::vector<Text> keywords = relatedKeywords(20000);
    std::size_t removed = 0;
    for (auto _ : state) {
        Text seen;
        removed = 0;
        for (const Text& keyword : keywords) {
            if (find(seen, keyword) != kNotFound)
                ++removed;
            else
                seen += keyword + "\r\n";
        }
    }
    state.counters["removed"] = static_cast<double>(removed);
}

// --- the window thread's share on the real list widget (100,000 related rows) ---

lists::CheckListView* filledList(const std::vector<Text>& keywords) {
    static lists::CheckListView* list = [] {
        auto* view = lists::createResultList(lists::ResultListKind::Related);
        view->resize(765, 426);
        view->show();
        return view;
    }();
    list->deleteAllRows();
    std::vector<std::vector<Text>> rows;
    rows.reserve(keywords.size());
    for (std::size_t i = 0; i < keywords.size(); ++i)
        rows.push_back(
            {std::to_string(i + 1), keywords[i], "1234", "5.67", "1.2", "0.3", "2.5", "high"});
    list->appendRows(rows);
    QApplication::processEvents();
    return list;
}

void BM_Window_Snapshot_100k(benchmark::State& state) {
    lists::CheckListView* list = filledList(relatedKeywords(100000));
    for (auto _ : state) benchmark::DoNotOptimize(snapshotKeywords(*list));
}

// Removal of the repeats (about a fifth of the rows) and renumbering, view refresh included.
void BM_Window_RemoveAndRenumber_100k(benchmark::State& state) {
    const std::vector<Text> keywords = relatedKeywords(100000);
    for (auto _ : state) {
        state.PauseTiming();
        lists::CheckListView* list = filledList(keywords);
        const KeywordSnapshot snapshot = snapshotKeywords(*list);
        std::vector<lists::RowId> ids;
        for (int row : repeatedKeywords(snapshot.keywords())) ids.push_back(snapshot.ids[row]);
        state.ResumeTiming();
        removeRowsAndRenumber(*list, ids);
        QApplication::processEvents();
    }
}

}  // namespace

BENCHMARK(BM_Filter_1000Words_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dedup_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_1000Words_20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter_1000Words_20k_Literal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Dedup_20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dedup_20k_Literal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Window_Snapshot_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_RemoveAndRenumber_100k)->Unit(benchmark::kMillisecond)->Iterations(5);
