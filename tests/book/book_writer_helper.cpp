// A second copy of the program's book code for the tests that need another process:
//   book_writer_helper add <data root> <plan> <product id> <keyword prefix> <count>
//     adds <count> keywords, one add each, and exits with the number of adds that failed;
//   book_writer_helper hold <data root>
//     takes the data-folder lock, says "held" on stdout and keeps it until stdin closes;
//   book_writer_helper lock <data root> <wait ms> [unprivileged]
//     takes the data-folder lock once, as an ordinary user when asked to and run as root, and
//     says how that went: "held", "busy", "lock file: <why>" or "folder: <why>".
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "book/data_folder_lock.h"
#include "book/record_store.h"
#include "text/clock.h"

namespace {

// Root may write anything; the faults of an ordinary user show only as one.
bool becomeOrdinaryUser() {
    if (::geteuid() != 0) return true;
    const gid_t nobodyGroup = 65534;
    const uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobodyGroup) == 0 && ::setuid(nobody) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalo;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "add" && argc == 7) {
        SystemClock clock;
        RecordStore store(argv[2], clock);
        const int count = std::atoi(argv[6]);
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            const StoreResult r = store.addKeywords(argv[3], argv[4], argv[5] + std::to_string(i));
            if (!r.done()) {
                std::fprintf(stderr, "add %d: outcome %d %s\n", i, static_cast<int>(r.outcome),
                             r.error.c_str());
                ++failed;
            }
        }
        return failed > 100 ? 100 : failed;
    }
    if (mode == "hold" && argc == 3) {
        DataFolderLock lock(argv[2]);
        if (!lock.held()) return 2;
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    if (mode == "lock" && (argc == 4 || argc == 5)) {
        if (argc == 5 && std::string(argv[4]) == "unprivileged" && !becomeOrdinaryUser()) return 4;
        DataFolderLock lock(argv[2], std::chrono::milliseconds(std::atoi(argv[3])));
        if (lock.held())
            std::puts("held");
        else if (lock.busy())
            std::puts("busy");
        else
            std::printf("%s: %s\n", lock.lockFileFailed() ? "lock file" : "folder",
                        lock.error().c_str());
        std::fflush(stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: book_writer_helper add|hold|lock ...\n");
    return 3;
}
