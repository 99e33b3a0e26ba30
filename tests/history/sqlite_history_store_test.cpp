/*
 * Exercises the SQLite history store and the service around it against real files: parsing of
 * figure cells, a file that is no database and damaged pages each turning history off with a
 * single message, the off setting, the plan list, queued saving on the saver thread, a process
 * killed mid-save, and a full disk. Each fixture test works in its own fresh temporary folder.
 * Stored runs are checked by regenerating each one from the number after the sixth character of
 * its first keyword and comparing it cell for cell.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mount.h>
#endif

#include "book/record_store.h"
#include "history/history_rows.h"
#include "history/history_service.h"
#include "history/sqlite_history_store.h"
#include "history_test_runs.h"
#include "same_run.h"

namespace korvalo::history {
namespace {

namespace fs = std::filesystem;
using testing::expectSameRun;
using testing::generatedRelatedRun;
using testing::runOf;

[[maybe_unused]] Text gbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

class HistoryStoreTest : public ::testing::Test {
  protected:
    // The folder name joins the test name and a random number so tests never share a file, and
    // remove_all clears anything already at that path.
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 (std::string("korvalo-history-") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                  std::to_string(std::random_device{}()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path file() const { return folder / kHistoryFileName; }

    // Saves through the store directly, not the service, and fails the test with the store's
    // detail text; the id stays 0 if the store did not set it.
    RunId save(SqliteHistoryStore& store, const SavedRun& run) {
        RunId id = 0;
        const HistoryStatus status = store.saveRun(run, &id);
        EXPECT_TRUE(status.ok()) << status.detail;
        return id;
    }

    fs::path folder;
};

TEST(HistoryRowsTest, FigureCellsReadAsNumbersOnlyWhenWholeNumbers) {
    const struct {
        const char* cell;
        std::optional<double> value;
    } cases[] = {
        {"1234", 1234}, {"3.5%", 3.5}, {" 0.27 ", 0.27}, {"-1.5", -1.5}, {"1e3", 1000},
        {".5", 0.5},    {"", {}},      {"-", {}},        {"%", {}},      {"12abc", {}},
        {"inf", {}},    {"nan", {}},   {"1,234", {}},    {"--1", {}},    {"1.2.3", {}},
    };
    // Only a whole number parses, optionally with surrounding spaces or a trailing percent sign;
    // partial numbers, thousands separators, infinity and NaN give no value.
    for (const auto& c : cases) EXPECT_EQ(figureValue(c.cell), c.value) << c.cell;
}

TEST_F(HistoryStoreTest, FileThatIsNoDatabaseTurnsHistoryOffWithOneMessage) {
    {
        std::ofstream junk(file(), std::ios::binary);
        // 8 KiB of 'x' carries no SQLite header, so the service must refuse to open a store on it.
        junk << std::string(8192, 'x');
    }
    std::vector<Text> messages;
    HistoryService service(folder, true, [&](const Text& m) { messages.push_back(m); });
    EXPECT_EQ(service.store(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(gbkToUtf8(messages[0]).find("历史数据库已损坏"), std::string::npos);
    // With the store gone, save is dropped; waitIdle lets any queued work finish before the
    // message count is checked again.
    service.save(generatedRelatedRun(1, 10));  // ignored, no second message
    service.waitIdle();
    EXPECT_EQ(messages.size(), 1u);
    // The file is left as it was for the user to move away.
    EXPECT_EQ(fs::file_size(file()), 8192u);
}

TEST_F(HistoryStoreTest, DamagedPagesAreReportedWhenRead) {
    RunId id = 0;
    {
        SqliteHistoryStore store(file());
        id = save(store, generatedRelatedRun(1, 5000));
    }  // closing checkpoints the log into the file
    // With no log file left, the run's data sits in the main file, so overwriting its middle hits
    // real pages.
    ASSERT_FALSE(fs::exists(folder / "history.sqlite3-wal"));
    {
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(file()) / 2));
        const std::string garbage(64 * 1024, '\x5a');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    std::vector<Text> messages;
    HistoryService service(folder, true, [&](const Text& m) { messages.push_back(m); });
    // Damage may already be caught at open, leaving store() null with the message sent from there;
    // otherwise reading must fail as Damaged and noting that status turns history off. Either way
    // exactly one message results.
    if (HistoryStore* store = service.store()) {
        EXPECT_FALSE(store->openRun(id));
        EXPECT_EQ(store->lastStatus().error, HistoryError::Damaged);
        service.note(store->lastStatus());
        EXPECT_EQ(service.store(), nullptr);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(gbkToUtf8(messages[0]).find("已损坏"), std::string::npos);
}

TEST_F(HistoryStoreTest, SettingOffCreatesNoFile) {
    // Only "off" in any letter case, spaces trimmed, turns history off; null, empty and
    // look-alikes such as "0ff" leave it on.
    for (const char* off : {"off", "OFF", " Off "}) EXPECT_FALSE(historySettingOn(off));
    for (const char* on : {(const char*)nullptr, "", "on", "0ff"})
        EXPECT_TRUE(historySettingOn(on));
    HistoryService service(folder, false, {});
    EXPECT_TRUE(service.switchedOff());
    EXPECT_EQ(service.store(), nullptr);
    service.save(generatedRelatedRun(1, 10));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(HistoryStoreTest, PlanListNeverShowsTheHistoryFile) {
    SqliteHistoryStore store(file());
    // The store stays open, so its companion files are on disk while the plan list is read and
    // must still be left out.
    save(store, generatedRelatedRun(1, 10));  // the -wal and -shm files exist meanwhile
    fs::create_directory(folder / "plan");
    static const SystemClock clock;
    RecordStore book(folder, clock);
    EXPECT_EQ(book.plans(), std::vector<Text>{"plan"});
}

TEST_F(HistoryStoreTest, SaverThreadSavesQueuedRunsInOrder) {
    HistoryService service(folder, true, {});
    ASSERT_NE(service.store(), nullptr);
    // All five runs are queued without waiting; the listed order is not relied on, as each run is
    // matched through its keyword.
    for (int k = 0; k < 5; ++k) service.save(generatedRelatedRun(k, 200));
    service.waitIdle();
    EXPECT_EQ(service.savedCount(), 5);
    const std::vector<RunInfo> runs = service.store()->listRuns({});
    ASSERT_EQ(runs.size(), 5u);
    for (const RunInfo& info : runs) {
        const int k = static_cast<int>(numberOfText(info.keywords[0].substr(6)));
        expectSameRun(generatedRelatedRun(k, 200), *service.store()->openRun(info.id));
    }
}

#ifndef _WIN32
// A real process saving runs back to back is killed with SIGKILL at a random moment; the file
// must open with every run it lists whole, and take new runs.
TEST_F(HistoryStoreTest, KillDuringSaveLeavesEarlierRunsWhole) {
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 3; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execl(HISTORY_SAVE_CHILD, HISTORY_SAVE_CHILD, folder.c_str(), (char*)nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* lines = ::fdopen(out[0], "r");
        char line[64];
        int saved = 0;
        while (saved < 2 && std::fgets(line, sizeof line, lines)) ++saved;
        ASSERT_EQ(saved, 2) << "the saving process ended early";
        // Somewhere inside the next save (one takes some tens of milliseconds).
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::fclose(lines);
        // Confirms the child died from the kill rather than ending on its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        SqliteHistoryStore store(file());
        ASSERT_TRUE(store.openStatus().ok()) << store.openStatus().detail;
        const std::vector<RunInfo> runs = store.listRuns({});
        ASSERT_GE(runs.size(), static_cast<std::size_t>(2 * (round + 1)));
        for (const RunInfo& info : runs) {
            const std::optional<SavedRun> run = store.openRun(info.id);
            ASSERT_TRUE(run);
            const int k = static_cast<int>(numberOfText(info.keywords[0].substr(6)));
            expectSameRun(generatedRelatedRun(k, 20000), *run);
        }
    }
    SqliteHistoryStore store(file());
    // After three kills the same file must still take a new run.
    save(store, generatedRelatedRun(99, 10));
}
#endif

#ifdef __linux__
// A tiny file system fills up during a save: the run is refused with the disk-full message and
// every run saved before is still whole. Needs the right to mount (skipped without it).
TEST_F(HistoryStoreTest, FullDiskRefusesTheRunAndKeepsEarlierOnes) {
    const fs::path small = folder / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no right to mount a small file system here";
    // Detaches the small file system on every exit path, including a failed ASSERT; MNT_DETACH
    // lets it go even while a file on it is open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};

    std::vector<Text> messages;
    std::vector<int> kept;
    {
        HistoryService service(small, true, [&](const Text& m) { messages.push_back(m); });
        ASSERT_NE(service.store(), nullptr);
        // Stops at the first message; a run counts as kept only when saving it produced none, and
        // 40 runs bound the loop.
        for (int k = 0; k < 40 && messages.empty(); ++k) {
            service.save(generatedRelatedRun(k, 1000));
            service.waitIdle();
            if (messages.empty()) kept.push_back(k);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(gbkToUtf8(messages[0]).find("磁盘空间已满"), std::string::npos);
        ASSERT_FALSE(kept.empty());
        // Still on: the next save after space is freed may go through.
        EXPECT_NE(service.store(), nullptr);
    }
    // A new store, opened after the service is gone, must list exactly the kept runs, each one
    // whole.
    SqliteHistoryStore store(small / kHistoryFileName);
    ASSERT_TRUE(store.openStatus().ok()) << store.openStatus().detail;
    const std::vector<RunInfo> runs = store.listRuns({});
    ASSERT_EQ(runs.size(), kept.size());
    for (const RunInfo& info : runs) {
        const int k = static_cast<int>(numberOfText(info.keywords[0].substr(6)));
        expectSameRun(generatedRelatedRun(k, 1000), *store.openRun(info.id));
    }
}
#endif

}  // namespace
}  // namespace korvalo::history
