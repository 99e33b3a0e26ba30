// Cost of turning a related-keyword reply into its fields: percent-decoding in UTF-8 mode, the
// seven field patterns each executed once, and every record's seven fields read by index.
// Compared with re-running each pattern for every record (a new search per field read).
// BM_RelatedReplyIntoList runs the related job's own path from the reply in hand to its rows
// in the related result list: the reply read and judged as the run reads it, its rows made,
// numbered and handed from a worker thread to the list on the window thread. The summary sets
// it beside a Python reference (standard library only, bench/related_reply_reference.py) run
// on the same reply. BM_RelatedReplyToRows is the part before the list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/related_reply_generator.h"
#include "lists/result_list_widgets.h"
#include "queries/keyword_request.h"
#include "queries/memory_return.h"
#include "queries/related_query_job.h"
#include "queries/related_reply_rows.h"
#include "queries/reply_fields.h"
#include "text/code_page.h"
#include "text/numbers.h"
#include "text/text_cuts.h"
#include "text/url_coding.h"
#include "web/regex_object.h"

namespace {

using korvalo::RegexObject;
using korvalo::Text;

constexpr std::array<const char*, 7> kFieldPatterns = {
    R"(word":".*?",)", R"(impression":".*?")", R"(click":".*?")",       R"(ctr":".*?")",
    R"(cvr":".*?")",   R"(avgPrice":".*?")",   R"(competition":".*?")",
};
constexpr std::size_t kLargeReplyRecords = 50'000;
constexpr std::size_t kSmallReplyRecords = 2'000;

const std::string& replyOf(std::size_t records) {
    static std::map<std::size_t, std::string> replies;
    auto it = replies.find(records);
    if (it == replies.end())
        it = replies
                 .emplace(records,
                          korvalo::bench::relatedReplyText(korvalo::bench::relatedRecords(records)))
                 .first;
    return it->second;
}

// Decode, execute each pattern once, then read every record's fields by index. With
// `sharedSubject` the reply is converted for the engine once for all seven patterns.
std::size_t parseIndexed(const std::string& reply, bool sharedSubject) {
    const Text decoded = korvalo::percentDecode(reply, true);
    const int records = korvalo::occurrenceCount(decoded, "word\":\"");
    std::array<RegexObject, kFieldPatterns.size()> fields;
    if (sharedSubject) {
        const korvalo::RegexSubject subject(decoded);
        for (std::size_t f = 0; f < fields.size(); ++f)
            fields[f].execute(kFieldPatterns[f], subject);
    } else {
        for (std::size_t f = 0; f < fields.size(); ++f)
            fields[f].execute(kFieldPatterns[f], decoded);
    }
    std::size_t bytes = 0;
    for (int j = 1; j <= records; ++j)
        for (const RegexObject& field : fields) bytes += field.matchText(j).size();
    return bytes;
}

// The same, with each field read as a new search of its pattern over the whole reply.
std::size_t parseRerunning(const std::string& reply) {
    const Text decoded = korvalo::percentDecode(reply, true);
    const int records = korvalo::occurrenceCount(decoded, "word\":\"");
    std::array<RegexObject, kFieldPatterns.size()> fields;
    std::size_t bytes = 0;
    for (int j = 1; j <= records; ++j) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            fields[f].execute(kFieldPatterns[f], decoded);
            bytes += fields[f].matchText(j).size();
        }
    }
    return bytes;
}

