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

namespace korvalo::history {
namespace {

namespace fs = std::filesystem;
using testing::generatedRelatedRun;
using testing::runOf;

Text gbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

class HistoryStoreTest : public ::testing::Test {
  protected:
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

    RunId save(SqliteHistoryStore& store, const SavedRun& run) {
        RunId id = 0;
        const HistoryStatus status = store.saveRun(run, &id);
        EXPECT_TRUE(status.ok()) << status.detail;
        return id;
    }

    fs::path folder;
};

void expectSameRun(const SavedRun& expected, const SavedRun& actual) {
    EXPECT_EQ(expected.info.startedAt, actual.info.startedAt);
    EXPECT_EQ(expected.info.job, actual.info.job);
    EXPECT_EQ(expected.info.dateFrom, actual.info.dateFrom);
    EXPECT_EQ(expected.info.dateTo, actual.info.dateTo);
    EXPECT_EQ(expected.info.keywords, actual.info.keywords);
    EXPECT_EQ(expected.info.mergeMode, actual.info.mergeMode);
    EXPECT_EQ(expected.info.ending, actual.info.ending);
    EXPECT_EQ(static_cast<long long>(expected.rows.size()), actual.info.rowCount);
    EXPECT_EQ(expected.columnTitles, actual.columnTitles);
    ASSERT_EQ(expected.rows.size(), actual.rows.size());
    for (std::size_t r = 0; r < expected.rows.size(); ++r)
        ASSERT_EQ(expected.rows[r], actual.rows[r]) << "row " << r;
}

TEST(HistoryRowsTest, FigureCellsReadAsNumbersOnlyWhenWholeNumbers) {
    const struct {
        const char* cell;
        std::optional<double> value;
    } cases[] = {
        {"1234", 1234}, {"3.5%", 3.5}, {" 0.27 ", 0.27}, {"-1.5", -1.5}, {"1e3", 1000},
        {".5", 0.5},    {"", {}},      {"-", {}},        {"%", {}},      {"12abc", {}},
        {"inf", {}},    {"nan", {}},   {"1,234", {}},    {"--1", {}},    {"1.2.3", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(figureValue(c.cell), c.value) << c.cell;
}

TEST_F(HistoryStoreTest, GbkRowsComeBackByteForByteAfterReopening) {
    // Cells as the lists hold them: GBK words, the euro byte, the user-defined area, full-width
    // and trailing blanks, empty cells, a cell with a tab and line breaks, figures with "%".
    std::vector<std::vector<Text>> rows = {
        {"1", gbk("连衣裙 夏季"), "12345", "0.35", "1.2%", "3.4%", "0.87", "77"},
        {"2", Text("\x80\xAA\xA1\xFE\x50 ", 6), "", "-", gbk("　全角　"), "a\tb\r\nc", "", ""},
        {"3", gbk("男装"), "0", "0", "0.0%", "0.0%", "0", ""},
    };
    SavedRun run = runOf(HistoryJob::Related, "2016-03-10 09:30:00", rows);
    run.info.keywords = {gbk("连衣裙"), Text("\x80", 1), ""};
    run.info.ending = RunEnding::LoginExpired;
    run.info.mergeMode = true;
    RunId id = 0;
    {
        SqliteHistoryStore store(file());
        ASSERT_TRUE(store.openStatus().ok()) << store.openStatus().detail;
        id = save(store, run);
    }
    SqliteHistoryStore reopened(file());
    const std::optional<SavedRun> back = reopened.openRun(id);
    ASSERT_TRUE(back);
    expectSameRun(run, *back);
    EXPECT_FALSE(reopened.openRun(id + 1));
}

TEST_F(HistoryStoreTest, SeriesFollowsOneKeywordThroughRunsOfItsJob) {
    SqliteHistoryStore store(file());
    const Text word = gbk("连衣裙");
    const auto batchRow = [&](const Text& keyword, const char* impression) {
        std::vector<Text> row(30, "0");
        row[0] = "1";
        row[1] = keyword;
        row[3] = impression;
        return row;
    };
    const RunId later = save(store, runOf(HistoryJob::Batch, "2016-03-12 08:00:00",
                                          {batchRow(gbk("别的"), "5"), batchRow(word, "300"),
                                           batchRow(word, "999")}));  // listed twice: first
    const RunId earlier =
        save(store, runOf(HistoryJob::Batch, "2016-03-10 08:00:00", {batchRow(word, "100")}));
    save(store, runOf(HistoryJob::Batch, "2016-03-11 08:00:00", {batchRow(gbk("别的"), "7")}));
    const RunId noNumber =
        save(store, runOf(HistoryJob::Batch, "2016-03-13 08:00:00", {batchRow(word, "-")}));
    // Same keyword in a related run: not part of the batch series.
    save(store, runOf(HistoryJob::Related, "2016-03-11 09:00:00",
                      {{"1", word, "50", "1", "1", "1", "1", "1"}}));

    const std::vector<SeriesPoint> points = store.keywordSeries(HistoryJob::Batch, word, 3);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].runId, earlier);
    EXPECT_EQ(points[0].value, 100);
    EXPECT_EQ(points[1].runId, later);
    EXPECT_EQ(points[1].value, 300);
    EXPECT_EQ(points[1].shown, "300");
    EXPECT_EQ(points[2].runId, noNumber);
    EXPECT_FALSE(points[2].value);
    EXPECT_EQ(points[2].shown, "-");
    // Columns outside the job's figures give nothing.
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Batch, word, 1).empty());
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Related, word, 8).empty());

    // Regional rows are found by the keyword cell and carry their province.
    save(store, runOf(HistoryJob::Regional, "2016-03-10 10:00:00",
                      {{"1", gbk("浙江"), "10", "2", "1.5%", "0.5%", "0.9", word},
                       {"2", gbk("广东"), "20", "4", "2.5%", "0.5%", "1.1", word}}));
    const std::vector<SeriesPoint> provinces = store.keywordSeries(HistoryJob::Regional, word, 4);
    ASSERT_EQ(provinces.size(), 2u);
    EXPECT_EQ(provinces[0].place, gbk("浙江"));
    EXPECT_EQ(provinces[0].value, 1.5);
    EXPECT_EQ(provinces[1].place, gbk("广东"));
    EXPECT_EQ(provinces[1].shown, "2.5%");
}

