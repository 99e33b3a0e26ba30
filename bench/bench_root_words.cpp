// Root words: loading the dictionary (its cached compact form, and the rebuild when the
// source changed), and cutting and adding up 50,000 related keywords shaped like the
// platform's. Budgets: load <= 0.2 s; cut and add up 50,000 keywords <= 0.3 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/related_reply_generator.h"
#include "book/atomic_file.h"
#include "insight/root_dictionary.h"
#include "insight/root_table.h"
#include "text/code_page.h"

namespace {

namespace fs = std::filesystem;
using namespace korvalo;
using namespace korvalo::insight;

// One folder per process, named with the pid and created on the first call; the static keeps every
// later call on the same path, and main removes it once all runs end.
fs::path benchFolder() {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("korvalo-bench-roots-" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The seller's words a shop might have gathered.
std::vector<Text> sellerWords() {
    std::vector<Text> words;
    // The words are written in UTF-8 here and converted to GBK, the code page the keywords fed to
    // the segmenter also use.
    for (const char* w : {"雪纺衫", "韩版", "中长款", "手机壳", "小香风", "雪纺", "阔腿裤"})
        words.push_back(utf8ToGbk(w));
    return words;
}

// Each iteration deletes the cache file first, so loadGeneralDictionary has to rebuild from the
// source; a load with no table, or one served from the cache, ends the benchmark with an error
// rather than timing the wrong path.
void BM_DictionaryRebuild(benchmark::State& state) {
    const fs::path source = findGeneralDictionary({});
    if (source.empty()) return state.SkipWithError("python3-jieba's dict.txt is not installed");
    for (auto _ : state) {
        fs::remove(generalCacheFile(benchFolder()));
        GeneralLoad load = loadGeneralDictionary(source, generalCacheFile(benchFolder()));
        if (!load.table || load.fromCache) return state.SkipWithError("no rebuild");
        benchmark::DoNotOptimize(load.table->wordCount());
    }
}
BENCHMARK(BM_DictionaryRebuild)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DictionaryLoad(benchmark::State& state) {
    const fs::path source = findGeneralDictionary({});
    if (source.empty()) return state.SkipWithError("python3-jieba's dict.txt is not installed");
    loadGeneralDictionary(source, generalCacheFile(benchFolder()));  // the cache is there
    for (auto _ : state) {
        GeneralLoad load = loadGeneralDictionary(source, generalCacheFile(benchFolder()));
        if (!load.fromCache) return state.SkipWithError("the cache was not used");
        // The timed part is the cached load plus building a Segmenter over that table and the
        // seven seller words, not the file read alone.
        Segmenter segmenter(load.table, sellerWords());
        benchmark::DoNotOptimize(segmenter.sellerWordCount());
    }
}
BENCHMARK(BM_DictionaryLoad)->Unit(benchmark::kMillisecond);

// Turns generated records into KeywordFigures: the "<b>" and escaped "<\/b>" marks are stripped
// before the GBK conversion, and clicks, click rate and conversion are scaled by 0.01, so a click
// of 250 becomes 2.5; impressions, price and competition are copied unchanged.
std::vector<KeywordFigures> relatedKeywords(std::size_t count) {
    std::vector<KeywordFigures> out;
    for (const bench::RelatedRecord& r : bench::relatedRecords(count)) {
        std::string word = r.wordUtf8;
        // Each mark is searched again after every erase, so repeated marks in one word are all
        // removed.
        for (const char* mark : {"<b>", "<\\/b>"})
            for (std::size_t at; (at = word.find(mark)) != std::string::npos;)
                word.erase(at, std::string_view(mark).size());
        KeywordFigures k;
        k.keyword = utf8ToGbk(word);
        k.impressions = r.impression;
        k.clicks = r.click * 0.01;
        k.clickRate = r.ctr * 0.01;
        k.conversion = r.cvr * 0.01;
        k.price = r.avgPrice;
        k.competition = r.competition;
        out.push_back(std::move(k));
    }
    return out;
}

// The dictionary, segmenter and keywords are prepared once, untimed; each iteration times
// analyseRoots and scoreRoots with 2, and the counter reports the root count of the last
// iteration.
void BM_SegmentAndAggregate50k(benchmark::State& state) {
    const fs::path source = findGeneralDictionary({});
    if (source.empty()) return state.SkipWithError("python3-jieba's dict.txt is not installed");
    GeneralLoad load = loadGeneralDictionary(source, generalCacheFile(benchFolder()));
    const Segmenter segmenter(load.table, sellerWords());
    const std::vector<KeywordFigures> keywords = relatedKeywords(50'000);
    std::size_t roots = 0;
    for (auto _ : state) {
        RootAnalysis a = analyseRoots(keywords, segmenter);
        scoreRoots(a.roots, 2);
        roots = a.roots.size();
        benchmark::DoNotOptimize(a.roots.data());
    }
    state.counters["roots"] = static_cast<double>(roots);
}
BENCHMARK(BM_SegmentAndAggregate50k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