void BM_IndexedFields(benchmark::State& state) {
    const std::string& reply = replyOf(static_cast<std::size_t>(state.range(0)));
    const bool sharedSubject = state.range(1) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(parseIndexed(reply, sharedSubject));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
    state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
    state.counters["records"] = static_cast<double>(state.range(0));
}
// Second argument: 1 when the seven objects share one converted subject.
BENCHMARK(BM_IndexedFields)
    ->ArgNames({"records", "shared"})
    ->Args({kLargeReplyRecords, 0})
    ->Args({kLargeReplyRecords, 1})
    ->Args({kSmallReplyRecords, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The related job's path: decode, read every word's row, number the rows.
std::size_t relatedRows(const std::string& reply) {
    const Text decoded = korvalo::percentDecode(reply, true);
    std::vector<std::vector<Text>> rows = korvalo::relatedRowsOf(decoded);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i][0] = korvalo::countText(static_cast<long long>(i) + 1);
    return rows.size();
}

void BM_RelatedReplyToRows(benchmark::State& state) {
    const std::string& reply = replyOf(static_cast<std::size_t>(state.range(0)));
    std::size_t rows = 0;
    for (auto _ : state) benchmark::DoNotOptimize(rows = relatedRows(reply));
    if (rows != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("not every related word became a row");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
    state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RelatedReplyToRows)
    ->Arg(kLargeReplyRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The reply as the exchange hands it over.
korvalo::ReportReply reportReplyOf(std::size_t records) {
    korvalo::ReportReply reply;
    reply.body = replyOf(records);
    reply.status = 200;
    return reply;
}

// Reply in hand -> rows in the related list. The list is emptied between runs, untimed. The
// job's part runs on a worker thread while this (the window) thread waits in its event loop
// and serves the list, as in the program. CPU time is the whole process's (both threads).
void BM_RelatedReplyIntoList(benchmark::State& state) {
    const korvalo::ReportReply reply = reportReplyOf(static_cast<std::size_t>(state.range(0)));
    const std::string itemKey = korvalo::relatedWordField().keyText;
    korvalo::lists::CheckListView* list =
        korvalo::lists::createResultList(korvalo::lists::ResultListKind::Related);
    list->resize(1004, 440);
    list->show();
    QApplication::processEvents();
    bool answered = true;
    for (auto _ : state) {
        state.PauseTiming();
        list->deleteAllRows();
        QApplication::processEvents();
        state.ResumeTiming();
        QEventLoop loop;
        std::thread worker([&] {
            const korvalo::ReadReply read = korvalo::readReply(reply, itemKey);
            answered = read.check.verdict == korvalo::ReplyVerdict::Answer;
            if (answered) korvalo::appendRelatedRows(*list, read.decoded);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }
    if (!answered || list->rowCount() != state.range(0))
        state.SkipWithError("not every related word became a row of the list");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.body.size()));
    state.counters["rows"] = list->rowCount();
    delete list;
}
BENCHMARK(BM_RelatedReplyIntoList)
    ->Arg(kLargeReplyRecords)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(3.0);

// Real and CPU seconds the Python reference takes for the same reply (the best of two runs);
// negative when it cannot run here.
struct ReferenceSeconds {
    double real = -1;
    double cpu = -1;
};

ReferenceSeconds pythonReferenceSeconds(std::size_t records) {
    const char* dir = std::getenv("TMPDIR");
    const std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/korvalo_related_reply.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << replyOf(records);
        if (!out) return {};
    }
    ReferenceSeconds best;
    for (int run = 0; run < 2; ++run) {
        const std::string command =
            "python3 '" KORVALO_BENCH_SOURCE_DIR "/related_reply_reference.py' '" + path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) break;
        ReferenceSeconds seconds;
        std::size_t rows = 0;
        const int read = std::fscanf(pipe, "%lf %lf %zu", &seconds.real, &seconds.cpu, &rows);
        pclose(pipe);
        if (read != 3 || rows != records) break;
        if (best.real < 0 || seconds.real < best.real) best.real = seconds.real;
        if (best.cpu < 0 || seconds.cpu < best.cpu) best.cpu = seconds.cpu;
    }
    std::remove(path.c_str());
    return best;
}

void BM_RerunningFields(benchmark::State& state) {
    const std::string& reply = replyOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parseRerunning(reply));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
    state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RerunningFields)
    ->Arg(kSmallReplyRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Collects each run's real and CPU time so that the summary can set them side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const auto iterations = static_cast<double>(run.iterations);
            seconds_[run.benchmark_name()] = {run.real_accumulated_time / iterations,
                                              run.cpu_accumulated_time / iterations};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        const double mb = static_cast<double>(replyOf(kLargeReplyRecords).size()) / 1e6;
        if (const Seconds* rows =
                find("BM_RelatedReplyToRows/" + std::to_string(kLargeReplyRecords) +
                     "/min_time:2.000/real_time"))
            std::printf(
                "%zu-record reply (%.1f MB) to numbered rows, before the list: %.3f s "
                "(CPU %.3f s)\n",
                kLargeReplyRecords, mb, rows->real, rows->cpu);
        if (const Seconds* list =
                find("BM_RelatedReplyIntoList/" + std::to_string(kLargeReplyRecords) +
                     "/min_time:3.000/process_time/real_time")) {
            std::printf(
                "%zu-record reply (%.1f MB) in hand to rows in the related list, the job's "
                "path: %.3f s (CPU of both threads %.3f s; goal 0.075 s)\n",
                kLargeReplyRecords, mb, list->real, list->cpu);
            const ReferenceSeconds python = pythonReferenceSeconds(kLargeReplyRecords);
            if (python.real > 0 && python.cpu > 0)
                std::printf(
                    "Python reference (unquote + GBK + re) on the same reply: %.3f s (CPU %.3f "
                    "s); ours is %.1fx faster by real time, %.1fx by CPU time (goal at least "
                    "9x)\n",
                    python.real, python.cpu, python.real / list->real, python.cpu / list->cpu);
            else
                std::printf("Python reference: python3 did not run\n");
        }
        for (const int shared : {0, 1}) {
            const Seconds* t = find(indexedName(kLargeReplyRecords, shared));
            if (!t) continue;
            std::printf(
                "%zu-record reply (%.1f MB), %s: decoded and 7 fields extracted in %.3f s "
                "(%.1f MB/s; CPU %.3f s; target under 0.3 s)\n",
                kLargeReplyRecords, mb,
                shared ? "one shared converted subject" : "each pattern on the text", t->real,
                mb / t->real, t->cpu);
        }
        const Seconds* indexed = find(indexedName(kSmallReplyRecords, 0));
        const Seconds* rerunning = find("BM_RerunningFields/" + std::to_string(kSmallReplyRecords) +
                                        "/iterations:1/real_time");
        if (indexed && rerunning)
            std::printf(
                "%zu-record reply: indexed %.4f s, re-running per record %.3f s, "
                "ratio %.0fx (CPU %.0fx)\n",
                kSmallReplyRecords, indexed->real, rerunning->real, rerunning->real / indexed->real,
                rerunning->cpu / indexed->cpu);
    }

  private:
    struct Seconds {
        double real;
        double cpu;
    };

    static std::string indexedName(std::size_t records, int shared) {
        return "BM_IndexedFields/records:" + std::to_string(records) +
               "/shared:" + std::to_string(shared) + "/real_time";
    }
    const Seconds* find(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? nullptr : &it->second;
    }

    std::map<std::string, Seconds> seconds_;
};

}  // namespace