TEST_F(HistoryStoreTest, ComparingTwoRunsPairsKeysAndNamesNewAndGoneWords) {
    SqliteHistoryStore store(file());
    const auto row = [](const char* word, const char* price) {
        return std::vector<Text>{"", gbk(word), "1", "1", "1", "1", price, "1"};
    };
    const RunId older = save(store, runOf(HistoryJob::Related, "2016-03-01 09:00:00",
                                          {row("甲", "1.5"), row("乙", "2"), row("丙", "0.5")}));
    const RunId newer =
        save(store, runOf(HistoryJob::Related, "2016-03-08 09:00:00",
                          {row("丁", "3"), row("乙", "2.5"), row("甲", "1.2"), row("甲", "9")}));
    const RunComparison c = store.compareRuns(older, newer, 6);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].keyword, gbk("乙"));
    EXPECT_EQ(c.rows[0].oldValue, 2);
    EXPECT_EQ(c.rows[0].newValue, 2.5);
    EXPECT_EQ(c.rows[1].keyword, gbk("甲"));
    EXPECT_EQ(c.rows[1].oldShown, "1.5");
    EXPECT_EQ(c.rows[1].newShown, "1.2");
    ASSERT_EQ(c.added.size(), 1u);
    EXPECT_EQ(c.added[0].keyword, gbk("丁"));
    ASSERT_EQ(c.gone.size(), 1u);
    EXPECT_EQ(c.gone[0].keyword, gbk("丙"));

    // Regional rows pair by keyword and province.
    const auto province = [](const char* name, const char* clicks) {
        return std::vector<Text>{"", gbk(name), "1", clicks, "1%", "1%", "1", gbk("甲")};
    };
    const RunId r1 = save(store, runOf(HistoryJob::Regional, "2016-03-01 09:00:00",
                                       {province("浙江", "5"), province("广东", "6")}));
    const RunId r2 = save(store, runOf(HistoryJob::Regional, "2016-03-02 09:00:00",
                                       {province("广东", "8"), province("浙江", "4")}));
    const RunComparison regional = store.compareRuns(r1, r2, 3);
    ASSERT_EQ(regional.rows.size(), 2u);
    EXPECT_EQ(regional.rows[0].place, gbk("广东"));
    EXPECT_EQ(regional.rows[0].oldValue, 6);
    EXPECT_EQ(regional.rows[0].newValue, 8);
    EXPECT_TRUE(regional.added.empty() && regional.gone.empty());

    // Runs of different jobs are not compared.
    const RunComparison mixed = store.compareRuns(older, r2, 3);
    EXPECT_TRUE(mixed.rows.empty() && mixed.added.empty() && mixed.gone.empty());
    EXPECT_FALSE(store.lastStatus().ok());
}

