// One copy of the program's store side, for the test of two copies on one database:
//
//   store_worker_child STORE NAME RUNS
//
// STORE is a libpq URI or a SQLite file. Saves RUNS generated runs (each twice, as a sender
// retrying after a lost answer would), and at the same time continues every unfinished run of
// the page "regional" that no running copy holds: takes it over, "asks" its keywords (printing
// "asked <keyword>"), and lets it go, until none is left. Prints "saved <uuid>" per run.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "history/history_test_runs.h"
#include "history/postgres_history_store.h"
#include "history/run_origin.h"
#include "history/sqlite_history_store.h"
#include "history/store_run_queue.h"

using namespace korvalo;
using namespace korvalo::history;

namespace {

std::unique_ptr<HistoryStore> openStore(const std::string& where) {
    if (where.rfind("postgresql://", 0) == 0) return std::make_unique<PostgresHistoryStore>(where);
    return std::make_unique<SqliteHistoryStore>(where);
}

std::mutex printing;

void say(const std::string& line) {
    std::lock_guard guard(printing);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 64;
    const std::string where = argv[1], name = argv[2];
    const int runs = std::atoi(argv[3]);
    bool failed = false;

    std::thread saver([&] {
        auto store = openStore(where);
        for (int k = 0; k < runs; ++k) {
            SavedRun run = testing::generatedRelatedRun(k, 500);
            run.info.uuid = name + "-" + std::to_string(k) + "-" + newRunId().substr(0, 8);
            run.info.shop = name;
            for (int twice = 0; twice < 2; ++twice)
                if (!store->saveRun(run).ok()) {
                    say("failed save " + store->lastStatus().detail);
                    failed = true;
                }
            say("saved " + run.info.uuid);
        }
    });

    auto store = openStore(where);
    StoreRunQueue queue([&] { return store.get(); }, {newRunId(), thisMachine(), thisProcessId()},
                        [&](const HistoryStatus& s, bool) {
                            say("failed queue " + s.detail);
                            failed = true;
                        });
    for (;;) {
        const std::optional<StoredRun> offered = queue.load("regional");
        if (!offered) break;
        StoredRun mine{offered->dates, offered->delayMs, {}, {}, newRunId(), {}};
        for (std::size_t i = 0; i < offered->keywords.size(); ++i)
            if (offered->states[i] != QueuedKeywordState::Done)
                mine.keywords.push_back(offered->keywords[i]);
        const QueueBegin began = queue.begin("regional", mine, &*offered);
        if (began == QueueBegin::Taken) continue;  // another copy was quicker
        if (began != QueueBegin::Kept) return 3;
        for (std::size_t i = 0; i < mine.keywords.size(); ++i) {
            say("asked " + mine.keywords[i]);
            queue.mark(mine.runId, i, QueuedKeywordState::Done);
        }
        queue.release(mine.runId);
    }
    saver.join();
    return failed ? 4 : 0;
}