// Reads every field of a generated reply back and compares it with what was generated, so the
// figures are never those of a parse that went wrong.
bool fieldsReadBack(std::size_t count) {
    const auto records = korvalo::bench::relatedRecords(count);
    const Text decoded = korvalo::percentDecode(korvalo::bench::relatedReplyText(records), true);
    const korvalo::RegexSubject subject(decoded);
    std::array<RegexObject, kFieldPatterns.size()> fields;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (!fields[f].execute(kFieldPatterns[f], subject)) return false;
    const auto quoted = [](const char* key, const std::string& value) {
        return std::string(key) + "\":\"" + value + "\"";
    };
    for (std::size_t j = 0; j < records.size(); ++j) {
        const auto& r = records[j];
        const int n = static_cast<int>(j) + 1;
        const std::string expected[] = {
            quoted("word", korvalo::utf8ToGbk(r.wordUtf8)) + ",",
            quoted("impression", std::to_string(r.impression)),
            quoted("click", std::to_string(r.click)),
            quoted("ctr", std::to_string(r.ctr)),
            quoted("cvr", std::to_string(r.cvr)),
            quoted("avgPrice", std::to_string(r.avgPrice)),
            quoted("competition", std::to_string(r.competition)),
        };
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].matchText(n) != expected[f]) {
                std::fprintf(stderr, "record %d field %zu read back wrong\n", n, f + 1);
                return false;
            }
        }
    }
    return fields[0].matchCount() == static_cast<int>(count);
}

int main(int argc, char** argv) {
    korvalo::prepareAllocatorForRuns();  // as the program does at start-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!fieldsReadBack(kSmallReplyRecords)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