TEST_F(HistoryStoreTest, RunListFiltersByJobAndKeywordAndDeleteTakesTheRows) {
    SqliteHistoryStore store(file());
    SavedRun a = runOf(HistoryJob::Batch, "2016-03-01 09:00:00",
                       {{"1", gbk("羽绒服"), "1"}, {"2", gbk("棉衣"), "2"}});
    a.info.keywords = {gbk("羽绒服"), gbk("棉衣")};
    SavedRun b = runOf(HistoryJob::Related, "2016-03-02 09:00:00", {{"1", gbk("长款羽绒服")}});
    b.info.keywords = {gbk("冬装")};
    SavedRun c = runOf(HistoryJob::Batch, "2016-03-03 09:00:00", {{"1", gbk("毛衣")}});
    c.info.keywords = {gbk("毛衣")};
    const RunId ia = save(store, a), ib = save(store, b), ic = save(store, c);

    const auto ids = [&](const RunFilter& f) {
        std::vector<RunId> out;
        for (const RunInfo& info : store.listRuns(f)) out.push_back(info.id);
        return out;
    };
    EXPECT_EQ(ids({}), (std::vector<RunId>{ic, ib, ia}));  // newest first
    EXPECT_EQ(ids({HistoryJob::Batch, {}, {}}), (std::vector<RunId>{ic, ia}));
    EXPECT_EQ(ids({{}, gbk("羽绒"), {}}), (std::vector<RunId>{ia}));        // typed keyword
    EXPECT_EQ(ids({{}, gbk("长款羽绒服"), {}}), (std::vector<RunId>{ib}));  // a row's keyword
    EXPECT_EQ(ids({HistoryJob::Related, gbk("棉衣"), {}}), std::vector<RunId>{});
    EXPECT_EQ(store.listRuns({})[2].rowCount, 2);

    ASSERT_TRUE(store.deleteRuns({ia, ic}).ok());
    EXPECT_EQ(ids({}), (std::vector<RunId>{ib}));
    EXPECT_TRUE(store.keywordSeries(HistoryJob::Batch, gbk("棉衣"), 2).empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM run_rows", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);  // only b's row is left
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST_F(HistoryStoreTest, FileThatIsNoDatabaseTurnsHistoryOffWithOneMessage) {
    {
        std::ofstream junk(file(), std::ios::binary);
        junk << std::string(8192, 'x');
    }
    std::vector<Text> messages;
    HistoryService service(folder, true, [&](const Text& m) { messages.push_back(m); });
    EXPECT_EQ(service.store(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(gbkToUtf8(messages[0]).find("历史数据库已损坏"), std::string::npos);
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
    ASSERT_FALSE(fs::exists(folder / "history.sqlite3-wal"));
    {
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(file()) / 2));
        const std::string garbage(64 * 1024, '\x5a');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    std::vector<Text> messages;
    HistoryService service(folder, true, [&](const Text& m) { messages.push_back(m); });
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
    save(store, generatedRelatedRun(1, 10));  // the -wal and -shm files exist meanwhile
    fs::create_directory(folder / "plan");
    static const SystemClock clock;
    RecordStore book(folder, clock);
    EXPECT_EQ(book.plans(), std::vector<Text>{"plan"});
}

TEST_F(HistoryStoreTest, SaverThreadSavesQueuedRunsInOrder) {
    HistoryService service(folder, true, {});
    ASSERT_NE(service.store(), nullptr);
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
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};

    std::vector<Text> messages;
    std::vector<int> kept;
    {
        HistoryService service(small, true, [&](const Text& m) { messages.push_back(m); });
        ASSERT_NE(service.store(), nullptr);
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
