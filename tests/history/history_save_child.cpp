// Saves generated related runs into <folder>/history.sqlite3 one after another, forever,
// writing "saved <k>" to stdout after each; the crash test kills it with SIGKILL mid-save.
#include <cstdio>
#include <cstdlib>

#include "history/history_test_runs.h"
#include "history/sqlite_history_store.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    korvalo::history::SqliteHistoryStore store(std::filesystem::path(argv[1]) /
                                               korvalo::history::kHistoryFileName);
    if (!store.openStatus().ok()) return 3;
    for (int k = 0;; ++k) {
        if (!store.saveRun(korvalo::testing::generatedRelatedRun(k, 20000)).ok()) return 4;
        std::printf("saved %d\n", k);
        std::fflush(stdout);
    }
}
